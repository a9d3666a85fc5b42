#pragma once
// Conflict detection: before a Schedule is stored it is compared with the Schedules of every
// Resource it is assigned to (repeating ones expanded), and the user may cancel, allow the
// overlap, or hand the Schedule to AutoSchedule. Only Schedules take part: ToDos and Events
// are neither checked nor block anything.
//
// The logic knows no widgets: the Conflict dialog and AutoSchedule are reached through the
// hooks below, which the dialog layer fills.

#include <cstdint>
#include <functional>
#include <vector>

#include "store/store_ops.h"
#include "store/task_record.h"

namespace varnola {

// Answers of the Conflict dialog (its button ids).
constexpr int kConflictCancel = 2;
constexpr int kConflictAllow = 1056;
constexpr int kConflictAutoSchedule = 1057;

// Results of check_resource.
constexpr int kResourceCancelled = 101;
constexpr int kResourceAutoSchedule = 102;
constexpr int kResourceUnchecked = 3;  // the calendar files could not be had: stop checking

// The mark at offset 192: set by every check, and by the editor on a copy it edits.
constexpr uint16_t kMarkEdited = 1;

// True when a Schedule is to be checked before it is stored: a Schedule (kind bit 0x02) that
// neither repeats (flag 0x01) nor has conflict detection off (flag 0x04).
bool needs_conflict_check(const TaskRecord& rec);

// How the "Detect Conflicts" box opens: checked for a new Schedule, and from flag 0x04 for a
// stored one. (A new record is prepared with 0x04 set, so its flag says nothing.)
bool detect_conflicts_initially(const TaskRecord& rec, bool is_new);

// The overlap test on whole moments (minute numbers), so Schedules across midnight or over
// several days compare as they lie: with a1..a2 the candidate and b1..b2 the proposed one,
// they conflict when a1 < b1 < a2, b1 < a1 < b2, a1 = b1 or a2 = b2. Schedules that only
// touch do not conflict; two with the same start always do.
bool schedules_overlap(const TaskRecord& candidate, const TaskRecord& proposed);

// What the Conflict dialog shows: the candidate occurrence (its dates those of the
// occurrence, its description plain or string 616 when hidden from the user) and the
// proposed Schedule (description plain).
struct ConflictView {
    const TaskRecord& candidate;
    const TaskRecord& proposed;
};

struct ConflictHooks {
    uint32_t user = 0x40000005;  // the current user, for the private rule
    // Beeps and shows the Conflict dialog; returns kConflictCancel, kConflictAllow or
    // kConflictAutoSchedule. Unset: Cancel.
    std::function<int(const ConflictView&)> show_conflict;
    // Runs AutoSchedule for the proposed Schedule; true when it took a free stretch (the
    // record then carries the new dates and times). Unset: nothing is placed.
    std::function<bool(TaskRecord& proposed)> auto_schedule;
};

// Counters of one check, for the benchmark and the tests.
struct ConflictStats {
    int opens = 0;       // set opens of the tasks file
    int candidates = 0;  // occurrences compared
    int dialogs = 0;     // Conflict dialogs shown
};

// Runs the candidates of one Resource against `proposed`. The tasks set is opened for the
// Resource and closed while a dialog is shown, then opened again and the scan goes on after
// the record it stood on, so other users' changes made meanwhile are seen. Skipped: the
// proposed record itself (same serial) and, when its group is not 0, every copy of its group.
// Returns kResourceCancelled or kResourceAutoSchedule (the candidate occurrence copied to
// *conflicting when given), kResourceUnchecked when the set could not be opened or reopened
// (the reopen failure shows string 2101), otherwise 0.
// REQUIRES: the tasks set is not held open by the caller, or no dialog will be shown.
int check_resource(const CalendarDb& db, uint32_t resource, const TaskRecord& proposed,
                   const ConflictHooks& hooks, TaskRecord* conflicting = nullptr,
                   ConflictStats* stats = nullptr);

// The whole check. Sets proposed.mark to 6957, then runs check_resource for each Resource in
// order. Returns 0 when the Schedule is to be stored (no conflict, every conflict allowed,
// AutoSchedule placed it, or the files could not be had and it goes in unchecked) and 1 when
// it is not to be stored (cancelled, or AutoSchedule placed nothing).
// *rescheduled, when given, tells whether AutoSchedule changed the record's times.
int check_conflicts(const CalendarDb& db, TaskRecord& proposed,
                    const std::vector<uint32_t>& resources, const ConflictHooks& hooks,
                    ConflictStats* stats = nullptr, bool* rescheduled = nullptr);

}  // namespace varnola
