#include "picture_file.h"
#include "picture_paths.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QtTest>
#include <utility>

// The pictures are linked in from the static library varnatel_resources; nothing here calls
// Q_INIT_RESOURCE, so the tests also show that linking the library registers them.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void picturesNeedNoImagePlugin();
    void picture_data();
    void picture();
    void buttonPictureStandsOnTheWindowGrey_data();
    void buttonPictureStandsOnTheWindowGrey();
    void picturesAreTheCommittedFiles_data();
    void picturesAreTheCommittedFiles();
    void iconPicksTheDoubleSizeTwinOnHighDpi();

private:
    static QString doubleSizePath(const QString &path);
};

QString TestResources::doubleSizePath(const QString &path)
{
    QString twin = path;
    return twin.replace(QLatin1String(".png"), QLatin1String("@2x.png"));
}

// Reading every picture as the program does loads none of Qt's image format plugins (nor
// libjpeg with them): Qt's usual reading would, at every start. First of the tests, before any
// of them reads a picture Qt's usual way.
void TestResources::picturesNeedNoImagePlugin()
{
    for (const char *path : {varnatel::pictures::kBack, varnatel::pictures::kNext,
                             varnatel::pictures::kRenew, varnatel::pictures::kIcon}) {
        QVERIFY(!varnatel::PictureIcon(QString::fromLatin1(path)).isNull());
    }
    QVERIFY(!varnatel::ReadPicture(QString::fromLatin1(varnatel::pictures::kIcon2x)).isNull());
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("/imageformats/"), mapped.constData());
}

void TestResources::picture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("isButton");

    QTest::newRow("BACK 110 x 30")
        << QString::fromLatin1(varnatel::pictures::kBack) << QSize(110, 30) << true;
    QTest::newRow("NEXT 110 x 30")
        << QString::fromLatin1(varnatel::pictures::kNext) << QSize(110, 30) << true;
    QTest::newRow("RENEW 125 x 30")
        << QString::fromLatin1(varnatel::pictures::kRenew) << QSize(125, 30) << true;
    QTest::newRow("icon 32 x 32") << QString::fromLatin1(varnatel::pictures::kIcon) << QSize(32, 32)
                                  << false;
}

// Each picture and its @2x twin load from the resources at their exact sizes; the buttons are
// opaque 24-bit colour pictures, and the icon fits in 256 colours.
void TestResources::picture()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(bool, isButton);

    for (const auto &[file, expectedSize] :
         {std::pair{path, size}, std::pair{doubleSizePath(path), size * 2}}) {
        const QImage image = varnatel::ReadPicture(file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), expectedSize);
        // As Qt's own reading gives it: the twin is for twice the pixels per point.
        QCOMPARE(image.devicePixelRatio(), file == path ? 1.0 : 2.0);
        if (isButton) {
            // A 24-bit PNG with no alpha reads as RGB32; a palette or an alpha channel would not.
            QCOMPARE(image.format(), QImage::Format_RGB32);
        } else {
            QCOMPARE(image.format(), QImage::Format_Indexed8);
            QVERIFY(image.colorCount() <= 256);
        }
    }
}

void TestResources::buttonPictureStandsOnTheWindowGrey_data()
{
    QTest::addColumn<QString>("path");
    const char *const paths[] = {varnatel::pictures::kBack, varnatel::pictures::kNext,
                                 varnatel::pictures::kRenew};
    for (const char *path : paths) {
        const QString file = QString::fromLatin1(path);
        QTest::newRow(qPrintable(file)) << file;
        QTest::newRow(qPrintable(doubleSizePath(file))) << doubleSizePath(file);
    }
}

// The four corners and the middle of the top and bottom edges show the window's own grey, so
// the picture blends into the window with no visible edge.
void TestResources::buttonPictureStandsOnTheWindowGrey()
{
    QFETCH(QString, path);
    const QImage image = varnatel::ReadPicture(path);
    QVERIFY(!image.isNull());
    const int right = image.width() - 1;
    const int bottom = image.height() - 1;
    const QPoint points[] = {{0, 0},          {right, 0},     {0, bottom},
                             {right, bottom}, {right / 2, 0}, {right / 2, bottom}};
    for (const QPoint &point : points)
        QCOMPARE(image.pixel(point), qRgb(192, 192, 192));
}

void TestResources::picturesAreTheCommittedFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ownPixels");
    // Every start shows the buttons at their size and the icon in both sizes; the buttons'
    // twins only high-DPI screens show.
    for (const char *name : {"back.png", "next.png", "renew.png", "icon.png", "icon@2x.png"}) {
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    }
    for (const char *name : {"back@2x.png", "next@2x.png", "renew@2x.png"}) {
        QTest::newRow(name) << QString::fromLatin1(name) << false;
    }
}

// Each compiled-in picture gives exactly what Qt's PNG reader makes of the committed file: the
// same format, colours and pixels. Those every start shows are read over the program's own
// pixels, with nothing decoded or copied.
void TestResources::picturesAreTheCommittedFiles()
{
    QFETCH(QString, name);
    QFETCH(bool, ownPixels);
    QImageReader reader(QStringLiteral(VARNATEL_PICTURES_DIR "/") + name, "png");
    const QImage committed = reader.read();
    QVERIFY2(!committed.isNull(), qPrintable(reader.errorString()));

    const QString builtInName = QStringLiteral(":/varnatel/") + name;
    const QImage picture = varnatel::ReadPicture(builtInName);
    QCOMPARE(picture.format(), committed.format());
    QCOMPARE(picture.colorTable(), committed.colorTable());
    QCOMPARE(picture, committed);
    QCOMPARE(picture.devicePixelRatio(), committed.devicePixelRatio());
    // The same bits twice: read where they lie in the program, not decoded into a copy.
    QCOMPARE(varnatel::ReadPicture(builtInName).constBits() == picture.constBits(), ownPixels);
}

// The program's reading finds the @2x twin of a picture by itself, as QIcon does with files, so
// buttons stay crisp on high-DPI screens.
void TestResources::iconPicksTheDoubleSizeTwinOnHighDpi()
{
    const QIcon icon = varnatel::PictureIcon(QString::fromLatin1(varnatel::pictures::kNext));
    const QList<QSize> sizes = icon.availableSizes();
    QVERIFY(sizes.contains(QSize(110, 30)));
    QVERIFY(sizes.contains(QSize(220, 60)));
    QCOMPARE(icon.pixmap(QSize(110, 30), 2.0).size(), QSize(220, 60));
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    TestResources test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_resources.moc"
