// Until the start-up sequence is in place the program opens its main window directly.
// `varnola --script FILE` runs the script driver on the offscreen platform.

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <memory>

#include "shell/main_window.h"
#include "shell/script_driver.h"

namespace {

// The program's message box arrives with the Prompter; until then the platform's box shows
// the same texts and buttons and gives the same answers.
int platform_message_box(QWidget* owner, const QString& text, const QString& title, uint32_t flags) {
    QMessageBox box(owner);
    box.setObjectName("2048");
    box.setTextFormat(Qt::PlainText);
    box.setWindowTitle(title);
    box.setText(text);
    switch (flags & 0xF0) {
        case varnola::kMbIconStop: box.setIcon(QMessageBox::Critical); break;
        case varnola::kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
        case varnola::kMbIconExclamation: box.setIcon(QMessageBox::Warning); break;
        case varnola::kMbIconInformation: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    const bool yes_no = (flags & 0xF) == varnola::kMbYesNo;
    QPushButton* first = box.addButton(yes_no ? "&Yes" : "&Ok", QMessageBox::AcceptRole);
    first->setObjectName("1500");
    QPushButton* second = nullptr;
    if (yes_no) {
        second = box.addButton("&No", QMessageBox::RejectRole);
        second->setObjectName("1501");
    }
    box.setEscapeButton(yes_no ? second : first);
    const int result = box.exec();
    if (box.clickedButton() == first) return varnola::kAnswerYes;
    if (second && box.clickedButton() == second) return varnola::kAnswerNo;
    if (result == varnola::kAnswerYes || result == varnola::kAnswerNo) return result;
    return yes_no ? varnola::kAnswerNo : varnola::kAnswerYes;
}

}  // namespace

int main(int argc, char** argv) {
    const char* script = nullptr;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--script") == 0) script = argv[i + 1];
    if (script && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QStringList lines;
    if (script) {
        QFile file(QString::fromLocal8Bit(script));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "varnola: cannot read the script %s\n", script);
            return 2;
        }
        lines = QString::fromUtf8(file.readAll()).split('\n');
    }

    varnola::MainWindowContext context;
    context.show_message = platform_message_box;
    varnola::MainWindow window(context);
    QObject::connect(&window, &varnola::MainWindow::closed, &app, [] { QCoreApplication::exit(0); });

    QTextStream out(stdout);
    std::unique_ptr<varnola::ScriptDriver> driver;
    if (script) {
        driver = std::make_unique<varnola::ScriptDriver>(lines, out);
        driver->set_main_window(&window);
        window.set_show_message(driver->wrap_messages(platform_message_box));
        driver->start();
    }
    window.show();
    window.activateWindow();
    return app.exec();
}
