/*
 * Connects the Undo item of the Edit menu and the clean-up command with the store's kept removals.
 * One closure, refresh, looks up the last removal, puts its name into the item and enables it; it
 * runs at installation, when the Edit menu opens, when removal_made is called and after both
 * commands have done their work. The Undo handler asks before it restores, and both handlers post
 * a reload to the container once the store has changed.
 */
#include "shell/removal_undo_command.h"

#include <QAction>
#include <QMenu>

#include "dates/date_text.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "shell/activity_commands.h"
#include "shell/commands.h"
#include "shell/main_window.h"
#include "shell/status_line.h"
#include "store/activity_store.h"
#include "store/removal_undo.h"
#include "views/view_container.h"

namespace varnola {
namespace {

// RangeDelete leaves the switch and shares the final return with values outside the enum. As there
// is no default label, a compiler can warn when a new kind has no word.
const char* removal_word(RemovalKind kind) {
    switch (kind) {
        case RemovalKind::Archive:
            return "Archive";
        case RemovalKind::Purge:
            return "Purge";
        case RemovalKind::CleanUp:
            return "Clean Up";
        case RemovalKind::RangeDelete:
            break;
    }
    return "Delete";
}

// A date or time text without the blanks that pad it to its field width.
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    // A text of blanks alone gives an empty one; substr would throw if it were given npos as its
    // start.
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

void install_removal_undo(MainWindow& window, ViewContainer& container,
                          ActivityCommands& activities, std::function<int()> cleanup_interval) {
    auto refresh = [&window, &activities] {
        QAction* item = window.menu_action(num(Cmd::UndoRemoval));
        if (!item) return;
        const ActivityContext& ctx = activities.editing().ctx;
        // With no calendar open the search is skipped and g stays empty, so the item reads "Undo
        // Delete" and is disabled.
        std::optional<RemovalGeneration> g;
        if (ctx.store && !ctx.calendar_dir.empty()) g = find_removal_generation(ctx);
        item->setText(
            QStringLiteral("&Undo %1")
                .arg(QLatin1String(removal_word(g ? g->kind : RemovalKind::RangeDelete))));
        item->setEnabled(g.has_value());
    };
    activities.removal_made = refresh;
    if (QMenu* edit = window.menu_popup(1))
        QObject::connect(edit, &QMenu::aboutToShow, &window, refresh);
    window.set_command_handler(num(Cmd::UndoRemoval), [&window, &container, &activities, refresh] {
        // A copy, where refresh takes a reference: search and restore then use the same context
        // even if the editing context changes while the question is open.
        const ActivityContext ctx = activities.editing().ctx;
        if (!ctx.store || ctx.calendar_dir.empty()) return;
        const std::optional<RemovalGeneration> g = find_removal_generation(ctx);
        // The removal may have gone since the item was last refreshed; the item is then brought up
        // to date and no question is asked.
        if (!g) {
            refresh();
            return;
        }
        const RegionalSettings& rs = container.state().regional;
        const std::string question = "Restore the " + std::to_string(g->count) +
                                     " Activities removed by " + removal_word(g->kind) + " on " +
                                     trimmed(format_date(g->on, rs)) + " at " +
                                     trimmed(format_time(g->at, rs)) + " ?";
        if (message_box(&window, question, box_title("Question"), mb::kYesNo | mb::kIconQuestion) !=
            mb::kAnswerYes)
            return;
        const UndoResult r = undo_removal(ctx);
        // Comes before the result is tested, so the item is also right after a failed undo.
        refresh();
        if (!r.ok) return;  // the store's message was shown
        post_message(&container, msg::kReloadAll);
        if (window.status_line())
            window.status_line()->set_message(QString::number(r.restored) +
                                              " Activities restored.");
    });
    // The clean-up of done Activities (a function key bound to 1717) removes them in bulk
    // like a purge: kept for Undo the same way.
    window.set_command_handler(
        num(Cmd::CleanUp), [&window, &container, &activities, refresh, cleanup_interval] {
            const ActivityContext ctx = activities.editing().ctx;
            if (!ctx.store || ctx.calendar_dir.empty()) return;
            int moved = 0;
            // An empty cleanup_interval counts as an age of 0 days.
            const bool ran = clean_up_done(ctx, cleanup_interval ? cleanup_interval() : 0, &moved);
            if (!ran) return;  // the store's message was shown
            post_message(&container, msg::kReloadAll);
            // A run that moved nothing still reloads the views but promises no Undo.
            if (moved > 0 && window.status_line())
                window.status_line()->set_message(
                    QString::number(moved) + " Activities removed. Edit > Undo restores them.");
            refresh();
        });
    refresh();
}

}  // namespace varnola
