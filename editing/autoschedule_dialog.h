#pragma once
// Dialog 2010 "AutoSchedule": the dates, weekdays, hours and granularity AutoSchedule keeps
// to; and window 2019 "Available Time", which shows one offer at a time.

#include <QDialog>
#include <functional>

#include "sched/autoschedule.h"
#include "dates/date_text.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace varnola {

class DateWnd;
class IntSpinWnd;
class TimeSelBar;
class TimeWnd;

class AutoScheduleDialog : public QDialog {
    Q_OBJECT

  public:
    enum Id : int {
        kDatesGroup = 343,
        kFrom = 341,
        kTo = 342,
        kDaysGroup = 330,
        kSunday = 331,  // .. 337 Saturday: days mask bit = id - 331
        kHoursGroup = 338,
        kHoursFrom = 352,
        kHoursTo = 353,
        kBar = 339,
        kGranularityGroup = 351,
        kGran5 = 346,
        kGran15 = 347,
        kGran30 = 348,
        kGran60 = 349,
        kAmount = 344,
        kUnit = 345,
        kCustom = 350,
        kOk = 1,
        kCancel = 2,
        kHelp = 10,
    };

    // Opens on `params`; the bar shows the working hours work_from..work_to (minutes of the
    // day) on `today`. OK keeps the dialog open while validate_autoschedule refuses.
    AutoScheduleDialog(AutoScheduleParams& params, const TaskRecord& proposed, CalDate today,
                       int work_from, int work_to, QWidget* parent = nullptr);

    std::function<void()> on_help;

  private:
    void show_custom(bool custom);
    void ok();

    AutoScheduleParams& params_;
    const TaskRecord& proposed_;
    bool custom_;
    DateWnd* from_;
    DateWnd* to_;
    QCheckBox* days_[7];
    TimeWnd* hours_from_;
    TimeWnd* hours_to_;
    TimeSelBar* bar_;
    QRadioButton* standard_[4];
    IntSpinWnd* amount_;
    QComboBox* unit_;
    QPushButton* custom_button_;
};

class AvailableTimeWindow : public QDialog {
    Q_OBJECT

  public:
    enum Id : int {
        kStartDate = 363,
        kStopDate = 364,
        kStartTime = 365,
        kStopTime = 366,
        kToday = 361,
        kNextDay = 368,
        kUse = 1,
        kCancel = 2,
        kHelp = 10,
    };

    AvailableTimeWindow(const RegionalSettings& rs, QWidget* parent = nullptr);
    // Shows the offer and waits for one of the four buttons; returns its id (closing the
    // window counts as Cancel).
    int choose(const SlotOffer& offer);

    std::function<void()> on_help;

  private:
    RegionalSettings rs_;
    QLabel* values_[4];
};

}  // namespace varnola
