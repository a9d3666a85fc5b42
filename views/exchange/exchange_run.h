#pragma once
// The Export (1540), Import (1541), iCalendar export (1740) and iCalendar import (1741)
// commands: their dialogs, the work over the calendar and what the user is told.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "dates/date_text.h"
#include "store/activity_store.h"
#include "store/user_config_record.h"
#include "views/exchange/exchange_dialogs.h"

namespace varnola {

struct ViewState;

struct ExchangeRun {
    ActivityContext ctx;  // the calendar, kept for the whole command
    RegionalSettings regional;
    UserConfigRecord config;
    CalDate selection_start;
    CalDate selection_end;
    TaskRecord base;  // the new-record defaults imported Activities start from
    QPointer<QWidget> parent;
    ExchangeDialogEnv dialogs;
    // Edit before Writing: the Activity dialog of the record's kind on an Activity not yet
    // stored; true after Ok with the record and Resources as confirmed.
    std::function<bool(TaskRecord&, std::vector<uint32_t>&)> edit;
    std::function<void()> reload;  // tells the views to reload (1045)
};

// The run for the calendar the views show now.
ExchangeRun exchange_run_from(const ViewState& state, QWidget* parent);

// Each returns 1 when something was written or read, 0 on Cancel or failure (after its
// message).
int export_activities(ExchangeRun& run);
int run_import(ExchangeRun& run);
int export_ical(ExchangeRun& run);
int import_ical(ExchangeRun& run);
// The iCalendar import of one file, without the path dialog.
int import_ical_path(ExchangeRun& run, const std::string& path);

}  // namespace varnola
