#pragma once
// The conflict check a Schedule's save path runs, with its dialogs: the Conflict dialog
// (2028) for each clash, and AutoSchedule (2010, then the Available Time window 2019) when
// the user asks for it.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "sched/conflict.h"
#include "dates/date_text.h"
#include "store/store_ops.h"
#include "store/task_record.h"

namespace varnola {

enum class ConflictOutcome {
    Allow,        // store the Schedule as it is (also: not checked, or checked without a clash)
    Cancel,       // do not store it
    Rescheduled,  // store it: AutoSchedule moved its dates and times in the working record
};

struct ConflictUiSettings {
    RegionalSettings regional;
    // The user's configured working hours: AutoSchedule's initial hours and the bar's shading.
    ClockTime work_from{0, 0, 9, 0};
    ClockTime work_to{0, 0, 17, 0};
    CalDate today;  // the bar's date
    // The status line text while the busy maps load (string 532, then empty). Optional.
    std::function<void(const std::string&)> status_message;
    // Help for a dialog number (the "?" buttons). Optional.
    std::function<void(int dialog)> help;
};

// Checks `working` against the Schedules of `resources` unless it needs no check
// (needs_conflict_check: not a Schedule, repeating, or conflict detection off), in which case
// nothing is changed and the result is Allow. A check leaves the mark 6957 in `working`.
// When the calendar files cannot be had the check ends and the result is Allow (the Schedule
// goes in unchecked; the reason was shown). REQUIRES: no set of the calendar is held open.
ConflictOutcome check_schedule_conflicts(const CalendarDb& db, TaskRecord& working,
                                         const std::vector<uint32_t>& resources,
                                         uint32_t current_user, QWidget* parent,
                                         const ConflictUiSettings& settings = {},
                                         ConflictStats* stats = nullptr);

}  // namespace varnola
