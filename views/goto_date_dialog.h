#pragma once
// Dialog 2054 "Goto Date": a date field (1550) prefilled with a date, "&Ok", "&Cancel" and
// "?" for help.

#include <QDialog>

#include <functional>

#include "sched/cal_types.h"

namespace varnola {

class DateWnd;

class GotoDateDialog : public QDialog {
    Q_OBJECT

public:
    enum Id : int { kDateField = 1550, kOk = 1, kCancel = 2, kHelp = 9 };

    explicit GotoDateDialog(CalDate initial, QWidget* parent = nullptr);
    CalDate date() const;
    // Asked for by the "?" button.
    std::function<void()> on_help;

private:
    DateWnd* field_;
};

}  // namespace varnola
