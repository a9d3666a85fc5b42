#include "sched/conflict.h"

#include <array>

#include "platform/prompter.h"
#include "platform/store_files.h"
#include "dates/clock_time.h"
#include "dates/repeat.h"
#include "store/record_codec.h"
#include "store/task_span.h"
#include "store/visible_description.h"

namespace varnola {
namespace {

constexpr int kStringReopenFailed = 2101;

using TaskBytes = std::array<uint8_t, TaskRecord::kSize>;

int64_t start_minute(const TaskRecord& r) {
    return minute_number(r.start_date.year, r.start_date, r.start_time);
}
int64_t stop_minute(const TaskRecord& r) {
    return minute_number(r.stop_date.year, r.stop_date, r.stop_time);
}

// The proposed Schedule's own copies are never candidates.
bool is_own_copy(const TaskRecord& candidate, const TaskRecord& proposed) {
    if (proposed.serial != 0 && candidate.serial == proposed.serial) return true;
    return proposed.group != 0 && candidate.group == proposed.group;
}

// The occurrences of one stored record that clash with the proposed Schedule, in date order.
std::vector<TaskRecord> clashes_of(const TaskBytes& buf, const TaskRecord& rec,
                                   const TaskRecord& proposed, ConflictStats* stats) {
    std::vector<TaskRecord> out;
    auto consider = [&](const TaskRecord& occ) {
        if (stats) ++stats->candidates;
        if (schedules_overlap(occ, proposed)) out.push_back(occ);
    };
    if (!rec.repeats()) {
        consider(rec);
        return out;
    }
    // Only an occurrence whose days meet the proposed Schedule's days can overlap it.
    TaskRecord occ = rec;
    expand_repeats(read_repeat_rule(buf.data()), proposed.start_date, proposed.stop_date,
                   [&](const RepeatRule& r) {
                       occ.start_date = r.start_date;
                       occ.stop_date = r.stop_date;
                       consider(occ);
                       return 0;
                   });
    return out;
}

// Opens the tasks set again after a dialog, without a second message of its own: the
// caller shows the one the user is told.
bool reopen_tasks(const CalendarDb& db, ConflictStats* stats) {
    if (stats) ++stats->opens;
    return db.store.set_open(calendar_file_def(kTasksFile, db.dir)) == 0;
}

}  // namespace

bool needs_conflict_check(const TaskRecord& rec) {
    return (rec.kind & TaskRecord::kKindSchedule) &&
           !(rec.flags & (TaskRecord::kFlagRepeats | TaskRecord::kFlagNoConflictCheck));
}

bool detect_conflicts_initially(const TaskRecord& rec, bool is_new) {
    return is_new || !(rec.flags & TaskRecord::kFlagNoConflictCheck);
}

bool schedules_overlap(const TaskRecord& candidate, const TaskRecord& proposed) {
    const int64_t a1 = start_minute(candidate), a2 = stop_minute(candidate);
    const int64_t b1 = start_minute(proposed), b2 = stop_minute(proposed);
    return (a1 < b1 && b1 < a2) || (b1 < a1 && a1 < b2) || a1 == b1 || a2 == b2;
}

int check_resource(const CalendarDb& db, uint32_t resource, const TaskRecord& proposed,
                   const ConflictHooks& hooks, TaskRecord* conflicting, ConflictStats* stats) {
    RecordStore& s = db.store;
    // A caller that holds the set keeps it: it is then neither closed nor reopened here.
    const bool held = tasks_set_open(s);
    if (!held) {
        if (stats) ++stats->opens;
        if (!open_set(db, kTasksFile)) return kResourceUnchecked;
    }
    // The reads between two dialogs share one shared lock (when it can be had at once;
    // otherwise each read takes its own). It is never held while the user decides.
    bool reading = false;
    auto hold = [&] {
        if (!reading && !s.in_transaction() && !s.in_read_hold()) reading = s.read_hold() == 0;
    };
    auto release = [&] {
        if (reading) s.read_release();
        reading = false;
    };
    auto close = [&] {
        release();
        if (!held) close_set(db, kTasksFile);
    };
    // Dates as 32-bit numbers order valid dates; a record whose days miss the proposed
    // Schedule's days cannot overlap it and is not decoded.
    const uint32_t from_n = rec::date_number(proposed.start_date);
    const uint32_t to_n = rec::date_number(proposed.stop_date);

    // One stored record: compared, and its clashes shown. kNext goes on; kShown goes on
    // after dialogs were shown (the set was closed for them and must be had again); any
    // other value ends the check of this Resource with that result.
    constexpr int kNext = -1, kShown = -2;
    auto look_at = [&](const TaskBytes& buf) -> int {
        if (!(buf[TaskRecord::kOffsetKind] & TaskRecord::kKindSchedule)) return kNext;
        if (!(buf[TaskRecord::kOffsetFlags] & TaskRecord::kFlagRepeats)) {
            uint32_t start = rec::get_u32(buf, TaskRecord::kOffsetStartDate);
            uint32_t stop = rec::get_u32(buf, TaskRecord::kOffsetStopDate);
            if (stop < from_n || start > to_n) {
                if (stats) ++stats->candidates;
                return kNext;
            }
        }
        TaskRecord rec;
        if (!decode_task(buf, rec) || is_own_copy(rec, proposed)) return kNext;
        std::vector<TaskRecord> clashes = clashes_of(buf, rec, proposed, stats);
        if (clashes.empty()) return kNext;
        // No set stays open while the user decides: a reload run by the dialog's event
        // loop would move this scan's place in the index.
        close();
        for (TaskRecord& c : clashes) {
            c.description = visible_description(c, hooks.user);
            // The mark is always set by check_conflicts; a proposed record without it came
            // from elsewhere and is refused rather than shown.
            int answer = kConflictCancel;
            if (proposed.mark == TaskRecord::kMarkConflict && hooks.show_conflict) {
                if (stats) ++stats->dialogs;
                answer = hooks.show_conflict(ConflictView{c, proposed});
            }
            if (answer == kConflictAllow) continue;
            if (conflicting) *conflicting = c;
            return answer == kConflictAutoSchedule ? kResourceAutoSchedule : kResourceCancelled;
        }
        if (!held && !reopen_tasks(db, stats)) {
            error_box_id(kStringReopenFailed);
            return kResourceUnchecked;
        }
        return kShown;
    };

    TaskBytes buf;
    int rc = kNoRecord;
    const FileDef* def = s.definition(kTasksFile);
    if (def && def->derived_key && from_n != 0) {
        // Through the range index: only the Schedules whose days can meet the proposed
        // Schedule's days are read, in the Resource set's order (by serial). After dialogs
        // the candidates are taken again, so that what others changed meanwhile is seen,
        // and the check goes on after the serial it stood on.
        std::vector<SpanCandidate> cands;
        auto gather = [&] {
            hold();
            int r = span_candidates(s, kTasksFile, resource, TaskRecord::kKindSchedule, from_n,
                                    to_n, &cands);
            if (r == kErrDamaged) {
                // Without the bracket the read rebuilds a damaged index file first.
                release();
                r = span_candidates(s, kTasksFile, resource, TaskRecord::kKindSchedule, from_n,
                                    to_n, &cands);
                hold();
            }
            return r;
        };
        rc = gather();
        bool started = false;
        uint32_t after = 0;
        for (size_t i = 0; rc == 0 && i < cands.size(); ++i) {
            if (started && cands[i].serial <= after) continue;
            started = true;
            after = cands[i].serial;
            KeyBytes key = key_of(s, kTaskSerialIndex, after);
            int r = s.read_equal(kTaskSerialIndex, key.bytes, buf.data());
            // Gone meanwhile, or damaged (it cannot be compared): the check steps over it.
            if (r == kNoRecord || r == kErrRecordDamaged) continue;
            if (r != 0) {
                rc = r;
                break;
            }
            if (rec::get_u32(buf, TaskRecord::kOffsetResource) != resource) continue;
            int step = look_at(buf);
            if (step == kNext) continue;
            if (step != kShown) return step;
            rc = gather();
            i = size_t(-1);  // from the start of the new list, after `after`
        }
        if (rc == 0) rc = kNoRecord;
    } else {
        // Without a range to look in: the Resource's whole set.
        KeyBytes key = key_of(s, kTaskResourceIndex, resource);
        hold();
        rc = s.read_set_first(kTaskResourceIndex, key.bytes, buf.data(), 4);
        for (; rc == 0 || rc == kErrRecordDamaged;
             rc = s.read_set_next(kTaskResourceIndex, buf.data())) {
            // A damaged record cannot be compared; the scan steps over it.
            if (rc != 0) continue;
            int step = look_at(buf);
            if (step == kNext) continue;
            if (step != kShown) return step;
            // Carries on after this record's key, even if it was deleted meanwhile.
            if (!held && s.reset_set(kTaskResourceIndex, buf.data(), 4) != 0) {
                close();
                error_box_id(kStringReopenFailed);
                return kResourceUnchecked;
            }
            hold();
        }
    }
    release();
    if (rc != kNoRecord) {
        // The Resource could not be read to its end: the check stops as when the files
        // could not be opened, and the user is told why.
        report_store_failure(StoreFailure::ReadNote, kTasksFile, rc, s);
        close();
        return kResourceUnchecked;
    }
    close();
    return 0;
}

int check_conflicts(const CalendarDb& db, TaskRecord& proposed,
                    const std::vector<uint32_t>& resources, const ConflictHooks& hooks,
                    ConflictStats* stats, bool* rescheduled) {
    if (rescheduled) *rescheduled = false;
    proposed.mark = TaskRecord::kMarkConflict;
    for (uint32_t id : resources) {
        int r = check_resource(db, id, proposed, hooks, nullptr, stats);
        if (r == kResourceAutoSchedule) {
            bool placed = hooks.auto_schedule && hooks.auto_schedule(proposed);
            if (rescheduled) *rescheduled = placed;
            return placed ? 0 : 1;
        }
        if (r == kResourceCancelled) return 1;
        // The check cannot go on: the Schedule is stored unchecked.
        if (r == kResourceUnchecked) return 0;
    }
    return 0;
}

}  // namespace varnola
