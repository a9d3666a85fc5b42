// Printer Setup without a print server: the PDF entry always, the selection rule, the page
// setup of "&Setup...", OK and Cancel; and the lines keep their printers as data.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "controls/tests/qt_test_support.h"
#include "platform/prompter.h"
#include "print/printer_setup_dialog.h"
#include "print/tests/cups_pin.h"

namespace varnola::testing {
namespace {

// Covers the choice of a printer from a list of entries and the Printer Setup dialog, with the
// page setup it opens. The dialog starts from a PrinterRecord, leaves that one alone and offers
// its result through record(), so the caller's record changes just if the caller takes it over.
// run_modal is replaced by a function that works the inner dialog and returns its result, so no
// modal loop waits for a user. The tests expect no print queue to be reachable.
class PrinterSetup : public ::testing::Test {
  protected:
    void SetUp() override { testing_support::app(); }
    template <class T>
    static T* child(QWidget& w, int id) {
        return w.findChild<T*>(QString::number(id));
    }
    RecordingPrompter prompts;
    ScopedPrompter scoped{&prompts};
};

// Describes a CUPS queue; its name goes into port, the part that tells two entries with the same
// description apart.
PrinterEntry queue(const char* description, const char* name, bool is_default = false) {
    PrinterEntry e;
    e.description = description;
    e.port = name;
    e.kind = PrinterKind::Cups;
    e.is_default = is_default;
    return e;
}

TEST_F(PrinterSetup, TheWorkingPrinterIsSelectedElseTheDefaultElseTheFirst) {
    const std::vector<PrinterEntry> entries = {queue("Hall, 2nd floor", "hall=2,a"),
                                               queue("Laser", "laser", true),
                                               queue("Laser", "laser_b"), pdf_printer_entry()};
    // Entries 1 and 2 are both called Laser and 1 is the default, so index 2 comes out just if the
    // port is compared too.
    PrinterRecord working = printer_record_for(entries[2], 1);
    struct Case {
        const char* what;
        const PrinterRecord* record;
        std::vector<PrinterEntry> list;
        int expected;
    };
    PrinterRecord odd = printer_record_for(entries[0], 1);  // ',' and '=' in its names
    PrinterRecord gone = printer_record_for(queue("Old", "old"), 1);
    // The row without a default leaves out entry 1, and the expected index counts in the row's own
    // list. An empty list gives -1, so the result has to be tested before it is used as an index.
    const Case cases[] = {
        {"same device, other port", &working, entries, 2},
        {"names with separators", &odd, entries, 0},
        {"gone: the default", &gone, entries, 1},
        {"no default: the first", &gone, {entries[0], entries[2], entries[3]}, 0},
        {"nothing listed", &gone, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(select_printer_entry(c.list, c.record), c.expected);
    }
    EXPECT_EQ(printer_entry_line(entries[0]), "Hall, 2nd floor on hall=2,a");
    EXPECT_EQ(printer_entry_line(entries[3]), "PDF on FILE:");
}

TEST_F(PrinterSetup, WithoutAServerThePdfEntryIsTheStartPrinterAndTheOnlyLine) {
    const PrinterRecord start = start_printer_record();
    EXPECT_EQ(start.kind, PrinterKind::Pdf);
    EXPECT_EQ(start.device, "PDF");
    EXPECT_EQ(start.port, "FILE:");
    // Goes from 0 to 1 through OK, although the printer itself stays the same.
    EXPECT_EQ(start.setup_kind, 0);
    PrinterSetupDialog d(start);
    auto* list = child<QListWidget>(d, PrinterSetupDialog::kList);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "PDF on FILE:");
    EXPECT_EQ(list->currentRow(), 0);
    child<QPushButton>(d, PrinterSetupDialog::kOk)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.record().setup_kind, 1);
    EXPECT_EQ(d.record().kind, PrinterKind::Pdf);
}

TEST_F(PrinterSetup, SetupChangesThePageAndStaysWithOkTheDefault) {
    PrinterRecord start = start_printer_record();
    PrinterSetupDialog d(start);
    int pushed = 0;
    // The page setup dialog, answered as the user would: A4, landscape, OK.
    d.run_modal = [&](QDialog& page, int context) {
        pushed = context;
        auto* paper = child<QComboBox>(page, PageSetupDialog::kPaper);
        // findText gives -1 for a missing paper, which would clear the choice, so A4 has to be in
        // the list.
        paper->setCurrentIndex(paper->findText("A4"));
        child<QRadioButton>(page, PageSetupDialog::kLandscape)->setChecked(true);
        child<QPushButton>(page, PageSetupDialog::kOk)->click();
        return page.result();
    };
    d.show();
    auto* setup = child<QPushButton>(d, PrinterSetupDialog::kSetup);
    // Focus is put on the button first, so that finding it on the list afterwards shows that the
    // dialog moved it.
    setup->setFocus();
    setup->click();
    EXPECT_EQ(pushed, 2004);
    EXPECT_TRUE(d.isVisible());
    // 0 is also the value of Rejected, so visibility is checked as well to show that the dialog is
    // still open.
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(child<QPushButton>(d, PrinterSetupDialog::kOk)->isDefault());
    EXPECT_EQ(d.focusWidget(), child<QWidget>(d, PrinterSetupDialog::kList));
    EXPECT_EQ(d.property("paper").toString(), "A4");
    EXPECT_EQ(d.property("orientation").toString(), "landscape");
    // Cancel of the page setup keeps the page.
    d.run_modal = [&](QDialog& page, int) {
        child<QRadioButton>(page, PageSetupDialog::kPortrait)->setChecked(true);
        child<QPushButton>(page, PageSetupDialog::kCancel)->click();
        return page.result();
    };
    setup->click();
    EXPECT_EQ(d.property("orientation").toString(), "landscape");
    // Cancel of Printer Setup returns nothing: the caller keeps its record.
    child<QPushButton>(d, PrinterSetupDialog::kCancel)->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // The dialog held landscape by then; the record it was built from still has its own page.
    EXPECT_EQ(start.page.orientation(), QPageLayout::Portrait);
}

TEST_F(PrinterSetup, APrinterWhoseQueueIsGoneCannotBePrintedOn) {
    PrinterRecord gone = printer_record_for(queue("Office", "office"), 1);
    EXPECT_FALSE(printer_present(gone));
    EXPECT_TRUE(printer_present(printer_record_for(pdf_printer_entry(), 1)));
    // The PDF entry offers the usual papers, and a record's own paper is always among them.
    gone.page.setPageSize(QPageSize(QSizeF(100, 150), QPageSize::Millimeter, "Card"));
    const std::vector<QPageSize> papers = printer_papers(gone);
    // front() on an empty vector is undefined, hence an ASSERT, which ends the test here.
    ASSERT_FALSE(papers.empty());
    EXPECT_EQ(papers.front().name(), "Card");
}

}  // namespace
}  // namespace varnola::testing
