// The options dialogs of the six print types: which boxes each has, what they show on
// opening, what OK stores, the ordered date pair and the one-day chart that has no time.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "controls/date_wnd.h"
#include "controls/tests/qt_test_support.h"
#include "controls/time_wnd.h"
#include "dates/caldate.h"
#include "platform/prompter.h"
#include "print/print_options_dialog.h"
#include "store/tests/task_builders.h"

namespace varnola::testing {
namespace {

// Drives PrintOptionsDialog as a user would, finding its controls by number, and checks both the
// widgets and the PrintSettings given to the dialog. A test builds settings with settings_of,
// opens the dialog on them, works the boxes or date fields, clicks OK and reads the same settings
// object, because OK stores its result there. The settings must outlive the dialog, so they are
// declared before it. Message boxes go to the RecordingPrompter, where a refusal shows as one more
// prompt.
class PrintOptions : public ::testing::Test {
  protected:
    void SetUp() override { testing_support::app(); }
    template <class T>
    static T* child(QWidget& w, int id) {
        // Controls carry their number as object name. The result is null when the number is absent
        // or belongs to another widget class, which is how the tests tell that a box is missing.
        return w.findChild<T*>(QString::number(id));
    }
    // The starting values differ from what a turned-over box stores, so a field that OK leaves
    // alone can be told from one it writes.
    static PrintSettings settings_of(PrintType t) {
        PrintSettings s;
        s.type = t;
        s.format_flags = 0;  // every flag off, so that OK's own shows
        s.activity_kinds = print_kind::kEvents;
        s.start = D(3, 5, 1993);
        s.stop = D(9, 5, 1993);
        s.print_calendars = false;
        // The second member is the minute and the third the hour, so the chart runs from 8:00 to
        // 17:30.
        s.chart_start = ClockTime{0, 0, 8, 0};
        s.chart_stop = ClockTime{0, 30, 17, 0};
        s.grid = false;
        s.columns_per_page = 2;
        s.separate_page_per_day = true;
        return s;
    }
    RecordingPrompter prompts;
    // Takes the address of prompts, so it must be declared after it: members are destroyed in
    // reverse order, and the recorder is then still alive when this one goes.
    ScopedPrompter scoped{&prompts};
};

TEST_F(PrintOptions, EachTypeHasItsNumberTitleAndBoxes) {
    struct Case {
        PrintType type;
        int number;
        const char* title;
        std::vector<int> has, lacks;
    };
    const std::vector<int> kinds = {405, 406, 420};
    const Case cases[] = {
        {PrintType::Week,
         2037,
         "Week Calendar Print Options",
         {401, 402, 403, 405, 406, 410, 411, 420, 421},
         {415, 416, 417, 2085, 2086}},
        {PrintType::Month,
         2034,
         "Month Calendar Print Options",
         {401, 402, 403, 405, 406, 410, 411, 420},
         {421, 415, 417, 2085}},
        {PrintType::Year,
         2040,
         "Year Calendar Print Options",
         {401, 402, 403, 405, 406, 410, 411, 420},
         {421, 415, 417, 2085}},
        {PrintType::TriFold,
         2035,
         "Varnola Print Options - Trifold Print",
         {401, 402, 403, 410, 411},
         {405, 406, 420, 421, 415, 2085}},
        {PrintType::Chart,
         2033,
         "Chart Printing Options",
         {401, 402, 403, 411, 415, 416, 417},
         {405, 406, 410, 420, 421, 2085}},
        {PrintType::MultipleResource,
         2032,
         "Multiple Resource Calendar Print Options",
         {401, 402, 403, 405, 406, 411, 420, 2085, 2086, 2087, 2088, 2089},
         {410, 421, 415}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        PrintSettings s = settings_of(c.type);
        PrintOptionsDialog d(s);
        EXPECT_EQ(d.objectName(), QString::number(c.number));
        EXPECT_EQ(d.windowTitle(), c.title);
        for (int id : c.has) EXPECT_NE(child<QWidget>(d, id), nullptr) << id;
        for (int id : c.lacks) EXPECT_EQ(child<QWidget>(d, id), nullptr) << id;
        d.show();
        testing_support::save_grab(&d, QStringLiteral("print_options_%1").arg(c.number));
    }
}

TEST_F(PrintOptions, OpeningShowsTheSettingsAndOkStoresTheTypesBoxes) {
    // Every box is turned over before OK: what a type stores changes, the rest stays.
    struct Case {
        PrintType type;
        uint16_t flags;  // after OK
        uint8_t kinds;
        bool calendars, grid;
        int columns;
        bool separate;
    };
    const Case cases[] = {
        {PrintType::Week, 0x0F, print_kind::kToDos | print_kind::kSchedules, true, false, 2, true},
        {PrintType::Month, 0x0F, print_kind::kToDos | print_kind::kSchedules, false, false, 2,
         true},
        {PrintType::Year, 0x0F, print_kind::kToDos | print_kind::kSchedules, false, false, 2, true},
        // TriFold: its kinds are fixed; the resource name box sets the flag 0x02.
        {PrintType::TriFold, 0x07, print_kind::kToDos | print_kind::kSchedules, false, false, 2,
         true},
        {PrintType::Chart, 0x05, print_kind::kEvents, false, true, 2, true},
        {PrintType::MultipleResource, 0x0D, print_kind::kToDos | print_kind::kSchedules, false,
         false, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(print_type_name(c.type));
        PrintSettings s = settings_of(c.type);
        PrintOptionsDialog d(s);
        auto flip = [&](int id) {
            if (auto* b = child<QCheckBox>(d, id)) {
                // Opening shows the settings: all flags off, Events only, no calendars ...
                const bool was = b->isChecked();
                // 420 is Events, the one kind set, and 2085 is the separate page per day; the
                // remaining boxes start off.
                const bool expected = id == 420 || id == 2085;
                EXPECT_EQ(was, expected) << id;
                b->setChecked(!was);
            }
        };
        for (int id : {401, 411, 410, 405, 406, 420, 421, 417, 2085}) flip(id);
        if (c.type == PrintType::MultipleResource) {
            // 2087 stands for the two columns of settings_of; choosing 2089 has to store 4.
            EXPECT_TRUE(child<QRadioButton>(d, 2087)->isChecked());
            child<QRadioButton>(d, 2089)->setChecked(true);
        }
        if (c.type == PrintType::Chart) {
            // Minute 30 belongs to 17:30 and not to the 8:00 start, so this also shows that 416 is
            // the stop field.
            EXPECT_EQ(child<TimeWnd>(d, 416)->time().minute, 30);
        }
        child<QPushButton>(d, PrintOptionsDialog::kOk)->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(s.format_flags, c.flags);
        EXPECT_EQ(s.activity_kinds, c.kinds);
        EXPECT_EQ(s.print_calendars, c.calendars);
        EXPECT_EQ(s.grid, c.grid);
        EXPECT_EQ(s.columns_per_page, c.columns);
        EXPECT_EQ(s.separate_page_per_day, c.separate);
        EXPECT_EQ(date_value(s.start), date_value(D(3, 5, 1993)));
        EXPECT_EQ(date_value(s.stop), date_value(D(9, 5, 1993)));
    }
}

TEST_F(PrintOptions, TheDatePairStaysOrderedWhicheverDateChanges) {
    PrintSettings s = settings_of(PrintType::Month);
    PrintOptionsDialog d(s);
    auto* start = child<DateWnd>(d, 402);
    auto* stop = child<DateWnd>(d, 403);
    struct Step {
        DateWnd* field;
        CalDate to, start, stop;
    };
    // The steps run on one dialog and build on each other: the third begins with 20 May to 1 June
    // 1993, and a stop of 31 December 1992 pulls the start back to that same day.
    const Step steps[] = {
        {start, D(20, 5, 1993), D(20, 5, 1993), D(20, 5, 1993)},    // past the stop: both move
        {stop, D(1, 6, 1993), D(20, 5, 1993), D(1, 6, 1993)},       // a later stop: alone
        {stop, D(31, 12, 1992), D(31, 12, 1992), D(31, 12, 1992)},  // before the start
        {start, D(1, 1, 1900), D(1, 1, 1900), D(31, 12, 1992)},
    };
    for (const Step& st : steps) {
        st.field->set_date(st.to);
        // Emitted by hand after set_date, so that whatever answers the signal finds the new date
        // already in the field.
        emit st.field->date_changed(st.to);
        EXPECT_EQ(date_value(start->date()), date_value(st.start));
        EXPECT_EQ(date_value(stop->date()), date_value(st.stop));
    }
    child<QPushButton>(d, PrintOptionsDialog::kOk)->click();
    EXPECT_EQ(date_value(s.start), date_value(D(1, 1, 1900)));
    EXPECT_EQ(date_value(s.stop), date_value(D(31, 12, 1992)));
}

TEST_F(PrintOptions, AOneDayChartWithoutTimeBetweenStartAndStopIsRefused) {
    struct Case {
        CalDate start, stop;
        ClockTime from, to;
        bool refused;
    };
    // The order of the times matters just when both dates are the same day: 9:00 to 9:15 passes,
    // and so does 17:00 to 9:00 when the stop is a day later.
    const Case cases[] = {
        {D(3, 5, 1993), D(3, 5, 1993), {0, 0, 9, 0}, {0, 0, 9, 0}, true},    // equal times
        {D(3, 5, 1993), D(3, 5, 1993), {0, 0, 17, 0}, {0, 0, 9, 0}, true},   // backwards
        {D(3, 5, 1993), D(3, 5, 1993), {0, 0, 9, 0}, {0, 15, 9, 0}, false},  // a quarter hour
        {D(3, 5, 1993), D(4, 5, 1993), {0, 0, 17, 0}, {0, 0, 9, 0}, false},  // overnight
    };
    for (const Case& c : cases) {
        PrintSettings s = settings_of(PrintType::Chart);
        s.start = c.start;
        s.stop = c.stop;
        s.chart_start = c.from;
        s.chart_stop = c.to;
        const PrintSettings before = s;
        PrintOptionsDialog d(s);
        // The recorder is shared by the cases and keeps its earlier prompts, so a refusal is
        // measured as growth by one.
        const size_t boxes = prompts.shown().size();
        child<QPushButton>(d, PrintOptionsDialog::kOk)->click();
        EXPECT_EQ(d.result() == QDialog::Accepted, !c.refused);
        EXPECT_EQ(prompts.shown().size(), boxes + (c.refused ? 1 : 0));
        if (c.refused) {
            EXPECT_EQ(s.chart_stop.hour, before.chart_stop.hour);  // nothing stored
        }
    }
}

}  // namespace
}  // namespace varnola::testing
