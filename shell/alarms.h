#pragma once
// The alarms of the running program: the one-second clock timer of the main window (the
// status-line clock, the alarms due, a new day), one alarm dialog at a time with its tune,
// desktop notifications while the window is out of sight, the missed alarms at start and
// the moment of the last check kept in alarms.ini.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "sched/alarm_engine.h"
#include "shell/alarm_dialogs.h"

namespace varnola {

class DesktopNotifier;
class MainWindow;
class SoundSink;
class ViewContainer;

// $XDG_STATE_HOME/varnola/alarms.ini, or ~/.local/state/varnola/alarms.ini.
std::string alarms_state_path();

// The moment this program last checked the alarms of a calendar and user, kept as
// "YYYY-MM-DDTHH:MM:SS" under section "calendar directory", key "user id in hexadecimal".
bool read_last_check(const std::string& path, const std::string& calendar_dir, uint32_t user,
                     LocalMoment& out);
bool write_last_check(const std::string& path, const std::string& calendar_dir, uint32_t user,
                      const LocalMoment& at);

// The alarms whose moment lay after `last` (by whole minutes) and before now's minute, at most
// 31 days back, in moment order.
std::vector<FoundAlarm> missed_alarms(const ActivityContext& ctx, const LocalMoment& last,
                                      const LocalMoment& now);

class AlarmService : public QObject {
    Q_OBJECT
  public:
    static constexpr int kTickMs = 1000;

    struct Hooks {
        // The tune text of a name in VARNOLA.INI's "ALARMTUNES" (the built-in default for
        // a name without a key).
        std::function<std::string(const std::string& name)> tune_notes;
        // The edit operation for an occurrence ("&Edit" of the missed alarms).
        std::function<void(const TaskRecord& occurrence)> edit;
        // A new day began: today, current and selected date are already moved.
        std::function<void(const LocalMoment& now)> new_day;
    };

    // REQUIRES: window and container outlive this object.
    AlarmService(MainWindow& window, ViewContainer& container, Hooks hooks);
    ~AlarmService() override;

    // Starts the clock timer, loads today's alarms and lists the missed ones.
    void start();
    // Loads the table again (a change of calendar or user, a new day, stored changes); waits
    // until an open alarm dialog closes.
    void reload();
    // After a save: the user's own copy as stored. A new one whose alarm is past gets
    // "Alarm time is already past !\nAlarm not activated."
    void saved(const TaskRecord& stored, bool is_new);
    // Plays the named tune (also the Test buttons of the alarm settings).
    void play_tune(const std::string& name);
    // Writes the moment of the last check (at exit).
    void stop();

    // For the driver: "state hh:mm serial" per entry, and the pairs last played.
    QString alarms_text() const { return QString::fromStdString(engine_.entries_text()); }
    QString last_tune() const { return QString::fromStdString(last_tune_); }
    AlarmDialog* dialog() const { return dialog_; }
    const AlarmEngine& engine() const { return engine_; }
    // The notifier (tests point it at their own bus).
    DesktopNotifier& notifier() { return *notifier_; }

    // One clock tick (the timer's; tests call it too).
    void tick();

  private:
    void take_context();
    void ring_next(const LocalMoment& now);
    void dialog_closed();
    bool window_out_of_sight() const;
    void save_check(const LocalMoment& now);
    void show_missed(const LocalMoment& now);

    MainWindow& window_;
    ViewContainer& container_;
    Hooks hooks_;
    AlarmEngine engine_;
    QTimer timer_;
    QPointer<AlarmDialog> dialog_;
    std::unique_ptr<SoundSink> sink_;
    std::unique_ptr<DesktopNotifier> notifier_;
    std::string last_tune_;
    std::string state_path_;
    bool reload_waiting_ = false;
    bool started_ = false;
};

}  // namespace varnola
