#pragma once
// The Goto Date dialog (2054): one date field, preset by the caller (with today), Ok and
// Cancel and the help button. The field reads what is typed as the Activity dialogs' date
// fields do (the year's last two digits, the century kept); Ok goes only to a date that was
// typed whole and lies in the calendar, and otherwise says why and stays open.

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

    // The days the calendar holds: from 1 January 1900, where its minute numbers count from,
    // to 31 December 3000, where a repeat rule without an end stops.
    static constexpr CalDate kFirstDay{1, 1, 1900};
    static constexpr CalDate kLastDay{31, 12, 3000};
    // The refusals of Ok; "%s" is the date as the fields show it, or as read.
    static constexpr char kNotADate[] =
        "%s is not a date !\nPlease enter the month (01 to 12), the day of that month and the "
        "last two digits of the year.";
    static constexpr char kOutsideCalendar[] =
        "%s is outside the calendar !\nPlease enter a date from 01/01/1900 to 12/31/3000.";

    GotoDateDialog(CalDate today, QWidget* parent = nullptr);

    // The date Ok went to (before that, the field's date brought into range).
    CalDate date() const { return chosen_ ? *chosen_ : field_->date(); }
    DateWnd* field() const { return field_; }

    // What Ok would say of the typed date: empty when it goes there.
    QString refusal() const;

    // Runs the dialog; the chosen date on Ok, nothing on Cancel.
    static std::optional<CalDate> ask(CalDate today, QWidget* parent = nullptr);

  signals:
    void help_requested(int context);

  private:
    void try_ok();

    DateWnd* field_;
    std::optional<CalDate> chosen_;
};

}  // namespace varnola
