#pragma once
// "Series Conflicts" (dialog 2630): the clashes of a repeating Schedule, one row per clash
// by date, with the number of its occurrences that clash. Modeless: the user may keep it
// open beside the Chart view, which "Show in &Chart" moves to a clash's date.

#include <QDialog>
#include <QLabel>
#include <QTreeWidget>
#include <functional>

#include "sched/series_conflicts.h"

namespace varnola {

class SeriesReportWindow : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString rowsText READ rows_text)

  public:
    static constexpr int kId = 2630;
    static constexpr int kHelpContext = 2630;

    // resource_name: the name shown for a Resource id.
    SeriesReportWindow(const SeriesReport& report, std::function<QString(uint32_t)> resource_name,
                       QWidget* parent);

    // The rows as plain text: one line per clash, the five columns joined by tabs.
    QString rows_text() const;
    // The date of the current row (the first row when none is current).
    CalDate chosen_date() const;

    std::function<void(CalDate)> on_show_in_chart;
    std::function<void()> on_help;

  private:
    SeriesReport report_;
    QLabel* summary_;
    QTreeWidget* list_;
};

// "h:mm AM - h:mm PM" style of the list: the 12-hour clock of the time scale.
QString series_time_range(ClockTime from, ClockTime to);

}  // namespace varnola
