/*
 * Opens the Print and Printer Setup dialogs from the main window's commands and keeps what must
 * survive between openings. Both handlers share one PrinterState, so a printer accepted in Setup
 * is the one the next Print dialog starts with. The print settings live in a shared pointer held
 * by the Print handler. The dialogs themselves are built on the stack and last for one command.
 */
#include "shell/print_commands.h"

#include <QDateTime>
#include <QObject>
#include <memory>

#include "platform/clock.h"
#include "platform/messages.h"
#include "print/print_dialog.h"
#include "print/printer_setup_dialog.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "views/view_container.h"

namespace varnola {

// The window's child, found by object name; the getters read the record at each call, so they show
// a newly accepted printer at once.
PrinterState::PrinterState(QObject* parent) : QObject(parent), record(start_printer_record()) {
    setObjectName(QStringLiteral("Printer"));
}

QString PrinterState::device() const { return QString::fromStdString(record.device); }
QString PrinterState::driver() const { return QString::fromStdString(record.driver); }
QString PrinterState::port() const { return QString::fromStdString(record.port); }
QString PrinterState::paper() const { return paper_name(record.page); }
QString PrinterState::orientation() const { return orientation_name(record.page); }

void install_print_commands(MainWindow& window, ViewContainer& container,
                            std::function<std::string()> user_name) {
    // The settings and the current printer live as long as the program; each opening of the
    // Print dialog starts from the view's type.
    auto settings = std::make_shared<PrintSettings>();
    // Owned by the window through its parent, which lets the handlers keep the bare pointer.
    auto* printer = new PrinterState(&window);
    // Given to both dialogs so that a dialog they open in turn also runs through the window, with
    // its own help context.
    RunModal run_modal = [&window](QDialog& d, int context) {
        return window.run_modal(d, context);
    };
    window.set_command_handler(static_cast<int>(Cmd::Print), [&window, &container, user_name,
                                                              settings, printer, run_modal] {
        PrintContext context;
        // State and user name are fetched at each opening, not at installation, so a later change
        // of user is picked up.
        context.state = &container.state();
        context.user_name = user_name();
        // The stamp reads the program's clock, as every other "now" of the program does.
        context.clock = [] {
            const LocalMoment m = program_clock().now();
            return QDateTime(QDate(m.year, m.month, m.day), QTime(m.hour, m.minute, m.second));
        };
        PrintDialog dialog(context, *settings, printer->record, &window);
        dialog.on_help = [&window] { post_message(&window, msg::kHelp, 0); };
        dialog.run_modal = run_modal;
        dialog.push_help = [&window](int c) { window.help_contexts().push(c); };
        dialog.pop_help = [&window] { window.help_contexts().pop(); };
        window.run_modal(dialog, PrintDialog::kNumber);
    });
    window.set_command_handler(static_cast<int>(Cmd::PrinterSetup), [&window, printer, run_modal] {
        PrinterSetupDialog dialog(printer->record, &window);
        dialog.on_help = [&window] { post_message(&window, msg::kHelp, 0); };
        dialog.run_modal = run_modal;
        // The edited record is copied back on acceptance alone; a cancel leaves the current
        // printer as it was.
        if (window.run_modal(dialog, PrinterSetupDialog::kNumber) == QDialog::Accepted)
            printer->record = dialog.record();
    });
}

}  // namespace varnola
