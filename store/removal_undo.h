#pragma once
// Undo of a bulk removal (range delete, archive with delete, purge, the clean-up of done
// Activities into the done file): every record such a
// removal takes out of the calendar is first kept, as stored and with its note as stored, in
// the recovery set "undo" beside the calendar's own sets (made on first use; no calendar
// needs it). What one user removed last is that user's generation; the next bulk removal of
// the same user replaces it in the same transaction.
//
// Commit order. A removal commits the recovery set, then (a clean-up) the done file, then the
// tasks, then the notes: a cut between two commits leaves a record in both places, never in
// neither, and never a task naming a deleted note. An Undo commits the notes, then the
// tasks, then (a clean-up) the done file, then the recovery set: a cut leaves the generation
// in place, and a rerun skips every record identical to one that is present and takes out
// only done records identical to those the clean-up wrote, so nothing is restored twice.
//
// Ids. New serials, groups and note ids are taken above the recovery set's highest as well
// (highest_ids, the one id allocation every add path uses), so no id of a kept record is
// handed out meanwhile and an Undo can put the records back with their own ids. A record
// whose serial, group or note id another record holds even so (a calendar written by a
// program without this rule) is given new ids with the other copies of its group: these are
// written into the generation first, in a transaction of its own, so that a rerun after a
// cut uses the same new ids.
//
// Record layout (variable length, little-endian). A generation is its head and, under the
// entry numbers that follow it, its packs: each pack holds as many removed Activities as fill
// about kUndoPackBytes. Every variable record takes whole pages of the data file, so one
// record per removed Activity would write a page for each; packed, the recovery copy of a
// removal costs about what its bytes take.
//
//   off  len  field (fixed part, 56 bytes)
//     0    2  zero
//     2    4  entry number (unique key; 2 upward)
//     6    4  the user whose generation it is
//    10    1  1: the generation's head; 3: a pack (2: one removed Activity, see below)
//    11    4  pack: the highest serial in it (head: 0, which is how heads are found)
//    15    4  pack: the highest group in it  head: the number of packs under it
//    19    4  pack: the highest note id in it (head: 0)
//    23    1  head: the removal, 1 range delete, 2 archive, 3 purge, 4 clean-up of done ones
//    23    4  pack: the number of Activities in it
//    24    4  head: the calendar record's creation date   28  4  creation time
//    32    4  head: the removal's date                    36  4  its time
//    40    4  head: the number of Activities removed
//    44    4  head: the highest group of its Activities
//    48    4  head: the highest note id of its Activities
//    52    1  head: 1 (its Activities are packed); pack: 1 when one of them names a work slate
//    53    3  zero
//   then, in a pack, one after the other, each removed Activity:
//     0    4  its note id, 0 when no note was kept
//     4    4  n, the length of the note record     8  4  d, the length of the done record
//    12    1  1 when it names a work slate         13  3  zero
//    16  215  its TaskRecord as stored
//   231    n  its note record as stored
//  231+n   d  the done record the clean-up wrote for it (d = 0 for any other removal)
//
// The previous layout (a head whose byte 52 is 0) kept each removed Activity in a record of
// its own (type 2), under the entry numbers head + 1 to head + count: 11 its serial, 15 its
// group, 19 its note id, 52 1 when it names a work slate, 56 its TaskRecord, 271 its note
// record. Such generations are still read, restored and replaced; nothing writes them. As
// that build deletes a generation by the numbers head to head + count, a new head is numbered
// above every generation's head + count, never inside such a range.
//
// A generation whose head names another calendar's creation moment (the directory was made
// anew under it) is ignored, and removed by the next removal of anybody.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "platform/record_store.h"
#include "store/activity_store.h"
#include "store/store_ops.h"

namespace varnola {

// The recovery set's numbers in the record store (past the check-out registry's 34, 35).
constexpr int kUndoFile = 36;
constexpr int kUndoEntryIndex = 37;
constexpr int kUndoSerialIndex = 38;
inline constexpr char kUndoSetName[] = "undo";
constexpr size_t kUndoFixedPart = 56;
// A pack is closed once its bytes reach this (16 pages of the data file); one Activity with a
// longer note makes a pack of its own.
constexpr size_t kUndoPackBytes = 16 * 4080;

FileDef undo_set_def(const std::string& dir);

enum class RemovalKind : uint8_t { RangeDelete = 1, Archive = 2, Purge = 3, CleanUp = 4 };

// One stored entry of the recovery set (see the layout above).
constexpr uint8_t kUndoHead = 1;
constexpr uint8_t kUndoRemoved = 2;  // one removed Activity (the previous layout)
constexpr uint8_t kUndoPack = 3;
struct UndoMoment {
    uint32_t on = 0, at = 0;  // date and time numbers (rec::date_number, rec::time_number)
    bool operator==(const UndoMoment&) const = default;
};
struct UndoEntry {
    uint32_t number = 0;  // of the record that holds it
    uint32_t user = 0;
    uint8_t type = 0;  // kUndoHead, kUndoRemoved or kUndoPack
    // A removed Activity (a pack: its highest serial, group and note id; slate: one names one).
    uint32_t serial = 0, group = 0, note = 0;
    bool slate = false;
    bool in_pack = false;  // a removed Activity read from a pack
    std::array<uint8_t, TaskRecord::kSize> task{};
    std::vector<uint8_t> note_bytes;
    std::vector<uint8_t> done_bytes;  // the done record a clean-up wrote for it
    // A pack: its removed Activities (read with whole).
    std::vector<UndoEntry> packed;
    // The head.
    RemovalKind kind = RemovalKind::RangeDelete;
    UndoMoment calendar;
    CalDate on;
    ClockTime at;
    uint32_t count = 0;  // head: Activities removed; pack: Activities in it
    uint32_t highest_group = 0, highest_note = 0;
    bool packed_layout = false;  // head: its Activities are in packs
    uint32_t packs = 0;          // head: how many
};
// Decodes an entry; with whole, also the stored records of a removed Activity and the
// Activities of a pack. False for an unknown type or removal, or a record shorter than what
// it says it holds.
bool decode_undo_entry(std::span<const uint8_t> bytes, UndoEntry& out, bool whole = true);

// The head of a generation.
struct RemovalGeneration {
    RemovalKind kind = RemovalKind::RangeDelete;
    CalDate on;  // when the removal ran
    ClockTime at;
    int count = 0;  // Activities removed
};

// The current user's generation of this calendar; none when there is none, when it belongs to
// another calendar, or when the recovery set cannot be read.
std::optional<RemovalGeneration> find_removal_generation(const ActivityContext& ctx);

// Removes the copies with these serials, each with its note, in one transaction, and keeps
// them as the current user's generation (replacing the previous one; its slates no record
// names any more are discarded afterwards). For CleanUp each also goes into the done file,
// and its done record is kept with it, so that an Undo takes it out of there again (the done
// file commits right after the recovery set). A serial gone meanwhile is skipped. Returns how
// many were removed, or -1 when nothing was (a set could not be opened or locked, or the
// commit failed; the store's message was shown for an open failure).
int remove_recoverably(const ActivityContext& ctx, const std::vector<uint32_t>& serials,
                       RemovalKind kind);

struct UndoResult {
    bool ok = false;     // false: nothing was restored (no generation, or the store failed)
    int restored = 0;    // records put back
    int renumbered = 0;  // of them, with new ids
    int present = 0;     // records skipped as already present
};

// Puts the current user's generation back and removes it, in one transaction.
UndoResult undo_removal(const ActivityContext& ctx);

// True when a removed Activity of any generation names the slate `name`. False when the
// recovery set is not open (or holds none); an unreadable entry counts as naming it.
bool slate_kept_for_undo(RecordStore& s, const std::string& name);

// ---- The one id allocation ------------------------------------------------------------------

// Opens the calendar's recovery set (when it has one) for an operation that adds records, so
// that highest_ids can see it. Open it before lock_on, beside the tasks (and note) sets.
class IdFloorUse {
  public:
    explicit IdFloorUse(const CalendarDb& db);
    ~IdFloorUse();
    IdFloorUse(const IdFloorUse&) = delete;
    IdFloorUse& operator=(const IdFloorUse&) = delete;

  private:
    const CalendarDb& db_;
    bool opened_ = false;
};

// The highest serial, group and note id in use (each 1 when none), counting the records of
// the recovery set too when it is open; new ids are these + 1 upward. The note id is read
// only when the note set is open (else 1). REQUIRES: inside lock_on, the tasks set open.
// Returns 0, or the store error that stopped the read.
struct HighestIds {
    uint32_t serial = 1;
    uint32_t group = 1;
    uint32_t note = 1;
};
int highest_ids(RecordStore& s, HighestIds& out);

}  // namespace varnola
