#pragma once
// The rules the Activity dialogs share with their callers, and the two save paths: a new
// Activity stored once per assigned Resource under a new group, and a changed one written
// back by its serial or over its whole group.
//
// No widgets here: the dialogs (views/activity_dialogs.h) gather the user's choices into an
// ActivityDraft and an assignment list, and these functions decide what is stored.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sched/conflict.h"
#include "store/activity_store.h"
#include "store/task_record.h"

namespace varnola {

// The description field keeps at most this many bytes of UTF-8 (the stored field holds them
// and its NUL).
inline constexpr size_t kDescriptionMaxBytes = TaskRecord::kDescriptionSize - 1;

// The longest prefix of `text` that fits the description field, never cut inside a character.
std::string fit_description(std::string_view text);

// The duration text of a span of `minutes` (negative counts as 0): "45 Minutes", "1 Minute",
// "0 Minute"; "1 H  30 M " from an hour on; "2 D  3 H  0 M " from a day on.
std::string duration_text(int64_t minutes);

// The assignment list: the user when `self`, then every selected id (no limit), ascending as
// unsigned numbers, each id once.
std::vector<uint32_t> assignment_list(bool self, uint32_t user, std::vector<uint32_t> selected);

// The type word of a kind byte: "Schedule" (0x02), "To-Do" (0x01) or "Event" (0x04), tested
// in that order; "Activity" for none.
std::string type_word(uint8_t kind);

// needs_conflict_check() (sched/conflict.h) tells which Schedules the check looks at.

// ---- The conflict check's call point --------------------------------------------------------

enum class ConflictAnswer {
    Allow,         // store as it is (no conflict, or the user allowed it)
    Cancel,        // the user cancelled: nothing is stored
    ChangedTimes,  // the check moved the working record's dates and times (AutoSchedule's
                   // Use): store the record as it now stands
};

// Checks the working record against the Schedules of `resources` (the assignment list,
// ascending). May set the record's mark (offset 192) and, for ChangedTimes, its start and
// stop dates and times. Called only for records needs_conflict_check() accepts.
using ConflictCheck =
    std::function<ConflictAnswer(TaskRecord& working, const std::vector<uint32_t>& resources)>;

// The check used until one is connected: allows every Schedule.
ConflictAnswer allow_every_schedule(TaskRecord& working, const std::vector<uint32_t>& resources);

// What a save needs beyond the store.
struct SaveHooks {
    ConflictCheck check_conflicts = allow_every_schedule;
    // The views reload (message 1045). Optional.
    std::function<void()> reload_views;
    // After a save: the user's own copy as stored, with `is_new` for a new Activity (whose
    // past alarm is refused with a message). Called for a changed one whatever its flag 0x02
    // says, so that a cleared or moved alarm replaces the old one; for a new one only when
    // the flag is set and the user is one of its Resources. Optional.
    std::function<void(const TaskRecord& stored, bool is_new)> register_alarm;
    // The Resource change question for the assigner of a changed Activity: shows the ids only
    // in `new_ids` as added and those only in `old_ids` as deleted; true to go on. Called
    // only when the lists differ. Unset: go on.
    std::function<bool(const TaskRecord& rec, const std::vector<uint32_t>& old_ids,
                       const std::vector<uint32_t>& new_ids)>
        confirm_resource_change;
    // After a repeating Schedule with conflict detection on (flag 0x04 clear) was stored,
    // new or changed: the stored record (its group set) and the Resources it went to. It may
    // report clashes; what is stored does not change by it. Optional.
    std::function<void(const TaskRecord& stored, const std::vector<uint32_t>& resources)>
        series_stored;
};

// True for a Schedule stored without the interactive check because it repeats, whose
// clashes are still to be reported: detection on (flag 0x04 clear).
bool wants_series_report(const TaskRecord& rec);

// The ids only in `a` (both ascending).
std::vector<uint32_t> ids_only_in(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

// Stores a new Activity confirmed in its dialog: the conflict check for a Schedule that
// needs one (Cancel stores nothing), then one copy per id of `resources` under a new group,
// the reload and the alarm. True when stored. `refused` (when given) is set when the store
// took none of the copies (its message shown), not when the user cancelled.
// REQUIRES: resources not empty.
bool store_new_activity(const ActivityContext& ctx, ActivityDraft& draft,
                        const std::vector<uint32_t>& resources, const SaveHooks& hooks,
                        bool* refused = nullptr);

// What a changed Activity's save is given.
struct ChangedActivity {
    ActivityDraft draft;            // the edited record (read by serial) and its note
    std::vector<uint32_t> old_ids;  // the group's Resources when the dialog opened
    std::vector<uint32_t> new_ids;  // the assignment list of the dialog's Ok
    bool note_changed = false;      // the notes field was edited
};

// Saves an Activity changed in its dialog. A copy whose Resource is not the user and which
// the user did not assign is refused (false, nothing written). Then the conflict check for a
// Schedule that needs one;
// then, when the user is not its assigner, this copy alone is rewritten (its note only when
// it was edited); when the user is, the Resource change question (when the lists differ)
// and the whole group brought to new_ids. True when written. `refused` (when given) is set
// when the store failed the write (its message shown): nothing of it was stored, so the same
// save may be tried again; not when the user cancelled, was not allowed, or the copy is gone.
bool store_changed_activity(const ActivityContext& ctx, ChangedActivity& change,
                            const SaveHooks& hooks, bool* refused = nullptr);

}  // namespace varnola
