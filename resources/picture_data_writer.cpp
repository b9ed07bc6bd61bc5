// Writes the committed PNG pictures as C++ source: each picture's pixels exactly as Qt's PNG
// reader gives them (format, colour table, bytes per line), so that the program shows them
// without decoding anything at start-up; or, for a picture named with "png:" in front, the PNG
// file's bytes as they are, for pictures that only some screens need.
//
//     varnatel_picture_data_writer OUTPUT.cpp [png:]NAME=FILE.png...

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

namespace {

// Returns 1, so that main can report an error and end with a failing exit status in one statement.
int Fail(const QString &message)
{
    std::fprintf(stderr, "varnatel_picture_data_writer: %s\n", qPrintable(message));
    return 1;
}

/// The bytes as a C++ initializer, 24 to a line.
QString ByteList(const uchar *bytes, qsizetype count)
{
    QString text;
    // An estimate: a three-digit byte such as " 255," takes five characters. The first byte of a
    // line takes four more for its line break and indent; the string grows by itself if the total
    // runs over.
    text.reserve(count * 5);
    for (qsizetype i = 0; i < count; ++i) {
        text += (i % 24 == 0) ? QStringLiteral("\n    ") : QStringLiteral(" ");
        text += QString::number(bytes[i]) + u',';
    }
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // The program's own name is argument 0, so three arguments mean an output path and at least
    // one picture.
    if (arguments.size() < 3) {
        return Fail(QStringLiteral("usage: OUTPUT.cpp NAME=FILE.png..."));
    }

    // The whole text is built in memory and the output file is opened only at the end, so a bad
    // argument or unreadable picture leaves an existing output untouched.
    QString source;
    QTextStream out(&source);
    out << "// Written by varnatel_picture_data_writer from the PNG files in resources/.\n\n"
           "#include \"built_in_pictures.h\"\n\n"
           "namespace varnatel::pictures {\n\nnamespace {\n";
    // Table rows are gathered apart from the arrays, because they refer to the arrays and must
    // follow them in the output.
    QString table;
    for (qsizetype index = 2; index < arguments.size(); ++index) {
        const qsizetype equals = arguments[index].indexOf(u'=');
        // Rejects both a missing "=" (-1) and nothing in front of it (0). The split is at the
        // first "=", so the file path may contain more.
        if (equals <= 0) {
            return Fail(QStringLiteral("not NAME=FILE: %1").arg(arguments[index]));
        }
        QString name = arguments[index].left(equals);
        const bool asPng = name.startsWith(QStringLiteral("png:"));
        if (asPng) {
            name.remove(0, 4);
        }
        const QString file = arguments[index].mid(equals + 1);
        QImageReader reader(file, QByteArrayLiteral("png"));
        // With detection off, a file that is not PNG fails here instead of being read by another
        // format's decoder.
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull()) {
            return Fail(QStringLiteral("%1: %2").arg(file, reader.errorString()));
        }
        // Both kinds of picture share this numbering, so array names stay unique: a raw, a "png:"
        // and a raw picture give kPixels0, kPng1 and kPixels2.
        const qsizetype number = index - 2;
        if (asPng) {
            QFile png(file);
            if (!png.open(QIODevice::ReadOnly)) {
                return Fail(QStringLiteral("%1: %2").arg(file, png.errorString()));
            }
            const QByteArray bytes = png.readAll();
            out << "\nconst unsigned char kPng" << number << "[] = {"
                << ByteList(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size())
                << "\n};\n";
            table += QStringLiteral("    {\"%1\", %2, %3, 0, 0, kPng%4, %5, nullptr, 0},\n")
                         .arg(name)
                         .arg(image.width())
                         .arg(image.height())
                         .arg(number)
                         .arg(bytes.size());
            continue;
        }
        // The size covers the padding that QImage puts at the end of each line: an 8-bit indexed
        // picture of 110 x 30 pixels has 112 bytes per line, 3360 in all.
        out << "\nalignas(16) const unsigned char kPixels" << number << "[] = {"
            << ByteList(image.constBits(), image.sizeInBytes()) << "\n};\n";
        QString colours = QStringLiteral("nullptr");
        if (!image.colorTable().isEmpty()) {
            out << "const unsigned int kColours" << number << "[] = {";
            for (const QRgb colour : image.colorTable()) {
                out << "0x" << QString::number(colour, 16) << "u, ";
            }
            out << "};\n";
            colours = QStringLiteral("kColours%1").arg(number);
        }
        table += QStringLiteral("    {\"%1\", %2, %3, %4, %5, kPixels%6, %7, %8, %9},\n")
                     .arg(name)
                     .arg(image.width())
                     .arg(image.height())
                     .arg(image.bytesPerLine())
                     .arg(int(image.format()))
                     .arg(number)
                     .arg(image.sizeInBytes())
                     .arg(colours)
                     .arg(image.colorTable().size());
    }
    // Every argument after the output path has added exactly one row or ended the program, so the
    // count equals the number of rows.
    out << "\n} // namespace\n\nconst BuiltInPicture kBuiltInPictures[] = {\n"
        << table << "};\n\nconst std::size_t kBuiltInPictureCount = "
        << arguments.size() - 2 << ";\n\n} // namespace varnatel::pictures\n";
    out.flush();

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write never leaves a half-written source file.
    QSaveFile output(arguments[1]);
    if (!output.open(QIODevice::WriteOnly) || output.write(source.toUtf8()) < 0 ||
        !output.commit()) {
        return Fail(QStringLiteral("%1: %2").arg(arguments[1], output.errorString()));
    }
    return 0;
}
