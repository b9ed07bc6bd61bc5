// The reference programs of the start-up and memory measurements: a bare Qt Widgets window with
// a line edit and three buttons, about the size of Varnatel's main window, and nothing else.
//
//     bench_bare_window                   shows the window until it is closed or killed
//     bench_bare_window --japanese-line   the same window with the splash's Japanese line,
//                                         "必要ソフト（環境）", in the splash's Gothic face: the
//                                         least a program that must show that line costs (the
//                                         fair floor of Varnatel's splash)
//     bench_bare_window --exit-at-once    ends before it creates the application object: the
//                                         least any program linked with Qt Widgets costs to
//                                         start and end

#include "gothic_font.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

int main(int argc, char *argv[])
{
    const bool japaneseLine = argc > 1 && std::strcmp(argv[1], "--japanese-line") == 0;
    if (argc > 1 && std::strcmp(argv[1], "--exit-at-once") == 0) {
        return 0;
    }
    QApplication application(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    auto *layout = new QVBoxLayout(&window);
    if (japaneseLine) {
        // The splash's lblName(1): its text and its font, the window's 9-point regular Gothic.
        auto *line = new QLabel(QStringLiteral("必要ソフト（環境）"));
        line->setFont(varnatel::GothicFont(9, QFont::Normal));
        layout->addWidget(line);
    }
    auto *address = new QLineEdit(QStringLiteral("https://www.example.com/img0001.jpg"));
    auto *buttons = new QHBoxLayout;
    for (const char *caption : {"RENEW", "BACK", "NEXT"}) {
        buttons->addWidget(new QPushButton(QString::fromLatin1(caption)));
    }
    layout->addWidget(address);
    layout->addLayout(buttons);
    window.resize(387, 100);
    window.show();
    return application.exec();
}
