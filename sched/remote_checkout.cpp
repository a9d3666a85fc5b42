// Check-out of a transaction calendar, the pieces both commands share, the error log and
// the release of a check-out.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/store_files.h"
#include "platform/string_table.h"
#include "sched/remote_calendar.h"
#include "sched/remote_digest.h"
#include "sched/remote_p.h"
#include "store/calendar_files.h"
#include "store/calendar_set.h"
#include "store/done_record.h"
#include "store/note_record.h"

namespace varnola {

namespace remote_internal {

// Walks the whole tasks set by serial and appends to `out` without clearing it. records[i] is
// always decoded from raw[i], because both are pushed together. Returns 0 at the normal end of the
// index; on another code `out` holds only what was read before the scan stopped.
int load_tasks(const CalendarDb& db, const std::function<bool(const TaskRecord&)>& keep,
               LoadedTasks& out) {
    OpenSets sets(db, {kTasksFile});
    if (!sets.ok()) return kErrNotOpen;
    TaskRecord::Bytes buf{};
    int rc = db.store.read_first(kTaskSerialIndex, buf.data());
    while (rc == 0 || rc == kErrRecordDamaged) {
        TaskRecord r;
        if (rc == 0 && decode_task(buf, r)) {
            // `keep` sees only records that decode. A damaged one is counted whoever it belongs
            // to, since its Resource and assigner cannot be read.
            if (keep(r)) {
                out.records.push_back(std::move(r));
                out.raw.push_back(buf);
            }
        } else {
            ++out.damaged;
        }
        rc = db.store.read_next(kTaskSerialIndex, buf.data());
    }
    return rc == kNoRecord ? 0 : rc;
}

// With `all` the index is walked and `ids` ignored; otherwise each id is looked up by key. An id
// with no note is passed over uncounted, and a keyed read that fails shows only in *damaged while
// the result stays 0, so a caller that needs every note must look at both.
int load_notes(const CalendarDb& db, const std::set<uint32_t>& ids, bool all,
               std::map<uint32_t, std::vector<uint8_t>>& out, int* damaged) {
    // No ids means no work, so Activities without notes do not depend on the note file opening.
    if (!all && ids.empty()) return 0;
    OpenSets sets(db, {kNoteFile});
    if (!sets.ok()) return kErrNotOpen;
    RecordStore& s = db.store;
    uint8_t fixed[NoteRecord::kFixedPart];
    // var_length and read_var are given no id: they work on the record the store stands on. Call
    // this only straight after a successful read of that note's fixed part.
    auto take = [&](uint32_t id) {
        const uint32_t length = s.var_length(kNoteFile);
        std::vector<uint8_t> bytes(length);
        if (s.read_var(kNoteFile, bytes.data(), length) != 0) {
            if (damaged) ++*damaged;
            return;
        }
        out[id] = std::move(bytes);
    };
    if (all) {
        int rc = s.read_first(kNoteIdIndex, fixed);
        while (rc == 0 || rc == kErrRecordDamaged) {
            if (rc == 0)
                take(rec::get_u32(std::span<const uint8_t>(fixed), NoteRecord::kOffsetId));
            else if (damaged)
                ++*damaged;
            rc = s.read_next(kNoteIdIndex, fixed);
        }
        return rc == kNoRecord ? 0 : rc;
    }
    for (uint32_t id : ids) {
        const KeyBytes key = key_of(s, kNoteIdIndex, id);
        const int rc = s.read_equal(kNoteIdIndex, key.bytes, fixed);
        if (rc == 0)
            take(id);
        else if (rc != kNoRecord && damaged)
            ++*damaged;
    }
    return 0;
}

// Damaged or undecodable Resources are left out and not counted, so 0 says only that the index was
// walked to its end. When `raw` is given and both vectors start empty, raw[i] holds the bytes of
// out[i].
int load_resources(const CalendarDb& db, std::vector<ResourceRecord>& out,
                   std::vector<ResourceRecord::Bytes>* raw) {
    OpenSets sets(db, {kResFile});
    if (!sets.ok()) return kErrNotOpen;
    ResourceRecord::Bytes buf{};
    int rc = db.store.read_first(kResIdIndex, buf.data());
    while (rc == 0 || rc == kErrRecordDamaged) {
        ResourceRecord r;
        if (rc == 0 && decode_resource(buf, r)) {
            out.push_back(std::move(r));
            if (raw) raw->push_back(buf);
        }
        rc = db.store.read_next(kResIdIndex, buf.data());
    }
    return rc == kNoRecord ? 0 : rc;
}

// Returns the distinct groups found in the done file, so several records of one group give one
// entry. An empty set can also mean that the file would not open; the caller is not told which.
std::set<uint32_t> load_done_groups(const CalendarDb& db) {
    std::set<uint32_t> groups;
    if (db.store.set_open(calendar_file_def(kDoneFile, db.dir)) != 0) return groups;
    DoneRecord::Bytes buf{};
    int rc = db.store.read_first(kDoneSerialIndex, buf.data());
    while (rc == 0 || rc == kErrRecordDamaged) {
        if (rc == 0)
            groups.insert(rec::get_u32(std::span<const uint8_t>(buf), DoneRecord::kOffsetGroup));
        rc = db.store.read_next(kDoneSerialIndex, buf.data());
    }
    db.store.set_close(calendar_file_def(kDoneFile, db.dir));
    return groups;
}

void clock_now(CalDate& date, ClockTime& time) {
    // Date and time come from a single reading; two readings around midnight could pair one day's
    // date with the other day's time.
    const LocalMoment m = program_clock().now();
    date = CalDate{uint8_t(m.day), uint8_t(m.month), int16_t(m.year)};
    time = ClockTime{uint8_t(m.second), uint8_t(m.minute), uint8_t(m.hour), 0};
}

// `format` must take exactly three %d, in the order result code, detail1, detail2, as
// kRegistryFailed does. Text beyond 511 characters is cut off.
std::string error_text(int rc, const RecordStore& store, const char* format) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, rc, store.detail1(), store.detail2());
    return buf;
}

}  // namespace remote_internal

using namespace remote_internal;

std::string remote_moment_text(CalDate d, ClockTime t, const RegionalSettings& intl) {
    return format_date_long(d, intl) + " " + format_time_seconds(t, intl);
}

std::string refuse_remote_directory(const RemoteContext& ctx, const std::string& dir,
                                    bool for_update) {
    // This has to come before the test of dir.front(), which is undefined on an empty string.
    if (dir.empty()) return load_string(remote_str::kNoPath);
    if (dir.size() > kRemotePathLimit) return remote_text::kTooLong;
    if (dir.front() != '/') return remote_text::kNotAbsolute;
    // The calendar in use must be refused here: create_transaction_calendar deletes the old sets
    // of an existing directory before it builds the copy.
    if (normalise_calendar_dir(dir) == normalise_calendar_dir(ctx.calendar_dir) ||
        same_directory(dir, ctx.calendar_dir))
        return for_update ? remote_text::kIsCurrentUpdate : remote_text::kIsCurrentCheckout;
    return {};
}

std::vector<CheckoutEntry> held_checkouts(const RemoteContext& ctx) {
    std::vector<CheckoutEntry> all, held;
    read_checkout_entries(ctx.db(), all);
    // Everything but Released counts as held, so a check-out that failed halfway and still stands
    // at CheckingOut is listed too.
    for (CheckoutEntry& e : all)
        if (e.user == ctx.user && e.state != CheckoutState::Released) held.push_back(std::move(e));
    return held;
}

namespace {

void line1(WaitWindow* w, const std::string& text) {
    if (w) w->set_line1(text);
}

// Adds every record in one transaction of the set `file` (opened and closed here).
int add_all(const CalendarDb& db, int file, const std::function<int(RecordStore&)>& add_records) {
    OpenSets sets(db, {file});
    if (!sets.ok()) return kErrNotOpen;
    return locked_write(db.store, [&] { return add_records(db.store); });
}

}  // namespace

// A failure before add_checkout_entry succeeds leaves `dir` untouched. After that point a failure
// leaves the entry at CheckingOut, until release_checkout is called for it. *made is filled only
// when the result is true.
bool create_transaction_calendar(const RemoteContext& ctx, const std::string& dir, WaitWindow* wait,
                                 CheckoutEntry* made) {
    const CalendarDb local = ctx.db();
    line1(wait, load_string(remote_str::kCreating));

    // What the copy takes is read first and written from memory, so the registry's record
    // of it is exactly what the transaction calendar holds.
    const std::optional<CalendarRecord> calendar =
        read_calendar_record(*ctx.store, ctx.calendar_dir);
    if (!calendar) {
        error_box_id(remote_str::kCorrupt);
        return false;
    }
    LoadedTasks tasks;
    const uint32_t user = ctx.user;
    // The choice is made per record, not per group. If another user assigned a group to three
    // Resources, one of them this user, only this user's record is taken; if this user assigned
    // it, all three are.
    int rc = load_tasks(
        local, [user](const TaskRecord& r) { return r.resource == user || r.assigner == user; },
        tasks);
    std::set<uint32_t> note_ids;
    for (const TaskRecord& r : tasks.records)
        if (r.note != 0) note_ids.insert(r.note);
    std::map<uint32_t, std::vector<uint8_t>> notes;
    int damaged_notes = 0;
    if (rc == 0) rc = load_notes(local, note_ids, false, notes, &damaged_notes);
    std::vector<ResourceRecord> resources;
    std::vector<ResourceRecord::Bytes> raw_resources;
    if (rc == 0) rc = load_resources(local, resources, &raw_resources);
    // One damaged record anywhere in the tasks file stops the check-out, even if it may be someone
    // else's, because load_tasks counts it before `keep` can ask.
    if (rc != 0 || tasks.damaged > 0 || damaged_notes > 0) {
        // A copy without some of the user's work would later look like deletions.
        error_box_id(remote_str::kCopyFailed);
        return false;
    }

    CheckoutEntry entry;
    // The same id goes into the copy's calendar record at the end; it ties the directory to this
    // registry entry.
    entry.id = new_checkout_id();
    entry.user = user;
    clock_now(entry.checkout_on, entry.checkout_at);
    entry.state = CheckoutState::CheckingOut;
    entry.directory = normalise_calendar_dir(dir);
    entry.host = ctx.host;
    for (const ResourceRecord& r : resources) entry.resources.push_back({r.id, r.description});
    {
        // Group content as copied: the first copy (lowest serial), its note, the Resources.
        std::map<uint32_t, std::vector<const TaskRecord*>> groups;
        // The pointers lead into tasks.records, which must not grow or move until the hashes are
        // made. load_tasks read by serial, so each group's first pointer is its lowest serial.
        for (const TaskRecord& r : tasks.records) groups[r.group].push_back(&r);
        for (auto& [group, copies] : groups) {
            std::vector<std::string> texts;
            for (const TaskRecord* c : copies) {
                std::string text;
                if (auto it = notes.find(c->note); c->note != 0 && it != notes.end()) {
                    NoteRecord n;
                    if (decode_note(it->second, n)) text = n.text;
                }
                // One text is pushed per copy, empty when it has no readable note, so texts[i]
                // stays beside copies[i]. Three copies of which the second has note 0 give { text,
                // "", text }.
                texts.push_back(std::move(text));
            }
            // The records are added to the copy byte for byte, so the group has the same number
            // there as here.
            entry.groups.push_back(
                {group, group, GroupOrigin::Copied, group_hashes(copies, texts)});
        }
    }
    // Registered before anything in `dir` changes, so no finished copy can exist whose id the
    // registry has never held.
    rc = add_checkout_entry(local, entry);
    if (rc != 0) {
        error_box_text(error_text(rc, *ctx.store, remote_text::kRegistryFailed));
        return false;
    }

    // The user agreed to overwrite an existing directory: its old sets go first, so that
    // create_calendar does not ask a second time.
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) delete_old_databases(dir);
    if (!create_calendar(*ctx.store, dir, wait, false)) return false;
    line1(wait, load_string(remote_str::kCreating));
    const CalendarDb remote{*ctx.store, dir};
    rc = add_all(remote, kResFile, [&](RecordStore& s) {
        // The stored bytes are added as they were read, not encoded anew, so nothing the decoder
        // passes over is lost. The first failing add ends the loop with its code.
        for (const auto& b : raw_resources)
            if (int r = s.rec_add(kResFile, b.data())) return r;
        return 0;
    });
    // Notes before the Activities that name them.
    if (rc == 0)
        rc = add_all(remote, kNoteFile, [&](RecordStore& s) {
            for (const auto& [id, bytes] : notes)
                if (int r = s.rec_add_var(kNoteFile, bytes.data(), uint32_t(bytes.size())))
                    return r;
            return 0;
        });
    // Each step runs only while rc is 0, so the calendar record is never added to a copy that
    // lacks an earlier set.
    if (rc == 0)
        rc = add_all(remote, kTasksFile, [&](RecordStore& s) {
            for (const auto& b : tasks.raw)
                if (int r = s.rec_add(kTasksFile, b.data())) return r;
            return 0;
        });
    if (rc == 0) {
        // The commit point: a copy without this record is refused by every Update.
        CalendarRecord t = *calendar;
        t.checkout_id = entry.id;
        t.checkout_on = entry.checkout_on;
        t.checkout_at = entry.checkout_at;
        t.value250 = 1;
        t.checkout_user = user;
        const CalendarRecord::Bytes bytes = encode_calendar_record(t);
        rc = add_all(remote, kConfigFile,
                     [&](RecordStore& s) { return s.rec_add(kConfigFile, bytes.data()); });
    }
    if (rc != 0) {
        error_box_id(remote_str::kCopyFailed);
        return false;
    }
    entry.state = CheckoutState::Out;
    rc = rewrite_checkout_entry(local, entry);
    if (rc != 0) {
        // The copy is whole and its id is registered as being checked out, which an Update
        // accepts: the offline work is not stranded.
        error_box_text(error_text(rc, *ctx.store, remote_text::kRegistryFailed));
    }
    if (made) *made = entry;
    return true;
}

bool release_checkout(const RemoteContext& ctx, uint32_t entry_number) {
    std::vector<CheckoutEntry> all;
    if (read_checkout_entries(ctx.db(), all) != 0) return false;
    for (CheckoutEntry& e : all) {
        if (e.number != entry_number) continue;
        // An entry at CheckingOut may be released as well, which clears a check-out that never
        // finished. Only a failed rewrite shows a message; the other refusals just return false.
        if (e.user != ctx.user || e.state == CheckoutState::Released) return false;
        e.state = CheckoutState::Released;
        const int rc = rewrite_checkout_entry(ctx.db(), e);
        if (rc != 0) error_box_text(error_text(rc, *ctx.store, remote_text::kRegistryFailed));
        return rc == 0;
    }
    return false;
}

// ---- The error log ----

std::string merge_log_path() {
    std::string base;
    // A relative value is ignored like an unset one: write_merge_log accepts only paths that start
    // with a slash.
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && s[0] == '/') {
        base = s;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME=/h the log is /h/.local/state/varnola/error.log; without an absolute HOME it
        // goes below /tmp.
        base = std::string(home && home[0] == '/' ? home : "/tmp") + "/.local/state";
    }
    return normalise_calendar_dir(base) + "/varnola/error.log";
}

bool write_merge_log(const std::string& path, const std::string& text) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.empty() || path.front() != '/') return false;
    // For "/error.log" the folder is empty, the walk below does nothing and the file is made in
    // the root itself.
    const std::string folder = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    // Walk down from / one folder at a time, each opened without following a link, making
    // the missing ones.
    int dirfd = ::open("/", O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    size_t pos = 1;
    // Empty parts are skipped: "/a//b" opens "a", finds nothing between the two slashes, then
    // opens "b". The walk keeps one descriptor, and a folder that cannot be opened makes it
    // negative, which ends the loop.
    while (dirfd >= 0 && pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos) next = folder.size();
        const std::string part = folder.substr(pos, next - pos);
        pos = next + 1;
        if (part.empty()) continue;
        int sub = ::openat(dirfd, part.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        // Only a missing name is created. A link or a plain file there fails with another error,
        // so a log path that runs through a symlinked folder gives false.
        if (sub < 0 && errno == ENOENT && ::mkdirat(dirfd, part.c_str(), 0700) == 0)
            sub = ::openat(dirfd, part.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dirfd);
        dirfd = sub;
    }
    if (dirfd < 0) return false;
    const std::string temp = name + ".tmp" + unique_temp_tag();
    // The temporary file lies in the target folder, so the rename stays within one directory, and
    // its mode 0600 becomes that of the log.
    int fd =
        ::openat(dirfd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        // write may take less than asked: of 10000 bytes it may take 4096, and the next call
        // offers the remaining 5904. A result of 0 counts as failure, or the loop might never end.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    if (fd >= 0) {
        // The calls stand before `&& ok` so that they run even after a failed write; the other way
        // round the descriptor would stay open. Syncing before the rename keeps a crash from
        // leaving the log's name on unwritten data.
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    // rename replaces whatever is at the name, a planted link included, without following it.
    ok = ok && ::renameat(dirfd, temp.c_str(), dirfd, name.c_str()) == 0;
    if (!ok) ::unlinkat(dirfd, temp.c_str(), 0);
    ::close(dirfd);
    return ok;
}

}  // namespace varnola
