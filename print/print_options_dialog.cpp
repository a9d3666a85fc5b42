/*
 * Builds one options dialog for the print type found in the settings and writes the choices back
 * on OK. The constructor creates just the controls that type uses and leaves the other pointers
 * null, so store branches on the same type before touching them. The settings are held by
 * reference: Cancel leaves them as they were, and store makes its one check before its first
 * write, so a refusal changes nothing either. The type must therefore stay the same from
 * construction to store.
 */
#include "print/print_options_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <type_traits>

#include "controls/date_wnd.h"
#include "controls/time_wnd.h"
#include "dates/caldate.h"
#include "platform/prompter.h"

namespace varnola {

int print_options_number(PrintType t) {
    switch (t) {
        case PrintType::Week:
            return 2037;
        case PrintType::Month:
            return 2034;
        case PrintType::Year:
            return 2040;
        case PrintType::TriFold:
            return 2035;
        case PrintType::Chart:
            return 2033;
        case PrintType::MultipleResource:
            return 2032;
    }
    // A value outside the enum gets the Month number, while print_options_title gives an empty
    // title for it.
    return 2034;
}

const char* print_options_title(PrintType t) {
    switch (t) {
        case PrintType::Week:
            return "Week Calendar Print Options";
        case PrintType::Month:
            return "Month Calendar Print Options";
        case PrintType::Year:
            return "Year Calendar Print Options";
        case PrintType::TriFold:
            return "Varnola Print Options - Trifold Print";
        case PrintType::Chart:
            return "Chart Printing Options";
        case PrintType::MultipleResource:
            return "Multiple Resource Calendar Print Options";
    }
    return "";
}

namespace {
// Hands back the pointer it was given, so a control can be created, named and assigned in one
// expression. The size policy is fixed at compile time for check boxes and radio buttons only;
// push buttons, date and time controls keep their own.
template <class W>
W* named(W* w, int id) {
    w->setObjectName(QString::number(id));
    // Boxes and buttons as wide as their text: a click anywhere on one reaches it.
    if constexpr (std::is_base_of_v<QAbstractButton, W> && !std::is_base_of_v<QPushButton, W>)
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return w;
}
// Seconds since midnight, so two times compare as plain numbers: 13:30:05 gives 46800 + 1800 + 5 =
// 48605.
uint32_t clock_value(ClockTime t) { return uint32_t(t.hour) * 3600 + t.minute * 60 + t.seconds; }
}  // namespace

QCheckBox* PrintOptionsDialog::box(QWidget* parent, int id, const char* text) {
    return named(new QCheckBox(QString::fromLatin1(text), parent), id);
}

PrintOptionsDialog::PrintOptionsDialog(PrintSettings& settings, QWidget* parent)
    : QDialog(parent), s_(settings) {
    const PrintType t = s_.type;
    setObjectName(QString::number(print_options_number(t)));
    setWindowTitle(QString::fromLatin1(print_options_title(t)));
    auto* grid = new QGridLayout(this);

    // The print range: the pair stays ordered whichever date changes.
    auto* range = new QGroupBox(QStringLiteral("Print Range"), this);
    auto* range_lay = new QGridLayout(range);
    start_ = named(new DateWnd(range), kStart);
    stop_ = named(new DateWnd(range), kStop);
    start_->setMinimumSize(110, 24);
    stop_->setMinimumSize(110, 24);
    // The dates are filled in before the handlers below are connected, so opening the dialog does
    // not alter a pair that comes in reversed; store puts such a pair in order.
    start_->set_date(s_.start);
    stop_->set_date(s_.stop);
    auto* start_label = new QLabel(QStringLiteral("Sta&rt Date"), range);
    auto* stop_label = new QLabel(QStringLiteral("Sto&p Date"), range);
    start_label->setBuddy(start_);
    stop_label->setBuddy(stop_);
    range_lay->addWidget(start_label, 0, 0);
    range_lay->addWidget(start_, 0, 1);
    range_lay->addWidget(stop_label, 1, 0);
    range_lay->addWidget(stop_, 1, 1);
    // The date just changed wins and pulls the other along: with a stop on the 10th, moving the
    // start to the 12th sets the stop to the 12th. Both handlers compare strictly, so if that
    // change is signalled in turn, the equal dates end the exchange there.
    connect(start_, &DateWnd::date_changed, this, [this](CalDate d) {
        if (date_value(d) > date_value(stop_->date())) stop_->set_date(d);
    });
    connect(stop_, &DateWnd::date_changed, this, [this](CalDate d) {
        if (date_value(d) < date_value(start_->date())) start_->set_date(d);
    });
    // Only the chart has times, so both time controls stay null for the other types.
    if (t == PrintType::Chart) {
        chart_start_ = named(new TimeWnd(range), kChartStart);
        chart_stop_ = named(new TimeWnd(range), kChartStop);
        chart_start_->setMinimumSize(110, 24);
        chart_stop_->setMinimumSize(110, 24);
        chart_start_->set_time(s_.chart_start);
        chart_stop_->set_time(s_.chart_stop);
        auto* a = new QLabel(QStringLiteral("Start &Time"), range);
        auto* b = new QLabel(QStringLiteral("Stop T&ime"), range);
        a->setBuddy(chart_start_);
        b->setBuddy(chart_stop_);
        range_lay->addWidget(a, 2, 0);
        range_lay->addWidget(chart_start_, 2, 1);
        range_lay->addWidget(b, 3, 0);
        range_lay->addWidget(chart_stop_, 3, 1);
    }
    grid->addWidget(range, 0, 0);

    auto* format = new QGroupBox(QStringLiteral("Format"), this);
    auto* format_lay = new QVBoxLayout(format);
    border_ = box(format, kBorder, "&Border");
    time_stamp_ = box(format, kTimeStamp, "Time &Stamp");
    format_lay->addWidget(border_);
    format_lay->addWidget(time_stamp_);
    border_->setChecked(s_.format_flags & print_flag::kBorder);
    time_stamp_->setChecked(s_.format_flags & print_flag::kTimeStamp);
    // Chart and MultipleResource get no name box; resource_name_ stays null for them, and store
    // relies on that.
    const bool names = t == PrintType::Week || t == PrintType::Month || t == PrintType::Year ||
                       t == PrintType::TriFold;
    if (names) {
        resource_name_ = box(format, kResourceName, "&Resource Name");
        resource_name_->setChecked(s_.format_flags & print_flag::kResourceName);
        format_lay->addWidget(resource_name_);
    }
    // Print Calendars belongs to the week alone; store tests this pointer before reading it.
    if (t == PrintType::Week) {
        calendars_ = box(format, kCalendars, "Print Calen&dars");
        calendars_->setChecked(s_.print_calendars);
        format_lay->addWidget(calendars_);
    }
    if (t == PrintType::Chart) {
        grid_ = box(format, kGrid, "&Grid");
        grid_->setChecked(s_.grid);
        format_lay->addWidget(grid_);
    }
    grid->addWidget(format, 0, 1);

    // TriFold prints ToDos and Schedules, the chart busy time: no kinds to choose.
    if (t != PrintType::TriFold && t != PrintType::Chart) {
        auto* kinds = new QGroupBox(QStringLiteral("Include"), this);
        auto* kinds_lay = new QVBoxLayout(kinds);
        schedules_ = box(kinds, kSchedules, "Sc&hedules");
        todos_ = box(kinds, kToDos, "T&o-Dos");
        events_ = box(kinds, kEvents, "&Events");
        schedules_->setChecked(s_.activity_kinds & print_kind::kSchedules);
        todos_->setChecked(s_.activity_kinds & print_kind::kToDos);
        events_->setChecked(s_.activity_kinds & print_kind::kEvents);
        for (QCheckBox* b : {schedules_, todos_, events_}) kinds_lay->addWidget(b);
        grid->addWidget(kinds, 1, 0);
    }
    if (t == PrintType::MultipleResource) {
        auto* columns = new QGroupBox(QStringLiteral("Columns per Page"), this);
        auto* columns_lay = new QHBoxLayout(columns);
        for (int i = 0; i < 4; ++i) {
            // The button at index i stands for i + 1 columns and has the id kColumns1 + i. Sharing
            // one parent makes the four exclusive, as radio buttons under the same parent are by
            // default.
            columns_[i] =
                named(new QRadioButton(QStringLiteral("&%1").arg(i + 1), columns), kColumns1 + i);
            columns_lay->addWidget(columns_[i]);
        }
        // The clamp keeps the index inside the array whatever the settings hold: 0 checks the
        // first button, 3 the third and 9 the fourth.
        columns_[std::clamp(s_.columns_per_page, 1, 4) - 1]->setChecked(true);
        separate_ = box(this, kSeparatePage, "Start each day on");
        separate_->setChecked(s_.separate_page_per_day);
        auto* lay = new QVBoxLayout;
        lay->addWidget(columns);
        auto* separate_row = new QHBoxLayout;
        separate_row->addWidget(separate_);
        // The sentence is split over the box and a label beside it; only the box's own part can be
        // clicked to change it.
        separate_row->addWidget(new QLabel(QStringLiteral("a new page"), this));
        separate_row->addStretch();
        lay->addLayout(separate_row);
        grid->addLayout(lay, 1, 1);
    }

    auto* ok = named(new QPushButton(QStringLiteral("&Ok"), this), kOk);
    auto* cancel = named(new QPushButton(QStringLiteral("&Cancel"), this), kCancel);
    auto* help = named(new QPushButton(QStringLiteral("?"), this), kHelp);
    ok->setDefault(true);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel, help}) buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 0, 2, 2, 1);
    // A refusal by store skips accept, so the dialog stays open with the entries intact.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (store()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [this] {
        if (on_help) on_help();
    });
}

bool PrintOptionsDialog::store() {
    const PrintType t = s_.type;
    CalDate start = start_->date(), stop = stop_->date();
    // Ordering is done on local copies; the settings and the date controls are not touched here.
    if (date_value(stop) < date_value(start)) std::swap(start, stop);
    // The type is tested first, as the time controls exist only for a chart. The times matter only
    // within one day: 09:00 to 09:00 on the same date is refused, while 17:00 on one day to 09:00
    // on the next passes.
    if (t == PrintType::Chart && date_value(start) == date_value(stop) &&
        clock_value(chart_stop_->time()) <= clock_value(chart_start_->time())) {
        // One day with no time between start and stop gives the chart no columns.
        message_box(this, "The stop time must be later than the start time on a one-day chart.",
                    error_title(), mb::kOk | mb::kIconExclamation);
        // Focus goes to the stop time, the value the message asks to change.
        chart_stop_->setFocus();
        return false;
    }
    // Changes a single bit and keeps the others, so flags without a box in this dialog survive an
    // OK.
    auto set_flag = [this](uint16_t flag, bool on) {
        s_.format_flags = on ? (s_.format_flags | flag) : (s_.format_flags & ~flag);
    };
    set_flag(print_flag::kBorder, border_->isChecked());
    set_flag(print_flag::kTimeStamp, time_stamp_->isChecked());
    s_.start = start;
    s_.stop = stop;
    switch (t) {
        case PrintType::TriFold:
            // TriFold has no kind boxes, so its fixed pair of kinds is written on each OK,
            // replacing whatever another type left in the shared settings.
            s_.activity_kinds = print_kind::kToDos | print_kind::kSchedules;
            set_flag(print_flag::kResourceName, resource_name_->isChecked());
            break;
        // The chart leaves the activity kinds and the resource name flag as they were.
        case PrintType::Chart:
            s_.grid = grid_->isChecked();
            s_.chart_start = chart_start_->time();
            s_.chart_stop = chart_stop_->time();
            break;
        // Week, Month, Year and MultipleResource come here. The kinds are rebuilt from zero, so an
        // unchecked box removes its kind, and with none checked the stored value is 0.
        default: {
            uint8_t kinds = 0;
            if (schedules_->isChecked()) kinds |= print_kind::kSchedules;
            if (todos_->isChecked()) kinds |= print_kind::kToDos;
            if (events_->isChecked()) kinds |= print_kind::kEvents;
            s_.activity_kinds = kinds;
            if (resource_name_) set_flag(print_flag::kResourceName, resource_name_->isChecked());
            // This flag is separate from the chart's s_.grid, which has the box; these types turn
            // it on without asking.
            set_flag(print_flag::kGrid, true);
            if (calendars_) s_.print_calendars = calendars_->isChecked();
            if (t == PrintType::MultipleResource) {
                // With one button checked, the loop stores its index plus one, the reverse of the
                // lookup in the constructor.
                for (int i = 0; i < 4; ++i)
                    if (columns_[i]->isChecked()) s_.columns_per_page = i + 1;
                s_.separate_page_per_day = separate_->isChecked();
            }
            break;
        }
    }
    return true;
}

}  // namespace varnola
