// Printing on a CUPS queue of a private server: the queue in Printer Setup, the job arriving
// as a PDF of the right pages, Cancel leaving no job, and a removed queue.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "print/cups_job.h"
#include "print/print_job.h"
#include "print/printer_setup_dialog.h"
#include "print/tests/pdf_tools.h"
#include "print/tests/private_cupsd.h"
#include "views/tests/view_fixture.h"

namespace varnola::testing {
namespace {

namespace fs = std::filesystem;

// Each test gets a new folder, server and calendar. The settings span May to July 1993 in the
// month layout, which makes three pages; the page count of the first test depends on that range.
class CupsJob : public ViewFixture {
  protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/varnola-cups-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        cups_dir = pattern;
        // The server comes first so that CUPS_SERVER is set before the base fixture does anything.
        // The reason for a failure is looked at after the base SetUp, because gtest calls TearDown
        // for a skipped test too and the base should then be set up.
        const std::string why = cupsd.start(cups_dir);
        ViewFixture::SetUp();
        if (!why.empty()) GTEST_SKIP() << "no private CUPS server: " << why;
        add(task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993), "Budget review"),
            {kUser});
        context.state = &state;
        context.user_name = "Ann Smith";
        settings.type = PrintType::Month;
        settings.start = D(1, 5, 1993);
        settings.stop = D(31, 7, 1993);
    }
    void TearDown() override {
        // The timer is a child of qApp and would outlive the test, while its callback uses this
        // fixture, so it goes first. The server is stopped before its folder is removed, since it
        // still works with files in there.
        delete watcher;
        ViewFixture::TearDown();
        cupsd.stop();
        fs::remove_all(cups_dir);
    }
    // Lets the server run until the queue has no job left and `file` is whole.
    bool settle(int ms = 20000) {
        // Plain sleeps are enough here: the server is a process of its own and needs no event loop
        // of the test.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (cups_active_jobs(PrivateCupsd::kQueue).empty()) return true;
            QThread::msleep(50);
        }
        return false;
    }
    // run_print_job returns when the job is over, so a test has to act on the dialog from inside
    // the job's own event handling. `f` is called again and again while an AbortDialog is the
    // active modal widget, until it returns true. Call this once per test, as TearDown deletes
    // just the timer stored last.
    template <class F>
    void while_printing(F f) {
        watcher = new QTimer(qApp);
        // A zero interval fires each time the event loop has nothing else to do, so short stages
        // of the job are less likely to be missed.
        watcher->setInterval(0);
        QObject::connect(watcher, &QTimer::timeout, watcher, [this, f] {
            if (auto* d = qobject_cast<AbortDialog*>(QApplication::activeModalWidget()))
                if (f(*d)) watcher->stop();
        });
        watcher->start();
    }
    std::string cups_dir;
    PrivateCupsd cupsd;
    PrintContext context;
    PrintSettings settings;
    QTimer* watcher = nullptr;
};

TEST_F(CupsJob, TheDefaultQueueIsTheStartPrinterAndGetsThePagesAsPdf) {
    const std::vector<PrinterEntry> entries = printer_entries();
    // One entry is the private server's queue and the other is the PDF file; a third would mean
    // that a printer of the machine shows through.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(printer_entry_line(entries[0]), "Test Printer on VarnolaTest");
    EXPECT_EQ(printer_entry_line(entries[1]), "PDF on FILE:");
    PrinterRecord printer = start_printer_record();
    EXPECT_EQ(printer.kind, PrinterKind::Cups);
    EXPECT_EQ(printer.port, "VarnolaTest");
    EXPECT_EQ(printer.device, "Test Printer");
    EXPECT_EQ(paper_name(printer.page), "Letter");

    struct Case {
        QPageSize paper;
        QPageLayout::Orientation orientation;
        const char* size;
    };
    // Sizes are width by height in points, as pdfinfo prints them. Letter is 8.5 by 11 inches, so
    // 612 by 792 at 72 per inch; A4 is 595 by 842, and landscape swaps the two.
    const Case cases[] = {
        {QPageSize(QPageSize::Letter), QPageLayout::Portrait, "612 x 792"},
        {QPageSize(QPageSize::A4), QPageLayout::Landscape, "842 x 595"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Without this, the file from the previous case would satisfy the existence check below
        // even if the new job never arrived.
        QFile::remove(cupsd.output());
        printer.page.setPageSize(c.paper);
        printer.page.setOrientation(c.orientation);
        ASSERT_EQ(run_print_job(printer, settings, context, {}, {}), PrintJobOutcome::Printed);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(QFile::exists(cupsd.output()));
        // Without pdfinfo the test still proves that each job arrives, and leaves out what the
        // file holds.
        if (!have_tool("pdfinfo")) continue;
        const auto info = pdf_info(cupsd.output());
        EXPECT_EQ(info.at("Pages"), "3");
        EXPECT_EQ(info.at("Title"), "VARNOLA");
        EXPECT_TRUE(info.at("Page size").startsWith(c.size)) << info.at("Page size").toStdString();
    }
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(CupsJob, CancelAfterThePageLeavesNoJobAndNothingPrinted) {
    const PrinterRecord printer = start_printer_record();
    while_printing([](AbortDialog& d) {
        // Returning false keeps the watcher trying, so Cancel is clicked once the meter has
        // reached 3 and not before the job has made any progress.
        if (d.meter_position() < 3) return false;
        d.findChild<QPushButton*>("2")->click();
        return true;
    });
    EXPECT_EQ(run_print_job(printer, settings, context, {}, {}), PrintJobOutcome::Cancelled);
    ASSERT_TRUE(settle());
    QThread::msleep(500);  // a job let through would print now
    // The folder is new for each test, so a file here could have come from this job alone.
    EXPECT_FALSE(QFile::exists(cupsd.output()));
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(CupsJob, ARemovedQueueGives615AndCannotBeChosen) {
    // Taken while the queue still exists, so the record goes on naming it after the removal below.
    const PrinterRecord printer = start_printer_record();
    PrinterSetupDialog setup(printer);
    ASSERT_EQ(setup.findChild<QListWidget*>("380")->count(), 2);
    ASSERT_TRUE(cupsd.remove_queue());

    EXPECT_EQ(run_print_job(printer, settings, context, {}, {}), PrintJobOutcome::NotStarted);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text, "Printer not Setup.\nPlease setup printer and retry.");

    // The line listed before the queue went: OK refuses it and the record stays.
    setup.findChild<QPushButton*>("1")->click();
    // 0 is QDialog::Rejected and also the result of a dialog that has not been closed, so this
    // shows that OK did not accept the line.
    EXPECT_EQ(setup.result(), 0);
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.last().prompt.text, "Cannot find printer driver.");
    EXPECT_EQ(setup.record().port, "VarnolaTest");
    EXPECT_EQ(setup.record().setup_kind, 0);
}

}  // namespace
}  // namespace varnola::testing

namespace varnola::testing {
namespace {

TEST_F(CupsJob, ALineWhoseNamesHoldSeparatorsIsChosenAsListed) {
    // The description holds a comma, blanks and an equals sign, so a record that is joined and
    // split again at such characters would come back cut short. The device is /dev/null, as
    // nothing is printed here.
    ASSERT_TRUE(cupsd.run(
        "lpadmin", {"-p", "Hall", "-D", "Hall, 2nd floor=A", "-E", "-v", "file:///dev/null", "-P",
                    QString::fromStdString(cups_dir) + "/queue.ppd"}));
    PrinterSetupDialog setup(start_printer_record());
    auto* list = setup.findChild<QListWidget*>("380");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->currentItem()->text(), "Test Printer on VarnolaTest");  // the working one
    // Looked up by its whole text, so the test does not depend on where the list places the new
    // queue.
    const QList<QListWidgetItem*> hall =
        list->findItems("Hall, 2nd floor=A on Hall", Qt::MatchExactly);
    ASSERT_EQ(hall.size(), 1);
    list->setCurrentItem(hall[0]);
    setup.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(setup.result(), QDialog::Accepted);
    EXPECT_EQ(setup.record().device, "Hall, 2nd floor=A");
    EXPECT_EQ(setup.record().port, "Hall");
    EXPECT_EQ(setup.record().kind, PrinterKind::Cups);
    EXPECT_EQ(setup.record().setup_kind, 1);
}

}  // namespace
}  // namespace varnola::testing

namespace varnola::testing {
namespace {

// Lets the dialog run until its list reads `want`, or 20 s have passed.
bool list_becomes(QListWidget* list, const QStringList& want) {
    QElapsedTimer t;
    t.start();
    // Compares the lines in order, so `want` has to follow the list's own order.
    auto lines = [list] {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    };
    while (t.elapsed() < 20000) {
        if (lines() == want) return true;
        // Unlike settle(), this has to process events, because the list is refreshed within this
        // process.
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    // Adds the lines last seen to the report, which the caller's ASSERT_TRUE on the returned false
    // would not show.
    ADD_FAILURE() << lines().join(" | ").toStdString();
    return false;
}

TEST_F(CupsJob, AQueueAddedOrRemovedWhileTheDialogIsOpenIsListedOrGone) {
    PrinterSetupDialog setup(start_printer_record());
    auto* list = setup.findChild<QListWidget*>("380");
    ASSERT_EQ(list->count(), 2);
    // The user's line (not the working printer's) stays selected whatever comes and goes.
    list->setCurrentRow(1);
    ASSERT_EQ(list->currentItem()->text(), "PDF on FILE:");
    ASSERT_TRUE(
        cupsd.run("lpadmin", {"-p", "Annex", "-D", "Annex Laser", "-E", "-v", "file:///dev/null",
                              "-P", QString::fromStdString(cups_dir) + "/queue.ppd"}));
    // The new line comes first and moves "PDF on FILE:" from row 1 to row 2. A selection kept by
    // row number would now be on "Test Printer on VarnolaTest", which the next check would catch.
    ASSERT_TRUE(list_becomes(
        list, {"Annex Laser on Annex", "Test Printer on VarnolaTest", "PDF on FILE:"}));
    EXPECT_EQ(list->currentItem()->text(), "PDF on FILE:");
    ASSERT_TRUE(cupsd.remove_queue());
    // With the middle line gone, "PDF on FILE:" moves back from row 2 to row 1 and has to stay
    // selected, although the queue removed was the working printer's.
    ASSERT_TRUE(list_becomes(list, {"Annex Laser on Annex", "PDF on FILE:"}));
    EXPECT_EQ(list->currentItem()->text(), "PDF on FILE:");
    // The new queue can be chosen.
    list->setCurrentRow(0);
    setup.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(setup.result(), QDialog::Accepted);
    EXPECT_EQ(setup.record().port, "Annex");
}

}  // namespace
}  // namespace varnola::testing
