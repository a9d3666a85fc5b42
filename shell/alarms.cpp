/*
 * Drives the alarms from a one-second timer: tick() lets the engine advance, shows its clock text
 * and opens at most one alarm dialog. When that dialog finishes, its answer goes back to the
 * engine, a postponed reload runs and the next due alarm gets its turn. The engine works on a
 * context copied from the view container, which has to be taken again when calendar or user
 * change. A stamp of the last check, kept per calendar and user, decides what the next start()
 * lists as missed.
 */
#include "shell/alarms.h"

#include <QDir>
#include <QWindow>
#include <algorithm>
#include <cstdio>

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/sound/sound.h"
#include "platform/string_table.h"
#include "shell/alarm_dialogs.h"
#include "shell/desktop_notifier.h"
#include "shell/icon_bar.h"
#include "shell/main_window.h"
#include "shell/status_line.h"
#include "store/visible_description.h"
#include "views/view_container.h"

namespace varnola {

namespace {

constexpr int kNoMemoryForTable = 566;
constexpr int kNoMemoryToGrow = 786;
constexpr int kAlarmPast = 2056;
constexpr int kMissedDays = 31;

std::string iso_text(const LocalMoment& m) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", m.year, m.month, m.day, m.hour,
                  m.minute, m.second);
    return buf;
}

// Eight digits with leading zeros: user 26 becomes "0000001A". Reading and writing share this key,
// so a change of format would orphan the stamps already stored.
std::string user_key(uint32_t user) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(user));
    return buf;
}

void show_error(QObject* owner, int string_id) {
    message_box(owner, load_string(string_id), error_title(), mb::kOk | mb::kIconStop);
}

}  // namespace

std::string alarms_state_path() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is treated like an unset one.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/state";
    return (base + "/varnola/alarms.ini").toStdString();
}

bool read_last_check(const std::string& path, const std::string& calendar_dir, uint32_t user,
                     LocalMoment& out) {
    const Profile p(system_file_io(), path);
    const std::optional<std::string> v = p.load().get(calendar_dir, user_key(user));
    // False for a missing stamp as well as an unreadable one; use `out` only after true.
    return v && parse_iso_moment(*v, out);
}

bool write_last_check(const std::string& path, const std::string& calendar_dir, uint32_t user,
                      const LocalMoment& at) {
    // section() drops the last path component, leaving the folder, which may not exist before the
    // first write.
    QDir().mkpath(QString::fromStdString(path).section('/', 0, -2));
    Profile p(system_file_io(), path);
    return p.write_string(calendar_dir, user_key(user), iso_text(at)) == 0;
}

std::vector<FoundAlarm> missed_alarms(const ActivityContext& ctx, const LocalMoment& last,
                                      const LocalMoment& now) {
    std::vector<FoundAlarm> out;
    AlarmMoment from = moment_of(last);
    AlarmMoment to = moment_of(now);
    AlarmMoment floor = to;
    // Both ends move inward by a minute. With last at 09:15:30 and now at 09:20:10 the range is
    // 09:16 to 09:19: 09:15 belonged to the earlier run, and 09:20 is left to tick(). A date that
    // can't be computed gives an empty list.
    if (!add_minutes(from.date, from.time, 1) || !add_minutes(to.date, to.time, -1) ||
        !add_days(floor.date, -kMissedDays))
        return out;
    if (moment_minutes(from) < moment_minutes(floor)) from = floor;
    // Happens when last and now lie in the same or neighbouring minutes, or when the clock was set
    // back.
    if (moment_minutes(to) < moment_minutes(from)) return out;
    alarms_between(ctx, ctx.user, from, to, [&](const FoundAlarm& f) { out.push_back(f); });
    // Stable, so alarms of the same minute keep the order in which they were found.
    std::stable_sort(out.begin(), out.end(), [](const FoundAlarm& a, const FoundAlarm& b) {
        return moment_minutes(a.moment) < moment_minutes(b.moment);
    });
    return out;
}

AlarmService::AlarmService(MainWindow& window, ViewContainer& container, Hooks hooks)
    : QObject(&window),
      window_(window),
      container_(container),
      hooks_(std::move(hooks)),
      sink_(make_sound_sink()),
      notifier_(std::make_unique<DesktopNotifier>()),
      state_path_(alarms_state_path()) {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &AlarmService::tick);
    // Raises the window first and the dialog after it, so that an open alarm ends up in front.
    notifier_->on_open = [this] {
        window_.showNormal();
        window_.raise();
        window_.activateWindow();
        if (dialog_) {
            dialog_->raise();
            dialog_->activateWindow();
        }
    };
}

AlarmService::~AlarmService() {
    // The dialog is a child of the window, not of this service, and its callbacks capture `this`;
    // left open, it would call into a destroyed object. The QPointer is null if the dialog is
    // already gone.
    if (dialog_) delete dialog_.data();
}

void AlarmService::take_context() {
    const ViewState& st = container_.state();
    ActivityContext ctx;
    ctx.store = st.store;
    ctx.calendar_dir = st.calendar_dir;
    ctx.user = st.user;
    engine_.set_context(ctx);
    engine_.set_regional(st.regional);
}

void AlarmService::start() {
    take_context();
    const LocalMoment now = program_clock().now();
    bool no_memory = false;
    engine_.load(now, &no_memory);
    if (no_memory) show_error(&window_, kNoMemoryForTable);
    // Order matters: the missed alarms are computed from the old stamp, which save_check() then
    // overwrites. Swapped, the range would be empty.
    show_missed(now);
    save_check(now);
    started_ = true;
    tick();
    timer_.start();
}

void AlarmService::stop() {
    timer_.stop();
    // Without start() no missed alarms were listed, so the old stamp must stay for the next run.
    if (started_) save_check(program_clock().now());
}

void AlarmService::reload() {
    // Replacing the table during a ring is put off until dialog_closed(). Several requests in that
    // time collapse into one reload, which takes the context current by then.
    if (engine_.busy()) {
        reload_waiting_ = true;
        return;
    }
    reload_waiting_ = false;
    take_context();
    bool no_memory = false;
    engine_.load(program_clock().now(), &no_memory);
    if (no_memory) show_error(&window_, kNoMemoryForTable);
}

void AlarmService::saved(const TaskRecord& stored, bool is_new) {
    take_context();
    switch (engine_.register_alarm(stored, program_clock().now())) {
        // An edited Activity whose alarm is past gets no message; only a new one does.
        case RegisterResult::Past:
            if (is_new)
                message_box(&window_, load_string(kAlarmPast), box_title("Warning"),
                            mb::kOk | mb::kIconExclamation);
            break;
        case RegisterResult::NoMemory:
            show_error(&window_, kNoMemoryToGrow);
            break;
        default:
            break;
    }
}

void AlarmService::play_tune(const std::string& name) {
    const std::string text = hooks_.tune_notes ? hooks_.tune_notes(name) : std::string();
    const std::vector<TuneNote> notes = parse_tune(text);
    // Keeps the text of the parsed notes, not the raw setting, so last_tune() tells what was
    // handed to the sink.
    last_tune_ = tune_text(notes);
    sink_->play(notes);
}

void AlarmService::save_check(const LocalMoment& now) {
    // Uses the engine's context rather than the container's state: the stamp belongs to the
    // calendar whose alarms were really checked.
    const ActivityContext& ctx = engine_.context();
    if (ctx.calendar_dir.empty()) return;
    write_last_check(state_path_, ctx.calendar_dir, ctx.user, now);
}

void AlarmService::show_missed(const LocalMoment& now) {
    const ActivityContext& ctx = engine_.context();
    if (!ctx.store || ctx.calendar_dir.empty()) return;
    LocalMoment last;
    // With no stamp yet, as on a first run, there is no starting point and nothing is listed.
    if (!read_last_check(state_path_, ctx.calendar_dir, ctx.user, last)) return;
    std::vector<FoundAlarm> missed = missed_alarms(ctx, last, now);
    if (missed.empty()) return;
    auto* d =
        new MissedAlarmsDialog(std::move(missed), container_.state().regional, ctx.user, &window_);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::ApplicationModal);
    d->on_edit = hooks_.edit;
    window_.help_contexts().push(MissedAlarmsDialog::kNumber);
    // Pairs with the push above; finished comes on each way of closing the dialog.
    connect(d, &QDialog::finished, this, [this] { window_.help_contexts().pop(); });
    d->show();
}

void AlarmService::tick() {
    const LocalMoment now = program_clock().now();
    engine_.set_regional(container_.state().regional);
    const TickResult r = engine_.tick(now);
    if (StatusLine* s = window_.status_line())
        s->set_clock_text(QString::fromStdString(r.clock_text));
    if (r.day_changed) {
        // The container moves to the new date before the new_day hook runs, as the hook is
        // promised. The reload then fetches the new day's alarms before ring_next() looks for one,
        // unless a ring postpones it.
        const CalDate today = engine_.today().date;
        container_.state().today = today;
        container_.goto_date(today);
        if (IconBar* bar = window_.icon_bar()) bar->set_today(now);
        if (hooks_.new_day) hooks_.new_day(now);
        reload();
    }
    if (r.new_minute || !r.due.empty()) ring_next(now);
}

bool AlarmService::window_out_of_sight() const {
    if (window_.isMinimized() || !window_.isVisible()) return true;
    // A window can count as visible and still not be exposed, for example when fully covered on
    // some platforms. Without a native handle it counts as in sight.
    const QWindow* handle = window_.windowHandle();
    return handle && !handle->isExposed();
}

void AlarmService::ring_next(const LocalMoment& now) {
    if (dialog_) return;
    // Serial 0 means nothing is due. A serial that begin_ring() refuses is skipped, which relies
    // on next_due() not offering it again. After one dialog the function returns; the others wait
    // for dialog_closed().
    for (uint32_t serial = engine_.next_due(now); serial != 0; serial = engine_.next_due(now)) {
        TaskRecord rec;
        if (!engine_.begin_ring(serial, &rec)) continue;
        const std::string description = visible_description(rec, engine_.context().user);
        auto* d = new AlarmDialog(rec, description, &window_);
        dialog_ = d;
        d->setAttribute(Qt::WA_DeleteOnClose);
        // Modal for the user, but shown without a loop of its own: the clock runs on and
        // nothing rings inside it.
        d->setWindowModality(Qt::ApplicationModal);
        const std::string tune = rec.tune();
        d->on_tune = [this, tune] { play_tune(tune); };
        window_.help_contexts().push(AlarmDialog::kNumber);
        // The ring must end before dialog_closed(), because a waiting reload is postponed again
        // while the engine is busy.
        connect(d, &QDialog::finished, this, [this, d] {
            engine_.end_ring(d->serial(), d->snooze());
            dialog_closed();
        });
        // Moves the stamp at each ring, so an alarm already shown is not listed as missed even if
        // stop() is never reached.
        save_check(now);
        d->show();
        d->raise();
        d->activateWindow();
        if (window_out_of_sight()) {
            std::string when;
            for (const AlarmEntry& e : engine_.entries())
                if (e.serial == serial)
                    when = QString::fromStdString(
                               format_time_compact(e.time, container_.state().regional))
                               .trimmed()
                               .toStdString();
            notifier_->notify("Varnola - Alarm",
                              QString::fromStdString(alarm_type_word(rec.kind) + ", " + when +
                                                     ", " + description));
        }
        return;
    }
}

void AlarmService::dialog_closed() {
    notifier_->close();
    window_.help_contexts().pop();
    // Deletion comes later than the finished signal, so the pointer must be cleared by hand;
    // otherwise ring_next() would see an open dialog and return.
    dialog_ = nullptr;
    if (reload_waiting_) reload();
    // Alarms that came due meanwhile take their turn.
    ring_next(program_clock().now());
}

}  // namespace varnola
