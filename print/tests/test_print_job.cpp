// The print job on the PDF entry: the abort dialog over the whole program, Cancel answered
// during a page, the outline added before the rename, and a printer that is gone.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "controls/meter_wnd.h"
#include "print/pdf_outline.h"
#include "print/print_job.h"
#include "print/tests/cups_pin.h"
#include "print/tests/pdf_tools.h"
#include "views/tests/view_fixture.h"

namespace varnola::testing {
namespace {

namespace fs = std::filesystem;

// Runs whole print jobs over three months, May to July 1993, with a timer that plays the user
// while the job is busy.
class PrintJob : public ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        add(task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993), "Budget review"),
            {kUser});
        context.state = &state;
        context.user_name = "Ann Smith";
        settings.type = PrintType::Month;
        settings.start = D(1, 5, 1993);
        settings.stop = D(31, 7, 1993);
        // The target has a subfolder of its own, so a listing shows what the job left there and
        // not the fixture's other files.
        target = dir + "/out/May.pdf";
        fs::create_directories(dir + "/out");
    }
    std::vector<std::string> out_folder() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir + "/out"))
            names.push_back(e.path().filename());
        return names;
    }
    // Watches the job from the event loop, as the user would, while it runs.
    template <class F>
    void while_printing(F f) {
        // With interval 0 the timer fires whenever the event loop is idle. It runs in the same
        // thread, so it gets its turn only when the job processes events.
        auto* t = new QTimer(qApp);
        t->setInterval(0);
        // The function is copied, but what it refers to is not: variables it captures by reference
        // must live until the job is over.
        QObject::connect(t, &QTimer::timeout, t, [t, f] {
            // The cast gives null until the abort dialog is the active modal window, so the
            // function is not called before. Once it returns true the timer stops, and a click is
            // not repeated.
            if (auto* d = qobject_cast<AbortDialog*>(QApplication::activeModalWidget()))
                if (f(*d)) t->stop();
        });
        t->start();
        // Kept for TearDown, which deletes one timer, so a test should call this once.
        watcher = t;
    }
    void TearDown() override {
        // The timer belongs to qApp, which outlives the test, and would otherwise go on firing in
        // later tests. In a test that started none this deletes null, which does nothing.
        delete watcher;
        ViewFixture::TearDown();
    }
    PrintContext context;
    PrintSettings settings;
    PrinterRecord printer;  // the PDF entry
    std::string target;
    QTimer* watcher = nullptr;
};

TEST_F(PrintJob, CancelDuringTheFirstPageLeavesNoFileAndTheOlderOneAsItWas) {
    std::ofstream(target) << "older document";
    // Filled in from the dialog while it is up and checked after the job has returned.
    struct Seen {
        bool modal = false;
        int range = 0;
        QString text;
    } seen;
    while_printing([&](AbortDialog& d) {
        // Page 1 has drawn its last step: Cancel is answered before the page ends.
        if (d.meter_position() < 3) return false;
        seen.modal = d.windowModality() == Qt::ApplicationModal;
        seen.range = d.meter_range();
        // Read as a Qt property, so the test need not know which kind of widget shows the text.
        seen.text = d.findChild<QWidget*>("390")->property("text").toString();
        d.findChild<QPushButton*>("2")->click();
        return true;
    });
    const PrintJobOutcome outcome =
        run_print_job(printer, settings, context, QString::fromStdString(target), {});
    EXPECT_EQ(outcome, PrintJobOutcome::Cancelled);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.range, 9);  // three months, three steps each
    EXPECT_EQ(seen.text.toStdString(),
              "Printing Month calendar for Ann Smith on PDF \n[port FILE:]");
    // The listing holds just the older file, so the job's temporary file is gone as well.
    EXPECT_EQ(out_folder(), std::vector<std::string>{"May.pdf"});
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "older document");
    // Nothing was shown: a cancelled job is no failure.
    EXPECT_TRUE(prompts.shown().empty());
}

// Reads the outline back from the finished file and then, where the tools are installed, checks
// that the pages and their text came through.
TEST_F(PrintJob, AFinishedPdfOpensOnItsOutlineOfOneEntryPerMonth) {
    ASSERT_EQ(run_print_job(printer, settings, context, QString::fromStdString(target), {}),
              PrintJobOutcome::Printed);
    // Adding the outline rewrites the document, and that step must leave no second file either.
    EXPECT_EQ(out_folder(), std::vector<std::string>{"May.pdf"});
    std::vector<OutlineEntry> outline;
    std::string mode;
    ASSERT_TRUE(read_pdf_outline(target, outline, &mode));
    // Page numbers in the outline count from 0, so May, the first page, has 0.
    const std::vector<OutlineEntry> expected = {
        {"May 1993", 0}, {"June 1993", 1}, {"July 1993", 2}};
    EXPECT_EQ(outline, expected);
    // This page mode asks a PDF viewer to show the outline when the file is opened.
    EXPECT_EQ(mode, "/UseOutlines");
    if (have_tool("pdfinfo")) {
        const auto info = pdf_info(QString::fromStdString(target));
        EXPECT_EQ(info.at("Title"), "VARNOLA");
        EXPECT_EQ(info.at("Pages"), "3");
    }
    if (have_tool("pdftotext")) {
        // The rewritten file keeps its text and fonts.
        const auto pages = pdf_words(QString::fromStdString(target));
        ASSERT_EQ(pages.size(), 3u);
        QString words;
        for (const PdfWord& w : pages[0]) words += w.text + ' ';
        EXPECT_TRUE(words.contains("Budget review")) << words.toStdString();
    }
}

// Checks the outline on image targets, first without bookmarks, then with them. The made-up titles
// count from 1 while the page indexes count from 0.
TEST_F(PrintJob, PagesWithoutBookmarksGetOneEntryEach) {
    ImagePrintTarget pages(QSize(2550, 3300));
    for (int i = 0; i < 2; ++i) {
        pages.painter().drawText(10, 10, "x");
        pages.end_page();
    }
    const std::vector<OutlineEntry> per_page = {{"Page 1", 0}, {"Page 2", 1}};
    EXPECT_EQ(pages.outline(), per_page);
    // A bookmark while a page is open leads to it; one between pages to the next.
    ImagePrintTarget marked(QSize(2550, 3300));
    // No page is open yet, so this leads to page 0, which the painter call opens. The next
    // bookmark falls on that open page and also gets 0; after end_page, "second" waits for page 1.
    marked.bookmark("first");
    marked.painter();
    marked.bookmark("still first");
    marked.end_page();
    marked.bookmark("second");
    marked.painter();
    marked.end_page();
    const std::vector<OutlineEntry> expected = {{"first", 0}, {"still first", 0}, {"second", 1}};
    EXPECT_EQ(marked.outline(), expected);
}

// A printer whose queue no longer exists must be found out before the abort dialog opens; the user
// gets one message and the job does not start.
TEST_F(PrintJob, APrinterThatIsGoneGives615AndNoAbortDialog) {
    PrinterRecord gone;
    gone.kind = PrinterKind::Cups;
    gone.device = "Office";
    gone.port = "removed_queue";
    gone.driver = "CUPS";
    bool abort_seen = false;
    // The assignment is also the return value, so one sight of the dialog is noted and stops the
    // timer.
    while_printing([&](AbortDialog&) { return abort_seen = true; });
    EXPECT_EQ(run_print_job(gone, settings, context, {}, {}), PrintJobOutcome::NotStarted);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text, "Printer not Setup.\nPlease setup printer and retry.");
    EXPECT_FALSE(abort_seen);
}

// The names hold percent signs, %s and %d on purpose. They must come out unchanged, which fails if
// the finished text, or a name in it, is used as a format again.
TEST_F(PrintJob, TheJobTextTakesNamesAsTheyAre) {
    PrinterRecord r;
    r.device = "Laser %s 100%";
    r.port = "q,1=a";
    EXPECT_EQ(print_job_text(PrintType::TriFold, "A %d user", r),
              "Printing TriFold calendar for A %d user on Laser %s 100% \n[port q,1=a]");
}

}  // namespace
}  // namespace varnola::testing
