// The Month printout read back from its PDF: the words in each day cell, found by position
// under the weekday captions and the day numbers, are the stored descriptions of that day.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>

#include "controls/meter_wnd.h"
#include "print/print_layouts.h"
#include "print/tests/pdf_checks.h"
#include "print/tests/pdf_tools.h"
#include "store/task_record.h"
#include "views/tests/view_fixture.h"

namespace varnola::testing {
namespace {

// A copy of a printout beside the tests' screenshots, to be looked at.
void keep_artifact(const QString& path, const QString& name) {
    // The environment variable names the folder for the copies; unset or empty, it gives way to an
    // artifacts folder under the build directory.
    QByteArray dir = qgetenv("VARNOLA_ARTIFACTS");
    if (dir.isEmpty()) dir = QByteArray(VARNOLA_BUILD_DIR) + "/artifacts";
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const QString to = QString::fromLocal8Bit(dir) + "/" + name;
    // QFile::copy refuses to overwrite, so the copy from an earlier run has to go first.
    QFile::remove(to);
    QFile::copy(path, to);
}

// Fixture with a few May and June 1993 tasks of different kinds and the settings of a Month
// printout. The tests change the settings or add tasks, print through a target of their own and
// read the pages back.
class MonthPrint : public ViewFixture {
  protected:
    void SetUp() override {
        // The base comes first: the state, the folder and the task store used below are inherited
        // from it.
        ViewFixture::SetUp();
        add(task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993), "Budget review"),
            {kUser});
        add(task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993), "Dentist", 14), {kUser});
        TaskRecord done = task(TaskRecord::kKindToDo, D(12, 5, 1993), D(12, 5, 1993), "File taxes");
        // The done bit is or-ed into the kind, so the record stays a To-Do; the first test expects
        // it under the same mark as the open one on the 30th.
        done.kind |= TaskRecord::kKindDone;
        add(done, {kUser});
        // The 30th and 31st of May 1993 fall in a sixth week: printed in the first row.
        add(task(TaskRecord::kKindToDo, D(30, 5, 1993), D(30, 5, 1993), "Call Ann"), {kUser});
        add(task(TaskRecord::kKindEvent, D(31, 5, 1993), D(31, 5, 1993), "Trade fair"), {kUser});
        add(task(TaskRecord::kKindSchedule, D(1, 6, 1993), D(1, 6, 1993), "Board & staff"),
            {kUser});
        // Shown on screen with the Room selected, never printed: only the user's own.
        add(task(TaskRecord::kKindSchedule, D(4, 5, 1993), D(4, 5, 1993), "Room cleaning"),
            {kRoom});
        state.selected_resources = {kUser, kRoom};
        settings.type = PrintType::Month;
        // The range starts and stops inside a month, yet whole months are printed: the tasks of 3
        // and 12 May, before the start, are still expected in their cells.
        settings.start = D(14, 5, 1993);
        settings.stop = D(2, 6, 1993);
        // The context keeps a pointer, so the state must outlive the printing; as a fixture member
        // it does.
        context.state = &state;
        context.user_name = "Ann Smith";
        // A fixed clock makes the time stamp predictable. The late hour also shows the twelve-hour
        // form: 23:59:58 has to print as 11:59:58 PM.
        context.clock = [] { return QDateTime(QDate(1993, 5, 20), QTime(23, 59, 58)); };
        pdf = QString::fromStdString(dir) + "/month.pdf";
    }
    PrintSettings settings;
    PrintContext context;
    QString pdf;
};

// Prints the same tasks on two papers and compares whole maps of day number to text, so a stray
// text in a cell that should be empty fails as surely as a missing one.
TEST_F(MonthPrint, EachDayCellHoldsItsStoredDescriptions) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (QPageLayout::Orientation o : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        SCOPED_TRACE(o == QPageLayout::Portrait ? "Letter portrait" : "A4 landscape");
        const QPageSize paper(o == QPageLayout::Portrait ? QPageSize::Letter : QPageSize::A4);
        PdfPrintTarget job(pdf.toStdString(), o, paper);
        ASSERT_TRUE(job.begin());
        const LayoutResult r = print_month_layout(job, settings, context);
        EXPECT_TRUE(r.completed);
        EXPECT_TRUE(r.warning.empty());
        // The document must be finished before it is read back, since the target path gets its
        // file only at a good end.
        ASSERT_EQ(job.finish(), PdfPrintTarget::Outcome::Written);
        // The copy is made before the contents are checked, so a failing run still leaves a
        // printout to look at.
        keep_artifact(pdf,
                      o == QPageLayout::Portrait ? "month_letter.pdf" : "month_a4_landscape.pdf");

        const auto info = pdf_info(pdf);
        EXPECT_EQ(info.at("Title"), "VARNOLA");
        EXPECT_EQ(info.at("Pages"), "2");  // May and June

        const auto pages = pdf_words(pdf);
        ASSERT_EQ(pages.size(), 2u);
        const std::map<int, QString> may = month_cell_texts(pages[0]);
        // The square marks schedules, the circle To-Dos and the diamond events. The two schedules
        // of the 3rd are read as one text, in the order they stand in the cell.
        const std::map<int, QString> expected_may = {
            {3, QString::fromUtf8("\u25A0 Budget review \u25A0 Dentist")},
            {12, QString::fromUtf8("\u25CF File taxes")},
            {30, QString::fromUtf8("\u25CF Call Ann")},
            {31, QString::fromUtf8("\u25C6 Trade fair")},
        };
        EXPECT_EQ(may, expected_may);
        const std::map<int, QString> june = month_cell_texts(pages[1]);
        EXPECT_EQ(june, (std::map<int, QString>{{1, QString::fromUtf8("\u25A0 Board & staff")}}));

        // Puts a space after each word, so that a phrase made of several PDF words can be found
        // with one search.
        auto text_of = [](const std::vector<PdfWord>& words) {
            QString t;
            for (const PdfWord& w : words) t += w.text + ' ';
            return t;
        };
        const QString first = text_of(pages[0]);
        EXPECT_TRUE(first.contains("May 1993")) << first.toStdString();
        EXPECT_TRUE(first.contains("Ann Smith - Schedules,To-Dos,Events"));
        EXPECT_TRUE(first.contains("Printed on 05/20/1993 at 11:59:58 PM")) << first.toStdString();
        // Both resources are selected in the state, so the missing Room task shows that the
        // printout does not follow the selection.
        EXPECT_FALSE(first.contains("Room"));
        EXPECT_TRUE(text_of(pages[1]).contains("June 1993"));
        // The time stamp sits at the bottom right of the page body.
        for (const PdfWord& w : pages[0])
            if (w.text == "Printed") {
                // The paper size is given upright whatever the orientation, so in landscape the
                // page's width is the size's height.
                const QSizeF size = paper.sizePixels(kPrintDpi);
                const double page_w = o == QPageLayout::Portrait ? size.width() : size.height();
                EXPECT_GT(w.x0, page_w / 2);
            }
    }
}

// Prints May once for each pair of kinds and flags and looks for the name line, one schedule and
// one To-Do.
TEST_F(MonthPrint, KindsAndFlagsShapeTheHeaderAndCells) {
    struct Case {
        uint8_t kinds;
        uint16_t flags;
        const char* header;  // the name line, or "" for none
        bool budget, call;
    };
    // With no kinds the name stands alone, without the dash and list, and the cells lose their
    // tasks. Going from 0x0F to 0x0D clears the bit 0x02, and the name line goes while the
    // schedules stay.
    const Case cases[] = {
        {print_kind::kAll, 0x0F, "Ann Smith - Schedules,To-Dos,Events", true, true},
        {print_kind::kToDos, 0x0F, "Ann Smith - To-Dos", false, true},
        {0, 0x0F, "Ann Smith", false, false},
        {print_kind::kSchedules, 0x0D, "", true, false},
    };
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        settings.activity_kinds = c.kinds;
        settings.format_flags = c.flags;
        // Cuts the fixture's range back to May alone, which the check for a single page relies on.
        settings.stop = D(31, 5, 1993);
        PdfPrintTarget job(pdf.toStdString(), QPageLayout::Portrait);
        ASSERT_TRUE(job.begin());
        print_month_layout(job, settings, context);
        ASSERT_EQ(job.finish(), PdfPrintTarget::Outcome::Written);
        const auto pages = pdf_words(pdf);
        ASSERT_EQ(pages.size(), 1u);
        QString all;
        for (const PdfWord& w : pages[0]) all += w.text + ' ';
        // The trailing space ends the match at a whole word: "Ann Smith - To-Dos " is not found in
        // a line that goes on with ",Events".
        if (*c.header)
            EXPECT_TRUE(all.contains(QString(c.header) + " ")) << all.toStdString();
        else
            EXPECT_FALSE(all.contains("Ann Smith"));
        EXPECT_EQ(all.contains("Budget"), c.budget);
        EXPECT_EQ(all.contains("Call Ann"), c.call);
    }
}

// Prints to images, so no PDF tool is needed. November 1993 to February 1994 is four months, hence
// four pages and 4 x 3 = 12 meter steps, all of them used at the end.
TEST_F(MonthPrint, MeterCountsThreeStepsAMonthAndCancelStopsAtThePageEnd) {
    MeterWnd meter;
    {
        ImagePrintTarget pages(QSize(2550, 3300));
        pages.meter = &meter;
        settings.start = D(1, 11, 1993);
        settings.stop = D(28, 2, 1994);  // November to February across the year's end
        EXPECT_TRUE(print_month_layout(pages, settings, context).completed);
        EXPECT_EQ(pages.images().size(), 4u);
        EXPECT_EQ(meter.range(), 12);
        EXPECT_EQ(meter.position(), 12);
    }
    {
        // Dates in either order are one range.
        ImagePrintTarget pages(QSize(2550, 3300));
        // The swapped dates stay in the settings, so the cancelled run below works on the reversed
        // range too.
        std::swap(settings.start, settings.stop);
        print_month_layout(pages, settings, context);
        EXPECT_EQ(pages.images().size(), 4u);
    }
    {
        ImagePrintTarget pages(QSize(2550, 3300));
        // Cancel is set before the layout starts, yet one page is drawn: the layout learns of it
        // when that page ends, and then gives up the other three.
        pages.cancel();
        EXPECT_FALSE(print_month_layout(pages, settings, context).completed);
        EXPECT_EQ(pages.images().size(), 1u);
    }
}

// Puts more To-Dos on one day than its cell can show and checks that the text is cut with a mark
// and does not spill into other cells.
TEST_F(MonthPrint, AFullCellEndsWithTheMark) {
    if (!have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    // The letters run from a to z and start again, so the last four tasks, 26 to 29, repeat a to
    // d.
    for (int i = 0; i < 30; ++i)
        add(task(TaskRecord::kKindToDo, D(20, 5, 1993), D(20, 5, 1993),
                 "Errand number " + std::string(1, char('a' + i % 26))),
            {kUser});
    settings.stop = D(31, 5, 1993);
    PdfPrintTarget job(pdf.toStdString(), QPageLayout::Portrait);
    ASSERT_TRUE(job.begin());
    print_month_layout(job, settings, context);
    ASSERT_EQ(job.finish(), PdfPrintTarget::Outcome::Written);
    const auto cells = month_cell_texts(pdf_words(pdf).at(0));
    // Looked up first because at() throws on a missing day, which would hide the plain failure.
    ASSERT_TRUE(cells.count(20));
    EXPECT_TRUE(cells.at(20).startsWith(QString::fromUtf8("\u25CF Errand number a")));
    EXPECT_TRUE(cells.at(20).endsWith("...")) << cells.at(20).toStdString();
    // Fewer than 30 means that tasks were really left out, and the dots were not just added to a
    // full list.
    EXPECT_LT(cells.at(20).count("Errand"), 30);
    // The neighbouring cells keep their own texts.
    EXPECT_EQ(cells.at(31), QString::fromUtf8("\u25C6 Trade fair"));
}

}  // namespace
}  // namespace varnola::testing
