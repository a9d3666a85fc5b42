// The usage chart and the Multiple Resource printouts: their own snapshot of the range, rows
// and columns of the selected Resources, what each column lists and how long ones go on.

#include <gtest/gtest.h>

#include "controls/meter_wnd.h"
#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "print/tests/layout_fixture.h"
#include "views/chart/chart_model.h"

namespace varnola::testing {
namespace {

ClockTime T(int h, int m = 0) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

TEST(ChartPrintPlan, CellsStepsAndSpanCoverTheRange) {
    struct Case {
        const char* name;
        CalDate start, stop;
        ClockTime from, to;
        int64_t step;
        int columns;
    };
    const Case cases[] = {
        // One day: a cell per hour.
        {"one day", D(4, 5, 1993), D(4, 5, 1993), T(8), T(18), 60, 10},
        // Equal times on one day still give a cell.
        {"equal times", D(4, 5, 1993), D(4, 5, 1993), T(9), T(9), 5, 1},
        {"half an hour", D(4, 5, 1993), D(4, 5, 1993), T(9), T(9, 30), 30, 1},
        // A week across 2000 px of 20-character cells of 20 px: 5 cells of at least 2 days.
        {"a week", D(3, 5, 1993), D(9, 5, 1993), T(8), T(18), 10080, 5},
        // Dates in either order are one range.
        {"reversed", D(9, 5, 1993), D(3, 5, 1993), T(8), T(18), 10080, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintSettings s;
        s.start = c.start;
        s.stop = c.stop;
        s.chart_start = c.from;
        s.chart_stop = c.to;
        const ChartPrintPlan plan = chart_print_plan(s, 2000, 20);
        EXPECT_EQ(plan.step, c.step);
        EXPECT_EQ(plan.columns, c.columns);
        EXPECT_EQ(plan.end, plan.start + plan.step * plan.columns);
        const CalDate first = date_value(c.start) < date_value(c.stop) ? c.start : c.stop;
        EXPECT_EQ(plan.start, minute_number(first.year, first, c.from));
    }
    // Three centuries: past the largest step the columns grow and the chart covers it all.
    PrintSettings s;
    s.start = D(1, 1, 1800);
    s.stop = D(31, 12, 2099);
    s.chart_start = T(8);
    s.chart_stop = T(18);
    const ChartPrintPlan plan = chart_print_plan(s, 2000, 20);
    EXPECT_EQ(plan.step, kZoomSteps.back());
    EXPECT_GE(plan.end, minute_number(2099, s.stop, s.chart_stop));
    // A page too narrow for one cell still has one.
    EXPECT_EQ(chart_print_plan(s, 0, 0).step, kZoomSteps.back());
}

class ChartPrint : public LayoutFixture {
  protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        settings.type = PrintType::Chart;
        settings.start = settings.stop = D(4, 5, 1993);
        settings.chart_start = T(8);
        settings.chart_stop = T(18);
        settings.grid = true;
    }
};

// Pixels of a colour in a band of the page.
int pixels_of(const QImage& page, QRgb colour, int y0, int y1) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(page.height(), y1); ++y)
        for (int x = 0; x < page.width(); ++x)
            if ((page.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

TEST_F(ChartPrint, RowsOfTheSelectedResourcesAndNotesBelowAFewRows) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const auto pages = print_pdf(print_chart_layout, QPageLayout::Landscape,
                                 QPageSize(QPageSize::A4), "chart_a4_landscape.pdf");
    EXPECT_TRUE(last.completed);
    ASSERT_EQ(pages.size(), 1u);
    const auto& w = pages[0];
    const QString all = joined(w);
    EXPECT_TRUE(all.startsWith("Multiple Resource Usage Chart")) << all.toStdString();
    // The hours of the day along the scale.
    EXPECT_TRUE(all.contains("8:00A")) << all.toStdString();
    EXPECT_TRUE(all.contains("5:00P")) << all.toStdString();
    // The names in the list's order, then Free Time, then Notes below.
    const PdfWord* names[] = {find_word(w, "Ann"), find_word(w, "Room"), find_word(w, "Bob"),
                              find_word(w, "Free"), find_word(w, "Notes")};
    for (const PdfWord* n : names) ASSERT_NE(n, nullptr);
    for (int i = 1; i < 5; ++i) EXPECT_GT(names[i]->y0, names[i - 1]->y1) << i;
    // Bob's private Schedule shows as busy time, never its description.
    EXPECT_FALSE(all.contains("Secret"));

    // Busy bars in the Room's and Bob's rows, none in the user's (nothing on 4 May).
    ImagePrintTarget image(QSize(3508, 2480), QPoint(PdfPrintTarget::kPrintableOffset,
                                                     PdfPrintTarget::kPrintableOffset));
    ASSERT_TRUE(print_chart_layout(image, settings, context).completed);
    const QImage& page = image.images().at(0);
    const QRgb busy = print_text_colour(state.look.chart_busy).rgb();
    auto row_band = [&](const PdfWord* n) { return std::pair(int(n->y0) - 10, int(n->y1) + 10); };
    auto [a0, a1] = row_band(names[0]);
    auto [r0, r1] = row_band(names[1]);
    EXPECT_EQ(pixels_of(page, busy, a0, a1), 0);
    EXPECT_GT(pixels_of(page, busy, r0, r1), 100);
}

TEST_F(ChartPrint, ManyResourcesTakeSeveralPagesAndTheMeterThreeStepsEach) {
    for (uint32_t i = 2; i < 80; ++i) state.selected_resources.push_back(0x80000000u + i);
    MeterWnd meter;
    ImagePrintTarget pages(QSize(2550, 3300));
    pages.meter = &meter;
    EXPECT_TRUE(print_chart_layout(pages, settings, context).completed);
    const int n = int(pages.images().size());
    EXPECT_GE(n, 2);
    EXPECT_EQ(meter.range(), 3 * n);
    EXPECT_EQ(meter.position(), 3 * n);
    // A page lower than a row still prints every row, a page at a time.
    ImagePrintTarget tiny(QSize(2550, 420));
    state.selected_resources.resize(4);
    EXPECT_TRUE(print_chart_layout(tiny, settings, context).completed);
    EXPECT_EQ(tiny.images().size(), 4u);
}

class ResourcePrint : public LayoutFixture {
  protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        settings.type = PrintType::MultipleResource;
        settings.start = D(1, 5, 1993);
        settings.stop = D(31, 5, 1993);
        settings.columns_per_page = 4;
        settings.separate_page_per_day = false;
    }
    static std::map<std::string, QString> columns(const std::vector<PdfWord>& w,
                                                  const std::vector<QString>& first_words,
                                                  double width) {
        return resource_columns(w, first_words, width);
    }
};

TEST_F(ResourcePrint, AColumnPerResourceWithOthersPrivateDescriptionsHidden) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (const PaperCase& pc : kPapers) {
        SCOPED_TRACE(pc.name);
        const auto pages = print_pdf(print_resource_layout, pc.orientation, QPageSize(pc.paper),
                                     (std::string("resources_") + pc.name + ".pdf").c_str());
        EXPECT_TRUE(last.completed);
        ASSERT_EQ(pages.size(), 1u);
        const double width = paper_units(pc.orientation, QPageSize(pc.paper)).width();
        const auto& w = pages[0];
        EXPECT_TRUE(joined(w).startsWith("Multiple Resource Schedule")) << joined(w).toStdString();
        // Three Resources and four columns allowed: three columns, in the list's order.
        const auto cols = columns(w, {"Ann", "Room", "Bob"}, width);
        ASSERT_EQ(cols.size(), 3u);
        QString meetings;
        for (int d : {3, 10, 17, 24, 31})
            meetings +=
                QStringLiteral("Monday, May %1, 1993 9:00AM:10:30AM : Team meeting ").arg(d);
        EXPECT_EQ(cols.at("Ann"), meetings.left(meetings.indexOf("Monday, May 17")) +
                                      "Wednesday, May 12, 1993 <To-Do> File taxes "
                                      "Monday, May 17, 1993 9:00AM:10:30AM : Team meeting "
                                      "Tuesday, May 18, 1993 <Event> Trade fair " +
                                      meetings.mid(meetings.indexOf("Monday, May 24")).trimmed());
        // Times in the compact form, a one-digit hour after a blank.
        EXPECT_EQ(cols.at("Room"), "Tuesday, May 4, 1993 2:00PM: 3:30PM : Room cleaning");
        EXPECT_EQ(cols.at("Bob"),
                  "Wednesday, May 5, 1993 11:00AM:12:30PM : Private "
                  "Schedule. Description hidden.");
        EXPECT_FALSE(joined(w).contains("Secret"));
    }
}

TEST_F(ResourcePrint, AnEmptyListPrintsTheUsersColumnAndPagesPerDaySplitTheRange) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    state.selected_resources.clear();
    auto pages =
        print_pdf(print_resource_layout, QPageLayout::Portrait, QPageSize(QPageSize::Letter));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(joined(pages[0]).contains("Ann Smith Monday, May 3, 1993"));
    EXPECT_FALSE(joined(pages[0]).contains("Room"));

    state.selected_resources = {kUser, kRoom, kBob};
    settings.separate_page_per_day = true;
    settings.start = D(3, 5, 1993);
    settings.stop = D(5, 5, 1993);
    MeterWnd meter;
    pages = print_pdf(print_resource_layout, QPageLayout::Portrait, QPageSize(QPageSize::Letter),
                      "resources_per_day.pdf");
    ASSERT_EQ(pages.size(), 3u);
    const char* dates[] = {"Monday, May 3, 1993", "Tuesday, May 4, 1993", "Wednesday, May 5, 1993"};
    for (int i = 0; i < 3; ++i) {
        const QString all = joined(pages[size_t(i)]);
        EXPECT_TRUE(all.startsWith(QString("Multiple Resource Schedule ") + dates[i]))
            << all.toStdString();
        EXPECT_EQ(all.contains("Team meeting"), i == 0);
        EXPECT_EQ(all.contains("Room cleaning"), i == 1);
        EXPECT_EQ(all.contains("Private Schedule"), i == 2);
    }
}

TEST_F(ResourcePrint, ALongColumnGoesOnWhileTheOthersShowNothingNew) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // More than the Activity list's 287: a printout has no cap.
    for (int i = 0; i < 300; ++i)
        add(task(TaskRecord::kKindToDo, D(14, 5, 1993), D(14, 5, 1993),
                 "Errand number " + std::to_string(i)),
            {kUser});
    MeterWnd meter;
    PdfPrintTarget job(pdf.toStdString(), QPageLayout::Portrait);
    job.meter = &meter;
    ASSERT_TRUE(job.begin());
    EXPECT_TRUE(print_resource_layout(job, settings, context).completed);
    ASSERT_EQ(job.finish(), PdfPrintTarget::Outcome::Written);
    const auto pages = pdf_words(pdf);
    ASSERT_GE(pages.size(), 2u);
    // The Meter was counted before the first page: one step a page.
    EXPECT_EQ(meter.range(), int(pages.size()));
    EXPECT_EQ(meter.position(), int(pages.size()));
    int errands = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        const auto cols = columns(pages[p], {"Ann", "Room", "Bob"}, 2550);
        errands += cols.at("Ann").count("Errand number");
        if (p > 0) {
            // Later pages: the same columns, the others empty, the day's header again.
            EXPECT_EQ(cols.at("Room"), "");
            EXPECT_EQ(cols.at("Bob"), "");
            if (p == 1)
                EXPECT_TRUE(cols.at("Ann").startsWith("Friday, May 14, 1993 <To-Do> Errand number"))
                    << cols.at("Ann").toStdString();
        }
    }
    EXPECT_EQ(errands, 300);
    EXPECT_TRUE(joined(pages.back()).contains("Monday, May 31, 1993"));
}

TEST_F(ResourcePrint, AnEntryTallerThanAColumnIsClippedAndThePrintoutGoesOn) {
    std::string words;
    for (int i = 0; words.size() < 90; ++i) words += "Longword" + std::to_string(i) + " ";
    add(task(TaskRecord::kKindToDo, D(14, 5, 1993), D(14, 5, 1993), words), {kUser});
    ImagePrintTarget pages(QSize(900, 700));
    EXPECT_TRUE(print_resource_layout(pages, settings, context).completed);
    EXPECT_LT(pages.images().size(), 40u);
}

}  // namespace
}  // namespace varnola::testing

namespace varnola::testing {
namespace {

// The outline each layout gives its pages: weeks, years, days of separate pages, else one
// entry per page.
class LayoutOutline : public LayoutFixture {};

TEST_F(LayoutOutline, TitlesLeadToTheirPages) {
    using Entries = std::vector<OutlineEntry>;
    struct Case {
        const char* name;
        LayoutResult (*layout)(PrintTarget&, const PrintSettings&, const PrintContext&);
        CalDate start, stop;
        bool per_day;
        Entries want;
    };
    const Case cases[] = {
        {"week",
         print_week_layout,
         D(2, 5, 1993),
         D(9, 5, 1993),
         false,
         {{"Week Beginning April 26,1993", 0}, {"Week Beginning May 3,1993", 1}}},
        {"year",
         print_year_layout,
         D(1, 1, 1993),
         D(31, 12, 1994),
         false,
         {{"1993", 0}, {"1994", 1}}},
        {"days",
         print_resource_layout,
         D(3, 5, 1993),
         D(4, 5, 1993),
         true,
         {{"Monday, May 3, 1993", 0}, {"Tuesday, May 4, 1993", 1}}},
        {"pages", print_resource_layout, D(3, 5, 1993), D(4, 5, 1993), false, {{"Page 1", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.start = c.start;
        settings.stop = c.stop;
        settings.separate_page_per_day = c.per_day;
        ImagePrintTarget pages(QSize(2550, 3300));
        EXPECT_TRUE(c.layout(pages, settings, context).completed);
        EXPECT_EQ(pages.outline(), c.want);
    }
}

}  // namespace
}  // namespace varnola::testing
