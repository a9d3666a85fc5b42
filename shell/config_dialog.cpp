/*
 * Builds the settings dialog in one constructor, then writes the user's choices back in one
 * method. The constructor creates the controls, loads them from the caller's record, connects them
 * and finally sizes and centres the window. From then on the widgets hold the edited state, and
 * the record changes only when store() runs, which the Ok button does before it closes the dialog.
 * The two time fields and the bar show the same hours and pass changes to each other by signals.
 * Weekday boxes show the inverse of the stored bits, since a set bit marks a day off.
 */
#include "shell/config_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/group_box_3d.h"
#include "controls/look.h"
#include "controls/picture_button.h"
#include "controls/time_sel_bar.h"
#include "controls/time_wnd.h"
#include "shell/dialog_units.h"

namespace varnola {
namespace {

// Each control's object name is its numeric id in decimal, so ConfigControl::From is named "1310".
// The int overload serves ids worked out as a base plus an index.
QString id_of(ConfigControl c) { return QString::number(static_cast<int>(c)); }
QString id_of(int id) { return QString::number(id); }

// Smallest size of the dialog in dialog units. The constructor turns it into pixels with the
// dialog's own font.
constexpr int kWidthUnits = 297;
constexpr int kHeightUnits = 190;
// The stored priority is a letter, and adding its character code gives the radio button's id: 1239
// + 65 for 'A' is 1304, which is PriorityA. The base has to move along if those ids are
// renumbered.
constexpr int kPriorityIdBase = 1239;  // + 'A', 'B' or 'C'

// Minutes since midnight, from 0 to 1439. Hour and minute are capped separately, so a stored 8:30
// gives 510 and a damaged 25:70 gives 23 * 60 + 59 = 1439.
int minute_of_day(ClockTime t) {
    return std::min(t.hour, uint8_t{23}) * 60 + std::min(t.minute, uint8_t{59});
}

}  // namespace

// Widgets get the dialog or one of its group boxes as parent, so Qt deletes them with the dialog
// and the raw pointers kept in the members need no cleanup.
ConfigDialog::ConfigDialog(UserConfigRecord& record, std::function<void()> help,
                           std::function<void()> keys, QWidget* parent)
    : QDialog(parent), rec_(record) {
    setObjectName(QString::number(kNumber));
    setWindowTitle("Varnola Configuration");

    auto group = [this](const char* title, ConfigControl id) {
        auto* g = new GroupBox3D(title, this);
        g->setObjectName(id_of(id));
        return g;
    };
    auto check = [](const char* text, int id, QWidget* parent) {
        auto* c = new QCheckBox(text, parent);
        c->setObjectName(id_of(id));
        install_picture_button(c);
        return c;
    };

    QGroupBox* hours = group("&Work Hours", ConfigControl::WorkHours);
    from_ = new TimeWnd(hours);
    from_->setObjectName(id_of(ConfigControl::From));
    to_ = new TimeWnd(hours);
    to_->setObjectName(id_of(ConfigControl::To));
    bar_ = new TimeSelBar(TimeSelBar::kHoursOnly, hours);
    bar_->setObjectName(id_of(ConfigControl::Bar));
    auto* hours_layout = new QGridLayout(hours);
    hours_layout->addWidget(new QLabel("From", hours), 0, 0);
    hours_layout->addWidget(from_, 0, 1);
    hours_layout->addWidget(new QLabel("To", hours), 0, 2);
    hours_layout->addWidget(to_, 0, 3);
    hours_layout->addWidget(bar_, 1, 0, 1, 4);
    from_->setFixedSize(96, 24);
    to_->setFixedSize(96, 24);
    bar_->setMinimumHeight(48);

    QGroupBox* week = group("Work Wee&k", ConfigControl::WorkWeek);
    static const char* const kDays[] = {"S&unday",   "&Monday", "&Tuesday", "&Wednesday",
                                        "T&hursday", "&Friday", "&Saturday"};
    auto* week_layout = new QGridLayout(week);
    for (int n = 0; n < 7; ++n) {
        // The index n ties three things together: the caption in kDays, the id 1315 + n and bit n
        // of the working week. All three count from Sunday, so reordering one of them breaks the
        // others.
        days_[n] = check(kDays[n], static_cast<int>(ConfigControl::Sunday) + n, week);
        // Monday first, Sunday last, as the week is read.
        const int place = (n + 6) % 7;
        // The grid fills downwards, four days to a column. Monday (n = 1) has place 0 and goes to
        // row 0, column 0; Friday (n = 5) has place 4 and starts column 1; Sunday (n = 0) has
        // place 6 and ends at row 2, column 1.
        week_layout->addWidget(days_[n], place % 4, place / 4, Qt::AlignLeft);
    }

    QGroupBox* show = group("Show", ConfigControl::Show);
    schedules_ = check("&Schedules", static_cast<int>(ConfigControl::ShowSchedules), show);
    todos_ = check("&ToDos", static_cast<int>(ConfigControl::ShowToDos), show);
    events_ = check("&Events", static_cast<int>(ConfigControl::ShowEvents), show);
    assigned_ = check("&Assigned to others", static_cast<int>(ConfigControl::ShowAssigned), show);
    auto* show_layout = new QVBoxLayout(show);
    for (QCheckBox* c : {schedules_, todos_, events_, assigned_})
        show_layout->addWidget(c, 0, Qt::AlignLeft);

    QGroupBox* priority = group("ToDo Priority", ConfigControl::Priority);
    auto* priority_layout = new QHBoxLayout(priority);
    // A button group is exclusive by default, so checking one letter clears the other two. store()
    // can therefore find at most one of them checked.
    auto* priority_group = new QButtonGroup(this);
    static const char* const kLetters[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        priorities_[i] = new QRadioButton(kLetters[i], priority);
        // Relies on PriorityA, PriorityB and PriorityC being consecutive ids, in the order of
        // kLetters.
        priorities_[i]->setObjectName(id_of(static_cast<int>(ConfigControl::PriorityA) + i));
        priority_group->addButton(priorities_[i]);
        install_picture_button(priorities_[i]);
        priority_layout->addWidget(priorities_[i], 0, Qt::AlignLeft);
    }

    QGroupBox* defaults = group("Defaults for  Dialog Boxes", ConfigControl::Defaults);
    notes_ =
        check("&Show Notes for Activities", static_cast<int>(ConfigControl::ShowNotes), defaults);
    private_ =
        check("New Activities &private", static_cast<int>(ConfigControl::NewPrivate), defaults);
    auto* defaults_layout = new QVBoxLayout(defaults);
    defaults_layout->addWidget(private_, 0, Qt::AlignLeft);
    defaults_layout->addWidget(notes_, 0, Qt::AlignLeft);

    auto button = [this](const char* text, ConfigControl id) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(id_of(id));
        return b;
    };
    QPushButton* ok = button("&Ok", ConfigControl::Ok);
    ok->setDefault(true);
    QPushButton* cancel = button("&Cancel", ConfigControl::Cancel);
    QPushButton* keys_button = button("&Keys...", ConfigControl::Keys);
    QPushButton* help_button = button("&Help", ConfigControl::Help);

    auto* grid = new QGridLayout(this);
    // The two left boxes span two rows each, beside three single-row boxes on the right. The
    // buttons take row 4 across both columns.
    grid->addWidget(hours, 0, 0, 2, 1);
    grid->addWidget(week, 2, 0, 2, 1);
    grid->addWidget(show, 0, 1);
    grid->addWidget(priority, 1, 1);
    grid->addWidget(defaults, 2, 1);
    // Created without a parent because addLayout() below hands it to the grid, which then owns it.
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {ok, cancel, keys_button, help_button}) buttons->addWidget(b);
    grid->addLayout(buttons, 4, 0, 1, 2);

    const DialogUnits du(font());
    // The larger of the nominal size and what the layout asks for, so wide captions or a large
    // font are not cut off. With characters 6 pixels wide, 297 units come to (297 * 6 + 2) / 4 =
    // 446 pixels.
    resize(std::max(du.x(kWidthUnits), sizeHint().width()),
           std::max(du.y(kHeightUnits), sizeHint().height()));

    // The record as it stands.
    from_->set_time(rec_.work_from);
    // Fields and bar are each given the times directly, because the connections that pass changes
    // between them are only made further down.
    to_->set_time(rec_.work_to);
    bar_->set_start_time(rec_.work_from);
    bar_->set_stop_time(rec_.work_to);
    bar_->set_working_colour(QColor::fromRgb(kBarColour));
    bar_->set_working_hours(minute_of_day(rec_.work_from), minute_of_day(rec_.work_to));
    const int checked = kPriorityIdBase + rec_.default_priority;
    // A stored letter other than A, B or C matches no id and leaves all three buttons unchecked;
    // store() then keeps that letter.
    for (QRadioButton* r : priorities_) r->setChecked(r->objectName() == id_of(checked));
    schedules_->setChecked(rec_.type_filter & UserConfigRecord::kFilterSchedule);
    todos_->setChecked(rec_.type_filter & UserConfigRecord::kFilterToDo);
    events_->setChecked(rec_.type_filter & UserConfigRecord::kFilterEvent);
    assigned_->setChecked(rec_.type_filter & UserConfigRecord::kFilterAssigned);
    notes_->setChecked(rec_.dialog_defaults & UserConfigRecord::kDialogShowNotes);
    private_->setChecked(rec_.dialog_defaults & UserConfigRecord::kDialogNewPrivate);
    // Bit n set means day n is free, hence the negation. A value of 65 (bits 0 and 6) leaves
    // Sunday and Saturday unchecked and the five other days checked.
    for (int n = 0; n < 7; ++n) days_[n]->setChecked(!(rec_.working_week & (1 << n)));

    // A spinner step or an AM/PM click moves the band; typing does not. A drag on the band
    // rewrites the fields.
    connect(from_, &TimeWnd::time_stepped, bar_, &TimeSelBar::set_start_time);
    connect(to_, &TimeWnd::time_stepped, bar_, &TimeSelBar::set_stop_time);
    connect(bar_, &TimeSelBar::start_time_changed, from_, &TimeWnd::set_time);
    connect(bar_, &TimeSelBar::stop_time_changed, to_, &TimeWnd::set_time);

    // store() comes first, so that code resumed by the dialog's acceptance already finds the new
    // values in the record.
    connect(ok, &QPushButton::clicked, this, [this] {
        store();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The callback is captured by value, as the constructor's parameter is gone by the time of a
    // click. The test is needed because calling an empty std::function throws.
    connect(keys_button, &QPushButton::clicked, this, [keys] {
        if (keys) keys();
    });
    connect(help_button, &QPushButton::clicked, this, [help] {
        if (help) help();
    });
    apply_program_look(this);

    // Centred on the screen, kept inside it.
    if (QScreen* screen = this->screen()) {
        const QRect avail = screen->availableGeometry();
        QRect r(QPoint(0, 0), size());
        r.moveCenter(avail.center());
        // These two limits only act when the dialog is larger than the available area. Its top
        // left corner then stays on the screen.
        r.moveTop(std::max(avail.top(), r.top()));
        r.moveLeft(std::max(avail.left(), r.left()));
        move(r.topLeft());
    }
}

// Reads the bar and not the fields, so 8:00 to 17:00 gives "480-1020". A time typed into a field
// does not move the band and so does not show up here, although store() saves it.
QString ConfigDialog::band_text() const {
    return QStringLiteral("%1-%2").arg(bar_->start_minute()).arg(bar_->stop_minute());
}

// Copies the widgets into the record in memory. The filter, the week and the dialog defaults are
// each built up from zero, so that unchecking a box clears its bit.
void ConfigDialog::store() {
    uint8_t filter = 0;
    if (todos_->isChecked()) filter |= UserConfigRecord::kFilterToDo;
    if (schedules_->isChecked()) filter |= UserConfigRecord::kFilterSchedule;
    if (events_->isChecked()) filter |= UserConfigRecord::kFilterEvent;
    if (assigned_->isChecked()) filter |= UserConfigRecord::kFilterAssigned;
    rec_.type_filter = filter;
    // No order between the two times is enforced.
    rec_.work_from = from_->time();
    // The times come from the fields and not from the bar, because only the fields hold a typed
    // time.
    rec_.work_to = to_->time();
    uint8_t week = 0;
    // The inverse of the loading loop: an unchecked day sets its bit. With Monday to Friday
    // checked the result is 1 + 64 = 65.
    for (int n = 0; n < 7; ++n)
        if (!days_[n]->isChecked()) week |= 1 << n;
    rec_.working_week = week;
    rec_.dialog_defaults =
        uint16_t((private_->isChecked() ? UserConfigRecord::kDialogNewPrivate : 0) |
                 (notes_->isChecked() ? UserConfigRecord::kDialogShowNotes : 0));
    rec_.display_flags &= UserConfigRecord::kDisplayMenuBar | UserConfigRecord::kDisplayIconBar |
                          UserConfigRecord::kDisplayControlBarFixed;
    // With no button checked the priority stays as it was.
    static const uint8_t kLetters[] = {'A', 'B', 'C'};
    for (int i = 0; i < 3; ++i)
        if (priorities_[i]->isChecked()) rec_.default_priority = kLetters[i];
}

}  // namespace varnola
