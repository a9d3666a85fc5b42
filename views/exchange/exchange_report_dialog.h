#pragma once
// The report after an iCalendar export or import (2610): what was written or stored, what
// was changed on the way and what was left out, each with its reason.

#include <QDialog>
#include <functional>
#include <string>

#include "exchange/ical_exchange.h"

namespace varnola {

class ExchangeReportDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialog = 2610;
    enum Id : int { kOk = 1, kHelp = 10, kText = 2620 };
    // Lists are cut after this many lines each, with a count of the rest.
    static constexpr size_t kMaxListed = 500;

    ExchangeReportDialog(const QString& caption, const std::string& summary,
                         const ExchangeReport& report, QWidget* parent = nullptr);
    std::function<void(int)> help;

    // The report as the dialog shows it.
    static std::string report_text(const std::string& summary, const ExchangeReport& report);
};

}  // namespace varnola
