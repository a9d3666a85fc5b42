// The Export dialog opens with one button of each style group checked, the one the settings
// hold, and gives back the styles the user leaves checked.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include "controls/tests/qt_test_support.h"
#include "views/exchange/exchange_dialogs.h"

namespace varnola {
namespace {

using testing_support::app;

// EXPECT_NE records a missing button as a failure and lets the test run on. The false returned
// then cannot make an EXPECT_FALSE on a missing button pass unnoticed.
bool checked(const QDialog& d, int id) {
    auto* b = d.findChild<QRadioButton*>(QString::number(id));
    EXPECT_NE(b, nullptr) << id;
    return b && b->isChecked();
}

TEST(ExportDialog, EachStyleGroupShowsTheStoredChoice) {
    // Qt needs its application object before the first widget is built.
    app();
    QTemporaryDir dir;
    const struct {
        uint8_t styles;
        int date_on, date_off, time_on, time_off;
    } cases[] = {
        {kStyleDateFormat | kStyleTimeFormat, ExportDialog::kDateFormat, ExportDialog::kDateProgram,
         ExportDialog::kTimeFormat, ExportDialog::kTimeProgram},
        {kStyleDateProgram | kStyleTimeFormat, ExportDialog::kDateProgram,
         ExportDialog::kDateFormat, ExportDialog::kTimeFormat, ExportDialog::kTimeProgram},
        {kStyleDateFormat | kStyleTimeProgram, ExportDialog::kDateFormat,
         ExportDialog::kDateProgram, ExportDialog::kTimeProgram, ExportDialog::kTimeFormat},
        {kStyleDateProgram | kStyleTimeProgram, ExportDialog::kDateProgram,
         ExportDialog::kDateFormat, ExportDialog::kTimeProgram, ExportDialog::kTimeFormat},
    };
    // The four cases pair both date styles with both time styles, so a choice in one group that
    // disturbed the other would show.
    for (const auto& c : cases) {
        ExportSettings s;
        // Just date and time bits are set here, yet Comma is expected to be checked below.
        s.styles = c.styles;
        ExportDialog d(s, ExchangeDialogEnv{});
        // The styles are printed as int because a uint8_t would be streamed as a character.
        EXPECT_TRUE(checked(d, c.date_on)) << int(c.styles);
        EXPECT_FALSE(checked(d, c.date_off)) << int(c.styles);
        EXPECT_TRUE(checked(d, c.time_on)) << int(c.styles);
        EXPECT_FALSE(checked(d, c.time_off)) << int(c.styles);
        // The delimiter group is apart from both.
        EXPECT_TRUE(checked(d, ExportDialog::kComma)) << int(c.styles);
        d.findChild<QLineEdit*>(QString::number(ExportDialog::kPathname))
            ->setText(dir.filePath("out.txt"));
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // Nothing was clicked, so the styles must come back bit for bit, with none added for the
        // delimiter.
        EXPECT_EQ(d.settings().styles, c.styles);
    }
}

}  // namespace
}  // namespace varnola
