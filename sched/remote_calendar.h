#pragma once
// Transaction calendars: checking a copy of the user's Activities out into a calendar of its
// own, and merging the work done in it back into this (the local) calendar.
//
// The merge is planned first, writing nothing: every change the copy holds becomes an item
// the user can accept or reject (a preview). Only then are the accepted items written, all
// Activity and note writes in one transaction between two commits of the check-out registry
// ("pending" with the plan before it, "done" after). A merge cut short anywhere leaves the
// Activities as before or after; the next Update finds the pending plan, looks in the tasks
// file for its effect and finishes or starts afresh. What a merge wrote is remembered by the
// registry, so merging the same copy again writes nothing.
//
// No widgets here: questions and messages go through the prompter, progress through a
// WaitWindow; the shell shows the dialogs and the preview.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dates/date_text.h"
#include "platform/prompter.h"
#include "store/checkout_registry.h"
#include "store/resource_record.h"
#include "store/store_ops.h"
#include "store/task_record.h"

namespace varnola {

// The string numbers of these commands.
namespace remote_str {
constexpr int kMissingFile = 867;
constexpr int kCorrupt = 921;
constexpr int kDirectoryExists = 922;
constexpr int kCreating = 923;
constexpr int kCreated = 924;
constexpr int kOnlyBy = 925;
constexpr int kCopyFailed = 926;
constexpr int kLogCreated = 928;
constexpr int kCannotLaunch = 929;
constexpr int kUserGone = 930;
constexpr int kNoPath = 2100;
constexpr int kValidating = 2155;
constexpr int kUpdating = 2156;
constexpr int kResourceLogged = 2157;
constexpr int kActivityLogged = 2158;
constexpr int kNotFromHere = 2159;
constexpr int kUpdatingAgainst = 2160;
}  // namespace remote_str

// Texts of our own for what the old program never refused.
namespace remote_text {
inline constexpr char kIsCurrentCheckout[] =
    "The transaction calendar cannot be made in the directory of the calendar in use.";
inline constexpr char kIsCurrentUpdate[] = "The calendar in use cannot be updated from itself.";
inline constexpr char kTooLong[] = "The pathname is longer than 154 characters.";
inline constexpr char kNotAbsolute[] = "The pathname must be absolute ( /Path ).";
inline constexpr char kAlreadyHolds[] =
    "You already hold a transaction calendar of this calendar, checked out on %s.\nDo you "
    "want to check out another one ?";
inline constexpr char kHotJournal[] =
    "The transaction calendar was not closed properly (%s holds an unfinished change).\nOpen "
    "it with Varnola once, then update again.";
inline constexpr char kRegistryFailed[] =
    "Error %d (%d,%d).\nThe check-out registry could not be written.";
inline constexpr char kMergeFailed[] =
    "Error %d (%d,%d).\nThe merge could not be written; the local calendar is unchanged.";
inline constexpr char kLogFailed[] = "The error log %s could not be written.";
}  // namespace remote_text

constexpr size_t kRemotePathLimit = 154;

// The calendar worked on and who works on it.
struct RemoteContext {
    RecordStore* store = nullptr;
    std::string calendar_dir;  // the local calendar (absolute)
    uint32_t user = 0x40000005;
    std::string host;  // this machine's name, kept in the registry
    RegionalSettings intl;
    CalendarDb db() const { return CalendarDb{*store, calendar_dir}; }
};

// "%s %s": format_date_long and format_time_seconds of a moment, as 2159 and 2160 show it.
std::string remote_moment_text(CalDate d, ClockTime t, const RegionalSettings& intl);

// ---- Check-out ------------------------------------------------------------------------------

// The directory check of both dialogs: empty (2100), not absolute, longer than 154 characters,
// or the calendar in use (also through a trailing slash or a symlink). Empty when the path
// may be used, else the message to show.
std::string refuse_remote_directory(const RemoteContext& ctx, const std::string& dir,
                                    bool for_update);

// The user's entries that are still out or being checked out.
std::vector<CheckoutEntry> held_checkouts(const RemoteContext& ctx);

// Creates the transaction calendar in dir (REQUIRES: refuse_remote_directory gave nothing and
// the user agreed to overwrite an existing directory): the registry entry "checking out", a
// whole calendar, the user's Activities (Resource or assigner) with their notes, every User
// and Resource, the calendar record with the check-out fields and id (the commit point), then
// the entry "out". Shows its own failures (926 when an add fails). True when all was made.
bool create_transaction_calendar(const RemoteContext& ctx, const std::string& dir, WaitWindow* wait,
                                 CheckoutEntry* made = nullptr);

// ---- Merge ----------------------------------------------------------------------------------

enum class MergeItemKind {
    New,               // a group the check-out did not copy
    Changed,           // changed in the transaction calendar only
    ChangedBoth,       // changed there and here since the check-out
    DeletedThere,      // gone from the transaction calendar (never deleted unless accepted)
    DoneThere,         // moved to the transaction calendar's done file: shown only
    DeletedHere,       // changed there, but gone here: shown only
    Conflict,          // a new Schedule that conflicts here: rejected unless accepted
    ResourceMissing,   // shown only
    ResourceMismatch,  // shown only
    Unusable,          // a new group none of whose Resources is known here, damaged
                       // records, a missing note: shown only
};

struct MergeItem {
    MergeItemKind kind = MergeItemKind::New;
    bool selectable = true;  // false: shown only, never written
    bool accepted = true;
    std::string text;  // the preview's line
    uint32_t remote_group = 0;
    uint32_t local_group = 0;
    uint32_t fields = 0;              // the field classes the transaction calendar changed
    std::vector<uint32_t> resources;  // the Resources the merge writes for
    // Internals of the write.
    size_t first = 0;           // index of the group's first record in the plan's copy
    bool assigner_mode = true;  // the user assigned it: the whole local group
    GroupHashes remote{};       // the copy's content (the new base)
    GroupHashes expected{};     // the local content once written
};

struct MergePlan {
    CheckoutEntry entry;  // as the registry holds it (pending settled)
    CalendarRecord remote_record;
    std::vector<MergeItem> items;
    std::string log;  // the error log's text, lines ended by CR LF
    bool logged() const { return !log.empty(); }
    // Groups whose copy's content changed to what is here already: only the base moves.
    std::vector<std::pair<uint32_t, GroupHashes>> rebased;
    // The copy's records and notes, as read.
    std::vector<TaskRecord> remote_tasks;
    std::map<uint32_t, std::string> remote_notes;
    // Whether anything would be written or remembered.
    bool empty() const;
};

enum class MergeCheck {
    Ok,
    Failed,  // a message was shown; nothing merged
};

// Everything up to the preview: reads the transaction calendar (never writing it: its files
// are read from a private copy; an unfinished change in it is refused), checks it (921,
// 925/930, 2159 and ours), settles a pending merge of the same check-out (finishes it when
// the tasks file holds its effect, else drops it), validates the Resources and plans every
// group, logging as the old program did. detect: check new Schedules for conflicts.
MergeCheck plan_merge(const RemoteContext& ctx, const std::string& dir, bool detect,
                      WaitWindow* wait, MergePlan& plan);

// What a merge's write did, for the benchmark.
struct MergeStats {
    double lock_ms = 0;  // how long the Activities' transaction held the exclusive lock
    size_t items = 0;    // items written
};

// Writes the accepted items of the plan (registry pending, one transaction, registry done).
// Shows its own failures. True when the merge was written (or there was nothing to write).
bool apply_merge(const RemoteContext& ctx, MergePlan& plan, WaitWindow* wait = nullptr,
                 MergeStats* stats = nullptr);

// ---- The error log --------------------------------------------------------------------------

// $XDG_STATE_HOME/varnola/error.log, $XDG_STATE_HOME defaulting to ~/.local/state.
std::string merge_log_path();
// Writes text to path through a temporary file renamed into place, creating the folders
// (0700) as needed; no link is followed on the way or at the name. False on failure.
bool write_merge_log(const std::string& path, const std::string& text);

// ---- The registry dialog's action ------------------------------------------------------------

// Marks the entry released; only its holder may. False (nothing written) otherwise.
bool release_checkout(const RemoteContext& ctx, uint32_t entry_number);

}  // namespace varnola
