#include "shell/activity_commands.h"

#include "platform/messages.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "views/view_container.h"

namespace varnola {

ActivityCommands::ActivityCommands(MainWindow& window, ViewContainer& container)
    : window_(window), container_(container) {
    // The Create commands and the icon drops reach the container (attach_view_container);
    // what it prepares opens here.
    container.on_prepared = [this](const PreparedActivity& p) { open_prepared(p); };
    // A choice without a key in the day list popup edits the Activity; the other choices
    // (cut, copy, paste, slate) stay with whoever handles them.
    auto others = container.on_day_box_choice;
    container.on_day_box_choice = [this, others](const DayBoxEntry& entry, DayBoxAction action,
                                                 CalDate day) {
        if (action == DayBoxAction::Edit) {
            TaskRecord occurrence;
            occurrence.serial = entry.serial;
            occurrence.start_date = entry.start_date;
            occurrence.stop_date = entry.stop_date;
            edit(occurrence);
        } else if (others) {
            others(entry, action, day);
        }
    };
    editing_.env.help = [this](int) { post_message(&window_, msg::kHelp); };
    editing_.env.run_modal = [this](QDialog& d, int number) {
        return window_.run_modal(d, number);
    };
    editing_.hooks.reload_views = [this] { post_message(&container_, msg::kReloadAll); };
}

ActivityCommands::~ActivityCommands() {
    container_.on_prepared = nullptr;
    container_.on_day_box_choice = nullptr;
}

void ActivityCommands::read_settings(const ProfileFile& varnola_ini) {
    editing_.env.tunes = read_alarm_tune_names(varnola_ini);
}

ActivityEditing& ActivityCommands::editing() {
    take_calendar_state(editing_, container_.state());
    editing_.parent = &window_;
    return editing_;
}

int ActivityCommands::open_prepared(const PreparedActivity& prepared) {
    ActivityEditing& e = editing();
    if (!e.ctx.store || e.ctx.calendar_dir.empty()) return 0;
    return add_new_activity(e, prepared);
}

int ActivityCommands::edit(const TaskRecord& occurrence) {
    ActivityEditing& e = editing();
    if (!e.ctx.store || e.ctx.calendar_dir.empty()) return 0;
    return open_activity_for_editing(e, occurrence,
                                     kEditKeepResources | kEditKeepNote | kEditWrite);
}

}  // namespace varnola
