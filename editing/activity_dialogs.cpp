#include "editing/activity_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/cbutton_wnd.h"
#include "controls/date_wnd.h"
#include "controls/group_box_3d.h"
#include "controls/look.h"
#include "controls/time_sel_bar.h"
#include "controls/time_wnd.h"
#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "dates/repeat.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "sched/activity_edit.h"

namespace varnola {
namespace {

// These button numbers double as object names: finish_layout finds Cancel and "?" by them when it
// sets the Tab order.
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kHelp = 10;
constexpr int kStringNoDescription = 619;
constexpr int kStringBadInterval = 2053;
// First of four consecutive strings, one for each repeat kind 0 to 3; the combo box index is
// stored as the kind, so their order matters.
constexpr int kStringFirstKind = 770;
// First of three consecutive strings for the Schedule alarm's units; string 501 + i goes with a
// stored alarm_unit of i + 1.
constexpr int kStringFirstUnit = 501;
constexpr int kStringResourceChange = 607;

QString id_name(int id) { return QString::number(id); }

// Hands the widget back, so that a new expression can be wrapped and its exact type kept for the
// variable or member it is assigned to.
template <class W>
W* named(W* w, int id) {
    w->setObjectName(id_name(id));
    return w;
}

// A date read from a record that may be damaged: brought into range, or `fallback` when
// even that gives no date.
CalDate shown_date(CalDate d, CalDate fallback) {
    if (is_valid_date(d)) return d;
    // Works on the by-value copy, so the record keeps its damaged date until Ok stores the shown
    // one. The fallback is returned unchecked, so a caller must pass a date that is already valid.
    clamp_date(d);
    return is_valid_date(d) ? d : fallback;
}

// Caps minute and hour separately, so a damaged 27:75 shows as 23:59. ClockTime's members run from
// small to large, minute before hour, and the first and last are set to zero.
ClockTime shown_time(ClockTime t) {
    return ClockTime{0, uint8_t(std::min<int>(t.minute, 59)), uint8_t(std::min<int>(t.hour, 23)),
                     0};
}

// Returns the given date, not the current day; an invalid one becomes 1 January 1993, so the
// dialogs always have a valid date to start from.
CalDate today_or(CalDate d) { return is_valid_date(d) ? d : CalDate{1, 1, 1993}; }

// A number field of a 16-bit record field. Its validator lets five digits above 65535 stand
// while they are typed, so the value is held to what the record can keep rather than wrapped.
uint16_t u16_field(const QLineEdit* edit) {
    // An empty field reads as 0, since toUInt gives 0 for text that is no number; 70000 is stored
    // as 65535.
    return uint16_t(std::min<uint>(edit->text().toUInt(), 65535));
}

// A field for a number of up to five digits, 0 to 65535.
QLineEdit* number_field(QWidget* parent, int id, int value) {
    auto* e = named(new QLineEdit(QString::number(value), parent), id);
    e->setValidator(new QIntValidator(0, 65535, e));
    e->setMaxLength(5);
    return e;
}

CButtonWnd* check_button(int id, const QString& text, QWidget* parent) {
    auto* b = new CButtonWnd(id, text, parent);
    b->setObjectName(id_name(id));
    b->setMinimumSize(100, 24);
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return b;
}

// Two captioned date fields in a grid on `group`, showing `from` and `to`; a change to
// either moves the other so that the first never lies after the second.
void make_date_range(QWidget* group, const char* first_caption, int first_id, DateWnd*& first,
                     const char* second_caption, int second_id, DateWnd*& second, CalDate from,
                     CalDate to) {
    auto* grid = new QGridLayout(group);
    DateWnd* a = named(new DateWnd(group), first_id);
    DateWnd* b = named(new DateWnd(group), second_id);
    a->setMinimumSize(110, 24);
    b->setMinimumSize(110, 24);
    a->set_date(from);
    b->set_date(to);
    grid->addWidget(new QLabel(first_caption, group), 0, 0);
    grid->addWidget(a, 0, 1);
    grid->addWidget(new QLabel(second_caption, group), 1, 0);
    grid->addWidget(b, 1, 1);
    // The dates are put in order once a date is whole, not while it is typed part by part.
    QObject::connect(a, &DateWnd::date_completed, group, [a, b](CalDate d) {
        // The end the user changed wins: with 10 May to 12 May, a first date of 15 May moves the
        // second to 15 May as well. The comparison is strict, so if set_date reports completion
        // again the dates are already equal and the two handlers cannot go on moving each other.
        if (date_value(d) > date_value(b->date())) b->set_date(d);
    });
    QObject::connect(b, &DateWnd::date_completed, group, [a, b](CalDate d) {
        if (date_value(a->date()) > date_value(d)) a->set_date(d);
    });
    first = a;
    second = b;
}

// Where run_modal is set it stands in for exec, and its result is compared with QDialog::Accepted
// by the callers here, so it has to return the same codes.
int run_nested(QDialog& d, int number, const DialogEnv& env) {
    return env.run_modal ? env.run_modal(d, number) : d.exec();
}

// Runs one of the dialogs a button of an Activity dialog opens over the working copy: 1 with
// the dialog's fields stored into rec after "&Ok", 0 with rec unchanged.
template <class Dialog>
int edit_in(int number, QWidget* parent, TaskRecord& rec, const DialogEnv& env) {
    // The dialog reads rec while it is built and is on the stack, so store_into has to run here,
    // before the controls are gone. Dialog needs a constructor taking record, environment and
    // parent, and a store_into.
    Dialog dialog(rec, env, parent);
    if (run_nested(dialog, number, env) != QDialog::Accepted) return 0;
    dialog.store_into(rec);
    return 1;
}

// The buttons row: "&Ok", "&Cancel" (or the text given) and "?".
QHBoxLayout* button_row(QDialog* dialog, int number, const DialogEnv* env, int ok_id = kOk,
                        const QString& cancel_text = "&Cancel") {
    auto* ok = named(new QPushButton("&Ok", dialog), ok_id);
    ok->setDefault(true);
    auto* cancel = named(new QPushButton(cancel_text, dialog), kCancel);
    auto* help = named(new QPushButton("?", dialog), kHelp);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Keeps only the pointer, so the environment must live as long as the dialog. A null env is
    // allowed and makes "?" do nothing, which the Resource change dialog relies on.
    QObject::connect(help, &QPushButton::clicked, dialog, [env, number] {
        if (env && env->help) env->help(number);
    });
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}

// Keeps the text within the description field's bytes whatever arrives (typing, pasting,
// setText): the first 99 bytes of UTF-8 stay, never half a character.
void limit_to_description(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        if (size_t(utf8.size()) <= kDescriptionMaxBytes) return;
        const int cursor = edit->cursorPosition();
        const QString kept = QString::fromStdString(fit_description(utf8.toStdString()));
        // setText emits textChanged again; that inner call finds the text short enough and returns
        // at the size check. The cursor is read beforehand because setText moves it to the end,
        // and it is capped in case it stood in the part cut off.
        edit->setText(kept);
        edit->setCursorPosition(std::min<int>(cursor, kept.size()));
    });
}

QListWidget* tune_list(QWidget* parent, int id, const DialogEnv& env, const std::string& stored) {
    auto* list = named(new QListWidget(parent), id);
    for (const std::string& t : env.tunes) list->addItem(QString::fromStdString(t));
    // The record keeps the first 19 bytes of a tune's name, so a longer name is found again
    // by the part of it that was stored.
    for (int i = 0; i < list->count(); ++i) {
        // A scratch record cuts the listed name just as storing it did, so both sides of the
        // comparison are shortened alike. If two tunes shorten to the same name, the first in the
        // list is taken.
        TaskRecord as_stored;
        as_stored.set_tune(list->item(i)->text().toStdString());
        if (as_stored.tune() == stored) {
            list->setCurrentRow(i);
            break;
        }
    }
    // With tunes to choose from, the box always holds one of them: a stored tune the list
    // lacks (or none) gives way to the first.
    if (!list->currentItem() && list->count() > 0) list->setCurrentRow(0);
    list->setMinimumHeight(80);
    return list;
}

// With no tunes in the environment the list has no current row, and the tune already in the record
// is kept rather than blanked.
std::string chosen_tune(const QListWidget* list, const TaskRecord& rec) {
    const QListWidgetItem* item = list->currentItem();
    return item ? item->text().toStdString() : rec.tune();
}

QPushButton* test_button(QWidget* parent, int id, const QString& text, const DialogEnv& env,
                         const QListWidget* list) {
    auto* b = named(new QPushButton(text, parent), id);
    b->setEnabled(bool(env.play_tune));
    // Holds env by reference and the list by pointer: the environment must outlive the dialog, and
    // the list has to exist before this button is made. The tune played is the row current at the
    // click, not the stored one.
    QObject::connect(b, &QPushButton::clicked, parent, [&env, list] {
        if (env.play_tune && list->currentItem())
            env.play_tune(list->currentItem()->text().toStdString());
    });
    return b;
}

}  // namespace

// ---- The shared part ------------------------------------------------------------------------

ActivityDialog::ActivityDialog(int number, const QString& caption, ActivityDraft draft,
                               std::vector<uint32_t> assignment, bool existing,
                               const DialogEnv& env, QWidget* parent)
    : QDialog(parent),
      number_(number),
      draft_(std::move(draft)),
      assignment_(std::move(assignment)),
      existing_(existing),
      env_(env) {
    setObjectName(id_name(number));
    setWindowTitle(caption);
    // The working marker word: 0 new, 1 stored.
    draft_.record.mark = existing ? 1 : 0;
    // make_assignment looks ids up with binary_search, which gives right answers only on a sorted
    // list.
    std::sort(assignment_.begin(), assignment_.end());
}

// Creates the label along with the field but leaves placing both to the caller. It has to run
// before finish_layout and accept, which use description_ without a null check.
QLineEdit* ActivityDialog::make_description(int id) {
    description_ = named(new QLineEdit(this), id);
    limit_to_description(description_);
    description_->setText(QString::fromStdString(fit_description(draft_.record.description)));
    description_->setMinimumWidth(300);
    description_label_ = new QLabel("&Description", this);
    description_label_->setBuddy(description_);
    return description_;
}

CButtonWnd* ActivityDialog::make_repeat(int id) {
    repeat_ = check_button(id, "R&epeat...", this);
    // A stored rule cannot be changed here: the button is hidden and disabled.
    repeat_->set_checked(!existing_ && draft_.record.repeats());
    if (existing_) {
        repeat_->hide();
        repeat_->setEnabled(false);
    }
    // Only the command numbered id + 1 opens the editor; other commands from the button pass
    // without effect here. make_alarm applies the same test.
    connect(repeat_, &CButtonWnd::command, this, [this, id](int c) {
        if (c == id + 1) run_repeat();
    });
    return repeat_;
}

// The editor is passed in because the kinds store alarms differently: a Schedule uses
// edit_alarm_schedule, an Event edit_alarm_event. Only Ok in the editor checks the button here,
// and the kind's take_controls later turns the check into the record's alarm flag.
CButtonWnd* ActivityDialog::make_alarm(int id, AlarmEditor edit) {
    CButtonWnd* alarm = check_button(id, "&Alarm...", this);
    // Opened from the stored flag, as the Repeat box is, so an edit keeps the alarm.
    alarm->set_checked(draft_.record.flags & TaskRecord::kFlagAlarm);
    connect(alarm, &CButtonWnd::command, this, [this, alarm, id, edit](int c) {
        if (c != id + 1) return;
        if (edit(this, draft_.record, env_) == 1) alarm->set_checked(true);
    });
    return alarm;
}

// Needs make_repeat to have run, as it checks repeat_ after Ok. The flag set here lets the repeat
// dialog reopen with the chosen rule; it is not final, since take_controls writes it again from
// repeat_on_save, so unchecking the button before Ok drops the repeat.
void ActivityDialog::run_repeat() {
    if (edit_repeat_rule(this, draft_.record, env_) != 1) return;
    // The rule is set: a second press opens with it.
    draft_.record.flags |= TaskRecord::kFlagRepeats;
    repeat_->set_checked(true);
}

// A stored Activity answers from its record, because its Repeat button is hidden and left
// unchecked; reading the button would strip the rule on every edit. For a new one the button
// decides, and a dialog without the button never repeats.
bool ActivityDialog::repeat_on_save() const {
    if (existing_) return draft_.record.repeats();
    return repeat_ && repeat_->is_checked();
}

void ActivityDialog::make_assignment(int group_id, int self_id, int resources_id, int list_id,
                                     const QString& group_title, bool lock_self) {
    auto* box = named(new GroupBox3D(group_title, this), group_id);
    assign_box_ = box;
    self_ = named(new QCheckBox("&Self", box), self_id);
    resources_ = named(new QCheckBox("&Resources", box), resources_id);
    list_ = named(new QListWidget(box), list_id);
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    int widest = 0;
    const QFontMetrics fm(list_->font());
    for (const ResourceListEntry& e : env_.others) {
        // The user is represented by the Self box, so a row for the same id would let one Resource
        // be chosen twice.
        if (e.id == env_.user) continue;
        auto* item = new QListWidgetItem(QString::fromStdString(e.name), list_);
        // The id travels with the row, so selection and saving work by id and rows with equal
        // names stay distinct.
        item->setData(Qt::UserRole, uint(e.id));
        widest = std::max(widest, fm.horizontalAdvance(item->text()));
    }
    list_->setMinimumWidth(widest + 40);
    list_->setMinimumHeight(80);
    list_->setMaximumHeight(110);
    auto* lay = new QVBoxLayout(box);
    auto* checks = new QHBoxLayout;
    checks->addWidget(self_);
    checks->addWidget(resources_);
    lay->addLayout(checks);
    lay->addWidget(list_);

    bool others_held = false;
    // For user 5 and a stored assignment of 3, 5 and 9, Self is checked, the rows of 3 and 9 are
    // selected, and Resources is checked with its list enabled. A new Activity starts with Self
    // alone, whatever list it was given.
    if (existing_) {
        self_->setChecked(std::binary_search(assignment_.begin(), assignment_.end(), env_.user));
        for (int i = 0; i < list_->count(); ++i) {
            const uint32_t id = list_->item(i)->data(Qt::UserRole).toUInt();
            if (std::binary_search(assignment_.begin(), assignment_.end(), id)) {
                list_->item(i)->setSelected(true);
                others_held = true;
            }
        }
    } else {
        self_->setChecked(true);
    }
    resources_->setChecked(others_held);
    // Set by hand because the toggled connection is made only on the next line and misses the
    // setChecked above.
    list_->setEnabled(others_held);
    connect(resources_, &QCheckBox::toggled, list_, &QWidget::setEnabled);
    // For an Activity someone else assigned, the list is locked. This has to follow the setEnabled
    // above, which would open the list again. The Schedule passes lock_self true and locks both
    // boxes too; the Event passes false and leaves them usable.
    if (existing_ && draft_.record.assigner != env_.user) {
        list_->setEnabled(false);
        if (lock_self) {
            self_->setEnabled(false);
            resources_->setEnabled(false);
        }
    }
}

// A dialog that never called make_assignment has no Self box and gets the user alone. Callers must
// be ready for an empty result: the Schedule and the Event take it as nobody assigned and refuse
// to close.
std::vector<uint32_t> ActivityDialog::chosen_assignment() const {
    if (!self_) return {env_.user};
    std::vector<uint32_t> picked;
    // Every selected entry counts, however many; a list the user may not change still holds
    // the Resources it opened with.
    for (const QListWidgetItem* item : list_->selectedItems())
        picked.push_back(item->data(Qt::UserRole).toUInt());
    return assignment_list(self_->isChecked(), env_.user, std::move(picked));
}

void ActivityDialog::make_notes(int button_id, int field_id) {
    notes_button_ = named(new QPushButton("Show &Notes", this), button_id);
    notes_ = named(new QPlainTextEdit(this), field_id);
    // The text is filled in before textChanged is connected, so loading the stored note does not
    // count as an edit; take_notes depends on notes_changed_ meaning a change by the user.
    notes_->setPlainText(QString::fromStdString(draft_.note_text));
    notes_->setFixedHeight(90);
    notes_->hide();
    notes_changed_ = false;
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] { notes_changed_ = true; });
    connect(notes_button_, &QPushButton::clicked, this, &ActivityDialog::toggle_notes);
}

QWidget* ActivityDialog::notes_field() const { return notes_; }

// Asks isHidden rather than isVisible, because a child widget is not visible until its dialog is
// shown, even when it is meant to be. toggle_notes uses the same test, as finish_layout calls it
// before the dialog is on screen.
bool ActivityDialog::notes_shown() const { return notes_ && !notes_->isHidden(); }

void ActivityDialog::toggle_notes() {
    const bool show = notes_->isHidden();
    notes_->setVisible(show);
    notes_button_->setText(show ? "Hide &Notes" : "Show &Notes");
    if (show) notes_->setFocus();
    adjustSize();
}

QCheckBox* ActivityDialog::make_private(int id) {
    private_ = named(new QCheckBox("&Private", this), id);
    private_->setChecked(draft_.record.flags & TaskRecord::kFlagPrivate);
    // Only the assigner may change the privacy of a stored Activity; anyone else sees the box
    // disabled.
    private_->setEnabled(!existing_ || draft_.record.assigner == env_.user);
    return private_;
}

void ActivityDialog::take_private() {
    // A missing or disabled box leaves the stored flag alone, so saving someone else's Activity
    // cannot change its privacy.
    if (!private_ || !private_->isEnabled()) return;
    TaskRecord& r = draft_.record;
    r.flags = private_->isChecked() ? uint8_t(r.flags | TaskRecord::kFlagPrivate)
                                    : uint8_t(r.flags & ~TaskRecord::kFlagPrivate);
}

QPushButton* ActivityDialog::make_button(int id, const QString& text) {
    return named(new QPushButton(text, this), id);
}

// Belongs at the end of each kind's constructor: it needs the layout, the notes button and the
// description field to exist. The fixed size constraint makes the dialog follow its layout's size,
// so it grows and shrinks as the notes appear and go.
void ActivityDialog::finish_layout() {
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The notes button leads its row and the notes field lies below it: Tab takes them in
    // that order, though they are made after the row's other buttons.
    QWidget* chain = notes_button_;
    QPushButton* ok = nullptr;
    // Ok is found by being the default button rather than by number, because button_row lets its
    // caller choose that number.
    for (QPushButton* b : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->isDefault()) ok = b;
    for (QWidget* b : {static_cast<QWidget*>(ok),
                       static_cast<QWidget*>(findChild<QPushButton*>(id_name(kCancel))),
                       static_cast<QWidget*>(findChild<QPushButton*>(id_name(kHelp)))}) {
        if (!b) continue;
        setTabOrder(chain, b);
        chain = b;
    }
    if (notes_) setTabOrder(chain, notes_);
    apply_program_look(this);
    if (env_.show_notes) toggle_notes();
    // Comes last because toggle_notes gives the focus to the notes when it opens them; the user
    // still starts in the description.
    description_->setFocus();
}

// True means refused: the error was shown, the focus is back in the field, and accept must stop.
bool ActivityDialog::refuse_empty_description() {
    if (!description_->text().isEmpty()) return false;
    error_box_id(kStringNoDescription);
    description_->setFocus();
    return true;
}

void ActivityDialog::take_notes() {
    draft_.record.description = fit_description(description_->text().toStdString());
    // Without an edit the note text and mark stay as they came, so the stored note is not replaced
    // by a copy that has been through the text control. An edit sets mark to 1 even for a new
    // Activity, whose mark was 0.
    if (!notes_changed_) return;
    draft_.record.mark = 1;
    draft_.note_text = notes_->toPlainText().toStdString();
}

// An early return leaves the dialog open with everything the user entered. The notes and
// description are taken only after take_controls agrees, so a refusal there has not yet touched
// them.
void ActivityDialog::accept() {
    if (refuse_empty_description()) return;
    if (!take_controls()) return;
    take_notes();
    QDialog::accept();
}

// Escape and the window's close button end here too, as Qt routes both through reject. For a new
// Activity discard_slate gets the record first, and the assignment is emptied so that a cancelled
// dialog leaves no Resources chosen.
void ActivityDialog::reject() {
    if (!existing_ && env_.discard_slate) env_.discard_slate(draft_.record);
    assignment_.clear();
    QDialog::reject();
}

// ---- Schedule ----------------------------------------------------------------------------

ScheduleDialog::ScheduleDialog(ActivityDraft draft, std::vector<uint32_t> assignment, bool existing,
                               const DialogEnv& env, QWidget* parent)
    : ActivityDialog(2025, "Schedule", std::move(draft), std::move(assignment), existing, env,
                     parent) {
    // Reads the member, since the constructor's own draft parameter has been moved from by now.
    const TaskRecord& r = draft_.record;
    start_date_ = shown_date(r.start_date, today_or(env.selection_start));
    stop_date_ = shown_date(r.stop_date, start_date_);
    start_time_ = shown_time(r.start_time);
    stop_time_ = shown_time(r.stop_time);
    // A stored stop that lies before the start collapses onto it: 14:00 to 13:00 on one day opens
    // as 14:00 to 14:00 with a duration of zero. The editing steps below rely on start and stop
    // being in order from the outset.
    if (minutes_between(start_date_, start_time_, stop_date_, stop_time_) < 0)
        stop_date_ = start_date_, stop_time_ = start_time_;

    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(10);
    // make_description also creates description_label_, so it has to run before the label is
    // placed.
    grid->addWidget(make_description(kDescription), 0, 1, 1, 3);
    grid->addWidget(description_label_, 0, 0);

    // Made in reading order, which Tab follows: start date, start time, stop date, stop time.
    start_date_field_ = named(new DateWnd(this), kStartDate);
    start_time_field_ = named(new TimeWnd(this), kStartTime);
    stop_date_field_ = named(new DateWnd(this), kStopDate);
    stop_time_field_ = named(new TimeWnd(this), kStopTime);
    for (QWidget* w :
         {static_cast<QWidget*>(start_date_field_), static_cast<QWidget*>(stop_date_field_)})
        w->setMinimumSize(110, 24);
    for (QWidget* w :
         {static_cast<QWidget*>(start_time_field_), static_cast<QWidget*>(stop_time_field_)})
        w->setMinimumSize(110, 24);
    grid->addWidget(new QLabel("Start", this), 1, 0);
    grid->addWidget(start_date_field_, 1, 1);
    grid->addWidget(start_time_field_, 1, 2);
    grid->addWidget(new QLabel("Stop", this), 2, 0);
    grid->addWidget(stop_date_field_, 2, 1);
    grid->addWidget(stop_time_field_, 2, 2);

    bar_ = named(new TimeSelBar(TimeSelBar::kWithDates, this), kTimeBar);
    bar_->setMinimumSize(420, 48);
    bar_->set_granularity_code(
        TimeSelBar::granularity_code_from_setting(QString::number(env.time_granularity)));
    bar_->set_working_hours(env.work_from, env.work_to);
    grid->addWidget(bar_, 3, 0, 1, 4);

    auto* duration_caption = new QLabel("Duration", this);
    duration_ = named(new QLabel(this), kDuration);
    duration_->setMinimumWidth(140);
    grid->addWidget(duration_caption, 4, 0);
    grid->addWidget(duration_, 4, 1);

    detect_ = named(new QCheckBox("Detect Confl&icts", this), kDetectConflicts);
    // A new Schedule is checked; the prepared record's 0x04 is only the stored default.
    detect_->setChecked(!existing || !(r.flags & TaskRecord::kFlagNoConflictCheck));
    grid->addWidget(detect_, 4, 2);
    grid->addWidget(make_private(kPrivate), 4, 3);

    auto* buttons_col = new QVBoxLayout;
    buttons_col->addWidget(make_repeat(kRepeat));
    alarm_ = make_alarm(kAlarm, edit_alarm_schedule);
    buttons_col->addWidget(alarm_);
    auto* worklink = make_button(kWorkLink, "&WorkLink...");
    worklink->setEnabled(bool(env.open_slate));
    // The record handed over holds what the dialog opened with plus any repeat or alarm already
    // confirmed; typed dates, description and notes reach it only at Ok.
    connect(worklink, &QPushButton::clicked, this, [this] {
        if (env_.open_slate) env_.open_slate(draft_.record, this);
    });
    buttons_col->addWidget(worklink);
    buttons_col->addStretch();
    grid->addLayout(buttons_col, 5, 3);

    make_assignment(kAssignGroup, kSelf, kResources, kList, " Assi&gn to ", true);
    grid->addWidget(assignment_box(), 5, 0, 1, 3);

    auto* row = button_row(this, number_, &env_);
    make_notes(kShowNotes, kNotes);
    row->insertWidget(0, notes_button());
    grid->addLayout(row, 6, 0, 1, 4);
    grid->addWidget(notes_field(), 7, 0, 1, 4);

    // Start and stop are kept in order once a date or time is whole, not while it is typed
    // part by part.
    connect(start_date_field_, &DateWnd::date_completed, this, [this] { date_changed(true); });
    connect(stop_date_field_, &DateWnd::date_completed, this, [this] { date_changed(false); });
    connect(start_time_field_, &TimeWnd::time_completed, this, [this] { time_changed(true); });
    connect(stop_time_field_, &TimeWnd::time_completed, this, [this] { time_changed(false); });
    connect(bar_, &TimeSelBar::start_time_changed, this, [this] { bar_moved(); });
    connect(bar_, &TimeSelBar::stop_time_changed, this, [this] { bar_moved(); });
    // Connected after make_repeat's own handler, and Qt calls slots in the order of connection:
    // the repeat dialog has closed and the button has its final state before the conflict box is
    // shown or hidden.
    connect(repeat_, &CButtonWnd::command, this, [this] { update_detect_conflicts(); });

    show_values();
    update_detect_conflicts();
    finish_layout();
}

QString ScheduleDialog::duration() const { return duration_->text(); }

void ScheduleDialog::update_detect_conflicts() {
    // A stored rule keeps the box hidden too: such a Schedule is never checked.
    const bool repeating = repeat_on_save();
    detect_->setVisible(!repeating);
    detect_->setEnabled(!repeating);
}

void ScheduleDialog::show_values() {
    // Without the blockers the first bar setter could report a change and run bar_moved while the
    // bar still holds the old stop, copying a half-updated range back into the members. All five
    // controls stay silent until the function returns.
    const QSignalBlocker b1(start_date_field_), b2(stop_date_field_), b3(start_time_field_),
        b4(stop_time_field_), b5(bar_);
    start_date_field_->set_date(start_date_);
    stop_date_field_->set_date(stop_date_);
    start_time_field_->set_time(start_time_);
    stop_time_field_->set_time(stop_time_);
    bar_->set_start_date(start_date_);
    bar_->set_start_time(start_time_);
    bar_->set_stop_date(stop_date_);
    bar_->set_stop_time(stop_time_);
    bar_->update();
    duration_->setText(QString::fromStdString(
        duration_text(minutes_between(start_date_, start_time_, stop_date_, stop_time_))));
}

void ScheduleDialog::date_changed(bool start) {
    // The changed end wins and the other date is only pushed when it would be passed. From 10 May
    // 09:00 to 10:00, a start date of 12 May gives 12 May 09:00 to 10:00, since the times stay as
    // they are.
    if (start) {
        start_date_ = start_date_field_->date();
        if (date_value(start_date_) > date_value(stop_date_)) stop_date_ = start_date_;
    } else {
        stop_date_ = stop_date_field_->date();
        if (date_value(start_date_) > date_value(stop_date_)) start_date_ = stop_date_;
    }
    // Across days a stop before the start cannot be kept: the stop moves onto the start.
    if (minutes_between(start_date_, start_time_, stop_date_, stop_time_) < 0) {
        // Reached when the dates are equal but the times are reversed. From 10 May 22:00 to 11 May
        // 06:00, a start date of 11 May gives minus 960 minutes, so the stop time becomes 22:00.
        // After a change of the stop date it is the start time that gives way.
        if (start)
            stop_time_ = start_time_;
        else
            start_time_ = stop_time_;
    }
    show_values();
}

void ScheduleDialog::time_changed(bool start) {
    // Has to be taken before the members change, as it is the length the Schedule keeps if the
    // moved end passes the other.
    const int64_t duration = minutes_between(start_date_, start_time_, stop_date_, stop_time_);
    const ClockTime start_t = start ? start_time_field_->time() : start_time_;
    const ClockTime stop_t = start ? stop_time_ : stop_time_field_->time();
    const int moved = start ? start_t.hour * 60 + start_t.minute : stop_t.hour * 60 + stop_t.minute;
    const int other = start ? stop_time_.hour * 60 + stop_time_.minute
                            : start_time_.hour * 60 + start_time_.minute;
    const bool same_day = start_date_ == stop_date_;
    if (start) {
        start_time_ = start_t;
        // Moving the start up to or past the stop shifts the whole Schedule: 09:00 to 10:30 with a
        // start of 11:00 becomes 11:00 to 12:30. A start of 10:00 stays before the stop, so the
        // stop remains and the length shrinks to 30 minutes. add_minutes gets the date with the
        // time so that the shift can cross midnight.
        if (same_day && moved >= other) {
            stop_date_ = start_date_, stop_time_ = start_time_;
            add_minutes(stop_date_, stop_time_, int32_t(duration));
        }
    } else {
        stop_time_ = stop_t;
        // The mirror case: 09:00 to 10:30 with a stop of 08:00 becomes 06:30 to 08:00.
        if (same_day && moved <= other) {
            start_date_ = stop_date_, start_time_ = stop_time_;
            add_minutes(start_date_, start_time_, -int32_t(duration));
        }
    }
    // Last guard for the order the other methods count on: should the range still be reversed, the
    // untouched end takes the date and time of the edited one.
    if (minutes_between(start_date_, start_time_, stop_date_, stop_time_) < 0) {
        if (start)
            stop_date_ = start_date_, stop_time_ = start_time_;
        else
            start_date_ = stop_date_, start_time_ = stop_time_;
    }
    show_values();
}

// Takes the bar's range over as it is, without the ordering that date_changed and time_changed do.
// show_values writes it to the fields and back to the bar with signals blocked, so this does not
// call itself.
void ScheduleDialog::bar_moved() {
    start_date_ = bar_->start_date();
    start_time_ = bar_->start_time();
    stop_date_ = bar_->stop_date();
    stop_time_ = bar_->stop_time();
    show_values();
}

bool ScheduleDialog::take_controls() {
    // Checked before anything is written, so a refusal leaves the draft's record as it was.
    std::vector<uint32_t> list = chosen_assignment();
    if (list.empty()) {
        error_box_text(kNoAssignmentText);
        return false;
    }
    // A field still being typed in when Ok came (Enter) is taken as whole now.
    if (!(start_date_field_->date() == start_date_)) date_changed(true);
    if (!(stop_date_field_->date() == stop_date_)) date_changed(false);
    if (!(start_time_field_->time() == start_time_)) time_changed(true);
    if (!(stop_time_field_->time() == stop_time_)) time_changed(false);
    TaskRecord& r = draft_.record;
    // A field that differed from its member has just been through date_changed or time_changed,
    // which order the range and write it back, so the fields can be read directly here.
    r.start_date = start_date_field_->date();
    r.start_time = start_time_field_->time();
    r.stop_date = stop_date_field_->date();
    r.stop_time = stop_time_field_->time();
    auto set_flag = [&r](uint8_t bit, bool on) { r.flags = on ? r.flags | bit : r.flags & ~bit; };
    set_flag(TaskRecord::kFlagAssignerNotResource, !self_->isChecked());
    set_flag(TaskRecord::kFlagAlarm, alarm_->is_checked());
    const bool repeats = repeat_on_save();
    if (!existing_ && repeats) {
        // The Schedule moves onto its rule's first occurrence, as the expansion yields it (a
        // weekly Monday rule from a Saturday starts on the Monday), and keeps its length in
        // days. A Number of Days rule counts from its From date.
        const int32_t days = julian_day(r.stop_date) - julian_day(r.start_date);
        RepeatRule rule;
        rule.start_date = r.repeat_first;
        rule.stop_date = date_plus_days(r.repeat_first, days);
        rule.flags = kRepeatFlag;
        rule.kind = r.repeat_kind;
        rule.parameter = r.repeat_param;
        rule.first_date = r.repeat_first;
        rule.last_date = r.repeat_last;
        RepeatRule first;
        if (!nth_occurrence(rule, 0, first)) first = rule;  // a rule without occurrences
        r.start_date = first.start_date;
        r.stop_date = first.stop_date;
    }
    set_flag(TaskRecord::kFlagRepeats, repeats);
    // A done Activity stays done: its Done bit and stamp are not the dialog's to clear.
    r.kind = TaskRecord::kKindSchedule | (r.kind & TaskRecord::kKindDone);
    set_flag(TaskRecord::kFlagNoConflictCheck, !detect_->isChecked());
    take_private();
    assignment_ = std::move(list);
    return true;
}

// ---- ToDo --------------------------------------------------------------------------------

ToDoDialog::ToDoDialog(ActivityDraft draft, std::vector<uint32_t> assignment, bool existing,
                       const DialogEnv& env, QWidget* parent)
    : ActivityDialog(2009, "ToDo", std::move(draft), std::move(assignment), existing, env, parent) {
    const TaskRecord& r = draft_.record;
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(10);
    grid->addWidget(make_description(kDescription), 0, 1, 1, 3);
    grid->addWidget(description_label_, 0, 0);
    date_ = named(new DateWnd(this), kDate);
    date_->setMinimumSize(110, 24);
    // The record's own date comes first, then the start of the selected range, then the fixed date
    // of today_or.
    date_->set_date(shown_date(r.start_date, today_or(env.selection_start)));
    grid->addWidget(new QLabel("Date", this), 1, 0);
    grid->addWidget(date_, 1, 1);

    auto* box = named(new GroupBox3D("Priority ", this), kPriorityGroup);
    auto* lay = new QHBoxLayout(box);
    const char* texts[] = {"&A", "&B", "&C"};
    for (int i = 0; i < 3; ++i) {
        priority_[i] = named(new QRadioButton(texts[i], box), kPriorityA + i);
        lay->addWidget(priority_[i]);
        // Only the low byte of priority holds the letter: 0x0142 has 0x42 there, which is 'B'. A
        // record with another value opens with no button checked, and take_controls then stores
        // 'C'.
        if ((r.priority & 0xFF) == 'A' + i) priority_[i]->setChecked(true);
    }
    grid->addWidget(box, 2, 0, 1, 2);

    auto* col = new QVBoxLayout;
    col->addWidget(make_repeat(kRepeat));
    auto* worklink = make_button(kWorkLink, "&WorkLink...");
    worklink->setEnabled(bool(env.open_slate));
    connect(worklink, &QPushButton::clicked, this, [this] {
        if (env_.open_slate) env_.open_slate(draft_.record, this);
    });
    col->addWidget(worklink);
    col->addWidget(make_private(kPrivate));
    col->addStretch();
    grid->addLayout(col, 1, 3, 2, 1);

    auto* row = button_row(this, number_, &env_, kOk, "Cance&l");
    make_notes(kShowNotes, kNotes);
    row->insertWidget(0, notes_button());
    grid->addLayout(row, 3, 0, 1, 4);
    grid->addWidget(notes_field(), 4, 0, 1, 4);
    finish_layout();
}

bool ToDoDialog::take_controls() {
    TaskRecord& r = draft_.record;
    const bool repeats = repeat_on_save();
    r.flags = repeats ? r.flags | TaskRecord::kFlagRepeats : r.flags & ~TaskRecord::kFlagRepeats;
    // The dialog has a single date, so start and stop are always saved as the same day.
    r.start_date = r.stop_date = date_->date();
    const uint16_t letter = priority_[0]->isChecked() ? 'A' : priority_[1]->isChecked() ? 'B' : 'C';
    // The high byte is carried over: choosing A for 0x0142 gives 0x0141.
    r.priority = uint16_t((r.priority & 0xFF00) | letter);
    r.kind = TaskRecord::kKindToDo | (r.kind & TaskRecord::kKindDone);
    take_private();
    assignment_ = {env_.user};
    return true;
}

// ---- Event -------------------------------------------------------------------------------

EventDialog::EventDialog(ActivityDraft draft, std::vector<uint32_t> assignment, bool existing,
                         const DialogEnv& env, QWidget* parent)
    : ActivityDialog(2030, "Event ", std::move(draft), std::move(assignment), existing, env,
                     parent) {
    const TaskRecord& r = draft_.record;
    auto* grid = new QGridLayout(this);
    grid->setVerticalSpacing(10);
    grid->addWidget(make_description(kDescription), 0, 1, 1, 3);
    grid->addWidget(description_label_, 0, 0);

    auto* dates = named(new GroupBox3D(" Dates ", this), kDatesGroup);
    const CalDate start = shown_date(r.start_date, today_or(env.selection_start));
    CalDate stop = shown_date(r.stop_date, start);
    // make_date_range orders the fields only when one of them changes, so the range it opens with
    // has to be in order already.
    if (date_value(stop) < date_value(start)) stop = start;
    make_date_range(dates, "Start", kStartDate, start_, "Stop", kStopDate, stop_, start, stop);
    grid->addWidget(dates, 1, 0, 1, 2);

    auto* col = new QVBoxLayout;
    alarm_ = make_alarm(kAlarm, edit_alarm_event);
    col->addWidget(alarm_);
    col->addWidget(make_repeat(kRepeat));
    col->addStretch();
    grid->addLayout(col, 1, 3);

    make_assignment(kAssignGroup, kSelf, kResources, kList, " Assi&gn To ", false);
    grid->addWidget(assignment_box(), 2, 0, 1, 4);

    auto* row = button_row(this, number_, &env_, kOk);
    make_notes(kShowNotes, kNotes);
    row->insertWidget(0, notes_button());
    grid->addLayout(row, 3, 0, 1, 4);
    grid->addWidget(notes_field(), 4, 0, 1, 4);
    finish_layout();
}

bool EventDialog::take_controls() {
    std::vector<uint32_t> list = chosen_assignment();
    if (list.empty()) {
        error_box_text(kNoAssignmentText);
        return false;
    }
    TaskRecord& r = draft_.record;
    auto set_flag = [&r](uint8_t bit, bool on) { r.flags = on ? r.flags | bit : r.flags & ~bit; };
    // The Event dialog has no Private box, so an Event is always saved as not private.
    set_flag(TaskRecord::kFlagPrivate, false);
    set_flag(TaskRecord::kFlagAlarm, alarm_->is_checked());
    set_flag(TaskRecord::kFlagRepeats, repeat_on_save());
    r.start_date = start_->date();
    r.stop_date = stop_->date();
    // The date fields order themselves only when a date is completed, which may not have happened
    // when Ok comes from the keyboard. A start of 20 May with a stop of 18 May is saved as a
    // single day, 20 May.
    if (date_value(r.stop_date) < date_value(r.start_date)) r.stop_date = r.start_date;
    r.kind = TaskRecord::kKindEvent | (r.kind & TaskRecord::kKindDone);
    assignment_ = std::move(list);
    return true;
}

// ---- Repeat ------------------------------------------------------------------------------

RepeatDialog::RepeatDialog(const TaskRecord& rec, const DialogEnv& env, QWidget* parent)
    : QDialog(parent), env_(env) {
    setObjectName("2016");
    setWindowTitle("Repeat");
    // A rule already set in this dialog's working copy opens as it was set.
    const bool set = rec.repeats();
    // Kinds run from 0 to 3 and serve as the index into the frequency box; a damaged higher value
    // opens as 1.
    const int kind = rec.repeat_kind <= 3 ? rec.repeat_kind : 1;
    // The meaning of repeat_param depends on the kind. Kinds 0 and 3 use the whole number as an
    // interval; kinds 1 and 2 keep the weekday in the low four bits, Sunday being 1, and kind 2
    // adds the week in the next four, counted from 0. So 0x23 with kind 2 is the third Tuesday.
    // Weeks above 4 open as Last.
    const int weekday = rec.repeat_param & 0x0F;
    const int week = set && kind == 2 ? std::min((rec.repeat_param >> 4) & 0x0F, 4) : 0;
    const int interval = set && (kind == 0 || kind == 3) ? rec.repeat_param : 1;
    const CalDate sel_from = today_or(env.selection_start);
    CalDate from = set ? shown_date(rec.repeat_first, sel_from) : sel_from;
    CalDate to = set ? shown_date(rec.repeat_last, from) : shown_date(env.selection_end, from);
    if (date_value(to) < date_value(from)) to = from;
    // An Activity whose start lies outside the selected range (dropped on another day) gets
    // a rule that starts on its own day, so that a yearly one stays on that day.
    if (!set && is_valid_date(rec.start_date) &&
        (date_value(rec.start_date) < date_value(from) ||
         date_value(rec.start_date) > date_value(to))) {
        from = rec.start_date;
        if (date_value(to) < date_value(from)) to = from;
    }

    auto* all = new QVBoxLayout(this);
    auto* dates = named(new GroupBox3D(" Repeat Dates ", this), kDatesGroup);
    make_date_range(dates, "From", kFrom, from_, "To", kTo, to_, from, to);
    all->addWidget(dates);

    auto* freq_row = new QHBoxLayout;
    frequency_ = named(new QComboBox(this), kFrequency);
    // Filled in the order of the stored kinds, since store_into writes the current index as the
    // kind; sorting these entries would change the rules saved.
    for (int i = 0; i < 4; ++i)
        frequency_->addItem(QString::fromStdString(load_string(kStringFirstKind + i)));
    frequency_->setCurrentIndex(kind);
    auto* freq_label = new QLabel("Fre&quency", this);
    freq_label->setBuddy(frequency_);
    freq_row->addWidget(freq_label);
    freq_row->addWidget(frequency_);
    all->addLayout(freq_row);

    interval_box_ = named(new GroupBox3D("Interval", this), kIntervalGroup);
    auto* il = new QHBoxLayout(interval_box_);
    interval_ = number_field(interval_box_, kInterval, interval);
    interval_label_ = named(new QLabel(interval_box_), kIntervalLabel);
    il->addWidget(interval_);
    il->addWidget(interval_label_);
    all->addWidget(interval_box_);

    weekday_box_ = named(new GroupBox3D("Day Of Week", this), kWeekdayGroup);
    auto* wl = new QGridLayout(weekday_box_);
    const char* days[] = {"S&unday",   "&Monday", "&Tuesday", "&Wednesday",
                          "T&hursday", "&Friday", "&Saturday"};
    auto* day_group = new QButtonGroup(this);
    for (int i = 0; i < 7; ++i) {
        weekday_[i] = named(new QRadioButton(days[i], weekday_box_), kSunday + i);
        day_group->addButton(weekday_[i]);
        wl->addWidget(weekday_[i], i / 4, i % 4);
        if (weekday == i + 1) weekday_[i]->setChecked(true);
    }
    all->addWidget(weekday_box_);

    week_box_ = named(new GroupBox3D("Week Of Month", this), kWeekGroup);
    auto* kl = new QHBoxLayout(week_box_);
    const char* weeks[] = {"F&irst", "Se&cond", "Thi&rd", "Fourt&h", "&Last"};
    auto* week_group = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i) {
        week_[i] = named(new QRadioButton(weeks[i], week_box_), kFirst + i);
        week_group->addButton(week_[i]);
        kl->addWidget(week_[i]);
    }
    // The week falls back to 0, so one button is always checked and a switch to kind 2 never finds
    // the week unset.
    week_[week]->setChecked(true);
    all->addWidget(week_box_);

    all->addLayout(button_row(this, 2016, &env_));
    all->setSizeConstraint(QLayout::SetFixedSize);
    // Connected after the index was set, so the opening kind sends nothing here; the direct call
    // below shows the right groups the first time.
    connect(frequency_, &QComboBox::currentIndexChanged, this, [this] { show_groups(); });
    show_groups();
    apply_program_look(this);
}

// Hiding a group does not clear it: the user can switch frequency and back without losing a
// choice, and store_into reads only what belongs to the kind chosen at Ok.
void RepeatDialog::show_groups() {
    const int kind = frequency_->currentIndex();
    interval_box_->setVisible(kind == 0 || kind == 3);
    interval_label_->setText(kind == 3 ? "Years" : "Days");
    weekday_box_->setVisible(kind == 1 || kind == 2);
    week_box_->setVisible(kind == 2);
    adjustSize();
}

void RepeatDialog::accept() {
    const int kind = frequency_->currentIndex();
    // The validator allows 0 and an empty field reads as 0; both are refused because a rule needs
    // a step of at least one day or year. For the weekday kinds the hidden interval is not
    // checked.
    if ((kind == 0 || kind == 3) && interval_->text().toInt() <= 0) {
        error_box_id(kStringBadInterval);
        return;
    }
    QDialog::accept();
}

void RepeatDialog::store_into(TaskRecord& rec) const {
    const int kind = frequency_->currentIndex();
    int weekday = 0, week = 0;
    for (int i = 6; i >= 0; --i)
        if (weekday_[i]->isChecked()) weekday = i + 1;
    for (int i = 4; i >= 0; --i)
        if (week_[i]->isChecked()) week = i;
    rec.repeat_kind = uint8_t(kind);
    switch (kind) {
        case 0:
        case 3:
            rec.repeat_param = u16_field(interval_);
            break;
        case 1:
            // Replaces the weekday in the low four bits, keeps the next four and clears the rest:
            // 0x25 with Monday, which is 2, becomes 0x22.
            rec.repeat_param = uint16_t((rec.repeat_param & 0xF0) | weekday);
            break;
        default:
            // The last Friday is week 4 and weekday 6, stored as 0x46; the constructor takes it
            // apart the same way.
            rec.repeat_param = uint16_t(week << 4 | weekday);
            break;
    }
    rec.repeat_first = from_->date();
    rec.repeat_last = to_->date();
    rec.flags |= TaskRecord::kFlagNoConflictCheck;
}

// Returning 1 means the rule's fields are stored, but the repeat flag is not among them; the
// caller sets it, as run_repeat does.
int edit_repeat_rule(QWidget* parent, TaskRecord& rec, const DialogEnv& env) {
    return edit_in<RepeatDialog>(2016, parent, rec, env);
}

// ---- Alarms ------------------------------------------------------------------------------

ScheduleAlarmDialog::ScheduleAlarmDialog(const TaskRecord& rec, const DialogEnv& env,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName("2022");
    setWindowTitle("Alarm");
    auto* all = new QVBoxLayout(this);
    all->addWidget(new QLabel("Schedule Alarm", this));
    auto* row = new QHBoxLayout;
    amount_ = number_field(this, kAmount, rec.alarm_lead());
    unit_ = named(new QComboBox(this), kUnit);
    for (int i = 0; i < 3; ++i)
        unit_->addItem(QString::fromStdString(load_string(kStringFirstUnit + i)));
    // Stored units count from 1 and the box from 0, so unit 2 selects row 1. Values outside 1 to 3
    // open as the first unit.
    unit_->setCurrentIndex(rec.alarm_unit >= 1 && rec.alarm_unit <= 3 ? rec.alarm_unit - 1 : 0);
    row->addWidget(amount_);
    row->addWidget(unit_);
    row->addWidget(new QLabel("before start time.", this));
    all->addLayout(row);
    auto* box = named(new GroupBox3D("&Tune", this), kTuneGroup);
    auto* tl = new QHBoxLayout(box);
    tune_ = tune_list(box, kTune, env, rec.tune());
    tl->addWidget(tune_);
    tl->addWidget(test_button(box, kTest, "&Test", env, tune_));
    all->addWidget(box);
    all->addLayout(button_row(this, 2022, &env));
    all->setSizeConstraint(QLayout::SetFixedSize);
    apply_program_look(this);
}

// Does not set the alarm flag itself: make_alarm checks the Alarm button after Ok, and the
// Schedule's take_controls writes the flag from it. An empty amount is stored as 0.
void ScheduleAlarmDialog::store_into(TaskRecord& rec) const {
    rec.set_alarm_lead(u16_field(amount_));
    rec.alarm_unit = uint16_t(unit_->currentIndex() + 1);
    rec.set_tune(chosen_tune(tune_, rec));
}

int edit_alarm_schedule(QWidget* parent, TaskRecord& rec, const DialogEnv& env) {
    return edit_in<ScheduleAlarmDialog>(2022, parent, rec, env);
}

EventAlarmDialog::EventAlarmDialog(const TaskRecord& rec, const DialogEnv& env, QWidget* parent)
    : QDialog(parent) {
    setObjectName("2008");
    setWindowTitle("Event Alarm");
    auto* all = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    time_ = named(new TimeWnd(this), kTime);
    time_->setMinimumSize(110, 24);
    time_->set_time(shown_time(rec.alarm_time()));
    auto* time_label = new QLabel("&Time", this);
    time_label->setBuddy(time_);
    grid->addWidget(time_label, 0, 0);
    grid->addWidget(time_, 0, 1);
    // For an Event, alarm_unit is a number of days, while for a Schedule the same field is a unit
    // code from 1 to 3. The record's kind decides how to read it, so the two alarm dialogs must
    // not be swapped.
    days_ = number_field(this, kDays, rec.alarm_unit);
    auto* days_label = new QLabel("&Day(s) before", this);
    days_label->setBuddy(days_);
    grid->addWidget(days_, 1, 0);
    grid->addWidget(days_label, 1, 1);
    all->addLayout(grid);
    auto* box = named(new GroupBox3D(" &Tune ", this), kTuneGroup);
    auto* tl = new QHBoxLayout(box);
    tune_ = tune_list(box, kTune, env, rec.tune());
    tl->addWidget(tune_);
    tl->addWidget(test_button(box, kTest, "T&est", env, tune_));
    all->addWidget(box);
    all->addLayout(button_row(this, 2008, &env, kOk));
    all->setSizeConstraint(QLayout::SetFixedSize);
    apply_program_look(this);
}

void EventAlarmDialog::store_into(TaskRecord& rec) const {
    rec.set_alarm_time(time_->time());
    rec.alarm_unit = u16_field(days_);
    rec.set_tune(chosen_tune(tune_, rec));
    rec.flags |= TaskRecord::kFlagAlarm;
}

int edit_alarm_event(QWidget* parent, TaskRecord& rec, const DialogEnv& env) {
    return edit_in<EventAlarmDialog>(2008, parent, rec, env);
}

// ---- Resource change ---------------------------------------------------------------------

ResourceChangeDialog::ResourceChangeDialog(const std::string& type,
                                           const std::vector<std::string>& added,
                                           const std::vector<std::string>& deleted, QWidget* parent)
    : QDialog(parent) {
    setObjectName("2005");
    setWindowTitle("Varnola - WARNING");
    const QString t = QString::fromStdString(type);
    auto* all = new QVBoxLayout(this);
    // The texts are ours with the type word put in; never read as a format or rich text.
    QString title = QString::fromStdString(load_string(kStringResourceChange));
    title.replace("%s", t);
    auto* head = named(new QLabel(title, this), kTitle);
    head->setTextFormat(Qt::PlainText);
    all->addWidget(head);
    auto add_list = [&](int text_id, const QString& text, int list_id,
                        const std::vector<std::string>& names) {
        auto* label = named(new QLabel(QString(text).replace("%s", t), this), text_id);
        label->setTextFormat(Qt::PlainText);
        auto* list = named(new QListWidget(this), list_id);
        for (const std::string& n : names) list->addItem(QString::fromStdString(n));
        list->setMinimumHeight(70);
        all->addWidget(label);
        all->addWidget(list);
    };
    add_list(kAddedText, "The %s will be added for following resources", kAdded, added);
    add_list(kDeletedText, "The %s will be deleted for following resources", kDeleted, deleted);
    // Passed no environment, so "?" is shown here but opens no help.
    all->addLayout(button_row(this, 2005, nullptr));
    all->setSizeConstraint(QLayout::SetFixedSize);
    apply_program_look(this);
}

// Returns true when the save may go on: at once if no Resource was added or dropped, otherwise
// only after Ok. False means the user cancelled, and the caller should not carry out the change.
bool confirm_resource_change(QWidget* parent, const TaskRecord& rec,
                             const std::vector<uint32_t>& old_ids,
                             const std::vector<uint32_t>& new_ids, const DialogEnv& env,
                             const std::string& user_name) {
    auto name_of = [&](uint32_t id) {
        if (id == env.user) return user_name;
        for (const ResourceListEntry& e : env.others)
            if (e.id == id) return e.name;
        char buf[16];
        // An id that is neither the user nor in the list still gets a line, shown as eight hex
        // digits, so 0x1A2B reads 00001A2B. The buffer has room for those and the closing zero.
        std::snprintf(buf, sizeof buf, "%08X", unsigned(id));
        return std::string(buf);
    };
    std::vector<std::string> added, deleted;
    // The argument order decides the direction: with old ids 3 and 5 and new ids 5 and 9, this
    // finds 9 as added and the next line finds 3 as deleted.
    for (uint32_t id : ids_only_in(new_ids, old_ids)) added.push_back(name_of(id));
    for (uint32_t id : ids_only_in(old_ids, new_ids)) deleted.push_back(name_of(id));
    if (added.empty() && deleted.empty()) return true;
    ResourceChangeDialog dialog(type_word(rec.kind), added, deleted, parent);
    return run_nested(dialog, 2005, env) == QDialog::Accepted;
}

}  // namespace varnola
