// Prints the text on the X clipboard of the display in $DISPLAY, as UTF-8 and unchanged, so
// that the end-to-end tests can read what a user would paste after copying a text.

#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const QByteArray text = QGuiApplication::clipboard()->text().toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}
