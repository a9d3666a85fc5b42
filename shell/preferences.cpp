/*
 * Connects the Preferences, Fonts, Colors and About commands to the main window, and gathers the
 * counts and the readable config state that go with them. UserConfigState and the Preferences
 * handler refer to the one record behind hooks.config, so a change to it shows at the next read.
 * Preferences takes over the window's bar bits, runs its dialog, hands the record to the write
 * hook and then asks the views to reload. Fonts and Colors build a new context at each opening.
 */
#include "shell/preferences.h"

#include "platform/messages.h"
#include "platform/store_files.h"
#include "shell/color_dialog.h"
#include "shell/commands.h"
#include "shell/config_dialog.h"
#include "shell/display_elements.h"
#include "shell/font_dialog.h"
#include "shell/main_window.h"
#include "store/resources.h"

namespace varnola {
namespace {

uint16_t word_at(const UserConfigRecord::Bytes& b, size_t offset) {
    // Low byte first, whatever the host's byte order: 0x34, 0x12 gives 0x1234. Both offset and
    // offset + 1 must lie inside the array.
    return uint16_t(b[offset] | b[offset + 1] << 8);
}

// A stored ClockTime: seconds, minute, hour, spare.
QString time_at(const UserConfigRecord::Bytes& b, size_t offset) {
    // Bytes 0, 30, 9, 0 give "09:30"; the seconds are dropped.
    return QString::asprintf("%02d:%02d", b[offset + 2], b[offset + 1]);
}

}  // namespace

// Keeps a reference, so the record must outlive this object. The getters encode the record again
// at each call and therefore follow later edits.
UserConfigState::UserConfigState(const UserConfigRecord& rec, QObject* parent)
    : QObject(parent), rec_(rec) {
    setObjectName("UserConfig");
}

int UserConfigState::working_week() const { return bytes()[UserConfigRecord::kOffsetWorkingWeek]; }
QString UserConfigState::priority() const {
    return QString(QChar(bytes()[UserConfigRecord::kOffsetDefaultPriority]));
}
int UserConfigState::type_filter() const { return bytes()[UserConfigRecord::kOffsetTypeFilter]; }
QString UserConfigState::work_from() const {
    return time_at(bytes(), UserConfigRecord::kOffsetWorkFrom);
}
QString UserConfigState::work_to() const {
    return time_at(bytes(), UserConfigRecord::kOffsetWorkTo);
}
int UserConfigState::dialog_defaults() const {
    return word_at(bytes(), UserConfigRecord::kOffsetDialogDefaults);
}
int UserConfigState::display_flags() const {
    return word_at(bytes(), UserConfigRecord::kOffsetDisplayFlags);
}

CalendarCounts count_calendar(const CalendarDb& db) {
    CalendarCounts counts;
    // The Resource file is opened by the count itself (which reports a failure and counts 0).
    const auto [resources, users] = count_kinds(db);
    counts.resources = resources;
    counts.users = users;
    OpenSets sets(db, {kTasksFile});
    if (sets.ok()) {
        // A negative count, like a set that does not open, leaves activities at its initial value.
        // Larger counts are capped to fit an int: 3,000,000,000 becomes 2,147,483,647.
        const int64_t n = db.store.record_count(kTasksFile);
        if (n >= 0) counts.activities = static_cast<int>(std::min<int64_t>(n, INT32_MAX));
    }
    return counts;
}

void install_preferences(MainWindow& main, PreferencesHooks hooks) {
    new UserConfigState(*hooks.config, &main);
    MainWindow* w = &main;
    auto help = [w] { post_message(w, msg::kHelp, 0); };
    auto context = [w, hooks, help] {
        PreferencesContext c;
        c.elements = hooks.elements;
        c.view_container = w->view_container();
        c.active_view = [w] { return w->view_mode(); };
        c.help = help;
        return c;
    };

    main.set_command_handler(num(Cmd::Preferences), [w, hooks, help] {
        // A reference, so the flag merge below changes the run's record before the dialog opens,
        // and it stays there after a cancel.
        UserConfigRecord& rec = *hooks.config;
        // The bars' bits of the record are what the window shows now.
        rec.display_flags = uint16_t((rec.display_flags & ~kDisplayFlagsDefault) |
                                     (w->display_flags() & kDisplayFlagsDefault));
        ConfigDialog dialog(
            rec, help, [w] { w->dispatch(num(Cmd::FunctionKeys)); }, w);
        if (w->run_modal(dialog, ConfigDialog::kNumber) != QDialog::Accepted) return;
        // The result is not looked at: without a stored record the change still holds for the run,
        // so the views must reload either way.
        if (hooks.write_config) hooks.write_config(rec);
        post_message(w->view_container(), msg::kReloadAll);
    });
    main.set_command_handler(num(Cmd::Fonts), [w, context] {
        FontDialog dialog(context(), w);
        w->run_modal(dialog, FontDialog::kNumber);
    });
    main.set_command_handler(num(Cmd::Colors), [w, context] {
        ColorDialog dialog(context(), w);
        w->run_modal(dialog, ColorDialog::kNumber);
    });
    main.set_command_handler(num(Cmd::About), [w, hooks] {
        const CalendarCounts counts =
            hooks.count_calendar ? hooks.count_calendar() : CalendarCounts{};
        AboutBox box(counts, w);
        w->run_modal(box, AboutBox::kNumber);
    });
}

}  // namespace varnola
