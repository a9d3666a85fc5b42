// Until the start-up sequence is in place the program opens its main window directly, with
// the settings it needs, and writes at its end what the settings keep for the next run.
// `varnola --script FILE` runs the script driver, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file_io.h"
#include "platform/profile.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/script_driver.h"
#include "shell/view_wiring.h"
#include "views/view_container.h"
#include "shell/settings.h"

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

    varnola::WidgetPrompter boxes;
    varnola::set_prompter(&boxes);
    varnola::FileIO& io = varnola::system_file_io();
    varnola::Profile varnola_ini(io, varnola::varnola_ini_path());
    varnola::Profile win_ini(io, varnola::win_ini_path());
    varnola::Settings settings = varnola::read_settings(varnola_ini.load());

    varnola::MainWindowContext context;
    context.function_keys = settings.function_keys;
    context.view_mode = settings.view;
    context.second_overflow_picture = varnola::read_ellipse(varnola_ini.load());
    context.read_run_list = [&] {
        return QString::fromStdString(varnola::read_windows_run(win_ini.load()));
    };
    context.write_run_list = [&](const QString& list) {
        varnola::write_windows_run(win_ini, list.toStdString());
    };

    QTextStream out(stdout);
    std::unique_ptr<varnola::ScriptDriver> driver;
    if (script) {
        driver = std::make_unique<varnola::ScriptDriver>(lines, out);
        driver->install_prompter(&boxes);
    }

    int code = 0;
    {
        varnola::MainWindow window(context);
    // The views show the setup user's calendar; until the start-up opens the calendar they
    // have no Activities to list.
    varnola::CalendarState state;
    const varnola::LocalMoment now = varnola::program_clock().now();
    state.start_at(varnola::CalDate{uint8_t(now.day), uint8_t(now.month), int16_t(now.year)});
    state.user = 0x40000005;
    state.selected_resources = {state.user};
    varnola::attach_view_container(window, new varnola::ViewContainer(state));
        window.on_close = [&] { varnola::write_show_maximised(varnola_ini); };
        QObject::connect(&window, &varnola::MainWindow::closed, &app,
                         [] { QCoreApplication::exit(0); });
        if (driver) {
            driver->set_main_window(&window);
            driver->start();
        }
        if (varnola::starts_maximised(settings))
            window.showMaximized();
        else
            window.show();
        window.activateWindow();
        code = app.exec();
        settings.view = window.view_mode();
        settings.function_keys = window.function_keys();
    }
    varnola::write_exit_settings(varnola_ini, settings);
    driver.reset();
    varnola::set_prompter(nullptr);
    return code;
}
