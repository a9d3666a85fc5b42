// The month grid's geometry, hit test, caption, wrap_text and the order of entries.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "dates/caldate.h"
#include "views/date_drop.h"
#include "views/month/month_paint.h"
#include "views/tests/view_fixture.h"

namespace varnola {
namespace {

using testing::D;

TEST(MonthGrid, HitTestFindsTheDayUnderAPoint) {
    // 700 x 500: C = 80, D = 35, w = 100, h = 77, r = 0, grid top = 114.
    const QRect area(0, 0, 700, 500);
    const GridGeometry g = grid_geometry(area, grid_style::kMonthViewGrid);
    ASSERT_EQ(g.column, 100);
    ASSERT_EQ(g.row, 77);
    struct Case {
        int month, year;
        QPoint p;
        std::optional<CalDate> day;
    } cases[] = {
        // February 1993 starts on a Monday: the first row is 31 Jan (empty), 1..6.
        {2, 1993, {150, 120}, D(1, 2, 1993)},
        {2, 1993, {699, 120}, D(6, 2, 1993)},  // the Saturday column's last pixel
        {2, 1993, {650, 120}, D(6, 2, 1993)},
        {2, 1993, {50, 120}, std::nullopt},   // leading empty cell
        {2, 1993, {150, 20}, std::nullopt},   // caption
        {2, 1993, {150, 100}, std::nullopt},  // weekday header
        // 1 February 1993 is a Monday, so the 28th (a Sunday) opens the fifth row.
        {2, 1993, {50, 114 + 4 * 77 + 5}, D(28, 2, 1993)},
        {2, 1993, {150, 114 + 4 * 77 + 5}, std::nullopt},
        {2, 1993, {700, 120}, std::nullopt},  // right of the grid
        {2, 1993, {-1, 120}, std::nullopt},
        {2, 1993, {150, 499}, std::nullopt},  // below the fifth row
        // January 1993 starts on a Friday: 31 wraps into the first row's Sunday.
        {1, 1993, {50, 120}, D(31, 1, 1993)},
        {1, 1993, {550, 120}, D(1, 1, 1993)},
        {1, 1993, {699, 114 + 4 * 77 + 5}, D(30, 1, 1993)},
        // May 1993 starts on a Saturday: 30 and 31 wrap into Sunday and Monday.
        {5, 1993, {50, 120}, D(30, 5, 1993)},
        {5, 1993, {150, 120}, D(31, 5, 1993)},
        {5, 1993, {250, 120}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = hit_test_day(area, grid_style::kMonthViewGrid, c.month, c.year, c.p);
        ASSERT_EQ(got.has_value(), c.day.has_value())
            << c.month << " at " << c.p.x() << "," << c.p.y();
        if (got) {
            EXPECT_EQ(date_value(*got), date_value(*c.day)) << c.p.x() << "," << c.p.y();
        }
    }
}

TEST(MonthGrid, CaptionShowsTwoDigitsOnlyForYearsOfTheNineteenHundreds) {
    EXPECT_EQ(month_caption(1, 1993), "January '93");
    EXPECT_EQ(month_caption(12, 1999), "December '99");
    EXPECT_EQ(month_caption(3, 1905), "March '05");
    EXPECT_EQ(month_caption(1, 2000), "January '2000");
    EXPECT_EQ(month_caption(1, 2001), "January '2001");
    EXPECT_EQ(month_caption(1, 1900), "January '1900");
}

TEST(MonthGrid, WrapTextDrawsNothingIntoARectangleLowerThanALine) {
    testing::app();
    QImage image(200, 200, QImage::Format_RGB32);
    QPainter p(&image);
    QFont f("Helvetica");
    f.setPixelSize(12);
    const WrapResult none = wrap_text(p, f, "a few words", QRect(0, 0, 100, 4), wrap_mode::kLeft);
    EXPECT_EQ(none.height, 0);
    EXPECT_FALSE(none.all_drawn);
    EXPECT_FALSE(wrap_text(p, f, "x", QRect(0, 0, 0, 50), wrap_mode::kLeft).all_drawn);
    const WrapResult one = wrap_text(p, f, "short", QRect(0, 0, 150, 100), wrap_mode::kLeft);
    EXPECT_TRUE(one.all_drawn);
    EXPECT_GT(one.height, 0);
    const WrapResult three =
        wrap_text(p, f, "one two three four five six", QRect(0, 0, 45, 200), wrap_mode::kLeft);
    EXPECT_TRUE(three.all_drawn);
    EXPECT_GE(three.height, 3 * one.height);
    // A word wider than the rectangle is drawn clipped on its own line.
    const WrapResult wide =
        wrap_text(p, f, "Unbreakablewordwiderthanthebox", QRect(0, 0, 30, 100), wrap_mode::kLeft);
    EXPECT_TRUE(wide.all_drawn);
    EXPECT_EQ(wide.height, one.height);
    // A line feed at the start of a word ends the line.
    EXPECT_EQ(wrap_text(p, f, "a \nb", QRect(0, 0, 150, 100), wrap_mode::kMeasure).height,
              2 * one.height);
    // Too many lines for the rectangle: not all drawn.
    EXPECT_FALSE(
        wrap_text(p, f, "a \nb \nc \nd \ne", QRect(0, 0, 150, one.height * 2 + 1), wrap_mode::kLeft)
            .all_drawn);
}

MonthEntry entry(CalDate d, uint8_t type, uint16_t priority, int hour, std::string text) {
    MonthEntry e;
    e.date = d;
    e.type = type;
    e.priority = priority;
    e.start_time = ClockTime{0, 0, uint8_t(hour), 0};
    e.description = std::move(text);
    return e;
}

TEST(MonthGrid, EntriesSortByDateThenKindStablyWithinEqualEntries) {
    std::vector<MonthEntry> v = {
        entry(D(2, 3, 1993), 0x04, 0, 9, "event"),
        entry(D(2, 3, 1993), 0x02, 0, 14, "schedule 14"),
        entry(D(2, 3, 1993), 0x11, 'A', 9, "done todo A"),
        entry(D(2, 3, 1993), 0x01, 'C', 9, "todo C"),
        entry(D(2, 3, 1993), 0x02, 0, 8, "schedule 8"),
        entry(D(1, 3, 1993), 0x04, 0, 9, "first day"),
        entry(D(2, 3, 1993), 0x01, 'A', 9, "todo A"),
        entry(D(2, 3, 1993), 0x04, 0, 7, "event 2"),
        entry(D(2, 3, 1993), 0x01, 'C', 9, "todo C 2"),
        entry(D(31, 12, 1992), 0x02, 0, 9, "last year"),
    };
    sort_month_entries(v);
    std::vector<std::string> got;
    for (const MonthEntry& e : v) got.push_back(e.description);
    const std::vector<std::string> want = {"last year", "first day",  "todo A",      "todo C",
                                           "todo C 2",  "schedule 8", "schedule 14", "event",
                                           "event 2",   "done todo A"};
    EXPECT_EQ(got, want);
}

TEST(DateDrop, BlockLayoutIs22LittleEndianBytes) {
    DateDropBlock b = DateDropBlock::whole_day(D(12, 2, 1993));
    const auto bytes = encode_date_drop(b);
    const std::array<uint8_t, 22> want = {3, 0, 12, 2, 0xC9, 0x07, 12, 2, 0xC9, 0x07, 0,
                                          0, 0, 0,  0, 0,    0,    0,  0, 0,    0,    0};
    EXPECT_EQ(bytes, want);
}

}  // namespace
}  // namespace varnola
