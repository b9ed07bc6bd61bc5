// The reference program of the start-up and memory measurements: a bare Qt Widgets window with
// a line edit and three buttons, about the size of Varnatel's main window, and nothing else.
//
//     bench_bare_window                   shows the window until it is closed or killed
//     bench_bare_window --exit-at-once    ends before it creates the application object: the
//                                         least any program linked with Qt Widgets costs to
//                                         start and end

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--exit-at-once") == 0) {
        return 0;
    }
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    auto *address = new QLineEdit(QStringLiteral("https://www.example.com/img0001.jpg"));
    auto *buttons = new QHBoxLayout;
    for (const char *caption : {"RENEW", "BACK", "NEXT"}) {
        buttons->addWidget(new QPushButton(QString::fromLatin1(caption)));
    }
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(address);
    layout->addLayout(buttons);
    window.resize(387, 100);
    window.show();
    return application.exec();
}
