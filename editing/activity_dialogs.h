#pragma once
// The Activity dialogs: Schedule (2025), ToDo (2009) and Event (2030), which edit a working
// copy of one Activity and its assignment; the Repeat dialog (2016) over the working copy's
// rule; the two alarm dialogs (2022 Schedule, 2008 Event); and the Resource change dialog
// (2005) that tells the assigner which Resources an edit adds and removes.
//
// The dialogs only edit: after "&Ok" the caller takes draft(), assignment() and
// notes_changed() and stores them (sched/activity_edit.h).

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "store/activity_store.h"
#include "store/resources.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace varnola {

class CButtonWnd;
class DateWnd;
class TimeSelBar;
class TimeWnd;

// What the dialogs know of the calendar, the user and the settings.
struct DialogEnv {
    uint32_t user = kSetupUserId;
    // Every User and Resource of the calendar but the user, in the order the list shows them.
    std::vector<ResourceListEntry> others;
    std::vector<std::string> tunes;  // the key names of "ALARMTUNES", in file order
    int time_granularity = 5;        // "TIMEGRANULARITY"
    int work_from = 9 * 60;          // the working-time span, minutes of the day
    int work_to = 17 * 60;
    bool show_notes = false;  // the notes field starts open
    // The range selected in the calendar: what the Repeat dialog proposes for a new rule.
    CalDate selection_start;
    CalDate selection_end;
    // "?": help for the dialog (message 1124 to the main window). Optional.
    std::function<void(int dialog)> help;
    // "&Test" of the alarm dialogs plays a tune; without it the button is disabled.
    std::function<void(const std::string& tune)> play_tune;
    // "&WorkLink...": the object work slate of the Activity; without it the button is
    // disabled. discard_slate drops what a cancelled new Activity attached.
    std::function<void(TaskRecord& working, QWidget* parent)> open_slate;
    std::function<void(const TaskRecord& working)> discard_slate;
    // Runs a nested dialog modally (the main window sets its help context); exec() when unset.
    std::function<int(QDialog&, int number)> run_modal;
};

// Our own refusal of "&Ok" when the Activity would be stored for nobody.
inline constexpr char kNoAssignmentText[] =
    "No Resource assigned !\nPlease check Self or select Resources.";

// What the three Activity dialogs share: the description, the notes with Show/Hide Notes,
// the Repeat button, the assignment and the buttons.
class ActivityDialog : public QDialog {
    Q_OBJECT
  public:
    // `existing` marks a stored Activity (its Repeat button hidden); `assignment` is its
    // current Resources (ascending), or for a new one the proposed ones.
    ActivityDialog(int number, const QString& caption, ActivityDraft draft,
                   std::vector<uint32_t> assignment, bool existing, const DialogEnv& env,
                   QWidget* parent);

    // After "&Ok": the working copy as the dialog leaves it, and the assignment list.
    const ActivityDraft& draft() const { return draft_; }
    ActivityDraft& draft() { return draft_; }
    const std::vector<uint32_t>& assignment() const { return assignment_; }
    bool notes_changed() const { return notes_changed_; }
    bool existing() const { return existing_; }
    bool notes_shown() const;

    // Run by "&Ok" once the controls are taken: false keeps the dialog open with what the
    // user entered (a save that failed, its message already shown).
    void set_save(std::function<bool(const ActivityDialog&)> save) { save_ = std::move(save); }

    void accept() override;
    void reject() override;

  protected:
    // Fills draft_ and assignment_ from the controls; false keeps the dialog open (the
    // reason already shown).
    virtual bool take_controls() = 0;

    // Building blocks, made in the order the subclasses lay them out.
    QLineEdit* make_description(int id);
    CButtonWnd* make_repeat(int id);
    // The Alarm button: checked from the stored flag; its button part runs `edit` on the
    // working copy and checks the box when that returns 1.
    using AlarmEditor = int (*)(QWidget*, TaskRecord&, const DialogEnv&);
    CButtonWnd* make_alarm(int id, AlarmEditor edit);
    void make_assignment(int group_id, int self_id, int resources_id, int list_id,
                         const QString& group_title, bool lock_self);
    QWidget* assignment_box() const { return assign_box_; }
    void make_notes(int button_id, int field_id);
    QWidget* notes_field() const;
    QPushButton* notes_button() const { return notes_button_; }
    QPushButton* make_button(int id, const QString& text);
    // "&Private": opens from flag 0x08 of the working record; only the assigner may change
    // it, since every copy of the group keeps the same settings. take_private() writes it
    // back into the working record (which Ok stores into every copy).
    QCheckBox* make_private(int id);
    void take_private();
    void toggle_notes();
    void run_repeat();
    // The repeat flag as Ok leaves it: from the button for a new Activity, as stored for an
    // existing one.
    bool repeat_on_save() const;
    // The assignment list of the Self box and the list, or of the user alone without them.
    std::vector<uint32_t> chosen_assignment() const;
    bool refuse_empty_description();
    void take_notes();
    void finish_layout();  // call at the end of a subclass constructor

    int number_;
    ActivityDraft draft_;
    std::vector<uint32_t> assignment_;
    bool existing_;
    const DialogEnv& env_;
    bool notes_changed_ = false;
    std::function<bool(const ActivityDialog&)> save_;

    QLineEdit* description_ = nullptr;
    QLabel* description_label_ = nullptr;
    QCheckBox* private_ = nullptr;
    CButtonWnd* repeat_ = nullptr;
    QWidget* assign_box_ = nullptr;
    QCheckBox* self_ = nullptr;
    QCheckBox* resources_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* notes_button_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
};

class ScheduleDialog : public ActivityDialog {
    Q_OBJECT
  public:
    enum Id : int {
        kDescription = 965,
        kStartDate = 962,
        kStartTime = 961,
        kStopTime = 963,
        kStopDate = 964,
        kTimeBar = 981,
        kDuration = 982,
        kDetectConflicts = 985,
        kRepeat = 989,
        kAlarm = 992,
        kAssignGroup = 966,
        kSelf = 967,
        kResources = 968,
        kList = 979,
        kShowNotes = 980,
        kNotes = 987,
        kWorkLink = 994,
        kPrivate = 996,
    };
    ScheduleDialog(ActivityDraft draft, std::vector<uint32_t> assignment, bool existing,
                   const DialogEnv& env, QWidget* parent = nullptr);

    QString duration() const;

  protected:
    bool take_controls() override;

  private:
    // A field or the bar changed one end; `start` tells which.
    void date_changed(bool start);
    void time_changed(bool start);
    void bar_moved();
    void show_values();
    void update_detect_conflicts();

    CalDate start_date_, stop_date_;
    ClockTime start_time_, stop_time_;
    DateWnd* start_date_field_;
    TimeWnd* start_time_field_;
    DateWnd* stop_date_field_;
    TimeWnd* stop_time_field_;
    TimeSelBar* bar_;
    QLabel* duration_;
    QCheckBox* detect_;
    CButtonWnd* alarm_;
};

class ToDoDialog : public ActivityDialog {
    Q_OBJECT
  public:
    enum Id : int {
        kDescription = 1020,
        kDate = 1033,
        kRepeat = 1039,
        kPriorityA = 1025,
        kPriorityB = 1026,
        kPriorityC = 1027,
        kPriorityGroup = 1034,
        kShowNotes = 1030,
        kNotes = 1032,
        kWorkLink = 1031,
        // Not 1040: that number is the Repeat button's own command (its button part).
        kPrivate = 1041,
    };
    ToDoDialog(ActivityDraft draft, std::vector<uint32_t> assignment, bool existing,
               const DialogEnv& env, QWidget* parent = nullptr);

  protected:
    bool take_controls() override;

  private:
    DateWnd* date_;
    QRadioButton* priority_[3];
};

class EventDialog : public ActivityDialog {
    Q_OBJECT
  public:
    enum Id : int {
        kDescription = 830,
        kStartDate = 831,
        kStopDate = 833,
        kDatesGroup = 832,
        kAlarm = 842,
        kRepeat = 844,
        kAssignGroup = 834,
        kSelf = 839,
        kResources = 840,
        kList = 835,
        kOk = 837,
        kShowNotes = 836,
        kNotes = 838,
    };
    EventDialog(ActivityDraft draft, std::vector<uint32_t> assignment, bool existing,
                const DialogEnv& env, QWidget* parent = nullptr);

  protected:
    bool take_controls() override;

  private:
    DateWnd* start_;
    DateWnd* stop_;
    CButtonWnd* alarm_;
};

// The Repeat dialog (2016) over the rule of `rec`. A record whose flag 0x01 is set opens
// with its own rule; otherwise kind and weekday come from the record, interval 1, week
// First and From and To from the selected range. Returns 1 after "&Ok" (the rule stored into
// rec, flag 0x04 set) and 0 after "&Cancel" (rec unchanged).
int edit_repeat_rule(QWidget* parent, TaskRecord& rec, const DialogEnv& env);

class RepeatDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int {
        kDatesGroup = 924,
        kFrom = 921,
        kTo = 922,
        kFrequency = 901,
        kIntervalGroup = 902,
        kInterval = 903,
        kIntervalLabel = 904,
        kWeekdayGroup = 905,
        kSunday = 906,
        kWeekGroup = 913,
        kFirst = 914,
    };
    RepeatDialog(const TaskRecord& rec, const DialogEnv& env, QWidget* parent = nullptr);
    // The rule as "&Ok" stores it into rec.
    void store_into(TaskRecord& rec) const;
    void accept() override;

  private:
    void show_groups();

    const DialogEnv& env_;
    DateWnd* from_;
    DateWnd* to_;
    QComboBox* frequency_;
    QWidget* interval_box_;
    QLineEdit* interval_;
    QLabel* interval_label_;
    QWidget* weekday_box_;
    QWidget* week_box_;
    QRadioButton* weekday_[7];
    QRadioButton* week_[5];
};

// The Schedule alarm dialog (2022) and the Event alarm dialog (2008): 1 after "&Ok" with the
// alarm fields stored into rec (the Event's also sets flag 0x02), 0 after "&Cancel".
int edit_alarm_schedule(QWidget* parent, TaskRecord& rec, const DialogEnv& env);
int edit_alarm_event(QWidget* parent, TaskRecord& rec, const DialogEnv& env);

class ScheduleAlarmDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int { kAmount = 1001, kUnit = 1002, kTune = 1003, kTuneGroup = 1004, kTest = 876 };
    ScheduleAlarmDialog(const TaskRecord& rec, const DialogEnv& env, QWidget* parent = nullptr);
    void store_into(TaskRecord& rec) const;

  private:
    QLineEdit* amount_;
    QComboBox* unit_;
    QListWidget* tune_;
};

class EventAlarmDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int {
        kTime = 871,
        kDays = 877,
        kTune = 874,
        kTuneGroup = 873,
        kTest = 876,
        kOk = 875
    };
    EventAlarmDialog(const TaskRecord& rec, const DialogEnv& env, QWidget* parent = nullptr);
    void store_into(TaskRecord& rec) const;

  private:
    TimeWnd* time_;
    QLineEdit* days_;
    QListWidget* tune_;
};

// The Resource change dialog (2005) for an edit that adds or removes Resources; the names
// come from env.others (the user's own id shows `user_name`). True when confirmed; lists
// without a difference confirm at once without showing anything.
bool confirm_resource_change(QWidget* parent, const TaskRecord& rec,
                             const std::vector<uint32_t>& old_ids,
                             const std::vector<uint32_t>& new_ids, const DialogEnv& env,
                             const std::string& user_name);

class ResourceChangeDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int {
        kTitle = 814,
        kAddedText = 818,
        kDeletedText = 817,
        kAdded = 816,
        kDeleted = 815
    };
    ResourceChangeDialog(const std::string& type, const std::vector<std::string>& added,
                         const std::vector<std::string>& deleted, QWidget* parent = nullptr);
};

}  // namespace varnola
