#include "store/activity_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <set>

#include "dates/caldate.h"
#include "dates/repeat.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/store_files.h"
#include "store/done_record.h"
#include "store/note_record.h"
#include "store/notes.h"
#include "store/removal_undo.h"
#include "store/resources.h"
#include "store/slate_file.h"
#include "store/store_ops.h"
#include "store/task_span.h"

namespace varnola {
namespace {

using TaskBytes = std::array<uint8_t, TaskRecord::kSize>;

RecordStore& store_of(const ActivityContext& ctx) {
    return ctx.store ? *ctx.store : *current_instance();
}

CalendarDb db_of(const ActivityContext& ctx) { return CalendarDb{store_of(ctx), ctx.calendar_dir}; }

std::string failure(StoreFailure where, int rc, const RecordStore& s) {
    return store_failure_text(where, rc, s.detail1(), s.detail2());
}

// Messages raised while the exclusive lock is held are shown once it is released, so that
// other users are not kept waiting on a message box.
struct Deferred {
    std::vector<std::string> errors;
    void add(std::string text) { errors.push_back(std::move(text)); }
    void show() {
        for (auto& e : errors) error_box_text(e);
        errors.clear();
    }
};

// The note set for an operation that goes on without notes when it cannot be had: opened
// here unless the caller holds it, closed at the end when opened here.
class OptionalNoteSet {
  public:
    OptionalNoteSet(const CalendarDb& db, bool wanted, OpenFor why = OpenFor::Use) : db_(db) {
        if (!wanted) return;
        if (db.store.definition(kNoteFile)) {
            ok_ = true;
        } else {
            ok_ = opened_ = open_set(db, kNoteFile, why);
        }
    }
    ~OptionalNoteSet() {
        if (opened_) close_set(db_, kNoteFile);
    }
    OptionalNoteSet(const OptionalNoteSet&) = delete;
    OptionalNoteSet& operator=(const OptionalNoteSet&) = delete;
    bool ok() const { return ok_; }

  private:
    const CalendarDb& db_;
    bool ok_ = false;
    bool opened_ = false;
};

// Reads the task with this serial and makes it current.
int read_task(RecordStore& s, uint32_t serial, TaskRecord& out, uint32_t* faults = nullptr) {
    TaskBytes buf;
    KeyBytes key = key_of(s, kTaskSerialIndex, serial);
    int rc = s.read_equal(kTaskSerialIndex, key.bytes, buf.data());
    if (rc != 0) return rc;
    DecodeResult d = decode_task(buf, out);
    if (faults) *faults = d.faults;
    return d ? 0 : kErrRecordDamaged;
}

// Makes the task with this serial current again (after other files were worked on).
int refind_task(RecordStore& s, uint32_t serial) {
    KeyBytes key = key_of(s, kTaskSerialIndex, serial);
    return s.refind(kTaskSerialIndex, key.bytes);
}

int write_task(RecordStore& s, const TaskRecord& rec, bool add) {
    TaskBytes buf = encode_task(rec);
    return add ? s.rec_add(kTasksFile, buf.data()) : s.rec_rewrite(kTasksFile, buf.data());
}

// Every readable record of a group, in index order.
int read_group(RecordStore& s, uint32_t group, std::vector<TaskRecord>& out) {
    TaskBytes buf;
    KeyBytes key = key_of(s, kTaskGroupIndex, group);
    int rc = s.read_set_first(kTaskGroupIndex, key.bytes, buf.data(), 4);
    while (rc == 0 || rc == kErrRecordDamaged) {
        TaskRecord r;
        if (rc == 0 && decode_task(buf, r)) out.push_back(std::move(r));
        rc = s.read_set_next(kTaskGroupIndex, buf.data());
    }
    return rc == kNoRecord ? 0 : rc;
}

// Writes the draft's note for a copy inside the caller's transaction: rewrites its note
// `current` when there is one, else adds one under *next_id (taken as highest + 1 the first
// time, then advanced, so the copies of one add get consecutive ids). Returns the copy's
// note id, 0 when the note could not be stored (its message was shown).
uint32_t store_note(RecordStore& s, uint32_t current, uint32_t owner, const std::string& text,
                    uint32_t* next_id) {
    if (current != 0 && rewrite_note(s, current, text)) return current;
    if (*next_id == 0) {
        HighestIds ids;
        int rc = highest_ids(s, ids);
        if (rc != 0) {
            report_store_failure(StoreFailure::AddNote, kNoteFile, rc, s);
            return 0;
        }
        *next_id = ids.note + 1;
    }
    if (!add_note(s, *next_id, owner, text)) return 0;
    return (*next_id)++;
}

// ---- The slate rule ----

// Slate names that no record of the group names any more, out of those the deleted (or
// changed) records named. REQUIRES: inside the transaction that made the change.
std::vector<std::string> orphaned_slates(RecordStore& s, uint32_t group,
                                         const std::set<std::string>& names) {
    if (names.empty()) return {};
    std::vector<TaskRecord> left;
    if (read_group(s, group, left) != 0) return {};  // unsure: keep the files
    std::vector<std::string> out;
    for (const std::string& n : names) {
        bool named = std::any_of(left.begin(), left.end(),
                                 [&](const TaskRecord& r) { return r.object_file == n; });
        // A copy kept for Undo still needs its slate (when the recovery set is open).
        if (!named && !slate_kept_for_undo(s, n)) out.push_back(n);
    }
    return out;
}

void discard_slates(const ActivityContext& ctx, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        if (ctx.discard_slate)
            ctx.discard_slate(n);
        else
            discard_slate(ctx.calendar_dir, n);
    }
}

// ---- Texts ----

const char* kind_word(uint8_t kind) {
    if (kind & TaskRecord::kKindToDo) return "To-Do";
    if (kind & TaskRecord::kKindSchedule) return "Schedule";
    if (kind & TaskRecord::kKindEvent) return "Event";
    return "";
}

std::string mdy(CalDate d) {
    return std::to_string(d.month) + "/" + std::to_string(d.day) + "/" + std::to_string(d.year);
}

std::string resource_text(const ActivityContext& ctx, uint32_t id) {
    std::string name;
    if (ctx.resource_name)
        name = ctx.resource_name(id);
    else
        short_name_of(db_of(ctx), id, name);
    if (name.empty()) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08X", id);
        return buf;
    }
    return std::string(rec::utf8_prefix(name, 15));
}

// The confirmation of deleting or marking (strings 792 and 791), filled without using the
// description as a format.
std::string confirm_text(const ActivityContext& ctx, const TaskRecord& r, const char* what,
                         const char* click) {
    return std::string("The following ") + kind_word(r.kind) + " will be " + what +
           "\n\nDescription\t: " + r.description +
           "\n\nResource\t: " + resource_text(ctx, r.resource) +
           "\nStart Date\t: " + mdy(r.start_date) + "\nStop Date\t: " + mdy(r.stop_date) +
           "\n\nClick on YES to " + click + ".";
}

bool ask_yes(const std::string& text) {
    return message_box(nullptr, text, "WARNING", mb::kYesNo | mb::kIconExclamation) ==
           mb::kAnswerYes;
}

bool may_change(const ActivityContext& ctx, const TaskRecord& r) {
    return ctx.user == r.assigner || ctx.user == r.resource;
}

CalDate today() {
    LocalMoment m = program_clock().now();
    return CalDate{uint8_t(m.day), uint8_t(m.month), int16_t(m.year)};
}
ClockTime now_time() {
    LocalMoment m = program_clock().now();
    return ClockTime{uint8_t(m.second), uint8_t(m.minute), uint8_t(m.hour), 0};
}

// ---- The scan ----

struct ScanState {
    ScanState(RecordStore& store, uint8_t m, CalDate f, CalDate t, const ScanCallback& cb,
              ScanReport* r)
        : s(store),
          mask(m),
          from(f),
          to(t),
          from_n(rec::date_number(f)),
          to_n(rec::date_number(t)),
          callback(&cb),
          report(r) {}

    RecordStore& s;
    uint8_t mask;
    CalDate from, to;
    uint32_t from_n, to_n;
    const ScanCallback* callback;
    ScanReport* report;
    bool stopped = false;
    bool held = false;                                     // the store's read bracket is on
    std::vector<std::pair<CalDate, CalDate>> occurrences;  // of the record being passed

    // The reads between two callbacks share one shared lock; none is held while the
    // caller's code runs, which may show a dialog, close and reopen the sets, or write.
    void hold() {
        if (!held) held = s.read_hold() == 0;
    }
    void release() {
        if (held) s.read_release();
        held = false;
    }
};

// A record read under the bracket, with its occurrences in the range, waiting for its
// callbacks.
struct ReadyRecord {
    size_t at = 0;  // its place in the candidate list
    TaskRecord rec;
    bool repeats = false;
    std::vector<std::pair<CalDate, CalDate>> occurrences;
};

// Decodes and expands one raw record; false when it has nothing to pass.
bool prepare_record(ScanState& st, const TaskBytes& buf, ReadyRecord& out) {
    if (!is_known_kind(buf[TaskRecord::kOffsetKind])) {
        if (st.report) ++st.report->damaged;
        return false;
    }
    out.repeats = (buf[TaskRecord::kOffsetFlags] & TaskRecord::kFlagRepeats) != 0;
    if (!out.repeats) {
        // Most records of a Resource lie outside the range: test before decoding.
        uint32_t start = rec::get_u32(buf, TaskRecord::kOffsetStartDate);
        uint32_t stop = rec::get_u32(buf, TaskRecord::kOffsetStopDate);
        bool overlaps =
            (start <= st.from_n && st.from_n <= stop) || (st.from_n <= start && start <= st.to_n);
        if (!overlaps) return false;
    }
    if (!decode_task(buf, out.rec)) {
        if (st.report) ++st.report->damaged;
        return false;
    }
    out.occurrences.clear();
    if (!out.repeats) return true;
    expand_repeats(read_repeat_rule(buf.data()), st.from, st.to, [&](const RepeatRule& occ) {
        out.occurrences.emplace_back(occ.start_date, occ.stop_date);
        return 1;
    });
    return !out.occurrences.empty();
}

// Calls back for a prepared record's occurrences (no lock is held); false once the
// callback said stop.
bool deliver_record(ScanState& st, ReadyRecord& r) {
    if (!r.repeats) {
        if ((*st.callback)(r.rec) == 0) st.stopped = true;
        return !st.stopped;
    }
    for (const auto& [start, stop] : r.occurrences) {
        r.rec.start_date = start;
        r.rec.stop_date = stop;
        int answer = (*st.callback)(r.rec);
        if (answer == 0) st.stopped = true;
        if (answer == 0 || answer >= kStopExpansion) break;  // as the expansion would stop
    }
    return !st.stopped;
}

// Passes one record's occurrences; false once the callback said stop.
bool pass_record(ScanState& st, const TaskBytes& buf) {
    ReadyRecord r;
    if (!prepare_record(st, buf, r)) return true;
    st.release();
    bool go_on = deliver_record(st, r);
    st.hold();
    return go_on;
}

// Runs over the set `value` of `index`; `take` decides on the raw record. Unlike scan_set of
// the store routines it steps over a damaged record (counted) instead of ending there, so
// one bad record does not hide a Resource's whole calendar. Returns the last store result.
template <class Take>
int scan_task_set(RecordStore& s, int index, uint32_t value, ScanState& st, Take take) {
    TaskBytes buf;
    st.hold();
    int rc = s.read_first(index, buf.data());
    if (rc != 0 && rc != kErrRecordDamaged) return rc;  // a damaged record is not an empty file
    KeyBytes key = key_of(s, index, value);
    rc = s.read_set_first(index, key.bytes, buf.data(), 4);
    while (rc == 0 || rc == kErrRecordDamaged) {
        if (rc == kErrRecordDamaged) {
            if (st.report) ++st.report->damaged;
        } else if ((buf[TaskRecord::kOffsetKind] & st.mask) && take(buf) && !pass_record(st, buf)) {
            return 0;
        }
        rc = s.read_set_next(index, buf.data());
    }
    return rc;
}

// Asks the store at once for the pages that reading up to `count` candidates from `first` by
// serial will need (on a network share they then travel together; a hint only).
void prefetch_serials(RecordStore& s, const std::vector<SpanCandidate>& cands, size_t first,
                      size_t count) {
    if (!s.prefetch_pays(kTaskSerialIndex)) return;
    std::vector<std::string> keys;
    for (size_t i = first; i < cands.size() && i < first + count; ++i) {
        const KeyBytes key = key_of(s, kTaskSerialIndex, cands[i].serial);
        keys.emplace_back(reinterpret_cast<const char*>(key.bytes), 4);
    }
    s.prefetch_equal(kTaskSerialIndex, keys);
}

// Records read under one bracket are passed on together, after it was released: the lock
// and the check of what others committed are paid for once a batch, not once a record. As
// the store's read-ahead does, what was read is passed only for a moment after it was read
// and only while this process has written nothing since: otherwise the rest of the batch
// is read again.
constexpr size_t kPassBatch = 64;
constexpr auto kPassWindow = std::chrono::milliseconds(5);

// Reads the candidates of the range index by serial, in their (serial) order, and passes
// those `take` accepts. Each read finds its record by key, so a callback that closed and
// reopened the sets, or a record deleted meanwhile, leaves the scan where it was.
template <class Take>
int scan_candidates(RecordStore& s, const std::vector<SpanCandidate>& cands, ScanState& st,
                    Take take) {
    TaskBytes buf;
    std::vector<ReadyRecord> ready;  // kept from batch to batch for its buffers
    size_t next = 0;                 // the next candidate to read
    size_t counted = 0;              // candidates before this one were counted when damaged
    int rc = kNoRecord;
    while (next < cands.size()) {
        size_t used = 0;
        if (st.held) prefetch_serials(s, cands, next, kPassBatch);
        auto first_read = std::chrono::steady_clock::now();
        // The clock is looked at every few reads: one read takes microseconds.
        while (next < cands.size() && used < kPassBatch &&
               (used == 0 || (next & 7) != 0 ||
                std::chrono::steady_clock::now() - first_read < kPassWindow)) {
            const size_t at = next++;
            KeyBytes key = key_of(s, kTaskSerialIndex, cands[at].serial);
            // Straight at where the range index saw it; by its serial when it moved.
            int r = s.read_located(kTasksFile, cands[at].location, key.bytes, buf.data());
            if (r == kNoRecord) r = s.read_equal(kTaskSerialIndex, key.bytes, buf.data());
            const bool fresh = at >= counted;
            counted = std::max(counted, next);
            if (r == kNoRecord) continue;
            if (r == kErrRecordDamaged) {
                if (fresh && st.report) ++st.report->damaged;
                continue;
            }
            if (r != 0) {
                rc = r;
                next = cands.size();
                break;
            }
            if (!(buf[TaskRecord::kOffsetKind] & st.mask) || !take(buf)) continue;
            if (used == ready.size()) ready.emplace_back();
            ScanReport* report = st.report;
            if (!fresh) st.report = nullptr;  // counted the first time it was read
            bool has = prepare_record(st, buf, ready[used]);
            st.report = report;
            if (!has) continue;
            ready[used].at = at;
            if (used == 0) first_read = std::chrono::steady_clock::now();
            ++used;
        }
        if (used == 0) continue;
        st.release();
        const uint64_t changes = s.own_changes();
        for (size_t k = 0; k < used; ++k) {
            if (!deliver_record(st, ready[k])) return 0;
            if (k + 1 < used && (s.own_changes() != changes ||
                                 std::chrono::steady_clock::now() - first_read >= kPassWindow)) {
                next = ready[k + 1].at;  // read again what is left
                rc = kNoRecord;
                break;
            }
        }
        st.hold();
    }
    return rc;
}

// True when the range index can serve the scan: the set has it, and the range is a range
// (a start of 0.0.0 asks the expansion for every occurrence, whatever the end).
bool range_index_serves(RecordStore& s, uint32_t from_n) {
    const FileDef* def = s.definition(kTasksFile);
    return def && def->derived_key && from_n != 0;
}

}  // namespace

int scan_activities(const ActivityContext& ctx, uint32_t resource, uint8_t mask, CalDate from,
                    CalDate to, const ScanCallback& callback, ScanReport* report) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return kErrNotOpen;
    RecordStore& s = db.store;
    if (!range_index_serves(s, rec::date_number(from)))
        return scan_whole_sets(ctx, resource, mask, from, to, callback, report);
    ScanState st(s, mask, from, to, callback, report);
    struct Release {
        ScanState& st;
        ~Release() { st.release(); }
    } release{st};
    // A damaged page of the range index is met under the read bracket; without it the next
    // read rebuilds the index file under the exclusive lock and is tried once more.
    auto candidates = [&](uint32_t who, std::vector<SpanCandidate>* out) {
        st.hold();
        int r = span_candidates(s, kTasksFile, who, mask, st.from_n, st.to_n, out);
        if (r == kErrDamaged) {
            st.release();
            r = span_candidates(s, kTasksFile, who, mask, st.from_n, st.to_n, out);
            st.hold();
        }
        return r;
    };
    int rc = kNoRecord;
    std::vector<SpanCandidate> cands;
    if (mask != 0) {
        rc = candidates(resource, &cands);
        if (rc != 0) return rc;
        rc = scan_candidates(s, cands, st, [&](const TaskBytes& b) {
            return rec::get_u32(b, TaskRecord::kOffsetResource) == resource;
        });
        if (st.stopped || (rc != 0 && rc != kNoRecord)) return rc;
    }
    if (resource == ctx.user && ctx.show_assigned) {
        // Only what the user assigned to the other selected Resources can come here: with
        // the user alone selected there is nothing to read.
        std::vector<uint32_t> selected = ctx.selected_resources;
        std::sort(selected.begin(), selected.end());
        selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
        selected.erase(std::remove(selected.begin(), selected.end(), resource), selected.end());
        std::vector<SpanCandidate> assigned;
        for (uint32_t other : selected) {
            rc = candidates(other, &cands);
            if (rc != 0) return rc;
            for (const SpanCandidate& c : cands)
                if (c.assigner == resource) assigned.push_back(c);
        }
        std::sort(
            assigned.begin(), assigned.end(),
            [](const SpanCandidate& a, const SpanCandidate& b) { return a.serial < b.serial; });
        rc = scan_candidates(s, assigned, st, [&](const TaskBytes& b) {
            uint32_t r = rec::get_u32(b, TaskRecord::kOffsetResource);
            return rec::get_u32(b, TaskRecord::kOffsetAssigner) == resource && r != resource &&
                   std::binary_search(selected.begin(), selected.end(), r);
        });
    }
    return rc;
}

void prefetch_scans(const ActivityContext& ctx, const std::vector<uint32_t>& resources,
                    uint8_t mask, CalDate from, CalDate to) {
    CalendarDb db = db_of(ctx);
    RecordStore& s = db.store;
    const uint32_t from_n = rec::date_number(from), to_n = rec::date_number(to);
    if (!s.prefetch_pays(kTasksFile) || mask == 0 || !range_index_serves(s, from_n)) return;
    std::vector<std::pair<std::string, std::string>> ranges;
    for (uint32_t r : resources) {
        auto more = span_ranges(r, from_n, to_n);
        ranges.insert(ranges.end(), more.begin(), more.end());
    }
    if (s.prefetch_derived(kTasksFile, ranges) != 0) return;
    // The range index is in memory now: the candidates cost no round trip, and their
    // records are asked for together.
    std::vector<SpanCandidate> all, one;
    for (uint32_t r : resources) {
        if (span_candidates(s, kTasksFile, r, mask, from_n, to_n, &one) != 0) return;
        all.insert(all.end(), one.begin(), one.end());
    }
    std::sort(all.begin(), all.end(),
              [](const SpanCandidate& a, const SpanCandidate& b) { return a.serial < b.serial; });
    prefetch_serials(s, all, 0, all.size());
}

int scan_whole_sets(const ActivityContext& ctx, uint32_t resource, uint8_t mask, CalDate from,
                    CalDate to, const ScanCallback& callback, ScanReport* report) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return kErrNotOpen;
    RecordStore& s = db.store;
    ScanState st(s, mask, from, to, callback, report);
    struct Release {
        ScanState& st;
        ~Release() { st.release(); }
    } release{st};
    int rc = kNoRecord;
    if (mask != 0) {
        rc = scan_task_set(s, kTaskResourceIndex, resource, st,
                           [](const TaskBytes&) { return true; });
        if (st.stopped) return rc;
    }
    if (resource == ctx.user && ctx.show_assigned) {
        std::vector<uint32_t> selected = ctx.selected_resources;
        std::sort(selected.begin(), selected.end());
        rc = scan_task_set(s, kTaskAssignerIndex, resource, st, [&](const TaskBytes& b) {
            uint32_t r = rec::get_u32(b, TaskRecord::kOffsetResource);
            return r != resource && std::binary_search(selected.begin(), selected.end(), r);
        });
    }
    return rc;
}

// ---- Single records ---------------------------------------------------------------------------

bool add_activity(const ActivityContext& ctx, ActivityDraft& draft,
                  const std::vector<uint32_t>& resources, size_t* stored) {
    size_t copies = 0;
    if (!stored) stored = &copies;
    *stored = 0;
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db, OpenFor::Save);
    if (!use.ok()) return false;
    // A note that cannot be stored fails the whole save (the open said why): stored
    // without it, the Activity would lose the text the user typed without a word.
    OptionalNoteSet notes(db, !draft.note_text.empty(), OpenFor::Save);
    if (!draft.note_text.empty() && !notes.ok()) return false;
    IdFloorUse floor(db);
    RecordStore& s = db.store;
    bool all = false;
    retry_after_index_rebuild(s, [&] {
        all = false;
        *stored = 0;
        int rc = s.lock_on();
        if (rc != 0) {
            error_box_text(failure(StoreFailure::AddTask, rc, s));
            return Attempt::Done;
        }
        // Inside the exclusive transaction: nobody else can take these numbers meanwhile. As
        // highest_serial: an empty file counts as 1, so the first record gets 2.
        HighestIds ids;
        rc = highest_ids(s, ids);
        if (rc != 0) {
            s.lock_abandon();
            error_box_text(failure(StoreFailure::AddTask, rc, s));
            return Attempt::Abandoned;
        }
        uint32_t serial = ids.serial, group = ids.group;
        Deferred msgs;
        uint32_t next_note = ids.note + 1;
        TaskRecord& a = draft.record;
        a.created_on = today();
        a.created_at = now_time();
        a.group = group + 1;
        a.assigner = ctx.user;
        all = true;
        for (uint32_t id : resources) {
            a.serial = ++serial;
            a.resource = id;
            // The note goes in first, so a copy never names a note that is not there.
            a.note = notes.ok() ? store_note(s, 0, a.serial, draft.note_text, &next_note) : 0;
            if (notes.ok() && a.note == 0) {
                // store_note has said why; nothing of this save goes in.
                s.lock_abandon();
                msgs.show();
                all = false;
                *stored = 0;
                return Attempt::Abandoned;
            }
            rc = write_task(s, a, true);
            if (rc != 0 && s.index_rebuild_pending()) {
                // An index found damaged once this save had changed pages: the copies stored
                // so far go back with the rest, and the whole save is made again.
                s.lock_abandon();
                msgs.add(failure(StoreFailure::AddTask, rc, s));
                msgs.show();
                all = false;
                *stored = 0;
                return Attempt::Abandoned;
            }
            if (rc != 0) {
                msgs.add(failure(StoreFailure::AddTask, rc, s));
                if (a.note != 0) delete_note(s, a.note);
                all = false;
            } else {
                ++*stored;
            }
        }
        // The notes go in before the copies that name them: a crash or a failed commit
        // between the two sets leaves at most notes that nothing names.
        if (notes.ok()) s.commit_first(kNoteFile);
        rc = s.lock_release();
        if (rc != 0) {
            // A failed commit leaves the tasks set as it was: none of the copies went in.
            msgs.add(failure(StoreFailure::AddTask, rc, s));
            all = false;
            *stored = 0;
        }
        msgs.show();
        return Attempt::Done;
    });
    return all;
}

bool add_activities(const ActivityContext& ctx, std::vector<NewActivity>& batch, size_t* failed) {
    if (failed) *failed = batch.size();
    bool any_note = false, any_copy = false;
    for (const NewActivity& a : batch) {
        if (a.resources.empty()) continue;
        any_copy = true;
        if (!a.draft.note_text.empty()) any_note = true;
    }
    if (!any_copy) return true;
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return false;
    OptionalNoteSet notes(db, any_note);
    if (any_note && !notes.ok()) return false;  // its message was shown
    IdFloorUse floor(db);
    RecordStore& s = db.store;

    int rc = s.lock_on();
    if (rc != 0) {
        error_box_text(failure(StoreFailure::AddTask, rc, s));
        return false;
    }
    HighestIds ids;
    rc = highest_ids(s, ids);
    if (rc != 0) {
        s.lock_abandon();
        error_box_text(failure(StoreFailure::AddTask, rc, s));
        return false;
    }
    uint32_t serial = ids.serial;
    uint32_t group = ids.group;
    uint32_t note_id = ids.note;
    CalDate day = today();
    ClockTime time = now_time();
    std::vector<TaskBytes> tasks;
    std::vector<size_t> task_owner;  // the Activity of each copy
    std::vector<std::vector<uint8_t>> note_bytes;
    std::vector<size_t> note_owner;
    for (size_t k = 0; k < batch.size(); ++k) {
        if (batch[k].resources.empty()) continue;
        TaskRecord& a = batch[k].draft.record;
        const std::string& text = batch[k].draft.note_text;
        a.created_on = day;
        a.created_at = time;
        a.group = ++group;
        a.assigner = ctx.user;
        for (uint32_t id : batch[k].resources) {
            a.serial = ++serial;
            a.resource = id;
            a.note = 0;
            if (!text.empty()) {
                a.note = ++note_id;
                NoteRecord n;
                n.id = a.note;
                n.owner_serial = a.serial;
                n.text = text;
                note_bytes.push_back(encode_note(n, NoteLayout::Added));
                note_owner.push_back(k);
            }
            tasks.push_back(encode_task(a));
            task_owner.push_back(k);
        }
    }
    auto fail = [&](StoreFailure where, int code, size_t which) {
        std::string text = failure(where, code, s);
        s.lock_abandon();
        if (which < batch.size()) {
            if (failed) *failed = which;
            const TaskRecord& r = batch[which].draft.record;
            text += "\n\n" + std::string(kind_word(r.kind)) + " \"" + r.description + "\" of " +
                    mdy(r.start_date);
        }
        error_box_text(text);
        return false;
    };
    size_t bad = 0;
    if (!note_bytes.empty()) {
        std::vector<RecordStore::BatchRecord> recs;
        for (auto& b : note_bytes) recs.push_back({b.data(), static_cast<uint32_t>(b.size())});
        bad = recs.size();
        rc = s.rec_add_batch(kNoteFile, recs.data(), recs.size(), &bad);
        if (rc != 0)
            return fail(StoreFailure::AddNote, rc,
                        bad < recs.size() ? note_owner[bad] : batch.size());
    }
    std::vector<RecordStore::BatchRecord> recs;
    for (auto& b : tasks) recs.push_back({b.data(), static_cast<uint32_t>(b.size())});
    bad = recs.size();
    rc = s.rec_add_batch(kTasksFile, recs.data(), recs.size(), &bad);
    if (rc != 0)
        return fail(StoreFailure::AddTask, rc, bad < recs.size() ? task_owner[bad] : batch.size());
    // As for one add: the notes before the copies that name them.
    if (!note_bytes.empty()) s.commit_first(kNoteFile);
    rc = s.lock_release();
    if (rc != 0) {
        error_box_text(failure(StoreFailure::AddTask, rc, s));
        return false;
    }
    return true;
}

bool read_activity(const ActivityContext& ctx, uint32_t serial, ActivityDraft& out,
                   bool read_note_too, uint32_t* faults) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return false;
    TaskRecord r;
    if (read_task(db.store, serial, r, faults) != 0) return false;
    std::string text;
    if (read_note_too && r.note != 0) {
        // A note that is there but cannot be read must not come back as an empty text: an
        // editor would take that for a note the user emptied and delete it on save.
        bool failed = false;
        text = read_note(db, r.note, &failed).value_or(std::string());
        if (failed) return false;
    }
    out.record = std::move(r);
    out.note_text = std::move(text);
    return true;
}

bool rewrite_activity(const ActivityContext& ctx, ActivityDraft& draft, int mode, bool* refused) {
    if (refused) *refused = false;
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db, OpenFor::Save);
    if (!use.ok()) {
        if (refused) *refused = true;
        return false;
    }
    OptionalNoteSet notes(db, (mode & kRewriteNote) != 0, OpenFor::Save);
    IdFloorUse floor(db);  // a note added here takes a new id
    RecordStore& s = db.store;
    bool written = false, failed = false;
    retry_after_index_rebuild(s, [&] {
        failed = false;
        auto fail = [&](int rc) {
            const bool started = s.in_transaction();
            if (started) s.lock_abandon();
            error_box_text(failure(StoreFailure::AddTask, rc, s));
            failed = true;
            return started ? Attempt::Abandoned : Attempt::Done;
        };
        int rc = s.lock_on();
        if (rc != 0) return fail(rc);
        TaskRecord stored;
        rc = read_task(s, draft.record.serial, stored);
        if (rc == kNoRecord) {
            // Deleted meanwhile: there is nothing left to rewrite, and no retry changes that.
            s.lock_abandon();
            return Attempt::Done;
        }
        if (rc != 0) return fail(rc);
        TaskRecord& a = draft.record;
        a.note = stored.note;
        if (notes.ok()) {
            uint32_t next = 0;
            if (!draft.note_text.empty()) {
                a.note = store_note(s, stored.note, a.serial, draft.note_text, &next);
            } else if (stored.note != 0) {
                // The editor always loads the note: no text means the user emptied it.
                delete_note(s, stored.note);
                a.note = 0;
            }
        }
        rc = refind_task(s, a.serial);
        if (rc == 0) rc = write_task(s, a, false);
        if (rc != 0) return fail(rc);
        rc = s.lock_release();
        if (rc != 0) {
            error_box_text(failure(StoreFailure::AddTask, rc, s));
            failed = true;
            return Attempt::Done;
        }
        written = true;
        return Attempt::Done;
    });
    if (refused) *refused = failed;
    return written;
}

namespace {

// Deletes the records with these serials and their notes in one transaction, then discards
// the slates that no record of their group names any more. Returns the number deleted, -1 on
// failure. Without the note set the records still go (their notes are left behind).
int delete_tasks(const ActivityContext& ctx, RecordStore& s, const std::vector<uint32_t>& serials) {
    const CalendarDb db = db_of(ctx);
    OptionalNoteSet notes(db, true);
    IdFloorUse kept(db);  // for the slates of copies kept for Undo
    int deleted = 0;
    std::vector<std::string> orphans;
    retry_after_index_rebuild(s, [&] {
        deleted = -1;
        if (s.lock_on() != 0) return Attempt::Done;
        int count = 0;
        std::set<std::string> slates;
        uint32_t group = 0;
        for (uint32_t serial : serials) {
            TaskRecord r;
            if (read_task(s, serial, r) != 0) continue;  // gone meanwhile
            if (s.rec_delete(kTasksFile) != 0) {
                // An index found damaged once this change had deleted some: all of them
                // come back, and the whole deletion is made again after the rebuild.
                if (s.index_rebuild_pending()) {
                    s.lock_abandon();
                    return Attempt::Abandoned;
                }
                continue;
            }
            ++count;
            group = r.group;
            if (notes.ok() && r.note != 0) delete_note(s, r.note);
            if (!r.object_file.empty()) slates.insert(r.object_file);
        }
        orphans = orphaned_slates(s, group, slates);
        // The tasks go first: a crash between the two commits leaves a note nothing names,
        // never an Activity naming a deleted note.
        if (notes.ok()) s.commit_first(kTasksFile);
        if (s.lock_release() == 0) deleted = count;
        return Attempt::Done;
    });
    if (deleted >= 0) discard_slates(ctx, orphans);
    return deleted;
}

}  // namespace

int delete_activity(const ActivityContext& ctx, uint32_t serial, bool confirm) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return kDeclined;
    TaskRecord r;
    int rc = read_task(db.store, serial, r);
    if (rc != 0) return rc;
    if (confirm) {
        if (!may_change(ctx, r)) {
            error_box_text("Only the Assigner or the Resource itself can delete a Record !");
            return kRefused;
        }
        if (!ask_yes(confirm_text(ctx, r, "Deleted", "delete"))) return kDeclined;
    }
    return delete_tasks(ctx, db.store, {serial}) == 1 ? kDeleted : kDeclined;
}

int confirm_deletion(const ActivityContext& ctx, const TaskRecord& rec) {
    if (!may_change(ctx, rec)) {
        error_box_text("Only the Assigner or the Resource itself can delete a Record !");
        return kRefused;
    }
    return ask_yes(confirm_text(ctx, rec, "Deleted", "delete")) ? kDeleted : kDeclined;
}

int delete_copy(const ActivityContext& ctx, uint32_t resource, const TaskRecord& rec) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return kRefused;
    std::vector<TaskRecord> copies;
    read_group(db.store, rec.group, copies);
    for (const TaskRecord& c : copies) {
        if (c.resource != resource) continue;
        if (c.assigner != ctx.user) return kRefused;
        return delete_tasks(ctx, db.store, {c.serial}) == 1 ? kDeleted : kRefused;
    }
    return kRefused;
}

bool delete_group(const ActivityContext& ctx, const TaskRecord& rec) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return false;
    std::vector<TaskRecord> copies;
    read_group(db.store, rec.group, copies);
    std::vector<uint32_t> serials;
    for (const TaskRecord& c : copies) serials.push_back(c.serial);
    return delete_tasks(ctx, db.store, serials) > 0;
}

int delete_activities(const ActivityContext& ctx, const std::vector<uint32_t>& serials) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return -1;
    return delete_tasks(ctx, db.store, serials);
}

std::vector<uint32_t> group_resources(const ActivityContext& ctx, const TaskRecord& rec) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return {};
    std::vector<TaskRecord> copies;
    if (read_group(db.store, rec.group, copies) != 0) return {};
    std::vector<uint32_t> ids;
    for (const TaskRecord& c : copies) ids.push_back(c.resource);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool group_has_copies(const ActivityContext& ctx, const TaskRecord& rec) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return false;
    int n = 0;
    TaskBytes buf;
    scan_set(db.store, kTaskGroupIndex, rec.group, buf.data(), [&] { return ++n < 2; });
    return n >= 2;
}

namespace {

// The changes of update_group inside its transaction; the first failed result, or 0.
int change_group(RecordStore& s, ActivityDraft& draft, const std::vector<uint32_t>& remove,
                 const std::vector<uint32_t>& add, const std::vector<uint32_t>& new_ids,
                 std::vector<std::string>& orphans) {
    auto in = [](const std::vector<uint32_t>& v, uint32_t id) {
        return std::find(v.begin(), v.end(), id) != v.end();
    };
    TaskRecord& a = draft.record;
    const std::string& text = draft.note_text;
    std::vector<TaskRecord> copies;
    int rc = read_group(s, a.group, copies);
    uint32_t next_note = 0;
    std::set<std::string> slates;
    std::set<uint32_t> present;
    for (const TaskRecord& c : copies) {
        if (rc != 0) break;
        if (in(new_ids, c.resource)) {
            present.insert(c.resource);
            a.serial = c.serial;
            a.resource = c.resource;
            if (!text.empty()) {
                a.note = store_note(s, c.note, c.serial, text, &next_note);
            } else {
                // The editor always loads the note: no text means the user emptied it.
                if (c.note != 0) delete_note(s, c.note);
                a.note = 0;
            }
            rc = refind_task(s, c.serial);
            if (rc == 0) rc = write_task(s, a, false);
        } else if (in(remove, c.resource)) {
            if (c.note != 0) delete_note(s, c.note);
            rc = refind_task(s, c.serial);
            if (rc == 0) rc = s.rec_delete(kTasksFile);
            if (!c.object_file.empty()) slates.insert(c.object_file);
        }
    }
    HighestIds ids;
    if (rc == 0) rc = highest_ids(s, ids);
    uint32_t serial = ids.serial;
    for (uint32_t id : add) {
        if (rc != 0) break;
        if (present.count(id)) continue;  // this Resource has its copy already
        a.serial = ++serial;
        a.resource = id;
        a.note = text.empty() ? 0 : store_note(s, 0, a.serial, text, &next_note);
        rc = write_task(s, a, true);
    }
    if (rc == 0) orphans = orphaned_slates(s, a.group, slates);
    return rc;
}

}  // namespace

bool update_group(const ActivityContext& ctx, ActivityDraft& draft,
                  const std::vector<uint32_t>& old_ids, const std::vector<uint32_t>& new_ids) {
    // Ids in both lists stay, ids only in the new list are added, ids only in the old one go.
    std::vector<uint32_t> add, remove;
    size_t i = 0, j = 0;
    while (i < old_ids.size() || j < new_ids.size()) {
        if (j == new_ids.size() || (i < old_ids.size() && old_ids[i] < new_ids[j])) {
            remove.push_back(old_ids[i++]);
        } else if (i == old_ids.size() || new_ids[j] < old_ids[i]) {
            add.push_back(new_ids[j++]);
        } else {
            ++i;
            ++j;
        }
    }
    CalendarDb db = db_of(ctx);
    OpenSets sets(db, {kTasksFile, kNoteFile}, OpenFor::Save);
    if (!sets.ok()) return false;
    IdFloorUse floor(db);
    RecordStore& s = db.store;
    bool done = false;
    std::vector<std::string> orphans;
    retry_after_index_rebuild(s, [&] {
        done = false;
        int rc = s.lock_on();
        if (rc != 0) {
            error_box_text(failure(StoreFailure::AddTask, rc, s));
            return Attempt::Done;
        }
        rc = change_group(s, draft, remove, add, new_ids, orphans);
        if (rc != 0) {
            s.lock_abandon();
            error_box_text(failure(StoreFailure::AddTask, rc, s));
            return Attempt::Abandoned;
        }
        rc = s.lock_release();
        if (rc != 0) {
            error_box_text(failure(StoreFailure::AddTask, rc, s));
            return Attempt::Done;
        }
        done = true;
        return Attempt::Done;
    });
    if (!done) return false;
    discard_slates(ctx, orphans);
    return true;
}

namespace {

// Re-reads the stored copy inside one transaction, lets `change` alter it and rewrites it;
// the note stays as it is. False when the copy is gone or the write failed.
template <class Change>
bool change_stored(const ActivityContext& ctx, uint32_t serial, Change change) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return false;
    RecordStore& s = db.store;
    int rc = locked_write(s, [&] {
        TaskRecord r;
        int r1 = read_task(s, serial, r);
        if (r1 != 0) return r1;
        change(r);
        return write_task(s, r, false);
    });
    if (rc != 0 && rc != kNoRecord) error_box_text(failure(StoreFailure::RewriteNote, rc, s));
    return rc == 0;
}

}  // namespace

bool mark_done(const ActivityContext& ctx, const TaskRecord& rec, bool confirm) {
    ActivityDraft stored;
    if (!read_activity(ctx, rec.serial, stored, false)) return false;
    const TaskRecord& r = stored.record;
    // The only check of who may mark it, whatever the path below.
    if (!may_change(ctx, r)) return false;
    if (r.repeats()) {
        TaskBytes bytes = encode_task(r);
        RepeatRule rule = read_repeat_rule(bytes.data());
        int answer = 2;
        if (count_occurrences(rule, 2) >= 2)
            answer = ctx.ask_done_repeat ? ctx.ask_done_repeat(r) : 0;
        if (answer == 1) {
            RepeatRule after;
            if (!rule_after_first_done(rule, after)) return false;
            return change_stored(ctx, r.serial, [&](TaskRecord& t) {
                t.repeat_first = after.first_date;
                t.start_date = after.start_date;
                t.stop_date = after.stop_date;
            });
        }
        if (answer != 2) return false;
    } else if (confirm && !ask_yes(confirm_text(ctx, r, "marked as Done", "mark"))) {
        return false;
    }
    CalDate day = today();
    ClockTime time = now_time();
    return change_stored(ctx, r.serial, [&](TaskRecord& t) {
        t.set_done_stamp(day, time);
        t.kind |= TaskRecord::kKindDone;
    });
}

bool clean_up_done(const ActivityContext& ctx, int interval, int* moved) {
    if (moved) *moved = 0;
    CalendarDb db = db_of(ctx);
    std::vector<uint32_t> serials;
    {
        OpenSets sets(db, {kTasksFile, kDoneFile, kNoteFile});
        if (!sets.ok()) return false;
        if (highest_serial(db.store, kDoneSerialIndex) == 0) {
            error_box_text("Error reading database file !.");
            return false;
        }
        CalDate day = today();
        JulianDay today_j = julian_day(day);
        std::set<uint32_t> seen;  // a repeating Activity comes once per occurrence
        scan_activities(
            ctx, ctx.user, TaskRecord::kKindDone, CalDate{1, 1, 1950}, day,
            [&](const TaskRecord& r) {
                CalDate done = r.done_date();
                if (!is_valid_date(done)) return 1;
                if (today_j - julian_day(done) >= interval && seen.insert(r.serial).second)
                    serials.push_back(r.serial);
                return 1;
            });
    }
    if (serials.empty()) return true;
    // All of them in one transaction, kept for Undo like any other bulk removal; the done
    // records go in first, so an Activity is never in neither file.
    const int n = remove_recoverably(ctx, serials, RemovalKind::CleanUp);
    if (n < 0) return true;  // the store's message was shown; nothing was moved
    if (moved) *moved = n;
    if (n > 0 && ctx.reload_views) ctx.reload_views();
    return true;
}

bool set_group_slate(const ActivityContext& ctx, uint32_t serial, const std::string& name) {
    if (!name.empty() && !rec::is_bare_file_name(name)) return false;
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    if (!use.ok()) return false;
    RecordStore& s = db.store;
    int rc = locked_write(s, [&] {
        TaskRecord r;
        int r1 = read_task(s, serial, r);
        if (r1 != 0) return r1;
        std::vector<TaskRecord> copies;
        r1 = read_group(s, r.group, copies);
        if (r1 != 0) return r1;
        for (TaskRecord& c : copies) {
            // Only the slate name changes: each copy is re-read inside the transaction.
            TaskRecord fresh;
            r1 = read_task(s, c.serial, fresh);
            if (r1 == kNoRecord) continue;
            if (r1 != 0) return r1;
            fresh.object_file = name;
            r1 = write_task(s, fresh, false);
            if (r1 != 0) return r1;
        }
        return 0;
    });
    if (rc != 0 && rc != kNoRecord) error_box_text(failure(StoreFailure::RewriteNote, rc, s));
    return rc == 0;
}

uint32_t highest_task_serial(const ActivityContext& ctx) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    return use.ok() ? highest_serial(db.store, kTaskSerialIndex) : 0;
}

uint32_t highest_group(const ActivityContext& ctx) {
    CalendarDb db = db_of(ctx);
    TasksSetUse use(db);
    return use.ok() ? highest_serial(db.store, kTaskGroupIndex) : 0;
}

bool remove_slate_file(const std::string& calendar_dir, const std::string& object_file) {
    if (!rec::is_bare_file_name(object_file) || calendar_dir.empty()) return false;
    int dir = ::open(calendar_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    // The OBJ folder of a shared calendar could have been replaced by a link to elsewhere.
    int obj = ::openat(dir, "OBJ", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (obj < 0) return false;
    // unlinkat removes a symlink itself, never what it points to.
    bool ok = ::unlinkat(obj, object_file.c_str(), 0) == 0;
    ::close(obj);
    return ok;
}

}  // namespace varnola
