/*
 * Connects the menus, views and dialogs to the functions that edit, search, archive and delete
 * Activities. The constructor installs callbacks on the window and the container, and fills the
 * hooks through which the editing functions call back for conflict checks, slates and reloads. The
 * commands share one ActivityEditing object: each first calls editing(), which brings it in line
 * with the container's current state, and gives up with 0 or false if no calendar is open. Reports
 * of clashing series open in a window of their own, while the range and purge dialogs run modally.
 */
#include "shell/activity_commands.h"

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "dates/caldate.h"
#include "editing/activity_actions.h"
#include "editing/conflict_check.h"
#include "editing/search_dialogs.h"
#include "ole/slate_hooks.h"
#include "platform/messages.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "sched/series_conflicts.h"
#include "shell/alarms.h"
#include "shell/main_window.h"
#include "shell/purge_dialog.h"
#include "shell/range_dialog.h"
#include "shell/settings.h"
#include "shell/status_line.h"
#include "store/resources.h"
#include "views/chart/series_report_window.h"
#include "views/editing_state.h"
#include "views/view_container.h"

namespace varnola {

// The callbacks set here capture this, and the destructor clears those held as members of the
// container and the window. The hooks read editing_ directly, as the editing() call of the running
// command left it.
ActivityCommands::ActivityCommands(MainWindow& window, ViewContainer& container)
    : window_(window), container_(container) {
    // The Create commands and the icon drops reach the container (attach_view_container);
    // what it prepares opens here.
    container.on_prepared = [this](const PreparedActivity& p) { open_prepared(p); };
    // A choice without a key in the day list popup edits the Activity; the other choices
    // (cut, copy, paste, slate) stay with whoever handles them.
    auto others = container.on_day_box_choice;
    // The earlier handler is captured by value: reading the member inside the lambda would find
    // this lambda again and recurse.
    container.on_day_box_choice = [this, others](const DayBoxEntry& entry, DayBoxAction action,
                                                 CalDate day) {
        if (action == DayBoxAction::Edit) {
            // Only the serial and the two dates are filled in from the list entry; the other
            // fields keep their defaults.
            TaskRecord occurrence;
            occurrence.serial = entry.serial;
            occurrence.start_date = entry.start_date;
            occurrence.stop_date = entry.stop_date;
            edit(occurrence);
        } else if (action == DayBoxAction::Slate) {
            // Slate is handled here as well and does not reach the earlier handler.
            open_slate_of(entry.serial);
        } else if (others) {
            others(entry, action, day);
        }
    };
    // A series chosen from the Chart's name menu: checked against its own Resources and
    // every charted row, so the report answers "when does it clash with these people".
    container.on_series_report = [this](uint32_t serial, const std::vector<uint32_t>& rows) {
        ActivityContext& ctx = editing().ctx;
        RecordStore* store = ctx.store ? ctx.store : current_instance();
        ActivityDraft stored;
        // Ends without a message if there is no store or the Activity cannot be read.
        if (!store || !read_activity(ctx, serial, stored, false)) return;
        std::vector<uint32_t> resources = group_resources(ctx, stored.record);
        // Adds the charted rows that are not in the list yet, so no row is added twice. Resources
        // 5 and 7 with rows 7 and 9 give 5, 7, 9.
        for (uint32_t id : rows)
            if (std::find(resources.begin(), resources.end(), id) == resources.end())
                resources.push_back(id);
        const SeriesReport report =
            series_conflicts(CalendarDb{*store, ctx.calendar_dir}, stored.record, resources,
                             container_.state().today, ctx.user);
        // A report without clashes is opened too, since the user asked for it; series_stored below
        // stays silent in that case.
        if (!report.failed) open_series_report(report);
    };
    // The Day view's Edit, Done and Delete buttons (and a double click on one of its rows).
    container.list_actions.edit = [this](const TaskRecord& occurrence) { return edit(occurrence); };
    container.list_actions.done = [this](const TaskRecord& occurrence) { return done(occurrence); };
    container.list_actions.remove = [this](const TaskRecord& occurrence) {
        return remove(occurrence);
    };
    window.on_listed_activity = [this](bool done_it, uint32_t serial, int month, int day,
                                       int year) {
        // The occurrence as a list row holds it: the stored record moved to the day given.
        ActivityDraft stored;
        if (!read_activity(editing().ctx, serial, stored, false)) return 0;
        TaskRecord occurrence = stored.record;
        const CalDate on{uint8_t(day), uint8_t(month), int16_t(year)};
        if (is_valid_date(on)) {
            // The length has to be taken before start_date is overwritten. An Activity stored from
            // the 10th to the 12th has a span of 2, so moved to the 20th it ends on the 22nd. With
            // an invalid date the stored dates are kept.
            const JulianDay span =
                julian_day(occurrence.stop_date) - julian_day(occurrence.start_date);
            occurrence.start_date = occurrence.stop_date = on;
            add_days(occurrence.stop_date, span);
        }
        return done_it ? done(occurrence) : remove(occurrence);
    };
    window.set_command_handler(static_cast<int>(Cmd::Search), [this] { search(); });
    // Archive and RangeDelete share one method; the mode goes to the range dialog and decides
    // which of the two jobs its run callback does.
    window.set_command_handler(static_cast<int>(Cmd::Archive), [this] { archive_or_delete(1); });
    window.set_command_handler(static_cast<int>(Cmd::RangeDelete),
                               [this] { archive_or_delete(2); });
    editing_.env.help = [this](int) { post_message(&window_, msg::kHelp); };
    editing_.env.open_slate = [this](TaskRecord& working, QWidget* parent) {
        open_activity_slate(editing_.ctx, working, parent);
    };
    editing_.env.discard_slate = [this](const TaskRecord& working) {
        discard_new_slate(editing_.ctx.calendar_dir, working);
    };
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
        // Without a store there is nothing to compare with, so the Schedule is let through.
        if (!store) return ConflictAnswer::Allow;
        ConflictUiSettings ui;
        ui.regional = state.regional;
        ui.work_from = state.config.work_from;
        ui.work_to = state.config.work_to;
        ui.today = state.today;
        ui.status_message = [this](const std::string& text) {
            if (window_.status_line())
                window_.status_line()->set_message(QString::fromStdString(text));
        };
        ui.help = [this](int dialog) { window_.show_help(dialog); };
        const CalendarDb db{*store, editing_.ctx.calendar_dir};
        // Translates the dialog's outcome for the editing code: Cancel stops the storing,
        // Rescheduled reports that the times of working were changed, and Allow leaves the switch
        // for the return below.
        switch (check_schedule_conflicts(db, working, resources, editing_.ctx.user, &window_, ui)) {
            case ConflictOutcome::Cancel:
                return ConflictAnswer::Cancel;
            case ConflictOutcome::Rescheduled:
                return ConflictAnswer::ChangedTimes;
            case ConflictOutcome::Allow:
                break;
        }
        return ConflictAnswer::Allow;
    };
    // A repeating Schedule goes in unchecked; afterwards the dates on which one of its
    // Resources is busy are offered as a report. What was stored stays as it is.
    editing_.hooks.series_stored = [this](const TaskRecord& stored,
                                          const std::vector<uint32_t>& resources) {
        RecordStore* store = editing_.ctx.store ? editing_.ctx.store : current_instance();
        if (!store) return;
        const CalendarDb db{*store, editing_.ctx.calendar_dir};
        const ViewState& state = container_.state();
        SeriesReport report =
            series_conflicts(db, stored, resources, state.today, editing_.ctx.user);
        // A failed check is dropped silently, because the series is already stored and the report
        // is only an offer.
        if (report.failed || report.clashing == 0) return;
        const std::string question = std::to_string(report.clashing) + " of the " +
                                     std::to_string(report.occurrences) +
                                     " occurrences of this repeating Schedule clash with other "
                                     "Schedules.\nDo you want to see them ?";
        // Any answer but Yes, closing the box included, leaves the report unopened.
        if (message_box(&window_, question, "Varnola - Warning",
                        mb::kYesNo | mb::kIconExclamation) != mb::kAnswerYes)
            return;
        open_series_report(report);
    };
}

// Opens the report without waiting for it to close. The lookup of names therefore keeps its own
// copy of the folder and the store pointer of this moment, and goes on using them if editing_ is
// later refreshed for another calendar. The window does not own the store, which has to outlive
// the lookups.
void ActivityCommands::open_series_report(const SeriesReport& report) {
    RecordStore* store = editing_.ctx.store ? editing_.ctx.store : current_instance();
    const std::string dir = editing_.ctx.calendar_dir;
    auto* w = new SeriesReportWindow(
        report,
        [store, dir](uint32_t id) {
            std::string description;
            if (store && names_of(CalendarDb{*store, dir}, id, nullptr, &description))
                return QString::fromStdString(description);
            // A Resource whose name cannot be found is shown by its id, padded to eight hex
            // digits: 26 becomes 0x0000001a.
            return QStringLiteral("0x%1").arg(id, 8, 16, QChar('0'));
        },
        &window_);
    w->on_show_in_chart = [this](CalDate day) {
        // The date is set before the switch, so the Chart comes up on the day chosen in the
        // report.
        container_.goto_date(day);
        container_.switch_view(int(ViewMode::Chart));
    };
    w->on_help = [this] { window_.show_help(SeriesReportWindow::kHelpContext); };
    w->show();
}

// These callbacks refer to this object, so they must be gone before it is; the window and the
// container are only referenced here and may live longer.
ActivityCommands::~ActivityCommands() {
    container_.on_prepared = nullptr;
    container_.on_day_box_choice = nullptr;
    container_.on_series_report = nullptr;
    container_.list_actions = ListActionHooks{};
    window_.on_listed_activity = nullptr;
    window_.on_purge = nullptr;
}

void ActivityCommands::read_settings(const ProfileFile& varnola_ini) {
    editing_.env.tunes = read_alarm_tune_names(varnola_ini);
}

// Called at the start of each command so that it works on the calendar and user now shown. It
// returns the shared member and not a copy: a later call changes what an earlier caller's
// reference sees, so code that needs a fixed state copies ctx.
ActivityEditing& ActivityCommands::editing() {
    take_calendar_state(editing_, container_.state());
    editing_.parent = &window_;
    return editing_;
}

int ActivityCommands::open_prepared(const PreparedActivity& prepared) {
    ActivityEditing& e = editing();
    // Commands need both an open store and a calendar folder; without either they return 0 and
    // show nothing. They do not fall back on current_instance() as the conflict checks do.
    if (!e.ctx.store || e.ctx.calendar_dir.empty()) return 0;
    return add_new_activity(e, prepared);
}

// The lambdas hold a reference to alarms, so the service has to outlive their use by the editing
// code. Until this is called, the two callbacks stay as they were.
void ActivityCommands::attach_alarms(AlarmService& alarms) {
    editing_.hooks.register_alarm = [&alarms](const TaskRecord& stored, bool is_new) {
        alarms.saved(stored, is_new);
    };
    editing_.env.play_tune = [&alarms](const std::string& tune) { alarms.play_tune(tune); };
}

// Reads the stored record first because the day list supplies only a serial. False means that no
// calendar is open, the Activity could not be read or the slate did not open.
bool ActivityCommands::open_slate_of(uint32_t serial) {
    ActivityEditing& e = editing();
    ActivityDraft stored;
    if (!e.ctx.store || !read_activity(e.ctx, serial, stored, false)) return false;
    return open_activity_slate(e.ctx, stored.record, &window_);
}

int ActivityCommands::edit(const TaskRecord& occurrence) {
    ActivityEditing& e = editing();
    if (!e.ctx.store || e.ctx.calendar_dir.empty()) return 0;
    return open_activity_for_editing(e, occurrence,
                                     kEditKeepResources | kEditKeepNote | kEditWrite);
}

int ActivityCommands::done(const TaskRecord& occurrence) {
    ActivityEditing& e = editing();
    if (!e.ctx.store || e.ctx.calendar_dir.empty()) return 0;
    return done_listed_activity(e, occurrence);
}

int ActivityCommands::remove(const TaskRecord& occurrence) {
    ActivityEditing& e = editing();
    if (!e.ctx.store || e.ctx.calendar_dir.empty()) return 0;
    return delete_listed_activity(e, occurrence);
}

int ActivityCommands::search() {
    ActivityEditing& e = editing();
    if (!e.ctx.store || e.ctx.calendar_dir.empty()) return 0;
    const ViewState& state = container_.state();
    // The range starts as the selection each time; the rest is what was confirmed last.
    search_.from = state.selection_start;
    search_.to = state.selection_end;
    return search_activities(e, search_, state.regional);
}

int ActivityCommands::archive_or_delete(int mode) {
    ActivityEditing& e = editing();
    if (!e.ctx.store || e.ctx.calendar_dir.empty()) return 0;
    const ViewState& state = container_.state();
    RangeSettings initial;
    initial.from = state.selection_start;
    initial.to = state.selection_end;
    RangeDialog::Env env;
    env.calendar_dir = e.ctx.calendar_dir;
    env.user = e.ctx.user;
    // The signed-in user comes first in the list, followed by the others in their existing order.
    env.everyone.push_back({e.ctx.user, e.user_name, 0, 0});
    for (const ResourceListEntry& r : e.env.others) env.everyone.push_back(r);
    env.help = [this](int context) { window_.show_help(context); };
    // A copy, because run is called from within the dialog, when another editing() call may have
    // changed the shared object. The whole job then works on the calendar the dialog was opened
    // for.
    const ActivityContext ctx = e.ctx;
    env.run = [this, ctx, mode](const RangeSettings& settings, const std::string& path,
                                QLabel* progress) {
        auto show = [progress](const std::string& text) {
            progress->setText(QString::fromStdString(text));
            // setText only schedules a repaint, which would wait until the job returns to the
            // event loop; this draws each count at once.
            progress->repaint();
        };
        auto inform = [this](const std::string& text) {
            message_box(&window_, text, box_title("Information"), mb::kOk | mb::kIconInformation);
        };
        int removed = 0, series = 0;
        if (mode == RangeDialog::kArchive) {
            show(load_string(2042));
            const ArchiveResult r = archive_range(ctx, settings, path, [&](int n) {
                show(std::to_string(n) + " records archived.");
            });
            // The only case that returns false. It leaves before archive_path_ is set, so a path
            // that could not be created is not offered the next time.
            if (r.status == ArchiveResult::CannotCreate) {
                message_box(&window_, load_string(2152), "Error", mb::kOk | mb::kIconStop);
                return false;  // another path can be tried
            }
            if (r.status == ArchiveResult::WriteFailed)
                error_box_text("The archive could not be written. The calendar is unchanged.");
            if (r.status == ArchiveResult::DeleteFailed)
                error_box_text(
                    "The Activities were archived but could not be deleted from the "
                    "calendar.");
            // Also reached after the two failures above, which show their message and then go on
            // with the counts in the result.
            archive_path_ = path;
            removed = r.deleted;
            series = r.series_kept;
            if (r.status == ArchiveResult::Done)
                show(std::to_string(r.archived) + " records archived.");
        } else {
            const DeleteResult r = delete_range(ctx, settings, [&](int n) {
                show(std::to_string(n) + " records collected for deletion.");
            });
            if (!r.ok)
                error_box_text("The Activities could not be deleted. The calendar is unchanged.");
            removed = r.deleted;
            series = r.series_kept;
        }
        // Kept series and removed records are reported separately. With 12 removed and 3 kept, a
        // box names the 3 and the status line the 12.
        if (series > 0)
            inform(std::to_string(series) +
                   " repeating Activities also occur outside the range and were left in the "
                   "calendar.");
        // Views are reloaded and removal_made is called only if something was removed; a range
        // without matches changes nothing on screen.
        if (removed > 0) {
            post_message(&container_, msg::kReloadAll);
            if (window_.status_line())
                window_.status_line()->set_message(QString::number(removed) +
                                                   " Activities removed. Edit > Undo restores them.");
            if (removal_made) removal_made();
        }
        return true;
    };
    RangeDialog dialog(mode, initial, std::move(env), &window_);
    // The field is looked up by its object name and may be absent, hence the test. It starts with
    // the path of the last archive made by this object.
    if (auto* path = dialog.findChild<QLineEdit*>("1620"))
        path->setText(QString::fromStdString(archive_path_));
    return window_.run_modal(dialog, 2057);
}

// Does nothing unless a calendar is open. The profile is passed on as a pointer, so it stays the
// caller's and has to last for the whole call.
void ActivityCommands::offer_purge(Profile& varnola_ini, bool shift) {
    PurgeOfferEnv env;
    env.ctx = editing().ctx;
    if (!env.ctx.store || env.ctx.calendar_dir.empty()) return;
    env.varnola_ini = &varnola_ini;
    // Today is read from the program's clock here, not taken from the container's state as in the
    // conflict checks.
    const LocalMoment now = program_clock().now();
    env.today = CalDate{uint8_t(now.day), uint8_t(now.month), int16_t(now.year)};
    env.run_modal = [this](QDialog& d, int number) { return window_.run_modal(d, number); };
    env.help = [this](int context) { window_.show_help(context); };
    env.parent = &window_;
    // The qualification is needed: inside this class the plain name finds the member function,
    // which hides the free one.
    varnola::offer_purge(env, shift);
}

}  // namespace varnola
