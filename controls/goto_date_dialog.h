#pragma once
// The Goto Date dialog (2054): one date field, preset by the caller (with today), Ok and
// Cancel and the help button.

#include <QDialog>
#include <optional>

#include "controls/date_wnd.h"

namespace varnola {

class GotoDateDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialog = 2054;
    static constexpr int kHelpContext = 2054;
    enum Id : int { kOk = 1, kCancel = 2, kDateField = 1550, kHelp = 9 };

    GotoDateDialog(CalDate today, QWidget* parent = nullptr);

    // The date in the field, always a valid one.
    CalDate date() const { return field_->date(); }
    DateWnd* field() const { return field_; }

    // Runs the dialog; the chosen date on Ok, nothing on Cancel.
    static std::optional<CalDate> ask(CalDate today, QWidget* parent = nullptr);

  signals:
    void help_requested(int context);

  private:
    DateWnd* field_;
};

}  // namespace varnola
