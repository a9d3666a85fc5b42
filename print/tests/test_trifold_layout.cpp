// The TriFold printout read back from its PDF: ToDos in the left panel and Schedules in the
// right one under their days' headers, small calendars in the middle, a day that overflows a
// panel going on under its header on the next page, Notes in the space left over.

#include <gtest/gtest.h>

#include "controls/meter_wnd.h"
#include "print/tests/layout_fixture.h"

namespace varnola::testing {
namespace {

class TriFoldPrint : public LayoutFixture {
  protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        settings.type = PrintType::TriFold;
        settings.start = D(1, 5, 1993);
        settings.stop = D(31, 5, 1993);
        settings.activity_kinds = print_kind::kToDos | print_kind::kSchedules;
    }
    static QString panel(const std::vector<PdfWord>& words, double width, int i) {
        return trifold_panel(words, width, i);
    }
};

TEST_F(TriFoldPrint, PanelsHoldTheDaysToDosAndSchedulesAndTheCalendars) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (const PaperCase& pc : kPapers) {
        SCOPED_TRACE(pc.name);
        const auto pages = print_pdf(print_trifold_layout, pc.orientation, QPageSize(pc.paper),
                                     (std::string("trifold_") + pc.name + ".pdf").c_str());
        EXPECT_TRUE(last.completed);
        ASSERT_EQ(pages.size(), 1u);
        const double width = paper_units(pc.orientation, QPageSize(pc.paper)).width();
        const QString left = panel(pages[0], width, 0);
        const QString middle = panel(pages[0], width, 1);
        const QString right = panel(pages[0], width, 2);
        EXPECT_EQ(left,
                  "To-Do List for Ann Smith Wednesday, May 12, 1993 9:00AM : File taxes Notes");
        // Every Monday's meeting; never the Room's nor Bob's.
        EXPECT_EQ(right,
                  "Schedules for Ann Smith "
                  "Monday, May 3, 1993 9:00AM : 10:30AM Team meeting "
                  "Monday, May 10, 1993 9:00AM : 10:30AM Team meeting "
                  "Monday, May 17, 1993 9:00AM : 10:30AM Team meeting "
                  "Monday, May 24, 1993 9:00AM : 10:30AM Team meeting "
                  "Monday, May 31, 1993 9:00AM : 10:30AM Team meeting Notes");
        // Three calendars on a landscape page, six on a portrait one, from May on.
        const bool portrait = pc.orientation == QPageLayout::Portrait;
        QStringList titles;
        for (const char* m : {"May", "June", "July", "August", "September", "October", "November"})
            if (middle.contains(QString(m) + " 1993")) titles << m;
        EXPECT_EQ(titles,
                  portrait ? QStringList({"May", "June", "July", "August", "September", "October"})
                           : QStringList({"May", "June", "July"}));
        EXPECT_TRUE(joined(pages[0]).contains("Printed on 05/20/1993 at 11:59:58 PM"));
    }
}

TEST_F(TriFoldPrint, AnOverflowingDayGoesOnUnderItsHeaderOnTheNextPage) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (int i = 0; i < 70; ++i)
        add(task(TaskRecord::kKindToDo, D(20, 5, 1993), D(20, 5, 1993),
                 "Errand number " + std::to_string(i)),
            {kUser});
    add(task(TaskRecord::kKindToDo, D(26, 5, 1993), D(26, 5, 1993), "After the long one"), {kUser});
    settings.format_flags = 0x0D;  // no names in the titles
    const auto pages = print_pdf(print_trifold_layout, QPageLayout::Landscape,
                                 QPageSize(QPageSize::A4), "trifold_overflow.pdf");
    EXPECT_TRUE(last.completed);
    ASSERT_GE(pages.size(), 3u);
    const double width = paper_units(QPageLayout::Landscape, QPageSize(QPageSize::A4)).width();
    int errands = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        const QString left = panel(pages[p], width, 0);
        errands += left.count("Errand number");
        if (p == 0) {
            EXPECT_TRUE(left.startsWith("To-Do List Wednesday, May 12, 1993"))
                << left.toStdString();
            EXPECT_FALSE(left.contains("for Ann"));
        }
        if (p == 1) {
            // The day goes on under its header; the middle panel is all Notes.
            EXPECT_TRUE(left.startsWith("Thursday, May 20, 1993 9:00AM : Errand number"))
                << left.toStdString();
            EXPECT_EQ(panel(pages[p], width, 1), "Notes");
            // The page the Schedules left has Notes lines in its free space.
            EXPECT_TRUE(panel(pages[0], width, 2).endsWith("Notes"));
        }
    }
    // Every errand once, in order, none lost at a page end.
    EXPECT_EQ(errands, 70);
    EXPECT_TRUE(joined(pages.back()).contains("After the long one"));
    EXPECT_TRUE(panel(pages[0], width, 2).startsWith("Schedules Monday, May 3, 1993"));
}

TEST_F(TriFoldPrint, AnEntryTallerThanAPanelIsClippedAndThePrintoutGoesOn) {
    // On a tiny page one ToDo of long words fills more than a whole panel.
    std::string words;
    for (int i = 0; words.size() < 90; ++i) words += "Longword" + std::to_string(i) + " ";
    add(task(TaskRecord::kKindToDo, D(25, 5, 1993), D(25, 5, 1993), words), {kUser});
    add(task(TaskRecord::kKindToDo, D(26, 5, 1993), D(26, 5, 1993), "After"), {kUser});
    ImagePrintTarget pages(QSize(900, 700));
    EXPECT_TRUE(print_trifold_layout(pages, settings, context).completed);
    EXPECT_GE(pages.images().size(), 2u);
    EXPECT_LT(pages.images().size(), 20u);
}

TEST_F(TriFoldPrint, MeterCountsMonthsAndCalendars) {
    MeterWnd meter;
    ImagePrintTarget pages(QSize(2550, 3300));
    pages.meter = &meter;
    settings.start = D(20, 11, 1993);
    settings.stop = D(5, 2, 1994);  // four months across the year's end
    EXPECT_TRUE(print_trifold_layout(pages, settings, context).completed);
    EXPECT_EQ(meter.range(), 4 + 6);
    EXPECT_EQ(meter.position(), 10);
}

}  // namespace
}  // namespace varnola::testing
