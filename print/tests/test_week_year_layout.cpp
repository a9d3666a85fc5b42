// The Week and Year printouts read back from their PDFs: the words in each day box and month
// cell are the stored descriptions of that day, headers and page counts as the settings ask.

#include <gtest/gtest.h>

#include "controls/meter_wnd.h"
#include "print/layout_common.h"
#include "print/tests/layout_fixture.h"

namespace varnola::testing {
namespace {

// The marks a week page puts before an entry's text: a square for a Schedule, a circle for a
// To-Do, a diamond for an Event.
const QString kSquare = QString::fromUtf8("\u25A0");
const QString kCircle = QString::fromUtf8("\u25CF");
const QString kDiamond = QString::fromUtf8("\u25C6");

// Prints 2 to 23 May 1993, both Sundays, unless a test sets other dates. Counted from Monday 26
// April that is 27 days to the last one, and 27 / 7 + 1 gives four weeks on four pages.
class WeekPrint : public LayoutFixture {
  protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        settings.type = PrintType::Week;
        // A range from a Sunday begins with the week of the Monday six days earlier.
        settings.start = D(2, 5, 1993);
        settings.stop = D(23, 5, 1993);
        settings.print_calendars = true;
    }
};

TEST_F(WeekPrint, EachDayBoxHoldsItsStoredEntries) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (const PaperCase& pc : kPapers) {
        SCOPED_TRACE(pc.name);
        const auto pages = print_pdf(print_week_layout, pc.orientation, QPageSize(pc.paper),
                                     (std::string("week_") + pc.name + ".pdf").c_str());
        EXPECT_TRUE(last.completed);
        const auto info = pdf_info(pdf);
        EXPECT_EQ(info.at("Title"), "VARNOLA");
        // 26 April, 3, 10 and 17 May.
        ASSERT_EQ(pages.size(), 4u);
        const double width = paper_units(pc.orientation, QPageSize(pc.paper)).width();
        const QString all0 = joined(pages[0]);
        // Between the small calendars: the title (two lines on a portrait page), the name and
        // the kinds.
        EXPECT_EQ(week_header_text(pages[0], width),
                  "Week Beginning April 26,1993 Ann Smith Schedules,To-Dos,Events");
        // The last argument picks the header column: 0 is the left calendar, with the month of the
        // page's Monday, and 2 the right one, with the month after. Without it the text between
        // them is read.
        EXPECT_TRUE(week_header_text(pages[0], width, 0).startsWith("April 1993 S M T W T F S"));
        // 1 May 1993 is a Saturday, so the month needs six weeks; the first row has room before
        // the 1st for the 30th and 31st, which is why they are read first.
        EXPECT_TRUE(
            week_header_text(pages[0], width, 2).startsWith("May 1993 S M T W T F S 30 31 1"));
        EXPECT_TRUE(all0.contains("Printed on 05/20/1993 at 11:59:58 PM"));

        const auto week1 = week_day_boxes(pages[1], width);
        // The whole map is compared, so a missing, extra or misnamed box fails as well as a wrong
        // text. Days without entries of the user must still have their box, with nothing in it.
        const std::map<std::string, std::string> want1 = {
            {"Monday, May 3,1993", (kSquare + " 9:00AM - 10:30AM Team meeting").toStdString()},
            {"Tuesday, May 4,1993", ""},    // the Room's cleaning is not the user's
            {"Wednesday, May 5,1993", ""},  // nor is Bob's Schedule
            {"Thursday, May 6,1993", ""},
            {"Friday, May 7,1993", ""},
            {"Saturday, May 8,1993", ""},
            {"Sunday, May 9,1993", ""},
        };
        EXPECT_EQ(week1, want1);
        const auto week2 = week_day_boxes(pages[2], width);
        EXPECT_EQ(week2.at("Wednesday, May 12,1993"), (kCircle + " File taxes").toStdString());
        const auto week3 = week_day_boxes(pages[3], width);
        const std::string fair = (kDiamond + " Trade fair").toStdString();
        // The Event spans 18 to 20 May and has to appear on all three days, the last included, but
        // not on the 21st.
        EXPECT_EQ(week3.at("Tuesday, May 18,1993"), fair);
        EXPECT_EQ(week3.at("Wednesday, May 19,1993"), fair);
        EXPECT_EQ(week3.at("Thursday, May 20,1993"), fair);
        EXPECT_EQ(week3.at("Friday, May 21,1993"), "");
        EXPECT_TRUE(week_header_text(pages[3], width).startsWith("Week Beginning May 17,1993"));
        for (const auto& page : pages) {
            EXPECT_FALSE(joined(page).contains("Secret"));
            EXPECT_FALSE(joined(page).contains("Room"));
        }
    }
}

TEST_F(WeekPrint, DecemberShowsJanuaryAndOptionsShapeTheHeader) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    struct Case {
        bool calendars;
        uint8_t kinds;
        uint16_t flags;
        QStringList present, absent;
    };
    // The first case has everything on; the second drops the calendars, the third the kinds. The
    // last clears bit 0x02 of the flags (0x0F to 0x0D), and name and kinds vanish together,
    // because draw_week_header() writes both under the one kResourceName flag.
    const Case cases[] = {
        {true,
         print_kind::kAll,
         0x0F,
         {"December 1993", "January 1994", "Ann Smith Schedules,To-Dos,Events"},
         {}},
        {false, print_kind::kAll, 0x0F, {"Ann Smith"}, {"January 1994"}},
        {true, 0, 0x0F, {"Ann Smith"}, {"Schedules", "To-Dos"}},
        {true, print_kind::kEvents, 0x0D, {"December 1993"}, {"Ann Smith", "Events"}},
    };
    // 27 December 1993 is a Monday and 2 January 1994 the Sunday of the same week: one page, whose
    // second calendar must step from month 12 to month 1 of the next year.
    settings.start = D(27, 12, 1993);
    settings.stop = D(2, 1, 1994);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present.join('|').toStdString());
        settings.print_calendars = c.calendars;
        settings.activity_kinds = c.kinds;
        settings.format_flags = c.flags;
        const auto pages =
            print_pdf(print_week_layout, QPageLayout::Portrait, QPageSize(QPageSize::Letter));
        ASSERT_EQ(pages.size(), 1u);
        // The middle column of the header is added on its own, so that a phrase can match there
        // even if the word order of the whole page mixes it with the calendars.
        const QString all = joined(pages[0]) + " | " + week_header_text(pages[0], 2550);
        for (const QString& p : c.present) EXPECT_TRUE(all.contains(p)) << all.toStdString();
        for (const QString& a : c.absent) EXPECT_FALSE(all.contains(a)) << all.toStdString();
    }
}

// Checks the meter with an image target, which does not need pdftotext, and only then the overflow
// mark in the PDF text. The skip therefore stands after the first half.
TEST_F(WeekPrint, MeterCountsThreeStepsAWeekAndAFullBoxEndsWithPlus) {
    for (int i = 0; i < 40; ++i)
        add(task(TaskRecord::kKindToDo, D(6, 5, 1993), D(6, 5, 1993),
                 "Errand " + std::to_string(i)),
            {kUser});
    MeterWnd meter;
    ImagePrintTarget pages(QSize(2550, 3300));
    pages.meter = &meter;
    EXPECT_TRUE(print_week_layout(pages, settings, context).completed);
    // Still one page a week: entries that do not fit in a day box are left out and get no page of
    // their own.
    EXPECT_EQ(pages.images().size(), 4u);
    EXPECT_EQ(meter.range(), 12);
    EXPECT_EQ(meter.position(), 12);
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // A one-day range still prints the whole week from Monday 3 May, so the result is one page
    // with the Thursday on it.
    settings.start = settings.stop = D(6, 5, 1993);
    const auto words =
        print_pdf(print_week_layout, QPageLayout::Portrait, QPageSize(QPageSize::Letter));
    ASSERT_EQ(words.size(), 1u);
    const QString thursday =
        QString::fromStdString(week_day_boxes(words[0], 2550).at("Thursday, May 6,1993"));
    EXPECT_TRUE(thursday.startsWith(kCircle + " Errand 0")) << thursday.toStdString();
    EXPECT_TRUE(thursday.endsWith("+")) << thursday.toStdString();
    EXPECT_LT(thursday.count("Errand"), 40);
}

class YearPrint : public LayoutFixture {
  protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        settings.type = PrintType::Year;
        settings.start = D(1, 1, 1993);
        settings.stop = D(31, 12, 1993);
    }
};

TEST_F(YearPrint, TwelveMonthsInTheirGridWithHeaderAndLegend) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (const PaperCase& pc : kPapers) {
        SCOPED_TRACE(pc.name);
        const auto pages = print_pdf(print_year_layout, pc.orientation, QPageSize(pc.paper),
                                     (std::string("year_") + pc.name + ".pdf").c_str());
        ASSERT_EQ(pages.size(), 1u);
        const auto& w = pages[0];
        const QString all = joined(w);
        EXPECT_TRUE(all.contains("1993 Schedules,To-Dos,Events for Ann Smith"))
            << all.toStdString();
        // The legend under the months, left to right.
        const PdfWord* legend[] = {find_word(w, "Schedule"), find_word(w, "To-Do"),
                                   find_word(w, "Event")};
        for (const PdfWord* l : legend) ASSERT_NE(l, nullptr);
        EXPECT_LT(legend[0]->x1, legend[1]->x0);
        EXPECT_LT(legend[1]->x1, legend[2]->x0);
        EXPECT_NEAR(legend[0]->y0, legend[2]->y0, 2);
        EXPECT_GT(legend[0]->y0, find_word(w, "December")->y1 + 300);
        EXPECT_TRUE(all.contains("Printed on 05/20/1993"));
        // Four rows of three on a portrait page, three rows of four on a landscape one.
        const int columns = pc.orientation == QPageLayout::Portrait ? 3 : 4;
        static const char* const names[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
        std::vector<const PdfWord*> titles;
        for (const char* n : names) {
            const PdfWord* t = find_word(w, n);
            ASSERT_NE(t, nullptr) << n;
            titles.push_back(t);
        }
        // m counts from 0, so m % columns is 0 where a row begins: with three columns at April,
        // July and October, with four at May and September.
        for (int m = 1; m < 12; ++m) {
            const bool same_row = m % columns != 0;
            if (same_row) {
                EXPECT_NEAR(titles[m]->y0, titles[m - 1]->y0, 2) << names[m];
                EXPECT_GT(titles[m]->x0, titles[m - 1]->x0) << names[m];
            } else {
                EXPECT_GT(titles[m]->y0, titles[m - 1]->y1) << names[m];
            }
        }
        // May's short captions and its 31 days under its title.
        const PdfWord* may = titles[4];
        const double cell_w =
            (body_right(paper_units(pc.orientation, QPageSize(pc.paper)).width()) - body_left()) /
            columns;
        const double cell_h = titles[columns]->y0 - titles[0]->y0;
        // May has index 4, which is column 1 of three on a portrait page and column 0 of four on a
        // landscape one.
        const double may_left = body_left() + (4 % columns) * cell_w;
        const QString may_cell =
            words_in(w, may_left, may->y1 + 1, may_left + cell_w, may->y0 + cell_h - 20);
        // The 30th and 31st take the empty cells before the 1st.
        EXPECT_EQ(may_cell,
                  "S M T W T F S 30 31 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 "
                  "20 21 22 23 24 25 26 27 28 29");
    }
}

// Prints the same page twice: the PDF tells where each day number stands, the image shows what is
// drawn around it.
TEST_F(YearPrint, OnlyTheUsersDaysAreMarked) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const auto words =
        print_pdf(print_year_layout, QPageLayout::Portrait, QPageSize(QPageSize::Letter));
    // The offset moves the image's origin so that word positions read from the PDF can be used as
    // pixel positions in it.
    ImagePrintTarget image(QSize(2550, 3300), QPoint(PdfPrintTarget::kPrintableOffset,
                                                     PdfPrintTarget::kPrintableOffset));
    ASSERT_TRUE(print_year_layout(image, settings, context).completed);
    const QImage& page = image.images().at(0);
    // May's day numbers: the words after May's title that read 1 … 31 in order.
    const PdfWord* may = find_word(words[0], "May");
    ASSERT_NE(may, nullptr);
    std::map<int, PdfWord> days;
    // May is the middle cell of row two on this three-column page, so only numbers in the middle
    // third and within 700 units below the title count. The first word found for a number is kept.
    for (const PdfWord& w : words[0]) {
        bool ok = false;
        const int n = w.text.toInt(&ok);
        const double cell_w = (body_right(2550) - body_left()) / 3;
        if (ok && w.cx() > body_left() + cell_w && w.cx() < body_left() + 2 * cell_w &&
            w.y0 > may->y1 && w.y0 < may->y1 + 700 && n >= 1 && n <= 31 && !days.count(n))
            days[n] = w;
    }
    ASSERT_EQ(days.size(), 31u);
    const int grow = 14;
    // 3 May: the weekly Schedule; 12: the done ToDo; 18-20: the Event.
    for (int d : {3, 10, 12, 18, 19, 20, 24, 31}) EXPECT_GT(ring_ink(page, days[d], grow), 10) << d;
    // 4 May: only the Room's; 5: only Bob's; 6: nothing.
    for (int d : {4, 5, 6, 13}) EXPECT_EQ(ring_ink(page, days[d], grow), 0) << d;
}

// The range is given backwards and has to be swapped by year: 1995 - 1993 + 1 is three pages, and
// at twelve months each 36 steps.
TEST_F(YearPrint, ThreeYearsAreThreePagesAndThirtySixSteps) {
    MeterWnd meter;
    ImagePrintTarget pages(QSize(3508, 2480));
    pages.meter = &meter;
    settings.start = D(31, 12, 1995);  // either order
    settings.stop = D(1, 1, 1993);
    EXPECT_TRUE(print_year_layout(pages, settings, context).completed);
    EXPECT_EQ(pages.images().size(), 3u);
    EXPECT_EQ(meter.range(), 36);
    EXPECT_EQ(meter.position(), 36);
}

}  // namespace
}  // namespace varnola::testing
