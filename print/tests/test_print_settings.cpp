// The print types' defaults from the current view's dates, the kinds text, the page
// furniture's sizes and the grey-safe colours.

#include <gtest/gtest.h>

#include "dates/caldate.h"
#include "print/print_layouts.h"
#include "print/print_settings.h"
#include "store/tests/task_builders.h"

namespace varnola::testing {
namespace {

// Checks helpers that printing rests on, without opening a dialog: the dates and flags a print
// type starts with, the text for a set of kinds, the darkening of light text colours and the width
// of the page border. The tests share no state. apply_type_defaults writes into the settings it is
// given, so these are first filled with values unlike the defaults, which proves that the call
// sets them.
TEST(PrintDefaults, RangesOfEachTypeFromTheViewsDates) {
    struct Case {
        PrintType type;
        CalDate first, last, start, stop;
    };
    // In the first Month row the two dates come latest first, and the result is still the whole
    // month, up to the 29th in the leap year 1992.
    const Case cases[] = {
        // A Sunday start moves on to the Monday; a Sunday stop stays.
        {PrintType::Week, D(2, 5, 1993), D(16, 5, 1993), D(3, 5, 1993), D(16, 5, 1993)},
        // A Wednesday start goes back to its Monday, a Tuesday stop on to its Sunday.
        {PrintType::Week, D(5, 5, 1993), D(11, 5, 1993), D(3, 5, 1993), D(16, 5, 1993)},
        {PrintType::Month, D(14, 2, 1992), D(3, 2, 1992), D(1, 2, 1992), D(29, 2, 1992)},
        {PrintType::Month, D(14, 2, 1993), D(3, 4, 1993), D(1, 2, 1993), D(30, 4, 1993)},
        {PrintType::Year, D(14, 2, 1993), D(3, 4, 1995), D(1, 1, 1993), D(31, 12, 1995)},
        {PrintType::TriFold, D(14, 2, 1993), D(3, 4, 1993), D(14, 2, 1993), D(3, 4, 1993)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(print_type_name(c.type));
        PrintSettings s;
        s.format_flags = 0;
        s.activity_kinds = 1;
        s.print_calendars = false;
        apply_type_defaults(s, c.type, {c.first, c.last, {}, {}, false});
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(date_value(s.start), date_value(c.start));
        EXPECT_EQ(date_value(s.stop), date_value(c.stop));
        EXPECT_EQ(s.format_flags, 0x0F);
        EXPECT_EQ(s.activity_kinds, 0x07);
        if (c.type == PrintType::Week) {
            EXPECT_TRUE(s.print_calendars);
        }
    }
    PrintSettings s;
    apply_type_defaults(s, PrintType::MultipleResource,
                        {D(1, 5, 1993), D(1, 5, 1993), {}, {}, true});
    EXPECT_EQ(s.columns_per_page, 4);
    // Applied to the same settings again with the last member false, the 4 columns give way to 3.
    apply_type_defaults(s, PrintType::MultipleResource,
                        {D(1, 5, 1993), D(1, 5, 1993), {}, {}, false});
    EXPECT_EQ(s.columns_per_page, 3);
}

TEST(PrintText, KindsInScheduleToDoEventOrder) {
    EXPECT_EQ(kinds_text(0x07), "Schedules,To-Dos,Events");
    EXPECT_EQ(kinds_text(0x05), "To-Dos,Events");
    EXPECT_EQ(kinds_text(0x02), "Schedules");
    EXPECT_EQ(kinds_text(0), "");
}

TEST(PrintColours, LightColoursAreDarkenedToMidGreyKeepingTheirHue) {
    for (QColor c :
         {QColor(0, 255, 0), QColor(255, 255, 0), QColor(0, 255, 255), QColor(255, 255, 255)}) {
        const QColor d = print_text_colour(c);
        // Pure green has a grey of 0.587 * 255, about 150, and must come down to between 120 and
        // 128. White has no hue: Qt gives -1 for it and for the grey it becomes.
        const double grey = 0.299 * d.red() + 0.587 * d.green() + 0.114 * d.blue();
        EXPECT_LE(grey, 128.0);
        EXPECT_GT(grey, 120.0);
        EXPECT_EQ(c.hue(), d.hue());
    }
    EXPECT_EQ(print_text_colour(QColor(0, 0, 255)), QColor(0, 0, 255));  // dark enough already
    EXPECT_EQ(print_text_colour(QColor(255, 0, 0)), QColor(255, 0, 0));
}

TEST(PrintFurniture, BorderIsOnePercentOfTheShorterSide) {
    QImage page(1000, 800, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    // The height of 799 is the shorter side: 799 / 100 in whole numbers is 7, where rounding would
    // give 8.
    EXPECT_EQ(draw_border(p, QRect(0, 0, 950, 799), true), 7);
    EXPECT_EQ(page.pixelColor(3, 400), QColor(Qt::white));  // measuring draws nothing
    EXPECT_EQ(draw_border(p, QRect(0, 0, 950, 799)), 7);
    p.end();
    EXPECT_EQ(page.pixelColor(3, 400), QColor(Qt::black));
    // The right band covers columns 943 to 949 of the 950 wide rectangle; 980 is on the page but
    // outside it.
    EXPECT_EQ(page.pixelColor(946, 400), QColor(Qt::black));
    EXPECT_EQ(page.pixelColor(10, 400), QColor(Qt::white));
    EXPECT_EQ(page.pixelColor(980, 400), QColor(Qt::white));
}

}  // namespace
}  // namespace varnola::testing
