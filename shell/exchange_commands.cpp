/*
 * Gives the four import and export commands their handlers in the main window. Each handler builds
 * a new ExchangeRun from the container's state at the moment of the command, and starts the
 * exchange function only when that run has a store and a calendar folder.
 */
#include "shell/exchange_commands.h"

#include "editing/activity_editing.h"
#include "platform/messages.h"
#include "shell/activity_commands.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "views/exchange/exchange_run.h"
#include "views/view_container.h"

namespace varnola {

void install_exchange_commands(MainWindow& window, ViewContainer& container,
                               ActivityCommands& activities) {
    auto make_run = [&window, &container, &activities] {
        ExchangeRun run = exchange_run_from(container.state(), &window);
        run.dialogs.help = [&window](int dialog) { window.show_help(dialog); };
        run.dialogs.run_modal = [&window](QDialog& d, int number) {
            return window.run_modal(d, number);
        };
        run.edit = [&activities](TaskRecord& record, std::vector<uint32_t>& resources) {
            return edit_unstored_activity(activities.editing(), record, resources);
        };
        run.reload = [&container] { post_message(&container, msg::kReloadAll); };
        return run;
    };
    // make_run is captured by value because the handler is called after this function has
    // returned; a reference to the local lambda would dangle by then.
    auto command = [&window, make_run](Cmd c, int (*fn)(ExchangeRun&)) {
        window.set_command_handler(static_cast<int>(c), [make_run, fn] {
            ExchangeRun run = make_run();
            if (run.ctx.store && !run.ctx.calendar_dir.empty()) fn(run);
        });
    };
    command(Cmd::Export, &export_activities);
    command(Cmd::Import, &run_import);
    command(Cmd::ExportIcal, &export_ical);
    command(Cmd::ImportIcal, &import_ical);
}

}  // namespace varnola
