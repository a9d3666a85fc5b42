// The Print dialog over a small calendar: the initial type and range from the view, the
// preview's shape, and printing to a PDF file named in the save dialog.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "controls/file_answer.h"
#include "dates/caldate.h"
#include "print/print_dialog.h"
#include "print/print_preview.h"
#include "print/tests/cups_pin.h"
#include "print/tests/pdf_tools.h"
#include "views/tests/view_fixture.h"

namespace varnola::testing {
namespace {

// Holds the context, settings and printer that a Print dialog works on. The dialog changes the
// settings in place, so the tests read its choices there, and may alter them after it is built.
class PrintDialogTest : public ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        add(task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993), "Budget review"),
            {kUser});
        // 12 May 1993 is a Wednesday; the ranges expected from the views are worked out around it.
        state.start_at(D(12, 5, 1993));
        context.state = &state;
        context.user_name = "Ann Smith";
        pdf = QString::fromStdString(dir) + "/printout.pdf";
    }
    // The controls carry their id number as object name. The result is null when no child of that
    // type has the id.
    template <class T>
    T* child(QWidget& w, int id) {
        return w.findChild<T*>(QString::number(id));
    }
    PrintContext context;
    PrintSettings settings;
    PrinterRecord printer;  // the PDF entry on Letter, portrait
    QString pdf;
};

// Builds a new dialog for each view over the same settings, so the type and range left by the case
// before must be replaced.
TEST_F(PrintDialogTest, TheViewGivesTheInitialTypeAndItsRange) {
    struct Case {
        ViewMode view;
        PrintType type;
        CalDate start, stop;
    };
    // From 12 May the week runs from Monday the 10th to Sunday the 16th, and the quarter from
    // April to June. The Day view leads to the multiple resource layout with a single day.
    const Case cases[] = {
        {ViewMode::Month, PrintType::Month, D(1, 5, 1993), D(31, 5, 1993)},
        {ViewMode::Week, PrintType::Week, D(10, 5, 1993), D(16, 5, 1993)},
        {ViewMode::Year, PrintType::Year, D(1, 1, 1993), D(31, 12, 1993)},
        {ViewMode::Quarter, PrintType::TriFold, D(1, 4, 1993), D(30, 6, 1993)},
        {ViewMode::Day, PrintType::MultipleResource, D(12, 5, 1993), D(12, 5, 1993)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(print_type_name(c.type));
        state.view = int(c.view);
        PrintDialog dialog(context, settings, printer);
        // The list holds the types in the order of their enumerators, so a row number and a type
        // value can be compared.
        EXPECT_EQ(child<QListWidget>(dialog, PrintDialog::kTypeList)->currentRow(), int(c.type));
        EXPECT_EQ(settings.type, c.type);
        EXPECT_EQ(date_value(settings.start), date_value(c.start));
        EXPECT_EQ(date_value(settings.stop), date_value(c.stop));
        // Only the layouts that can print offer the Print button.
        EXPECT_EQ(child<QPushButton>(dialog, PrintDialog::kPrint)->isEnabled(),
                  c.type == PrintType::Month);
    }
}

TEST_F(PrintDialogTest, ChangingTheTypeAppliesItsDefaults) {
    state.view = int(ViewMode::Month);
    PrintDialog dialog(context, settings, printer);
    // Spoiled after the dialog is built, so the good values found below can only come from the
    // change of type.
    settings.format_flags = 0;
    settings.start = D(20, 5, 1993);
    // Changing the row signals the dialog directly, so the settings are already updated on the
    // next line.
    child<QListWidget>(dialog, PrintDialog::kTypeList)->setCurrentRow(int(PrintType::Year));
    EXPECT_EQ(settings.type, PrintType::Year);
    EXPECT_EQ(settings.format_flags, 0x0F);
    // The start is the first day of the whole year and not the 20 May set by hand.
    EXPECT_EQ(date_value(settings.start), date_value(D(1, 1, 1993)));
}

TEST_F(PrintDialogTest, PreviewTakesThePagesShapeInsideTheSquare) {
    PrintPreviewBox box;
    // The ratio is width over height. At 2.0 the page fills the width of 150 and is 75 high, and
    // (150 - 75) / 2 gives the top edge 37 in whole pixels; 0.5 is the same turned round.
    box.set_page_ratio(2.0);
    EXPECT_EQ(box.preview_rect(), QRect(0, 37, 150, 75));
    box.set_page_ratio(0.5);
    EXPECT_EQ(box.preview_rect(), QRect(37, 0, 75, 150));
    box.set_page_ratio(0);  // no page size: a square
    EXPECT_EQ(box.preview_rect(), QRect(0, 0, 150, 150));
}

// Runs one dialog through a cancelled save, a print that keeps it open and a print that closes it.
// Each call to print takes one queued answer, which must be queued before the call.
TEST_F(PrintDialogTest, PrintsToTheFileTheSaveDialogNames) {
    if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    state.view = int(ViewMode::Month);
    {
        PrintDialog dialog(context, settings, printer);
        queue_file_answer("");  // Cancel in the save dialog: nothing happens
        dialog.print(false);
        EXPECT_FALSE(std::filesystem::exists(pdf.toStdString()));
        // A new QDialog already has the result Rejected, so this shows that the dialog was not
        // accepted.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);

        queue_file_answer(pdf);
        dialog.print(true);  // Control held: the dialog stays
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        ASSERT_TRUE(std::filesystem::exists(pdf.toStdString()));
        EXPECT_EQ(pdf_info(pdf).at("Pages"), "1");
        // Removed so that the file read at the end must come from the last print.
        std::filesystem::remove(pdf.toStdString());

        queue_file_answer(pdf);
        dialog.print(false);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    const auto info = pdf_info(pdf);
    EXPECT_EQ(info.at("Title"), "VARNOLA");
    QString words;
    const auto pages = pdf_words(pdf);
    ASSERT_EQ(pages.size(), 1u);
    for (const PdfWord& w : pages[0]) words += w.text + ' ';
    EXPECT_TRUE(words.contains("May 1993"));
    EXPECT_TRUE(words.contains("Budget review"));
}

// Goes from the Print dialog into the preview and presses Print there, without a user, by standing
// in for the modal run.
TEST_F(PrintDialogTest, PreviewShowsTheRealPagesAndItsPrintRunsTheJob) {
    state.view = int(ViewMode::Month);
    PrintDialog dialog(context, settings, printer);
    // Set after the dialog is built, because building it sets the range from the view. The start
    // stays at 1 May.
    settings.stop = D(31, 7, 1993);  // three months: three pages
    std::vector<int> contexts;
    int pages = -1;
    // Notes the help number of each dialog. The preview is shown and driven here instead of
    // waiting in exec; another dialog would run as usual.
    dialog.run_modal = [&](QDialog& d, int help) {
        contexts.push_back(help);
        auto* preview = qobject_cast<PrintPreviewWindow*>(&d);
        if (!preview) return d.exec();
        preview->show();
        // Lets the pending show and paint events run before the pages are counted.
        QCoreApplication::processEvents();
        pages = preview->page_count();
        // The click runs the whole print job before it returns, so the preview's result is final
        // on the next line.
        child<QPushButton>(*preview, PrintPreviewWindow::kPrint)->click();
        return preview->result();
    };
    // Queued before the preview opens, since its Print button leads to the save dialog as well.
    queue_file_answer(pdf);
    dialog.preview_pages();
    EXPECT_EQ(contexts, std::vector<int>{2031});
    EXPECT_EQ(pages, 3);
    // Print in the preview printed as 431 does, and closed the Print dialog.
    ASSERT_TRUE(std::filesystem::exists(pdf.toStdString()));
    if (have_tool("pdfinfo")) EXPECT_EQ(pdf_info(pdf).at("Pages"), "3");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(PrintDialogTest, AFileThatCannotBeMadeGivesMessage2145) {
    state.view = int(ViewMode::Month);
    PrintDialog dialog(context, settings, printer);
    // The folder in this path does not exist, so the job is refused at its start. The user gets a
    // message, and the Print dialog stays open for another try.
    queue_file_answer(QString::fromStdString(dir) + "/missing/printout.pdf");
    dialog.print(false);
    ASSERT_FALSE(prompts.shown().empty());
    EXPECT_EQ(prompts.last().prompt.text, "Cannot start the print job.");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

}  // namespace
}  // namespace varnola::testing
