#pragma once
// Archive and range delete: the Activities of a date range, collected once per stored record,
// copied into an archive (a tasks-layout set "task" and a "note" set in a directory of its
// own) and deleted from the calendar, or deleted with or without a question for each.
//
// A repeating Activity is taken whole or not at all: one whose occurrences all lie in the
// range is archived (as stored, once) and deleted; one that also occurs before or after the
// range stays in the calendar and is counted in `series_kept`.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "platform/record_store.h"
#include "store/activity_store.h"
#include "store/calendar_files.h"  // same_directory

namespace varnola {

struct RangeSettings {
    std::vector<uint32_t> resources;  // whose own copies are taken; empty: the current user
    CalDate from, to;
    uint8_t kinds = TaskRecord::kKindToDo | TaskRecord::kKindSchedule | TaskRecord::kKindEvent;
    bool delete_archived = true;  // archive: delete what the archive holds afterwards
    bool prompt = true;           // delete: ask (and check the user's right) for each
};

// What one stored record taken by the range is.
struct CollectedActivity {
    uint32_t serial = 0;
    CalDate start_date;  // the stored record's
};

struct Collected {
    std::vector<CollectedActivity> activities;  // each serial once, by start date (stably)
    int series_kept = 0;  // repeating Activities that also occur outside the range
};

// Collects the own copies of each Resource of the settings (the current user when none) of
// the chosen kinds whose dates overlap the range. progress (optional) gets the running count.
// False when the tasks set could not be read.
bool collect_range(const ActivityContext& ctx, const RangeSettings& settings, Collected& out,
                   const std::function<void(int count)>& progress = {});

// The archive's sets in directory `dir` (absolute): "task" in the tasks layout, "note" in the
// notes layout. Their file numbers are those of the transaction calendar, which is never open
// at the same time as an archive.
FileDef archive_task_def(const std::string& dir);
FileDef archive_note_def(const std::string& dir);

// True when `dir` already holds an archive (task.DAT or task.IDX).
bool archive_exists(const std::string& dir);

struct ArchiveResult {
    enum Status {
        Done,
        CannotCreate,  // the directory or the archive sets could not be made (string 2152)
        WriteFailed,   // the archive could not be written: the calendar is unchanged
        DeleteFailed,  // archived, but the calendar's copies could not be deleted
    } status = Done;
    int archived = 0;     // records the committed archive holds
    int deleted = 0;      // of them, deleted from the calendar
    int series_kept = 0;  // see Collected
};

// Archives the collected Activities into `dir` (made when missing; an archive there is
// replaced: the caller asked first), each stored record once as stored and its note, in one
// transaction; then, with delete_archived, deletes from the calendar exactly the records the
// committed archive holds, with their notes, keeping them for Undo (store/removal_undo.h).
// progress gets "%d records archived." counts.
ArchiveResult archive_range(const ActivityContext& ctx, const RangeSettings& settings,
                            const std::string& dir,
                            const std::function<void(int count)>& progress = {});

struct DeleteResult {
    bool ok = true;  // false: the deletion could not be committed (nothing was deleted)
    int deleted = 0;
    int kept = 0;  // refused or declined
    int series_kept = 0;
};

// Deletes the collected Activities in one transaction that keeps them for Undo
// (store/removal_undo.h). With prompt, each one is first checked
// and asked about (confirm_deletion, string 792), in start-date order; a refused or declined
// one stays and the others go on.
DeleteResult delete_range(const ActivityContext& ctx, const RangeSettings& settings,
                          const std::function<void(int count)>& progress = {});

}  // namespace varnola
