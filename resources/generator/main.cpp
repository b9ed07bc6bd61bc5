// Draws the button pictures and the icon into a folder, each at its normal size and at twice
// the size ("@2x"), and the icon once more as scalable SVG (icon.svg):
//     varnatel_picture_generator <folder>
// The build target varnatel_pictures runs it on the resources folder of the source tree.

#include "pictures.h"

#include <QDir>
#include <QImage>
#include <QList>
#include <QSaveFile>
#include <QSet>
#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<QImage(int)>;

// The icon keeps to 256 colours: a palette image of exactly the colours it uses.
QImage ToPalette(const QImage &image)
{
    QList<QRgb> colours;
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = image.pixel(x, y);
            if (!seen.contains(colour)) {
                seen.insert(colour);
                colours.append(colour);
            }
        }
    }
    if (colours.size() > 256)
        return {};
    return image.convertToFormat(QImage::Format_Indexed8, colours);
}

bool Write(const QDir &folder, const QString &name, const Draw &draw, bool palette)
{
    for (int scale : {1, 2}) {
        const QString file = folder.filePath(scale == 1 ? name + ".png" : name + "@2x.png");
        QImage image = draw(scale);
        if (palette)
            image = ToPalette(image);
        if (image.isNull() || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return false;
        }
        std::printf("%s %dx%d\n", qPrintable(file), image.width(), image.height());
    }
    return true;
}

bool WriteSvg(const QDir &folder, const QString &name, const QString &svg)
{
    const QString file = folder.filePath(name + ".svg");
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(svg.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    using namespace varnatel::generator;
    const bool written = Write(folder, "back", DrawBackPicture, false) &&
                         Write(folder, "next", DrawNextPicture, false) &&
                         Write(folder, "renew", DrawRenewPicture, false) &&
                         Write(folder, "icon", DrawIconPicture, true) &&
                         WriteSvg(folder, "icon", DrawIconSvg());
    return written ? 0 : 1;
}
