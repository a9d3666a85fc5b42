#include "shell/print_commands.h"

#include <memory>

#include "platform/messages.h"
#include "print/print_dialog.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "views/view_container.h"

namespace varnola {

void install_print_commands(MainWindow& window, ViewContainer& container,
                            std::function<std::string()> user_name) {
    // The settings live as long as the program; each opening starts from the view's type.
    auto settings = std::make_shared<PrintSettings>();
    window.set_command_handler(
        static_cast<int>(Cmd::Print), [&window, &container, user_name, settings] {
            PrintContext context;
            context.state = &container.state();
            context.user_name = user_name();
            PrintDialog dialog(context, *settings, &window);
            dialog.on_help = [&window] { post_message(&window, msg::kHelp, 0); };
            window.run_modal(dialog, PrintDialog::kNumber);
        });
}

}  // namespace varnola
