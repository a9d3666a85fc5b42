/*
 * Keeps what a removal takes out of a calendar so that the user can put it back later.
 * remove_recoverably copies the stored task, its note and, for a clean-up, the done record it
 * writes into a recovery set in the calendar's folder, deletes the originals and replaces the
 * user's earlier generation, in one transaction. A generation is a head record followed by packs
 * under the next entry numbers. undo_removal compares those copies with what is stored now, gives
 * clashing ones new ids, adds them back and deletes the generation. Deletes and rewrites act on
 * the record read last, so lookups come right before them.
 */
#include "store/removal_undo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <set>
#include <span>

#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/store_files.h"
#include "store/calendar_set.h"
#include "store/done_record.h"
#include "store/note_record.h"
#include "store/record_codec.h"
#include "store/slate_file.h"
#include "store/task_record.h"

namespace varnola {
namespace {

// Entry layout. The first two bytes are never written and stay zero from the buffer's initial
// fill. Offsets 2 to 14 mean the same in every type; from 15 on the meaning depends on the type
// byte, which is why two names may share one offset.
constexpr size_t kOffNumber = 2;
constexpr size_t kOffUser = 6;
constexpr size_t kOffType = 10;
// A head leaves this field zero, and read_heads finds the heads through that zero. A pack stores
// the highest serial it holds.
constexpr size_t kOffSerial = 11;
constexpr size_t kOffGroup = 15;
constexpr size_t kOffNote = 19;
constexpr size_t kOffKind = 23;
// Shares its place with kOffGroup, so it may be read only after the type byte has shown a head.
constexpr size_t kOffHeadPacks = 15;
// Shares its first byte with kOffKind; the pack's count takes bytes 23 to 26, the head's kind only
// byte 23.
constexpr size_t kOffPackCount = 23;
constexpr size_t kOffCalendarOn = 24;
constexpr size_t kOffCalendarAt = 28;
constexpr size_t kOffOn = 32;
constexpr size_t kOffAt = 36;
constexpr size_t kOffCount = 40;
constexpr size_t kOffHighestGroup = 44;
constexpr size_t kOffHighestNote = 48;
constexpr size_t kOffSlate = 52;  // a removed Activity, a pack; the head: its layout
constexpr size_t kOffTask = 56;
constexpr size_t kOffNoteBytes = kOffTask + TaskRecord::kSize;
// Short reads fill exactly the fixed part, so a lone Activity's task bytes must begin right where
// it ends.
static_assert(kOffTask == kUndoFixedPart);
// A removed Activity inside a pack, from its start.
constexpr size_t kPackedNote = 0;
// The two lengths say where the note ends and the done record begins, and so where the next
// Activity starts.
constexpr size_t kPackedNoteLength = 4;
constexpr size_t kPackedDoneLength = 8;
// Only bit 0 is used; the three bytes after it stay zero, and the task follows at 16.
constexpr size_t kPackedFlags = 12;
constexpr size_t kPackedTask = 16;
constexpr size_t kPackedNoteBytes = kPackedTask + TaskRecord::kSize;

using TaskBytes = std::array<uint8_t, TaskRecord::kSize>;

// The context's own store wins; without one the current instance is used, so one of the two must
// exist.
RecordStore& store_of(const ActivityContext& ctx) {
    return ctx.store ? *ctx.store : *current_instance();
}

// Fills what all three record types share. The serial is left to the caller, because a head must
// keep it zero.
void put_fixed(std::span<uint8_t> s, const UndoEntry& e, uint8_t type) {
    rec::put_u32(s, kOffNumber, e.number);
    rec::put_u32(s, kOffUser, e.user);
    rec::put_u8(s, kOffType, type);
}

// Encodes a head without touching the serial field: its zero puts all heads into one run of equal
// keys in the serial index, which read_heads walks. The byte at kOffSlate is the layout flag here,
// not a slate flag, so code looking for slates must test the type first.
std::vector<uint8_t> encode_head(const UndoEntry& e) {
    std::vector<uint8_t> b(kUndoFixedPart, 0);
    std::span<uint8_t> s(b);
    put_fixed(s, e, kUndoHead);
    rec::put_u32(s, kOffHeadPacks, e.packed_layout ? e.packs : 0);
    rec::put_u8(s, kOffKind, uint8_t(e.kind));
    rec::put_u32(s, kOffCalendarOn, e.calendar.on);
    rec::put_u32(s, kOffCalendarAt, e.calendar.at);
    rec::put_date(s, kOffOn, e.on);
    rec::put_time(s, kOffAt, e.at);
    rec::put_u32(s, kOffCount, e.count);
    rec::put_u32(s, kOffHighestGroup, e.highest_group);
    rec::put_u32(s, kOffHighestNote, e.highest_note);
    rec::put_u8(s, kOffSlate, e.packed_layout ? 1 : 0);
    return b;
}

// A removed Activity in a record of its own: the previous layout, written only when an Undo
// renumbers a generation kept that way.
std::vector<uint8_t> encode_single(const UndoEntry& e) {
    // The note is the tail of the record and its length is not stored; decoding takes it from the
    // record's size. This layout has no room for done bytes.
    std::vector<uint8_t> b(kOffNoteBytes + e.note_bytes.size(), 0);
    std::span<uint8_t> s(b.data(), kUndoFixedPart);
    put_fixed(s, e, kUndoRemoved);
    rec::put_u32(s, kOffSerial, e.serial);
    rec::put_u32(s, kOffGroup, e.group);
    rec::put_u32(s, kOffNote, e.note);
    rec::put_u8(s, kOffSlate, e.slate ? 1 : 0);
    std::copy(e.task.begin(), e.task.end(), b.begin() + kOffTask);
    std::copy(e.note_bytes.begin(), e.note_bytes.end(), b.begin() + kOffNoteBytes);
    return b;
}

// Must agree byte for byte with what encode_pack writes and decode_packed steps over; it is also
// the measure by which remove_recoverably fills packs. A 100-byte note without a done record gives
// kPackedNoteBytes + 100.
size_t packed_size(const UndoEntry& e) {
    return kPackedNoteBytes + e.note_bytes.size() + e.done_bytes.size();
}

// The pack `number` of `user` holding these removed Activities, in this order.
std::vector<uint8_t> encode_pack(uint32_t number, uint32_t user,
                                 const std::vector<const UndoEntry*>& entries) {
    // The full size is added up first so that the buffer is allocated once and the spans into it
    // stay valid while it is filled.
    size_t size = kUndoFixedPart;
    for (const UndoEntry* e : entries) size += packed_size(*e);
    std::vector<uint8_t> b(size, 0);
    UndoEntry pack;
    pack.number = number;
    pack.user = user;
    size_t at = kUndoFixedPart;
    for (const UndoEntry* e : entries) {
        // The pack's own serial, group and note are the highest of its members. With serials 12,
        // 40 and 31 the pack is filed under 40, so the highest key of the serial index covers
        // every serial inside.
        pack.serial = std::max(pack.serial, e->serial);
        pack.group = std::max(pack.group, e->group);
        pack.note = std::max(pack.note, e->note);
        // One flag for the whole pack lets readers skip a pack without slates after reading its
        // fixed part alone.
        pack.slate = pack.slate || e->slate;
        std::span<uint8_t> s(b.data() + at, packed_size(*e));
        rec::put_u32(s, kPackedNote, e->note);
        rec::put_u32(s, kPackedNoteLength, uint32_t(e->note_bytes.size()));
        rec::put_u32(s, kPackedDoneLength, uint32_t(e->done_bytes.size()));
        rec::put_u8(s, kPackedFlags, e->slate ? 1 : 0);
        std::copy(e->task.begin(), e->task.end(), s.begin() + kPackedTask);
        std::copy(e->note_bytes.begin(), e->note_bytes.end(), s.begin() + kPackedNoteBytes);
        std::copy(e->done_bytes.begin(), e->done_bytes.end(),
                  s.begin() + kPackedNoteBytes + e->note_bytes.size());
        at += s.size();
    }
    // The fixed part is written last because its highest values and slate flag are known only
    // after the loop.
    std::span<uint8_t> s(b.data(), kUndoFixedPart);
    put_fixed(s, pack, kUndoPack);
    rec::put_u32(s, kOffSerial, pack.serial);
    rec::put_u32(s, kOffGroup, pack.group);
    rec::put_u32(s, kOffNote, pack.note);
    rec::put_u32(s, kOffPackCount, uint32_t(entries.size()));
    rec::put_u8(s, kOffSlate, pack.slate ? 1 : 0);
    return b;
}

// Decodes the Activities of a pack (after its fixed part). False when one runs past its end
// or the count is not met.
bool decode_packed(std::span<const uint8_t> b, UndoEntry& pack) {
    // Works on bytes that may be damaged. The count is not used to reserve memory; a count that is
    // too large simply runs out of bytes and fails. After a failure pack.packed may hold the
    // Activities decoded so far.
    size_t at = kUndoFixedPart;
    pack.packed.clear();
    for (uint32_t i = 0; i < pack.count; ++i) {
        // The caller has checked that the fixed part is there, and later steps move `at` only over
        // checked bytes, so the subtraction cannot wrap.
        if (b.size() - at < kPackedNoteBytes) return false;
        std::span<const uint8_t> s = b.subspan(at);
        const uint32_t n = rec::get_u32(s, kPackedNoteLength);
        const uint32_t d = rec::get_u32(s, kPackedDoneLength);
        // Each length is compared with what is left instead of adding the lengths up, which could
        // overflow. With 50 bytes left after the task, n = 40 passes, and then d = 20 fails
        // against the remaining 10.
        if (n > s.size() - kPackedNoteBytes || d > s.size() - kPackedNoteBytes - n) return false;
        UndoEntry e;
        // The member carries the number of its pack; undo_removal uses it to find which record to
        // write again after renumbering.
        e.number = pack.number;
        e.user = pack.user;
        e.type = kUndoRemoved;
        e.in_pack = true;
        // Taken from the pack and not from the task: remove_recoverably sets it only when the note
        // was really kept, while the task may name a note that was missing.
        e.note = rec::get_u32(s, kPackedNote);
        e.slate = (rec::get_u8(s, kPackedFlags) & 1) != 0;
        std::copy(s.begin() + kPackedTask, s.begin() + kPackedNoteBytes, e.task.begin());
        // The pack's fixed part holds only the highest values, so the member's own serial and
        // group come from its task bytes.
        e.serial = rec::get_u32(e.task, TaskRecord::kOffsetSerial);
        e.group = rec::get_u32(e.task, TaskRecord::kOffsetGroup);
        e.note_bytes.assign(s.begin() + kPackedNoteBytes, s.begin() + kPackedNoteBytes + n);
        e.done_bytes.assign(s.begin() + kPackedNoteBytes + n, s.begin() + kPackedNoteBytes + n + d);
        pack.packed.push_back(std::move(e));
        at += kPackedNoteBytes + n + d;
    }
    // Bytes left over after the last Activity count as damage too.
    return at == b.size();
}

}  // namespace

// Decodes one entry. With `whole` false just the fixed part is needed, and a pack's members or a
// lone Activity's task and note are left unread. Fields may already have been overwritten when it
// returns false, so the entry must not be used then.
bool decode_undo_entry(std::span<const uint8_t> b, UndoEntry& e, bool whole) {
    if (b.size() < kUndoFixedPart) return false;
    e.number = rec::get_u32(b, kOffNumber);
    e.user = rec::get_u32(b, kOffUser);
    e.type = rec::get_u8(b, kOffType);
    if (e.type == kUndoHead) {
        const uint8_t k = rec::get_u8(b, kOffKind);
        // The check comes before the cast so that a damaged byte never becomes a RemovalKind
        // outside 1 to 4.
        if (k < 1 || k > 4) return false;
        e.kind = RemovalKind(k);
        e.calendar = {rec::get_u32(b, kOffCalendarOn), rec::get_u32(b, kOffCalendarAt)};
        e.on = rec::get_date(b, kOffOn);
        e.at = rec::get_time(b, kOffAt);
        e.count = rec::get_u32(b, kOffCount);
        e.highest_group = rec::get_u32(b, kOffHighestGroup);
        e.highest_note = rec::get_u32(b, kOffHighestNote);
        // Any value but 1 means the previous layout; packs is then 0 and records_under goes by the
        // Activity count.
        e.packed_layout = rec::get_u8(b, kOffSlate) == 1;
        e.packs = e.packed_layout ? rec::get_u32(b, kOffHeadPacks) : 0;
        return true;
    }
    if (e.type == kUndoPack) {
        e.serial = rec::get_u32(b, kOffSerial);
        e.group = rec::get_u32(b, kOffGroup);
        e.note = rec::get_u32(b, kOffNote);
        e.count = rec::get_u32(b, kOffPackCount);
        e.slate = rec::get_u8(b, kOffSlate) != 0;
        // The short form still gives count, highest ids and the slate flag, which is enough to
        // decide whether the members are worth reading.
        return !whole || decode_packed(b, e);
    }
    if (e.type != kUndoRemoved) return false;
    e.serial = rec::get_u32(b, kOffSerial);
    e.group = rec::get_u32(b, kOffGroup);
    e.note = rec::get_u32(b, kOffNote);
    e.slate = rec::get_u8(b, kOffSlate) != 0;
    if (!whole) return true;
    if (b.size() < kOffNoteBytes) return false;
    std::copy(b.begin() + kOffTask, b.begin() + kOffNoteBytes, e.task.begin());
    // Everything after the task is the note; an empty tail means no note was kept.
    e.note_bytes.assign(b.begin() + kOffNoteBytes, b.end());
    return true;
}

namespace {

// The entry under this number, whole; it becomes current.
int read_entry(RecordStore& s, uint32_t number, UndoEntry& e) {
    // The keyed read fetches the fixed part and positions the set; the length and the full bytes
    // are then asked of that current record. Callers rely on the position afterwards to rewrite or
    // delete the entry. Bytes that do not decode give kErrRecordDamaged.
    uint8_t fixed[kUndoFixedPart];
    const KeyBytes key = key_of(s, kUndoEntryIndex, number);
    int rc = s.read_equal(kUndoEntryIndex, key.bytes, fixed);
    if (rc != 0) return rc;
    std::vector<uint8_t> bytes(s.var_length(kUndoFile));
    rc = s.read_var(kUndoFile, bytes.data(), uint32_t(bytes.size()));
    if (rc != 0) return rc;
    return decode_undo_entry(bytes, e, true) ? 0 : kErrRecordDamaged;
}

// Every head (fixed part only), in entry-number order.
int read_heads(RecordStore& s, std::vector<UndoEntry>& out) {
    // Walks the run of entries whose serial is 0. Anything in that run that does not decode as a
    // head is passed over and does not stop the walk.
    uint8_t fixed[kUndoFixedPart];
    const KeyBytes key = key_of(s, kUndoSerialIndex, 0);
    int rc = s.read_set_first(kUndoSerialIndex, key.bytes, fixed, 4);
    while (rc == 0) {
        UndoEntry e;
        if (decode_undo_entry(std::span<const uint8_t>(fixed, kUndoFixedPart), e, false) &&
            e.type == kUndoHead)
            out.push_back(e);
        rc = s.read_set_next(kUndoSerialIndex, fixed);
    }
    // Running out of records is the normal end, also for an empty set, and is reported as success.
    return rc == kNoRecord ? 0 : rc;
}

// The calendar's creation moment; zero when the calendar record cannot be read.
UndoMoment calendar_moment(RecordStore& s, const std::string& dir) {
    const std::optional<CalendarRecord> r = read_calendar_record(s, dir);
    if (!r) return {};
    // The same two numbers are stored in each new head; comparing them tells a generation of this
    // calendar from one left by an earlier calendar in the same folder.
    return {rec::date_number(r->created_on), rec::time_number(r->created_at)};
}

// The records under a head: its packs, or (the previous layout) one per Activity.
uint32_t records_under(const UndoEntry& head) {
    // Sets the range of entry numbers that reading and deleting walk. Thirty Activities in two
    // packs give 2; in the previous layout they give 30.
    return head.packed_layout ? head.packs : head.count;
}

// The user's generation of this calendar: its head and removed Activities, whole. *stale
// lists the heads (of any user) that belong to another calendar. 0, or a store error.
int read_generation(RecordStore& s, uint32_t user, const UndoMoment& calendar, UndoEntry* head,
                    std::vector<UndoEntry>* entries, std::vector<UndoEntry>* stale) {
    // Each of the three output pointers may be null: without `entries` no record below the head is
    // read, and without `stale` foreign heads are just passed over.
    std::vector<UndoEntry> heads;
    int rc = read_heads(s, heads);
    if (rc != 0) return rc;
    // Type 0 is the answer for "no generation"; callers test for kUndoHead and not for an error
    // code.
    if (head) head->type = 0;
    for (const UndoEntry& h : heads) {
        if (!(h.calendar == calendar)) {
            if (stale) stale->push_back(h);
            continue;
        }
        if (h.user != user || !head) continue;
        *head = h;
        if (!entries) continue;
        // Starts at 1 because the head itself sits at offset 0. A head numbered 41 with two packs
        // reads entries 42 and 43.
        for (uint32_t k = 1; k <= records_under(h); ++k) {
            UndoEntry e;
            rc = read_entry(s, h.number + k, e);
            // A missing number is a gap, not an error; what remains of the generation is still
            // returned.
            if (rc == kNoRecord) continue;
            if (rc != 0) return rc;
            if (e.user != user) continue;
            // The record type has to fit the layout the head declares; a record of the other kind
            // under that number is left out.
            if (e.type == kUndoPack && h.packed_layout) {
                for (UndoEntry& p : e.packed) entries->push_back(std::move(p));
            } else if (e.type == kUndoRemoved && !h.packed_layout) {
                entries->push_back(std::move(e));
            }
        }
    }
    return 0;
}

// Deletes a head and the records under it; with `slated`, collects their removed Activities
// that name a work slate. 0 or a store error.
int delete_generation(RecordStore& s, const UndoEntry& head, std::vector<UndoEntry>* slated) {
    // Expects to run inside the caller's transaction, so that a failure halfway is undone by
    // abandoning it.
    uint8_t fixed[kUndoFixedPart];
    // Counts from 0 so that the head goes as well. Numbers without a record are skipped.
    for (uint32_t k = 0; k <= records_under(head); ++k) {
        const KeyBytes key = key_of(s, kUndoEntryIndex, head.number + k);
        int rc = s.read_equal(kUndoEntryIndex, key.bytes, fixed);
        if (rc == kNoRecord) continue;
        if (rc != 0) return rc;
        UndoEntry e;
        // The fixed part already shows whether a slate is named, so the larger whole read is done
        // only for those entries.
        if (slated &&
            decode_undo_entry(std::span<const uint8_t>(fixed, kUndoFixedPart), e, false) &&
            e.type != kUndoHead && e.slate) {
            // Reads the same number again, which leaves the set on this very record for the delete
            // below.
            rc = read_entry(s, head.number + k, e);
            if (rc != 0) return rc;
            if (e.type == kUndoPack) {
                for (UndoEntry& p : e.packed)
                    if (p.slate) slated->push_back(std::move(p));
            } else {
                slated->push_back(std::move(e));
            }
        }
        rc = s.rec_delete(kUndoFile);
        if (rc != 0) return rc;
    }
    return 0;
}

// The set is made under a temporary name and moved into place index first, data file last,
// the data file linked so that it never replaces one another copy of the program made
// meanwhile: a creation cut short leaves no half-made set under the real name.
int create_undo_set(RecordStore& s, const FileDef& def) {
    // The process id keeps two copies of the program on one machine from building under the same
    // name: process 41 works on the set's path followed by .new41. Leftovers under that name are
    // removed before the set is created.
    FileDef temp = def;
    temp.path = def.path + ".new" + std::to_string(::getpid());
    const std::string tdat = temp.path + ".DAT", tidx = temp.path + ".IDX";
    ::unlink(tdat.c_str());
    ::unlink(tidx.c_str());
    int rc = s.set_create(temp);
    if (rc == 0 && ::rename(tidx.c_str(), (def.path + ".IDX").c_str()) != 0) rc = kErrIO;
    // An existing data file is not an error: another copy finished first, and its set is the one
    // to use.
    if (rc == 0 && ::link(tdat.c_str(), (def.path + ".DAT").c_str()) != 0 && errno != EEXIST)
        rc = kErrIO;
    ::unlink(tdat.c_str());
    ::unlink(tidx.c_str());
    // The temporary names have been removed on every path; after a successful link the data file
    // lives on under its real name.
    return rc;
}

// Tests the data file because create_undo_set puts it in place last. lstat does not follow links,
// so a link counts even when its target is gone.
bool undo_set_exists(const std::string& dir) {
    struct stat st;
    return ::lstat((undo_set_def(dir).path + ".DAT").c_str(), &st) == 0;
}

// Code 5 with details 1 and 2 reads "Error 5 (1,2)." and then the sentence on a new line. Callers
// build the text before they abandon the lock, while the store's details still belong to the call
// that failed.
std::string error_text(int rc, const RecordStore& s, const char* what) {
    return "Error " + std::to_string(rc) + " (" + std::to_string(s.detail1()) + "," +
           std::to_string(s.detail2()) + ").\n" + what;
}

CalDate today() {
    const LocalMoment m = program_clock().now();
    return CalDate{uint8_t(m.day), uint8_t(m.month), int16_t(m.year)};
}
ClockTime now_time() {
    const LocalMoment m = program_clock().now();
    return ClockTime{uint8_t(m.second), uint8_t(m.minute), uint8_t(m.hour), 0};
}

// True when a stored record of `group` names the slate `name`.
bool slate_named(RecordStore& s, uint32_t group, const std::string& name) {
    // Looks only through the given group, since copies of one Activity share it, and stops at the
    // first match because the callback then returns false.
    TaskBytes buf{};
    bool named = false;
    const int rc = scan_set(s, kTaskGroupIndex, group, buf.data(), [&] {
        TaskRecord r;
        if (decode_task(buf, r) && r.object_file == name) named = true;
        return !named;
    });
    return named || (rc != 0 && rc != kNoRecord);  // unsure: keep the files
}

// A task that does not decode gives an empty name, the same as one without a slate.
std::string slate_of(const TaskBytes& task) {
    TaskRecord r;
    return decode_task(task, r) ? r.object_file : std::string();
}

// Reads note `id` whole (current set kNoteFile). 0, kNoRecord or an error.
int read_raw_note(RecordStore& s, uint32_t id, std::vector<uint8_t>& out) {
    // Returns the note's bytes undecoded, so that it can be put back and compared exactly. The
    // note stays the current record, which lets remove_recoverably delete it right after.
    std::vector<uint8_t> fixed(NoteRecord::kFixedPart);
    const KeyBytes key = key_of(s, kNoteIdIndex, id);
    int rc = s.read_equal(kNoteIdIndex, key.bytes, fixed.data());
    if (rc != 0) return rc;
    out.assign(s.var_length(kNoteFile), 0);
    return s.read_var(kNoteFile, out.data(), uint32_t(out.size()));
}

}  // namespace

FileDef undo_set_def(const std::string& dir) {
    FileDef def;
    // A folder given with or without its final slash leads to the same path; an empty folder gives
    // a name relative to the working directory.
    def.path = dir.empty() || dir.back() == '/' ? dir + kUndoSetName : dir + "/" + kUndoSetName;
    def.number = kUndoFile;
    def.record_length = kUndoFixedPart;
    def.mode = DataMode::Variable;
    IndexDef number;
    number.number = kUndoEntryIndex;
    // One record per entry number: this index allows no duplicates, and generations are addressed
    // through it.
    number.segment = {uint16_t(kOffNumber), 4, KeyOrder::Number};
    IndexDef serial;
    serial.number = kUndoSerialIndex;
    serial.segment = {uint16_t(kOffSerial), 4, KeyOrder::Number};
    // Needed because all heads share serial 0.
    serial.duplicates = true;
    def.indexes = {number, serial};
    return def;
}

// Answers whether a removed Activity kept for any user's Undo names this slate. The recovery set
// must already be open; if it is not, the answer is false. The walk moves the set's current
// record.
bool slate_kept_for_undo(RecordStore& s, const std::string& name) {
    if (name.empty() || !s.definition(kUndoFile)) return false;
    uint8_t fixed[kUndoFixedPart];
    bool kept = false;
    int rc = s.read_first(kUndoEntryIndex, fixed);
    for (; rc == 0 && !kept; rc = s.read_next(kUndoEntryIndex, fixed)) {
        const uint8_t type = fixed[kOffType];
        // The type has to be tested before the flag: in a head the same byte says which layout is
        // used and is 1 for a packed generation.
        if ((type != kUndoRemoved && type != kUndoPack) || fixed[kOffSlate] == 0) continue;
        std::vector<uint8_t> bytes(s.var_length(kUndoFile));
        UndoEntry e;
        if (s.read_var(kUndoFile, bytes.data(), uint32_t(bytes.size())) != 0 ||
            !decode_undo_entry(bytes, e, true)) {
            kept = true;  // unsure: keep the files
            break;
        }
        if (e.type == kUndoRemoved) {
            kept = slate_of(e.task) == name;
            // The loop's step still reads one more entry before `kept` is tested; the result below
            // holds whatever that read returns.
            continue;
        }
        for (const UndoEntry& p : e.packed)
            if (p.slate && slate_of(p.task) == name) kept = true;
    }
    return kept || (rc != 0 && rc != kNoRecord);  // unsure: keep the files
}

// ---- Ids ------------------------------------------------------------------------------------

IdFloorUse::IdFloorUse(const CalendarDb& db) : db_(db) {
    // When the set is already open or does not exist nothing is done, and the destructor then
    // leaves the set as it found it.
    if (db.store.definition(kUndoFile) || !undo_set_exists(db.dir)) return;
    // A set that cannot be opened holds nothing this add could collide with that the Undo
    // could then restore unchanged: the Undo gives such records new ids.
    opened_ = db.store.set_open(undo_set_def(db.dir)) == 0;
}

IdFloorUse::~IdFloorUse() {
    if (!opened_) return;
    // A transaction still open here is dropped before the set is closed, so an add must be
    // committed before this object goes out of scope.
    if (db_.store.in_transaction()) db_.store.lock_abandon();
    db_.store.set_close(undo_set_def(db_.dir));
}

// Gives the highest serial, group and note id in use, counting those kept for Undo, so that the
// next id is one above. With 40 as the highest stored serial and 52 in the recovery set, serial
// becomes 52 and a new Activity can take 53. The note file and the recovery set count only while
// they are open.
int highest_ids(RecordStore& s, HighestIds& out) {
    out = HighestIds{};
    auto take = [](int index, RecordStore& st, uint32_t& into) {
        uint32_t v = 0;
        const int rc = st.highest_key(index, &v);
        // An empty index leaves the value as it was and is not an error.
        if (rc == kNoRecord) return 0;
        if (rc != 0) return rc;
        into = std::max(into, v);
        return 0;
    };
    int rc = take(kTaskSerialIndex, s, out.serial);
    if (rc == 0) rc = take(kTaskGroupIndex, s, out.group);
    if (rc == 0 && s.definition(kNoteFile)) rc = take(kNoteIdIndex, s, out.note);
    if (rc == 0 && s.definition(kUndoFile)) {
        rc = take(kUndoSerialIndex, s, out.serial);
        std::vector<UndoEntry> heads;
        if (rc == 0) rc = read_heads(s, heads);
        // The recovery set has no index over groups or notes, so their highest values are kept in
        // each head and collected here.
        for (const UndoEntry& h : heads) {
            out.group = std::max(out.group, h.highest_group);
            out.note = std::max(out.note, h.highest_note);
        }
    }
    return rc;
}

// ---- Removal --------------------------------------------------------------------------------

std::optional<RemovalGeneration> find_removal_generation(const ActivityContext& ctx) {
    // Reads only the head to describe what an Undo would restore. Errors and a missing generation
    // both give nullopt.
    RecordStore& s = store_of(ctx);
    if (s.in_transaction() || !undo_set_exists(ctx.calendar_dir)) return std::nullopt;
    const UndoMoment calendar = calendar_moment(s, ctx.calendar_dir);
    const FileDef def = undo_set_def(ctx.calendar_dir);
    // The set is closed again only if this call opened it, because undo_removal calls it with the
    // set already in use.
    const bool opened = !s.definition(kUndoFile);
    if (opened && s.set_open(def) != 0) return std::nullopt;
    UndoEntry head;
    const int rc = read_generation(s, ctx.user, calendar, &head, nullptr, nullptr);
    if (opened) s.set_close(def);
    if (rc != 0 || head.type != kUndoHead) return std::nullopt;
    RemovalGeneration g;
    g.kind = head.kind;
    g.on = head.on;
    g.at = head.at;
    g.count = int(head.count);
    return g;
}

// Returns the number of Activities removed, 0 when none of the serials was stored any more, and -1
// on failure. Once the lock is taken, failures abandon the transaction, so neither the Activities
// nor the earlier generation are lost.
int remove_recoverably(const ActivityContext& ctx, const std::vector<uint32_t>& serials,
                       RemovalKind kind) {
    RecordStore& s = store_of(ctx);
    if (s.in_transaction()) return -1;
    const CalendarDb db{s, ctx.calendar_dir};
    const UndoMoment calendar = calendar_moment(s, ctx.calendar_dir);
    const FileDef def = undo_set_def(ctx.calendar_dir);
    if (!undo_set_exists(ctx.calendar_dir)) {
        const int rc = create_undo_set(s, def);
        // If creation failed but the set is there now, another copy of the program has made it,
        // and the removal goes on with that one.
        if (rc != 0 && !undo_set_exists(ctx.calendar_dir)) {
            error_box_text(error_text(rc, s, "The recovery copy could not be made."));
            return -1;
        }
    }
    TasksSetUse tasks(db);
    if (!tasks.ok()) return -1;
    // Without the notes nothing goes: a removal must be able to keep what it removes.
    SetUse notes(db, kNoteFile);
    if (!notes.ok()) return -1;
    SetUse undo(db, def);
    if (!undo.ok()) return -1;
    const bool into_done = kind == RemovalKind::CleanUp;
    std::optional<SetUse> done;
    // The done file is opened only for a clean-up, and like the other sets before the lock is
    // taken.
    if (into_done) {
        done.emplace(db, kDoneFile);
        if (!done->ok()) return -1;
    }

    int rc = s.lock_on();
    if (rc != 0) {
        error_box_text(error_text(rc, s, "The Activities could not be removed."));
        return -1;
    }
    auto fail = [&](int code) {
        const std::string text = error_text(code, s, "The Activities could not be removed.");
        s.lock_abandon();
        error_box_text(text);
        return -1;
    };
    // The generation this one replaces, and those of another calendar.
    UndoEntry old_head;
    std::vector<UndoEntry> stale;
    // Read under the lock, so that the heads cannot change between this look and their deletion.
    rc = read_generation(s, ctx.user, calendar, &old_head, nullptr, &stale);
    if (rc != 0) return fail(rc);
    uint32_t number = 1;
    rc = s.highest_key(kUndoEntryIndex, &number);
    if (rc == kNoRecord)
        number = 1;
    else if (rc != 0)
        return fail(rc);
    {
        // Every generation keeps the entry numbers from its head to its head + count free of
        // other records: the previous build deletes a generation by that range, and may still
        // run on another machine over the same calendar.
        std::vector<UndoEntry> heads;
        rc = read_heads(s, heads);
        if (rc != 0) return fail(rc);
        // Takes the larger of the highest stored number and each head's reserved range. A head at
        // 10 with 30 Activities in two packs stores up to 12 but reserves up to 40, so the new
        // head gets 41. This is worked out before the old generations are deleted, so their
        // numbers are not reused at once.
        for (const UndoEntry& h : heads) number = std::max(number, h.number + h.count);
    }
    std::vector<UndoEntry> slated;
    // The user's previous generation is deleted along with the foreign ones: one generation per
    // user and calendar is kept.
    if (old_head.type == kUndoHead) stale.push_back(old_head);
    for (const UndoEntry& h : stale) {
        rc = delete_generation(s, h, &slated);
        if (rc != 0) return fail(rc);
    }

    UndoEntry head;
    head.number = ++number;
    head.user = ctx.user;
    head.type = kUndoHead;
    head.kind = kind;
    head.calendar = calendar;
    head.on = today();
    head.at = now_time();
    head.packed_layout = true;
    uint32_t done_serial = 0;
    if (into_done) {
        done_serial = highest_serial(s, kDoneSerialIndex);
        // Zero is taken as a failed read here; done records then get consecutive serials from this
        // value on.
        if (done_serial == 0) return fail(kErrIO);
    }
    std::vector<UndoEntry> entries;
    std::set<std::string> kept_slates;
    std::set<uint32_t> seen;
    for (uint32_t serial : serials) {
        // A serial listed twice is handled once; the second time its task would already be gone.
        if (!seen.insert(serial).second) continue;
        UndoEntry e;
        const KeyBytes key = key_of(s, kTaskSerialIndex, serial);
        // The task is kept as raw stored bytes, which undo_removal later compares and writes back
        // unchanged.
        rc = s.read_equal(kTaskSerialIndex, key.bytes, e.task.data());
        if (rc == kNoRecord) continue;  // removed by someone else meanwhile
        if (rc != 0) return fail(rc);
        e.type = kUndoRemoved;
        e.user = ctx.user;
        e.serial = serial;
        if (into_done) {
            // The done record goes in first, as a clean-up without Undo writes it.
            TaskRecord r;
            if (!decode_task(e.task, r)) return fail(kErrRecordDamaged);
            const DoneRecord::Bytes d = encode_done(make_done_record(r, ++done_serial));
            rc = s.rec_add(kDoneFile, d.data());
            // The task is looked up again after the done record is added, because the delete
            // further down works on the current record.
            if (rc == 0) rc = s.refind(kTaskSerialIndex, key.bytes);
            if (rc != 0) return fail(rc);
            // Kept exactly as written, so that Undo can tell whether the done record is still the
            // same one.
            e.done_bytes.assign(d.begin(), d.end());
        }
        e.group = rec::get_u32(e.task, TaskRecord::kOffsetGroup);
        const uint32_t note = rec::get_u32(e.task, TaskRecord::kOffsetNote);
        const std::string slate = slate_of(e.task);
        e.slate = !slate.empty();
        if (e.slate) kept_slates.insert(slate);
        // Deleted while the task is still the current record; reading the note comes afterwards.
        rc = s.rec_delete(kTasksFile);
        if (rc != 0) return fail(rc);
        if (note != 0) {
            rc = read_raw_note(s, note, e.note_bytes);
            if (rc == 0) {
                // Set only once the note's bytes are in hand, so a non-zero number promises a kept
                // note.
                e.note = note;
                rc = s.rec_delete(kNoteFile);
            } else if (rc == kNoRecord) {
                e.note_bytes.clear();  // named, but not there: nothing to keep
                rc = 0;
            }
            if (rc != 0) return fail(rc);
        }
        // These let highest_ids keep the removed groups and notes from being given out again while
        // the Undo exists.
        head.highest_group = std::max(head.highest_group, e.group);
        head.highest_note = std::max(head.highest_note, e.note);
        entries.push_back(std::move(e));
    }
    head.count = uint32_t(entries.size());
    if (entries.empty()) {
        // Nothing was removed: the previous generation stays what Undo restores.
        s.lock_abandon();
        return 0;
    }
    // The head, then the packs under the numbers that follow it.
    std::vector<std::vector<uint8_t>> bytes(1);
    // Points into `entries`, which must not grow or move from here until the packs are encoded.
    std::vector<const UndoEntry*> pack;
    size_t pack_bytes = kUndoFixedPart;
    // Runs one turn past the last entry so that the final pack is written as well.
    for (size_t i = 0; i <= entries.size(); ++i) {
        // A pack is closed when the next Activity would push it over the limit. With room for 700
        // bytes, sizes 300, 300 and 500 give a pack of two and a pack of one. An Activity larger
        // than the limit gets a pack of its own, since an empty pack is never closed.
        if (!pack.empty() &&
            (i == entries.size() || pack_bytes + packed_size(entries[i]) > kUndoPackBytes)) {
            // Slot 0 is held for the head, so the first pack gets the number right after it.
            bytes.push_back(encode_pack(head.number + uint32_t(bytes.size()), ctx.user, pack));
            pack.clear();
            pack_bytes = kUndoFixedPart;
        }
        if (i == entries.size()) break;
        pack.push_back(&entries[i]);
        pack_bytes += packed_size(entries[i]);
    }
    head.packs = uint32_t(bytes.size() - 1);
    // Encoded last because the number of packs is known only now.
    bytes[0] = encode_head(head);
    std::vector<RecordStore::BatchRecord> batch;
    batch.reserve(bytes.size());
    // The batch points into `bytes`, which has to stay untouched until the add has returned.
    for (const auto& b : bytes) batch.push_back({b.data(), uint32_t(b.size())});
    rc = s.rec_add_batch(kUndoFile, batch.data(), batch.size());
    if (rc != 0) return fail(rc);

    // Slates of the replaced generation that neither a stored record nor this generation
    // names are no longer anybody's.
    std::vector<std::string> orphans;
    // Done after the old generations are gone and the new one is added, so both lookups see the
    // state that is about to be committed.
    for (const UndoEntry& e : slated) {
        const std::string name = slate_of(e.task);
        if (name.empty() || kept_slates.count(name)) continue;
        if (!slate_named(s, e.group, name) && !slate_kept_for_undo(s, name))
            orphans.push_back(name);
    }
    // The recovery set is listed before the files that lose records, and undo_removal lists it
    // last: the copies come before the deletions and go after the restoring.
    rc = into_done ? s.commit_order({kUndoFile, kDoneFile, kTasksFile, kNoteFile})
                   : s.commit_order({kUndoFile, kTasksFile, kNoteFile});
    if (rc == 0) rc = s.lock_release();
    if (rc != 0) {
        const std::string text = error_text(rc, s, "The Activities could not be removed.");
        // A failed release may already have ended the transaction, hence the test.
        if (s.in_transaction()) s.lock_abandon();
        error_box_text(text);
        return -1;
    }
    // Slate files are outside the transaction and cannot be brought back by abandoning it, so they
    // go only after the commit has succeeded.
    for (const std::string& n : orphans) {
        if (ctx.discard_slate)
            ctx.discard_slate(n);
        else
            discard_slate(ctx.calendar_dir, n);
    }
    return int(entries.size());
}

// ---- Undo -----------------------------------------------------------------------------------

namespace {

// Whether an entry's records are present as kept, and which groups clash with what is stored.
struct Classified {
    // Both lists run parallel to the entries. Clashes are kept by group, not by Activity, because
    // copies in one group must go on sharing a number.
    std::vector<bool> task_present, note_present;
    std::set<uint32_t> clashing_groups;
};

// Compares each kept task and note with what is stored under the same id now. Absent means it can
// be added, identical means it is already there, and different bytes mean the id has been taken or
// the record changed, so the group needs new ids.
int classify(RecordStore& s, const std::vector<UndoEntry>& entries, Classified& c) {
    c.task_present.assign(entries.size(), false);
    c.note_present.assign(entries.size(), false);
    for (size_t i = 0; i < entries.size(); ++i) {
        const UndoEntry& e = entries[i];
        TaskBytes raw{};
        const KeyBytes key = key_of(s, kTaskSerialIndex, e.serial);
        int rc = s.read_equal(kTaskSerialIndex, key.bytes, raw.data());
        if (rc == 0) {
            if (raw == e.task) {
                c.task_present[i] = true;
            } else {
                c.clashing_groups.insert(e.group);
            }
        } else if (rc != kNoRecord) {
            return rc;
        }
        if (e.note != 0) {
            std::vector<uint8_t> note;
            rc = read_raw_note(s, e.note, note);
            if (rc == 0) {
                if (note == e.note_bytes)
                    c.note_present[i] = true;
                else
                    c.clashing_groups.insert(e.group);
            } else if (rc != kNoRecord) {
                return rc;
            }
        }
    }
    // A group another Activity holds. The copies of the Activity that stayed in the calendar
    // share the group, its assigner and its creation moment; a record of another Activity
    // under the same number has its own.
    std::map<uint32_t, const UndoEntry*> groups;
    // emplace keeps the first entry of each group, which stands for the whole group in the
    // comparison below.
    for (const UndoEntry& e : entries) groups.emplace(e.group, &e);
    auto identity = [](std::span<const uint8_t> t) {
        return std::array<uint32_t, 3>{rec::get_u32(t, TaskRecord::kOffsetAssigner),
                                       rec::get_u32(t, TaskRecord::kOffsetCreatedOn),
                                       rec::get_u32(t, TaskRecord::kOffsetCreatedAt)};
    };
    for (const auto& [g, e] : groups) {
        if (c.clashing_groups.count(g)) continue;
        const auto mine = identity(e->task);
        TaskBytes buf{};
        bool clash = false;
        const int rc = scan_set(s, kTaskGroupIndex, g, buf.data(), [&] {
            // One stored record with another assigner or creation moment is enough. If group 7 was
            // removed and another Activity was since stored as group 7, group 7 clashes; a copy of
            // the same Activity left in the calendar does not.
            if (identity(buf) != mine) clash = true;
            return !clash;
        });
        if (rc != 0 && rc != kNoRecord) return rc;
        if (clash) c.clashing_groups.insert(g);
    }
    return 0;
}

}  // namespace

// Restores the user's generation as a whole or reports failure with ok left unset. Having nothing
// to restore shows no message.
UndoResult undo_removal(const ActivityContext& ctx) {
    UndoResult result;
    RecordStore& s = store_of(ctx);
    if (s.in_transaction() || !undo_set_exists(ctx.calendar_dir)) return result;
    const CalendarDb db{s, ctx.calendar_dir};
    const UndoMoment calendar = calendar_moment(s, ctx.calendar_dir);
    TasksSetUse tasks(db);
    if (!tasks.ok()) return result;
    SetUse notes(db, kNoteFile);
    if (!notes.ok()) return result;
    SetUse undo(db, undo_set_def(ctx.calendar_dir));
    if (!undo.ok()) return result;
    // A clean-up's Activities are taken out of the done file again.
    const std::optional<RemovalGeneration> g = find_removal_generation(ctx);
    std::optional<SetUse> done;
    // This look happens before the lock and only decides whether to open the done file early; the
    // head read under the lock has the last word.
    if (g && g->kind == RemovalKind::CleanUp) {
        done.emplace(db, kDoneFile);
        if (!done->ok()) return result;
    }
    auto fail = [&](int code) {
        const std::string text = error_text(code, s, "The Activities could not be restored.");
        if (s.in_transaction()) s.lock_abandon();
        error_box_text(text);
        return result;
    };

    // Each round either renumbers the records that clash (committing only the recovery set,
    // so that a rerun restores them under the same new ids) or restores the generation.
    for (int round = 0; round < 8; ++round) {
        int rc = s.lock_on();
        if (rc != 0) return fail(rc);
        UndoEntry head;
        std::vector<UndoEntry> entries;
        std::vector<UndoEntry> stale;
        rc = read_generation(s, ctx.user, calendar, &head, &entries, &stale);
        if (rc != 0) return fail(rc);
        if (head.type != kUndoHead) {
            s.lock_abandon();
            return result;
        }
        if (head.kind == RemovalKind::CleanUp && !done) {
            // Replaced by a clean-up since it was looked at: open the done file and read again.
            s.lock_abandon();
            // Opened only after the lock was given up, in keeping with the sets above; the attempt
            // uses up one round.
            done.emplace(db, kDoneFile);
            if (!done->ok()) return result;
            continue;
        }
        Classified c;
        rc = classify(s, entries, c);
        if (rc != 0) return fail(rc);

        if (!c.clashing_groups.empty()) {
            HighestIds ids;
            // The floor covers stored records and every user's kept ones, so the new ids collide
            // with neither.
            rc = highest_ids(s, ids);
            if (rc != 0) return fail(rc);
            std::map<uint32_t, uint32_t> new_group;
            std::set<uint32_t> changed;  // the records holding renumbered Activities
            // With 20 as the highest group in use, clashing groups 5 and 9 become 21 and 22.
            // Members of one group all get the same new number.
            for (uint32_t g : c.clashing_groups) new_group[g] = ++ids.group;
            for (size_t i = 0; i < entries.size(); ++i) {
                UndoEntry& e = entries[i];
                auto it = new_group.find(e.group);
                // A copy present as kept stays as it is; the rest of its group moves.
                if (it == new_group.end() || c.task_present[i]) continue;
                e.group = it->second;
                // Unlike the group, the serial is new for each Activity.
                e.serial = ++ids.serial;
                rec::put_u32(e.task, TaskRecord::kOffsetSerial, e.serial);
                rec::put_u32(e.task, TaskRecord::kOffsetGroup, e.group);
                if (e.note != 0) {
                    e.note = ++ids.note;
                    NoteRecord n;
                    if (!decode_note(e.note_bytes, n)) return fail(kErrRecordDamaged);
                    // The note keeps its layout; only its id and owner change.
                    rec::put_u32(e.note_bytes, NoteRecord::kOffsetId, e.note);
                    // An owner of 0 stays 0; otherwise the note must follow its task to the new
                    // serial.
                    if (n.owner_serial != 0)
                        rec::put_u32(e.note_bytes, NoteRecord::kOffsetOwnerSerial, e.serial);
                }
                // Also written when no note was kept: a task that named a missing note then names
                // none, and not a number someone else may use.
                rec::put_u32(e.task, TaskRecord::kOffsetNote, e.note);
                // The head must cover the new ids too, or highest_ids could give them out again
                // before the restore.
                head.highest_group = std::max(head.highest_group, e.group);
                head.highest_note = std::max(head.highest_note, e.note);
                ++result.renumbered;
                changed.insert(e.number);
            }
            // Each record that holds a renumbered Activity is written again whole.
            for (uint32_t number : changed) {
                std::vector<const UndoEntry*> in_record;
                // Gathers the unchanged members as well, in their stored order, because the
                // rewrite replaces the whole record and would lose those left out.
                for (const UndoEntry& e : entries)
                    if (e.number == number) in_record.push_back(&e);
                UndoEntry current;
                // Read for its effect on the position: the rewrite below replaces the current
                // record.
                rc = read_entry(s, number, current);
                const std::vector<uint8_t> b = in_record.front()->in_pack
                                                   ? encode_pack(number, ctx.user, in_record)
                                                   : encode_single(*in_record.front());
                if (rc == 0) rc = s.rec_rewrite_var(kUndoFile, b.data(), uint32_t(b.size()));
                if (rc != 0) return fail(rc);
            }
            UndoEntry current;
            rc = read_entry(s, head.number, current);
            const std::vector<uint8_t> hb = encode_head(head);
            if (rc == 0) rc = s.rec_rewrite_var(kUndoFile, hb.data(), uint32_t(hb.size()));
            // Commits the new ids alone. The next round takes the lock afresh and checks for
            // clashes again, since others may have stored records in between.
            if (rc == 0) rc = s.lock_release();
            if (rc != 0) return fail(rc);
            continue;
        }

        std::vector<RecordStore::BatchRecord> note_batch, task_batch;
        for (size_t i = 0; i < entries.size(); ++i) {
            const UndoEntry& e = entries[i];
            // Records already there as kept are not added a second time; only the missing ones go
            // into the batches, which point into `entries`.
            if (e.note != 0 && !c.note_present[i])
                note_batch.push_back({e.note_bytes.data(), uint32_t(e.note_bytes.size())});
            if (!c.task_present[i])
                task_batch.push_back({e.task.data(), uint32_t(e.task.size())});
            else
                ++result.present;
        }
        // Notes go in before the tasks that name them, and an empty batch is not handed to the
        // store.
        if (!note_batch.empty())
            rc = s.rec_add_batch(kNoteFile, note_batch.data(), note_batch.size());
        if (rc == 0 && !task_batch.empty())
            rc = s.rec_add_batch(kTasksFile, task_batch.data(), task_batch.size());
        if (rc != 0) return fail(rc);
        // The done records the clean-up wrote go, each only while it is as written (one that
        // another record holds now is not this Activity's).
        for (const UndoEntry& e : entries) {
            // Entries without a done record, as from other kinds of removal, have no bytes here;
            // the size test also guards the reads that follow.
            if (e.done_bytes.size() != DoneRecord::kSize) continue;
            DoneRecord::Bytes stored{};
            const KeyBytes key =
                key_of(s, kDoneSerialIndex, rec::get_u32(e.done_bytes, DoneRecord::kOffsetSerial));
            rc = s.read_equal(kDoneSerialIndex, key.bytes, stored.data());
            if (rc == kNoRecord) continue;
            if (rc == 0 && std::equal(stored.begin(), stored.end(), e.done_bytes.begin()))
                rc = s.rec_delete(kDoneFile);
            if (rc != 0) return fail(rc);
        }
        // The restored generation is deleted with the foreign ones in the same transaction, so the
        // same Undo cannot run twice.
        stale.push_back(head);
        for (const UndoEntry& h : stale) {
            // No slates are collected, because the restored tasks name theirs again.
            rc = delete_generation(s, h, nullptr);
            if (rc != 0) return fail(rc);
        }
        rc = done ? s.commit_order({kNoteFile, kTasksFile, kDoneFile, kUndoFile})
                  : s.commit_order({kNoteFile, kTasksFile, kUndoFile});
        if (rc == 0) rc = s.lock_release();
        if (rc != 0) return fail(rc);
        result.ok = true;
        // Counts the tasks added now; those found already in place are in result.present.
        result.restored = int(task_batch.size());
        // Called after the commit, so that the views read the restored records.
        if (ctx.reload_views) ctx.reload_views();
        return result;
    }
    return fail(kErrLockTimeout);  // the records kept clashing with others' new ones
}

}  // namespace varnola
