// Printouts over what the screen never shows at once: a range of centuries (the Meter stays
// within its 16 bits and Cancel stops the job at the first page's end), and days fuller than
// the views' load caps (the printout loads every entry; nothing is dropped without a word).

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "controls/meter_wnd.h"
#include "print/tests/layout_fixture.h"

namespace varnola::testing {
namespace {

using Layout = LayoutResult (*)(PrintTarget&, const PrintSettings&, const PrintContext&);

class PrintRanges : public LayoutFixture {};

TEST_F(PrintRanges, CenturiesKeepTheMeterWithinSixteenBitsAndCancelEndsAtThePageEnd) {
    struct Case {
        const char* name;
        PrintType type;
        Layout layout;
    };
    const Case cases[] = {
        {"Week", PrintType::Week, print_week_layout},
        {"Month", PrintType::Month, print_month_layout},
        {"Year", PrintType::Year, print_year_layout},
        {"TriFold", PrintType::TriFold, print_trifold_layout},
        {"Chart", PrintType::Chart, print_chart_layout},
        {"Multiple Resource", PrintType::MultipleResource, print_resource_layout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.type = c.type;
        // Latest first: either order is one range.
        settings.start = D(31, 12, 9999);
        settings.stop = D(1, 1, 1601);
        settings.chart_start = ClockTime{0, 0, 8, 0};
        settings.chart_stop = ClockTime{0, 0, 18, 0};
        MeterWnd meter;
        ImagePrintTarget pages(QSize(2550, 3300));
        pages.meter = &meter;
        pages.cancel();  // Cancel was pressed as the job began
        EXPECT_FALSE(c.layout(pages, settings, context).completed);
        EXPECT_LE(pages.images().size(), 1u);
        EXPECT_GE(meter.range(), 1);
        EXPECT_LE(meter.range(), 65535);
        EXPECT_LE(meter.position(), meter.range());
    }
}

TEST_F(PrintRanges, DaysFullerThanTheViewsCapsAreLoadedWhole) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // More than the Month view's 511 entries in May and the Week view's 100 in a week; the
    // last ones added lie on the week's and the month's last day. (No numbers in the texts:
    // the cells are found by their day numbers.)
    for (int i = 0; i < 520; ++i)
        add(task(TaskRecord::kKindToDo, D(10, 5, 1993), D(10, 5, 1993), "Errand"), {kUser});
    add(task(TaskRecord::kKindToDo, D(16, 5, 1993), D(16, 5, 1993), "Week end errand"), {kUser});
    add(task(TaskRecord::kKindToDo, D(31, 5, 1993), D(31, 5, 1993), "Month end"), {kUser});

    settings.type = PrintType::Month;
    settings.start = D(1, 5, 1993);
    settings.stop = D(31, 5, 1993);
    auto pages = print_pdf(print_month_layout, QPageLayout::Portrait, QPageSize(QPageSize::Letter),
                           "month_full_cells.pdf");
    EXPECT_TRUE(last.completed);
    EXPECT_TRUE(last.warning.empty()) << last.warning;
    ASSERT_EQ(pages.size(), 1u);
    const auto cells = month_cell_texts(pages[0]);
    ASSERT_TRUE(cells.count(31));
    EXPECT_TRUE(cells.at(31).contains("Month end")) << cells.at(31).toStdString();
    EXPECT_TRUE(cells.at(10).endsWith("...")) << cells.at(10).toStdString();

    settings.type = PrintType::Week;
    settings.start = D(10, 5, 1993);
    settings.stop = D(16, 5, 1993);
    pages = print_pdf(print_week_layout, QPageLayout::Portrait, QPageSize(QPageSize::Letter));
    EXPECT_TRUE(last.completed);
    ASSERT_EQ(pages.size(), 1u);
    const auto boxes = week_day_boxes(pages[0], 2550);
    ASSERT_TRUE(boxes.count("Sunday, May 16,1993"));
    EXPECT_EQ(boxes.at("Sunday, May 16,1993"),
              (QString::fromUtf8("\u25CF ") + "Week end errand").toStdString());
    EXPECT_TRUE(QString::fromStdString(boxes.at("Monday, May 10,1993")).endsWith("+"));
    // No box of the screen's caps came up.
    EXPECT_TRUE(prompts.shown().empty());
}

}  // namespace
}  // namespace varnola::testing

namespace varnola::testing {
namespace {

// A job that runs past midnight stamps each page with the moment it was drawn.
TEST_F(PrintRanges, EachPageIsStampedWithTheClockAsItIsDrawn) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QDateTime now(QDate(1993, 5, 20), QTime(23, 59, 58));
    context.clock = [&now] {
        const QDateTime at = now;
        now = now.addSecs(1);
        return at;
    };
    settings.type = PrintType::Month;
    settings.start = D(1, 5, 1993);
    settings.stop = D(31, 7, 1993);
    const auto pages =
        print_pdf(print_month_layout, QPageLayout::Portrait, QPageSize(QPageSize::Letter));
    ASSERT_EQ(pages.size(), 3u);
    const char* const stamps[] = {"Printed on 05/20/1993 at 11:59:58 PM",
                                  "Printed on 05/20/1993 at 11:59:59 PM",
                                  "Printed on 05/21/1993 at 12:00:00 AM"};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(joined(pages[i]).contains(stamps[i])) << joined(pages[i]).toStdString();
}

}  // namespace
}  // namespace varnola::testing
