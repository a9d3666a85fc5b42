/*
 * Runs the four exchange commands, text export and import and iCalendar export and import, from
 * their dialogs to the final message or report. An ExchangeRun, built from the view state by
 * exchange_run_from, carries the store context, settings, dialog hooks and callbacks through each
 * of them. Each command shows its modal dialogs first, returns 0 if one is not accepted, and only
 * then touches the file. Both imports call the run's reload callback afterwards so that the views
 * can pick up stored records.
 */
#include "views/exchange/exchange_run.h"

#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "exchange/ical_exchange.h"
#include "exchange/text_fields.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "store/calendar_set.h"
#include "store/resources.h"
#include "views/calendar_state.h"
#include "views/date_drop.h"
#include "views/exchange/exchange_report_dialog.h"
#include "views/exchange/record_type_window.h"

namespace varnola {
namespace {

// Without a store in the context the current instance is used, so one must exist by then.
CalendarDb db_of(const ExchangeRun& run) {
    return CalendarDb{run.ctx.store ? *run.ctx.store : *current_instance(), run.ctx.calendar_dir};
}

void error_text(QWidget* owner, const std::string& text) {
    Prompt p;
    p.owner = owner;
    p.title = box_title("Error");
    p.text = text;
    p.flags = mb::kOk | mb::kIconStop;
    p.beep = true;
    prompter().show(p);
}

void information(QWidget* owner, const std::string& text) {
    Prompt p;
    p.owner = owner;
    p.title = box_title("Information");
    p.text = text;
    p.flags = mb::kOk | mb::kIconInformation;
    prompter().show(p);
}

// Every dialog opened here goes through this, so a caller that sets run_modal can drive the
// commands without exec(). The callers take any result other than Accepted as a cancel.
int run_dialog(ExchangeRun& run, QDialog& d, int number) {
    return run.dialogs.run_modal ? run.dialogs.run_modal(d, number) : d.exec();
}

std::string description_of(const CalendarDb& db, uint32_t id) {
    std::string name;
    names_of(db, id, nullptr, &name);
    return name;
}

// Gathers what the iCalendar code needs to know about the calendar. The lambdas hold their own
// copy of db because they are called after this function has returned. Without a calendar record
// the creation date and time keep their defaults.
IcalCalendar ical_calendar(const ExchangeRun& run) {
    const CalendarDb db = db_of(run);
    IcalCalendar cal;
    if (auto rec = read_calendar_record(db.store, db.dir)) {
        cal.created_on = rec->created_on;
        cal.created_at = rec->created_at;
    }
    cal.name_of = [db](uint32_t id) { return description_of(db, id); };
    cal.find_by_name = [db](const std::string& n) { return find_by_name(db, n); };
    cal.has_resource = [db](uint32_t id) {
        ResourceRecord r;
        return read_resource(db, id, r);
    };
    cal.now_utc = int64_t(::time(nullptr));
    return cal;
}

// Starting values for both exports: the selected dates, the configured working hours as the time
// range, and the run's user as the one resource.
ExportSettings initial_export(const ExchangeRun& run) {
    ExportSettings s;
    s.range_start = run.selection_start;
    s.range_stop = run.selection_end;
    s.range_start_time = run.config.work_from;
    s.range_stop_time = run.config.work_to;
    s.resources = {run.ctx.user};
    return s;
}

// Takes the error as a negative errno: -ENOENT gives the system's text for ENOENT, and 0 gives an
// empty string.
std::string errno_text(int negative_errno) {
    return negative_errno ? std::string(std::strerror(-negative_errno)) : std::string();
}

// Shows the wait cursor for the length of a scope. Qt stacks override cursors, so each set needs
// its restore; the callers close the scope before opening a message or report, which would
// otherwise appear under the wait cursor.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

ExchangeRun exchange_run_from(const ViewState& state, QWidget* parent) {
    ExchangeRun run;
    run.ctx.store = state.store;
    run.ctx.calendar_dir = state.calendar_dir;
    run.ctx.user = state.user;
    run.regional = state.regional;
    run.config = state.config;
    run.selection_start = state.selection_start;
    run.selection_end = state.selection_end;
    // The template for imported records: a new Schedule activity covering the whole current day.
    // Both imports pass it on as their base.
    run.base =
        prepare_new_activity(DateDropBlock::whole_day(state.current), NewKind::Schedule, state)
            .record;
    run.parent = parent;
    run.dialogs.user = state.user;
    // With no open calendar the resource list stays empty.
    if (state.store && !state.calendar_dir.empty())
        run.dialogs.resources =
            list_resources(CalendarDb{*state.store, state.calendar_dir}, 0xC300, 0, 0);
    return run;
}

// Returns 1 once the file is written, and 0 on cancel or failure.
int export_activities(ExchangeRun& run) {
    ExportDialog dialog(initial_export(run), run.dialogs, run.parent);
    if (run_dialog(run, dialog, ExportDialog::kDialog) != QDialog::Accepted) return 0;
    const ExportSettings s = dialog.settings();
    const CalendarDb db = db_of(run);
    ExportReport report;
    bool ok;
    {
        WaitCursor wait;
        ok = export_to_file(
            run.ctx, s, run.regional, [&](uint32_t id) { return description_of(db, id); }, report);
    }
    if (!ok) {
        // A store failure was reported by the store; a failed write leaves the old file.
        if (report.write_error != 0)
            error_text(run.parent, fill_text(load_string(exchange_text::kCannotOpen), {s.path}) +
                                       "\n" + errno_text(report.write_error));
        return 0;
    }
    // Only a notice: the file is already written and the export still counts as done.
    if (report.delimiter_values > 0)
        information(run.parent,
                    std::to_string(report.delimiter_values) +
                        " values hold the delimiter; read back, each splits into two values.");
    return 1;
}

int run_import(ExchangeRun& run) {
    ImportSettings initial;
    ImportDialog dialog(initial, run.dialogs, run.parent);
    if (run_dialog(run, dialog, ImportDialog::kDialog) != QDialog::Accepted) return 0;
    const ImportSettings s = dialog.settings();
    int64_t size = 0;
    const int fd = open_import_file(s.path, &size);
    // A negative result is the error itself; -EINVAL is shown as "not a regular file", the rest as
    // "cannot open".
    if (fd < 0) {
        error_text(run.parent, fd == -EINVAL
                                   ? fill_text(exchange_text::kNotRegularFile, {s.path})
                                   : fill_text(load_string(exchange_text::kCannotOpen), {s.path}));
        return 0;
    }
    // With no current field chosen there is nothing to read, so the command ends as done without
    // opening the record window or reloading. The descriptor is ours from here on and must be
    // closed on every way out.
    if ((s.fields & kCurrentFields) == 0) {
        ::close(fd);
        return 1;
    }
    const CalendarDb db = db_of(run);
    ImportEnv env;
    env.base = run.base;
    env.user = run.ctx.user;
    env.default_priority = run.config.default_priority;
    // Each name is looked up once per import, not once per line.
    auto names = std::make_shared<std::map<std::string, uint32_t>>();
    // The map is held by shared_ptr so that copies of this function share one cache. A name that
    // finds nothing is cached with that result as well, so it is not searched for again.
    env.find_resource = [db, names](const std::string& n) {
        auto it = names->find(n);
        if (it != names->end()) return it->second;
        return (*names)[n] = find_by_name(db, n);
    };

    // Must outlive the hooks below, which refer to it; it also owns the abort question.
    RecordTypeWindow window(run.regional, run.parent);
    window.help = run.dialogs.help;
    ImportHooks hooks;
    hooks.ask_type = [&](const TaskRecord& r) { return window.ask_type(r); };
    hooks.show_error = [&](const std::vector<std::string>& texts) {
        return window.show_error(texts);
    };
    // The hook stays unset unless the user asked to edit and the run supplies an editor.
    if (s.edit_before_writing && run.edit) hooks.edit = run.edit;
    hooks.progress = [&](int stored, double share) {
        window.show_progress(
            fill_text(load_string(exchange_text::kProgress), {std::to_string(stored)}), share);
    };
    // The import runs on the interface thread, so pending events are handled here, for at most
    // about 5 ms, to let the window repaint and a click on cancel arrive.
    hooks.poll_cancel = [&] {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        return window.take_cancel();
    };
    hooks.confirm_abort = [&] {
        Prompt p;
        p.owner = &window;
        p.title = "WARNING";
        p.text = load_string(exchange_text::kReallyAbort);
        p.flags = mb::kYesNo | mb::kIconQuestion;
        return prompter().show(p) == mb::kAnswerYes;
    };
    // Puts the window at a count of 0 before the first record is read.
    hooks.progress(0, 0);
    const ImportResult r = read_import_file(run.ctx, s, fd, size, env, hooks);
    ::close(fd);
    // Hidden before any error box, which belongs to the parent window.
    window.hide();
    if (r.read_error)
        error_text(run.parent, fill_text(load_string(exchange_text::kCannotOpen), {s.path}) + "\n" +
                                   errno_text(r.read_error));
    // Done after a read error or an abort too, since records may have been stored before it.
    if (run.reload) run.reload();
    return 1;
}

int export_ical(ExchangeRun& run) {
    // The path and the Records choice; the text-only controls do not apply.
    ExportSettings s = initial_export(run);
    ExportRecordsDialog records(s, run.dialogs, run.parent, false);
    records.setWindowTitle(QStringLiteral("Export iCalendar"));
    if (run_dialog(run, records, ExportRecordsDialog::kDialog) != QDialog::Accepted) return 0;
    s = records.settings();
    IcalPathDialog where(true, run.dialogs, run.parent);
    if (run_dialog(run, where, IcalPathDialog::kDialog) != QDialog::Accepted) return 0;
    s.path = where.path();
    ExchangeReport report;
    bool ok;
    {
        WaitCursor wait;
        ok = export_ical_file(run.ctx, s, ical_calendar(run), report);
    }
    // A write failure goes into the report, to appear under the summary, instead of in a box of
    // its own.
    if (!ok && report.write_error != 0)
        report.error = fill_text(load_string(exchange_text::kCannotOpen), {s.path}) + " " +
                       errno_text(report.write_error);
    // Shown on failure as well, with a summary saying that nothing was written.
    ExchangeReportDialog d(
        QStringLiteral("iCalendar Export"),
        ok ? std::to_string(report.written) + " Activities written to " + s.path + "."
           : std::string("Nothing was written; the file stays as it was."),
        report, run.parent);
    d.help = run.dialogs.help;
    run_dialog(run, d, ExchangeReportDialog::kDialog);
    return ok ? 1 : 0;
}

int import_ical(ExchangeRun& run) {
    IcalPathDialog where(false, run.dialogs, run.parent);
    if (run_dialog(run, where, IcalPathDialog::kDialog) != QDialog::Accepted) return 0;
    return import_ical_path(run, where.path());
}

// The part of the import that follows the choice of a path, usable by itself when the path is
// already known. It returns 1 only if at least one activity was stored.
int import_ical_path(ExchangeRun& run, const std::string& path) {
    ExchangeReport report;
    {
        WaitCursor wait;
        import_ical_file(run.ctx, path, run.base, run.config.default_priority, ical_calendar(run),
                         report);
    }
    // Comes before the modal report, so the views are already up to date behind it.
    if (run.reload) run.reload();
    ExchangeReportDialog d(QStringLiteral("iCalendar Import"),
                           std::to_string(report.written) + " Activities stored from " + path + ".",
                           report, run.parent);
    d.help = run.dialogs.help;
    run_dialog(run, d, ExchangeReportDialog::kDialog);
    return report.written > 0 ? 1 : 0;
}

}  // namespace varnola
