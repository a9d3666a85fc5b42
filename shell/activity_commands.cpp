#include "shell/activity_commands.h"

#include "platform/messages.h"
#include "shell/alarms.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/status_line.h"
#include "editing/conflict_check.h"
#include "views/editing_state.h"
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
    // A Schedule is checked against the Schedules of every Resource it goes to before it is
    // stored; the Conflict dialog may hand over to AutoSchedule, which moves its times.
    editing_.hooks.check_conflicts = [this](TaskRecord& working,
                                            const std::vector<uint32_t>& resources) {
        const ViewState& state = container_.state();
        RecordStore* store = editing_.ctx.store ? editing_.ctx.store : current_instance();
        if (!store) return ConflictAnswer::Allow;
        ConflictUiSettings ui;
        ui.regional = state.regional;
        ui.work_from = state.config.work_from;
        ui.work_to = state.config.work_to;
        ui.today = state.today;
        ui.status_message = [this](const std::string& text) {
            if (window_.status_line()) window_.status_line()->set_message(QString::fromStdString(text));
        };
        ui.help = [this](int dialog) { window_.show_help(dialog); };
        const CalendarDb db{*store, editing_.ctx.calendar_dir};
        switch (check_schedule_conflicts(db, working, resources, editing_.ctx.user, &window_, ui)) {
            case ConflictOutcome::Cancel: return ConflictAnswer::Cancel;
            case ConflictOutcome::Rescheduled: return ConflictAnswer::ChangedTimes;
            case ConflictOutcome::Allow: break;
        }
        return ConflictAnswer::Allow;
    };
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

void ActivityCommands::attach_alarms(AlarmService& alarms) {
    editing_.hooks.register_alarm = [&alarms](const TaskRecord& stored, bool is_new) {
        alarms.saved(stored, is_new);
    };
    editing_.env.play_tune = [&alarms](const std::string& tune) { alarms.play_tune(tune); };
}

int ActivityCommands::edit(const TaskRecord& occurrence) {
    ActivityEditing& e = editing();
    if (!e.ctx.store || e.ctx.calendar_dir.empty()) return 0;
    return open_activity_for_editing(e, occurrence,
                                     kEditKeepResources | kEditKeepNote | kEditWrite);
}

}  // namespace varnola
