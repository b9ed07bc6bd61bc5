// A small window of another program that starts a drag as soon as the mouse is pressed on it:
//     e2e_drag_source uri-list "https://example.net/a.jpg\r\nhttps://example.net/b.jpg\r\n"
//     e2e_drag_source text "  https://example.net/a.jpg \n"
// Its title is "Drag source"; it stands at the top left corner of the screen, 160 x 80 pixels.
// It prints "pressed" when the drag starts and "dropped N" when it ends, N being the action the
// target took (0 none, 1 copy).

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget
{
public:
    DragSource(QString kind, QString payload)
        : m_kind(std::move(kind)), m_payload(std::move(payload))
    {
        setWindowTitle(QStringLiteral("Drag source"));
        setFixedSize(160, 80);
    }

protected:
    void mousePressEvent(QMouseEvent *) override
    {
        std::printf("pressed\n");
        std::fflush(stdout);
        auto *data = new QMimeData;
        if (m_kind == QLatin1String("uri-list")) {
            data->setData(QStringLiteral("text/uri-list"), m_payload.toUtf8());
        } else {
            data->setText(m_payload);
        }
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
    }

private:
    QString m_kind;
    QString m_payload;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        return 2;
    }
    DragSource source(arguments.at(1), arguments.at(2));
    source.move(0, 0);
    source.show();
    return app.exec();
}
