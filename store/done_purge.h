#pragma once
// Purging done Activities: how many of the user's copies there are and how many of them are
// done (what the purge offer shows), and the removal of the done ones older than a date.

#include <cstdint>

#include "dates/cal_types.h"
#include "store/activity_store.h"

namespace varnola {

struct DoneShare {
    int64_t total = 0;  // the current user's copies
    int64_t done = 0;   // of them, those marked done
    // done × 100 / total, 0 for an empty calendar.
    int percent() const { return total > 0 ? int(done * 100 / total) : 0; }
};

// Counts the current user's copies (through the Resource index). False when the tasks set
// could not be read; a damaged record is not counted.
bool count_done_share(const ActivityContext& ctx, DoneShare& out);

// The date a done copy is purged by: its stop date, a ToDo's start date.
CalDate purge_date_of(const TaskRecord& r);

// Removes the current user's done copies whose purge date is before `before` (strictly),
// each with its note, in one transaction that keeps them for Undo (store/removal_undo.h). Returns how many went, -1 when the tasks set could
// not be read or the removal could not be committed (its message was shown).
int purge_done(const ActivityContext& ctx, CalDate before);

}  // namespace varnola
