#include "picture_file.h"

#include "built_in_pictures.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

namespace varnatel {

QImage ReadPicture(const QString &path)
{
    // The program's own pictures need no decoding at all.
    if (QImage builtIn = pictures::BuiltInImage(path); !builtIn.isNull()) {
        return builtIn;
    }
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QIcon PictureIcon(const QString &path)
{
    QIcon icon;
    const QImage picture = ReadPicture(path);
    if (!picture.isNull()) {
        icon.addPixmap(QPixmap::fromImage(picture));
    }
    // The twin that QIcon(path) adds where a screen has more pixels than points, unless the
    // user turned Qt's "@2x" pictures off.
    const QString suffix = QStringLiteral(".png");
    if (qGuiApp && qGuiApp->devicePixelRatio() > 1.0 && path.endsWith(suffix) &&
        qEnvironmentVariableIsEmpty("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING")) {
        const QString twin = path.chopped(suffix.size()) + QStringLiteral("@2x") + suffix;
        if (const QImage large = ReadPicture(twin); !large.isNull()) {
            icon.addPixmap(QPixmap::fromImage(large));
        }
    }
    return icon;
}

QIcon WindowIcon(const QString &path)
{
    QIcon icon = PictureIcon(path);
    const QString suffix = QStringLiteral(".png");
    if (path.endsWith(suffix)) {
        QImage large = ReadPicture(path.chopped(suffix.size()) + QStringLiteral("@2x") + suffix);
        if (!large.isNull()) {
            large.setDevicePixelRatio(1.0);
            icon.addPixmap(QPixmap::fromImage(large));
        }
    }
    return icon;
}

} // namespace varnatel
