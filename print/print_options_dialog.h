#pragma once
// The options dialogs of the six print types (2037, 2034, 2040, 2035, 2033, 2032): one dialog
// whose boxes depend on the type, filled from the print settings and stored back on OK.

#include <QDialog>
#include <algorithm>
#include <functional>

#include "print/print_settings.h"

class QCheckBox;
class QRadioButton;

namespace varnola {

class DateWnd;
class TimeWnd;

// The options dialog's number of a print type.
int print_options_number(PrintType t);
// Its title.
const char* print_options_title(PrintType t);

class PrintOptionsDialog : public QDialog {
  public:
    enum : int {
        kOk = 1,
        kCancel = 2,
        kHelp = 10,
        kBorder = 401,
        kStart = 402,
        kStop = 403,
        kToDos = 405,
        kSchedules = 406,
        kResourceName = 410,
        kTimeStamp = 411,
        kChartStart = 415,
        kChartStop = 416,
        kGrid = 417,
        kEvents = 420,
        kCalendars = 421,
        kSeparatePage = 2085,
        kColumns1 = 2086,  // .. 2089 for four columns
    };
    // Shows `settings` for its type; OK stores the type's boxes into them.
    PrintOptionsDialog(PrintSettings& settings, QWidget* parent = nullptr);

    std::function<void()> on_help;

    // The OK rules; false (with a message shown) when the options are refused and the dialog
    // stays open.
    bool store();

  private:
    QCheckBox* box(QWidget* parent, int id, const char* text);
    PrintSettings& s_;
    DateWnd* start_;
    DateWnd* stop_;
    QCheckBox* border_ = nullptr;
    QCheckBox* time_stamp_ = nullptr;
    QCheckBox* resource_name_ = nullptr;
    QCheckBox* schedules_ = nullptr;
    QCheckBox* todos_ = nullptr;
    QCheckBox* events_ = nullptr;
    QCheckBox* calendars_ = nullptr;
    TimeWnd* chart_start_ = nullptr;
    TimeWnd* chart_stop_ = nullptr;
    QCheckBox* grid_ = nullptr;
    QCheckBox* separate_ = nullptr;
    QRadioButton* columns_[4] = {};
};

}  // namespace varnola
