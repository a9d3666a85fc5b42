// vsetup: installs Varnola from its distribution media.
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <csignal>
#include <iostream>

#include "platform/file_io.h"
#include "setup/batch.h"
#include "setup/dialogs.h"

int main(int argc, char** argv) {
    // Over `ulimit -f` a write must fail with EFBIG and be reported, not kill us.
    std::signal(SIGXFSZ, SIG_IGN);
    using namespace varnola::setup;

    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--batch")
        return run_batch(varnola::system_file_io(), {args.begin() + 1, args.end()}, std::cout);
    if (!args.empty() && args[0] == "--pack") {
        // The installer on the media is this very program.
        char self[4096];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::string installer = n > 0 ? std::string(self, static_cast<size_t>(n)) : argv[0];
        return run_pack({args.begin() + 1, args.end()}, installer, std::cout);
    }

    QApplication app(argc, argv);
    app.setApplicationName("vsetup");

    // The main window "VE_INSTALL" is a 1 x 1 window centred on the screen that owns the
    // install dialog.
    QWidget main_window;
    main_window.setObjectName("VE_INSTALL");
    main_window.setWindowTitle("Varnola - Install");
    main_window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    main_window.setWindowIcon(installer_icon());
    apply_grey_look(&main_window);
    main_window.resize(1, 1);
    center_over(&main_window, nullptr);
    main_window.show();

    // The first medium is the folder this program was started from.
    std::string source = QCoreApplication::applicationDirPath().toStdString() + "/";
    InstallDialog dialog(source, settings_dir_from_env(), menu_folders_from_env(), &main_window);
    center_over(&dialog, nullptr);
    if (dialog.exec() != QDialog::Accepted) return kExitStopped;
    switch (dialog.outcome()) {
        case InstallOutcome::Installed:
            return kExitInstalled;
        case InstallOutcome::Failed:
            return kExitFailed;
        default:
            return kExitStopped;
    }
}
