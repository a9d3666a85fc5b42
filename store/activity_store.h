#pragma once
// The operations on stored Activities: the date-range scan every view, list and search
// loads through, adding an Activity for a list of Resources, reading, rewriting, deleting,
// the group operations, marking done and the clean-up of done Activities.
//
// Every operation opens the tasks set (and the note or done set it needs) and closes what it
// opened; a set the caller already holds open is used as it is and left open. Each change is
// one transaction of the record store: new serials, the group number and note ids are taken
// inside the same exclusive transaction that adds the records, so two users adding at once
// never share an id or mix their copies into one group.
//
// An Activity being edited is an ActivityDraft: the record and its note text. The record's
// note field is never read from a draft; the operations put the stored note ids there.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "platform/record_store.h"
#include "store/task_record.h"

namespace varnola {

struct ActivityDraft {
    TaskRecord record;      // description plain
    std::string note_text;  // empty: no note
};

// Who works on the calendar and what the scan's second pass takes.
struct ActivityContext {
    RecordStore* store = nullptr;  // nullptr: current_instance()
    std::string calendar_dir;      // absolute directory of the calendar
    uint32_t user = 0x40000005;    // the current user (the setup user)
    // Bit 0x10 of the user's type filter: the scan of the user's own calendar also passes
    // the Activities the user assigned to the selected Resources.
    bool show_assigned = false;
    std::vector<uint32_t> selected_resources;
    // A Resource's name for the confirmation texts (first 15 characters are shown). Unset:
    // read from the res set; a Resource that cannot be found shows its id in hexadecimal.
    std::function<std::string(uint32_t id)> resource_name;
    // Asks Mark First (1) / Mark All (2) / Cancel (0) for a repeating Activity that has two
    // or more occurrences. Unset: Cancel.
    std::function<int(const TaskRecord&)> ask_done_repeat;
    // Discards a slate no stored record names any more. Unset: discard_slate()
    // (store/slate_file.h), which removes its object files with it.
    std::function<void(const std::string& object_file)> discard_slate;
    // Tells the views to reload (message 1045) after the clean-up moved Activities. Optional.
    std::function<void()> reload_views;
};

// ---- The scan -------------------------------------------------------------------------------

// Called for each occurrence with a copy of the record whose start and stop dates are the
// occurrence's (description plain; the stored repeat rule unchanged). Return 0 to stop the
// whole scan; 100 or more ends the occurrences of that repeating Activity only; anything
// else goes on. No store lock is held while it runs: it may close and reopen the sets (and
// then refind its place), show a dialog or write.
using ScanCallback = std::function<int(const TaskRecord& occurrence)>;

struct ScanReport {
    int damaged = 0;  // records that could not be read or hold an unknown kind, skipped
};

// Calls back for every occurrence of Resource `resource`'s Activities whose kind has a bit of
// `mask` and whose days overlap [from, to]: an occurrence from S to E overlaps when
// S <= from <= E or from <= S <= to (dates as 32-bit numbers). Repeating Activities are
// expanded. When `resource` is the current user and show_assigned is on, a second pass
// passes the Activities the user assigned to other Resources that are in the selected list.
// Returns the last store result (101 when every set ran to its end, 0 when the callback
// stopped the scan), or the open error.
int scan_activities(const ActivityContext& ctx, uint32_t resource, uint8_t mask, CalDate from,
                    CalDate to, const ScanCallback& callback, ScanReport* report = nullptr);

// Before scans of several Resources over one range inside one read_hold (a view's load):
// asks the store at once for the pages those scans will read (the range index, then the
// Activities), so that on a network share they travel together instead of one round trip
// a page. A hint: nothing is passed, and the scans check what they read as always. Does
// nothing outside a read_hold, with an empty mask, or where the range index does not serve.
// REQUIRES: the tasks set open (as a view's load holds it).
void prefetch_scans(const ActivityContext& ctx, const std::vector<uint32_t>& resources,
                    uint8_t mask, CalDate from, CalDate to);

// The same scan over every record of the Resource's set (index 4) and of the user's assigner
// set (index 6), without the range index: what scan_activities does when the range is
// unbounded or the set has no range index, and the reference the range path is held to.
int scan_whole_sets(const ActivityContext& ctx, uint32_t resource, uint8_t mask, CalDate from,
                    CalDate to, const ScanCallback& callback, ScanReport* report = nullptr);

// ---- Single records -------------------------------------------------------------------------

// Adds the Activity once for each id of `resources`, in list order, under one new group:
// consecutive serials, created now by the current user, and with a note text one note per
// copy with consecutive ids, each owned by its copy. When a note cannot be stored (its set
// cannot be opened or written) that is reported and nothing is stored; a copy that could not
// be added is reported ("Error %d (%d,%d) writing task to tasks.idx") and the others go on.
// True when every copy was stored.
// On success draft.record holds the last copy as stored (group, serial, note id).
// `stored` (when given) receives how many copies went in: 0 tells a refused save from one
// that stored some copies and failed others.
bool add_activity(const ActivityContext& ctx, ActivityDraft& draft,
                  const std::vector<uint32_t>& resources, size_t* stored = nullptr);

// One Activity of a batch: the record (and note text) and the Resources it is stored for.
struct NewActivity {
    ActivityDraft draft;
    std::vector<uint32_t> resources;  // one copy per id, in this order
};
// Adds every Activity of the batch in one transaction, each under a new group with
// consecutive serials and one note per copy, as add_activity does. All or nothing: on a
// failure nothing is stored, *failed (when given) gets the index of the Activity whose copy
// failed, and the error is reported. On success each draft holds its last copy as stored.
// A failure that is no one Activity's (the sets cannot be opened or locked, the commit
// fails) sets *failed to batch.size(). Unlike add_activity, a note that cannot be stored
// fails the batch: an import must not lose notes without saying so.
bool add_activities(const ActivityContext& ctx, std::vector<NewActivity>& batch,
                    size_t* failed = nullptr);

// Reads the copy with this serial; with read_note also its note text. False when missing or
// unreadable (a damaged record is reported through *faults when given).
// With read_note, false (after its message) also when the record's note is there but cannot
// be read, so that no editor mistakes it for an empty note.
bool read_activity(const ActivityContext& ctx, uint32_t serial, ActivityDraft& out, bool read_note,
                   uint32_t* faults = nullptr);

// Rewrite modes: kRewriteNote writes the draft's note text (an empty text deletes the note);
// without it the stored note stays as it is.
constexpr int kRewriteNote = 1;
constexpr int kRewriteKeepNote = 2;

// Replaces the stored copy with the draft's serial by the draft (the stored note id is kept
// or updated as the mode says). False when the copy is missing or the write failed; a
// failed write (the set could not be opened, locked, read or written) shows "Error %d
// (%d,%d) writing task to tasks.idx" and sets *refused (when given). All or nothing: the
// copy is as before when it failed, so the same rewrite may be tried again.
bool rewrite_activity(const ActivityContext& ctx, ActivityDraft& draft, int mode,
                      bool* refused = nullptr);

// delete_activity results.
constexpr int kDeleted = 1;
constexpr int kRefused = 100;
constexpr int kDeclined = 0;

// Deletes the copy with this serial. With confirm: refuses (beep, message, kRefused) a user
// who is neither its assigner nor its Resource, then asks; No gives kDeclined. Returns
// kDeleted, kDeclined on a failed write, or the store result when the read failed.
int delete_activity(const ActivityContext& ctx, uint32_t serial, bool confirm);

// What delete_activity with confirm asks before it deletes, deleting nothing: kRefused (beep,
// message) for a user who is neither rec's assigner nor its Resource, else the question;
// kDeleted for Yes, kDeclined for No.
int confirm_deletion(const ActivityContext& ctx, const TaskRecord& rec);

// Deletes the copy of `resource` in rec's group when the current user assigned it
// (kDeleted); kRefused otherwise, or when there is no such copy.
int delete_copy(const ActivityContext& ctx, uint32_t resource, const TaskRecord& rec);

// Deletes every copy of rec's group. True when at least one was deleted.
bool delete_group(const ActivityContext& ctx, const TaskRecord& rec);

// Deletes the copies with these serials, each with its note, in one transaction and without
// questions (a serial gone meanwhile is skipped); the tasks commit before the notes. Returns
// how many were deleted, -1 when the lock could not be had or the commit failed.
int delete_activities(const ActivityContext& ctx, const std::vector<uint32_t>& serials);

// The Resources of rec's group, ascending as unsigned numbers. Empty on failure.
std::vector<uint32_t> group_resources(const ActivityContext& ctx, const TaskRecord& rec);

// True when rec's group holds two or more copies.
bool group_has_copies(const ActivityContext& ctx, const TaskRecord& rec);

// Brings rec's group from the Resources `old_ids` to `new_ids` (both ascending): copies of
// Resources in both are rewritten with the draft (their note rewritten, added, or, with no
// note text, deleted), copies of Resources only in old_ids are deleted with their notes,
// copies for Resources only in new_ids are added. One transaction. True when done.
bool update_group(const ActivityContext& ctx, ActivityDraft& draft,
                  const std::vector<uint32_t>& old_ids, const std::vector<uint32_t>& new_ids);

// Marks the Activity done. Only its assigner or its Resource may (always checked). A
// repeating one with two or more occurrences is asked about (ask_done_repeat): Mark First
// moves the rule's first date and the start and stop dates of the stored record to those of
// its second occurrence; Mark All marks it done. With confirm the user is asked first
// (not for a repeating one). True when something was changed.
bool mark_done(const ActivityContext& ctx, const TaskRecord& rec, bool confirm);

// Moves the current user's done Activities done `interval` or more days before today into
// the done file (done record first, then the task and its note), all in one transaction and
// kept for Undo (remove_recoverably, RemovalKind::CleanUp). Returns false when the sets could
// not be opened or the done file could not be read; *moved is how many went (0 also when the
// store refused the transaction; its message was shown).
bool clean_up_done(const ActivityContext& ctx, int interval, int* moved = nullptr);

// The highest serial of the tasks file (1 when empty, 0 on error) and the highest group
// (1 when empty, 0 on error).
// Names the slate `name` ("" for none) in every copy of the group of the copy with this
// serial, each re-read and only its slate name changed, in one transaction. The slate of a
// group belongs to all its copies. False when the copy is gone or the write failed.
bool set_group_slate(const ActivityContext& ctx, uint32_t serial, const std::string& name);

uint32_t highest_task_serial(const ActivityContext& ctx);
uint32_t highest_group(const ActivityContext& ctx);

// Removes the slate file `object_file` from the calendar's OBJ folder: only a bare file name
// is accepted, and no symlink is followed on the way. False when refused or not removed.
bool remove_slate_file(const std::string& calendar_dir, const std::string& object_file);

}  // namespace varnola
