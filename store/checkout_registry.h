#pragma once
// The check-out registry: one record per transaction calendar checked out of this calendar,
// in the set "checkout" beside the calendar's other sets (created on first use). It tells
// who holds an offline copy, where and since when; which Activity groups the copy took and
// what they held then (so that a merge writes only what changed in the copy, and nothing
// twice); and the plan of a merge in progress, so that a merge cut short can be finished or
// started afresh.
//
// Record layout (variable length, little-endian):
//
//   off  len  field
//     0    2  zero
//     2    4  entry number (unique key; 2 upward)
//     6   16  check-out id, as in the transaction calendar's calendar record (134)
//    22    4  user who checked it out
//    26    4  check-out date       30  4  check-out time
//    34    1  state: 1 checking out, 2 out, 3 released
//    35    1  merge: 0 never merged, 1 a merge is pending, 2 the last merge is done
//    36    4  last merge date      40  4  last merge time (zero: never merged)
//    44    4  pending plan date    48  4  pending plan time (the created moment the pending
//                                         merge stamps on the Activities it adds)
//    52    2  directory length d   54  2  host length h
//    56    4  Resource count r     60  4  group count g     64  4  pending count p
//    68    d  directory, then h host, then
//             r x (4 id, 1 name length n, n name)            Resources copied at check-out
//             g x (4 copy's group, 4 local group, 1 origin,  groups copied or added
//                  36 field hashes)                          by merges
//             p x (4 copy's group, 4 local group or 0 for    the pending merge's writes
//                  an add, 36 copy's hashes, 36 expected local hashes)

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "store/calendar_record.h"
#include "store/record_codec.h"
#include "store/store_ops.h"

namespace varnola {

// The registry's numbers in the record store (past the calendar's own 0 to 33).
constexpr int kCheckoutFile = 34;
constexpr int kCheckoutEntryIndex = 35;
inline constexpr char kCheckoutSetName[] = "checkout";

FileDef checkout_registry_def(const std::string& dir);

enum class CheckoutState : uint8_t { CheckingOut = 1, Out = 2, Released = 3 };
enum class MergeState : uint8_t { Never = 0, Pending = 1, Done = 2 };

// A hash per field class of an Activity group (see sched/remote_digest.h): equal arrays mean
// equal content, and the classes that differ tell which fields changed.
constexpr size_t kGroupFieldCount = 9;
using GroupHashes = std::array<uint32_t, kGroupFieldCount>;

struct CheckoutResource {
    uint32_t id = 0;
    std::string name;  // at most 255 bytes are kept
    friend bool operator==(const CheckoutResource&, const CheckoutResource&) = default;
};

enum class GroupOrigin : uint8_t { Copied = 1, Added = 2 };

struct CheckoutGroup {
    uint32_t remote_group = 0;  // the group in the transaction calendar
    uint32_t local_group = 0;   // the group here (the same for copied groups)
    GroupOrigin origin = GroupOrigin::Copied;
    GroupHashes base{};  // the copy's content as last copied or merged
    friend bool operator==(const CheckoutGroup&, const CheckoutGroup&) = default;
};

struct PendingWrite {
    uint32_t remote_group = 0;
    uint32_t local_group = 0;  // 0: the merge adds the group
    GroupHashes remote{};      // the copy's content being merged (the new base)
    GroupHashes expected{};    // the local group's content once the merge is written
    friend bool operator==(const PendingWrite&, const PendingWrite&) = default;
};

struct CheckoutEntry {
    uint32_t number = 0;
    CalendarRecord::CheckoutId id{};
    uint32_t user = 0;
    CalDate checkout_on;
    ClockTime checkout_at;
    CheckoutState state = CheckoutState::CheckingOut;
    MergeState merge = MergeState::Never;
    CalDate merged_on;
    ClockTime merged_at;
    CalDate plan_on;
    ClockTime plan_at;
    std::string directory;
    std::string host;
    std::vector<CheckoutResource> resources;
    std::vector<CheckoutGroup> groups;  // ascending by remote_group
    std::vector<PendingWrite> pending;

    // The group entry for a copy's group, or nullptr.
    const CheckoutGroup* group(uint32_t remote_group) const;
    CheckoutGroup* group(uint32_t remote_group);
    const CheckoutResource* resource(uint32_t id) const;

    friend bool operator==(const CheckoutEntry&, const CheckoutEntry&) = default;
};

constexpr size_t kCheckoutFixedPart = 68;

std::vector<uint8_t> encode_checkout_entry(const CheckoutEntry& e);
// Decodes a stored entry; counts that name more than the bytes hold give
// kFaultCountTooLarge and ok false.
DecodeResult decode_checkout_entry(std::span<const uint8_t> bytes, CheckoutEntry& out);

// A new random check-out id (never all zero).
CalendarRecord::CheckoutId new_checkout_id();

// ---- Operations on the registry of the calendar db.dir -----------------------------------
// Each opens the set (creating it when the calendar has none yet), works and closes it; a
// failure returns the store's result (a message is shown for failures to open or create).

// Every entry in entry-number order. Entries that cannot be decoded are counted in *damaged.
int read_checkout_entries(const CalendarDb& db, std::vector<CheckoutEntry>& out,
                          int* damaged = nullptr);
// The entry with this check-out id; none when there is none or the set cannot be read.
std::optional<CheckoutEntry> find_checkout(const CalendarDb& db,
                                           const CalendarRecord::CheckoutId& id);
// Adds the entry under a new number (taken in the same transaction), stored in e.number.
int add_checkout_entry(const CalendarDb& db, CheckoutEntry& e);
// Replaces the stored entry with e.number by e (one transaction). 101 when it is gone.
int rewrite_checkout_entry(const CalendarDb& db, const CheckoutEntry& e);

}  // namespace varnola
