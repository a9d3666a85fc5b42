// varnola-store: inspection and repair of a calendar's record files.
//
//   varnola-store create DIR              a new, empty calendar: its folders and seven sets
//   varnola-store check DIR               every set; exit 0 only when all are clean
//   varnola-store repair DIR              back up, quarantine unreadable records, rebuild
//   varnola-store dump DIR SET            records of one set (res, tasks, ..., checkout, undo) by
//                                         field and hex
//   varnola-store hold-lock DIR SET SECS  hold the set's exclusive lock (for tests)
//
// The check-out registry ("checkout") and the recovery set of bulk removals ("undo") are made
// on first use: check and repair take them along when the calendar has them.
//
// Every line about a file names it ("tasks.IDX: ..."). The calendar directory is shared and
// may hold anything: a symbolic link in place of a set file is refused and never followed,
// a file that is not of its set is set aside by repair, never overwritten.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "dates/caldate.h"
#include "platform/ole_object.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/calendar_set.h"
#include "store/checkout_registry.h"
#include "store/done_record.h"
#include "store/note_record.h"
#include "store/record_codec.h"
#include "store/removal_undo.h"
#include "store/resource_record.h"
#include "store/slate_file.h"
#include "store/task_record.h"
#include "store/task_span.h"
#include "tools/record_dump.h"

using namespace varnola;

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: varnola-store create DIR\n"
        "       varnola-store check DIR\n"
        "       varnola-store repair DIR\n"
        "       varnola-store dump DIR SET\n"
        "       varnola-store hold-lock DIR SET SECONDS\n"
        "       varnola-store slate DIR NAME   (a work slate of OBJ and its objects)\n"
        "SET is one of res, tasks, donetask, status, config, mail, note, checkout, undo,\n"
        "or task (an archive's Activities; check DIR of an archive checks task and note)\n");
    return 2;
}

// An archive's Activities: a set in the tasks layout under the base name "task", beside the
// archive's "note" set. Both are defined as the program opens them, with the transaction
// calendar's numbers.
constexpr int kArchiveTaskSet = 1000;
constexpr int kArchiveNoteSet = 1001;

// True for a directory holding an archive and no calendar.
bool is_archive_dir(const std::string& dir) {
    struct stat st;
    return ::stat((dir + "/tasks.DAT").c_str(), &st) != 0 &&
           ::stat((dir + "/task.DAT").c_str(), &st) == 0;
}

// The record layout a set's records are described by.
int layout_of(int n) {
    if (n == kArchiveTaskSet) return kTasksFile;
    return n == kArchiveNoteSet ? int{kNoteFile} : n;
}

int set_number(const std::string& name) {
    if (name == "task") return kArchiveTaskSet;
    for (int n : kCalendarSetOrder)
        if (name == file_base_name(n)) return n;
    if (name == kCheckoutSetName) return kCheckoutFile;
    if (name == kUndoSetName) return kUndoFile;
    return -1;
}

const char* set_base_name(int n) {
    if (n == kArchiveTaskSet) return "task";
    if (n == kArchiveNoteSet) return file_base_name(kNoteFile);
    if (n == kUndoFile) return kUndoSetName;
    return n == kCheckoutFile ? kCheckoutSetName : file_base_name(n);
}

FileDef set_def(int n, const std::string& dir) {
    if (n == kArchiveTaskSet || n == kArchiveNoteSet) {
        FileDef def =
            calendar_file_def(n == kArchiveTaskSet ? kRemoteTasksFile : kRemoteNoteFile, dir);
        def.path = dir + "/" + set_base_name(n);
        return def;
    }
    if (n == kUndoFile) return undo_set_def(dir);
    return n == kCheckoutFile ? checkout_registry_def(dir) : calendar_file_def(n, dir);
}

std::string store_error_text(int rc, int detail2) {
    switch (rc) {
        case kErrIO:
            return std::string("input/output error (") + std::strerror(detail2) + ")";
        case kErrDuplicateKey:
            return "duplicate key";
        case kErrLockTimeout:
            return "lock not obtained within the timeout";
        case kErrBadFormat:
            return "not a file of this set";
        case kErrDamaged:
            return "damaged (page " + std::to_string(detail2) + ")";
        case kErrRecordDamaged:
            return "damaged record (page " + std::to_string(detail2) + ")";
        case kErrReadOnly:
            return "read-only";
        default:
            return "store error";
    }
}

// What lies at one set file's path, looked at without following a link.
enum class FileState { Regular, Missing, Symlink, NotRegular, ReadOnly, Unreadable };

struct SetFile {
    std::string path;  // absolute
    std::string name;  // "tasks.DAT"
    FileState state = FileState::Missing;
    int err = 0;
};

SetFile inspect(const std::string& base_path, const char* base, const char* ext) {
    SetFile f{base_path + ext, std::string(base) + ext};
    struct stat st;
    if (::lstat(f.path.c_str(), &st) != 0) {
        f.err = errno;
        f.state = errno == ENOENT ? FileState::Missing : FileState::Unreadable;
        return f;
    }
    if (S_ISLNK(st.st_mode)) {
        f.state = FileState::Symlink;
        return f;
    }
    if (!S_ISREG(st.st_mode)) {
        f.state = FileState::NotRegular;
        return f;
    }
    // Opening for writing changes nothing, and it is the only test that also sees a
    // read-only mount, an immutable file and what the process's credentials allow.
    int fd = ::open(f.path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        f.state = FileState::Regular;
    } else {
        f.err = errno;
        f.state = errno == EACCES || errno == EPERM || errno == EROFS ? FileState::ReadOnly
                                                                      : FileState::Unreadable;
    }
    return f;
}

std::string state_fault(const SetFile& f) {
    switch (f.state) {
        case FileState::Regular:
            return "";
        case FileState::Missing:
            return f.name + ": missing";
        case FileState::Symlink:
            return f.name + ": a symbolic link; refused, not followed";
        case FileState::NotRegular:
            return f.name + ": not a regular file";
        case FileState::ReadOnly:
            return f.name + ": read-only (" + std::strerror(f.err) +
                   "); the calendar cannot be written";
        case FileState::Unreadable:
            return f.name + ": cannot be opened (" + std::strerror(f.err) + ")";
    }
    return "";
}

struct SetState {
    int number;
    FileDef def;
    SetFile dat, idx;
};

SetState inspect_set(const std::string& dir, int n) {
    if (n == kNoteFile && is_archive_dir(dir)) n = kArchiveNoteSet;
    SetState s{n, set_def(n, dir), {}, {}};
    s.dat = inspect(s.def.path, set_base_name(n), ".DAT");
    s.idx = inspect(s.def.path, set_base_name(n), ".IDX");
    return s;
}

// The calendar's sets, with the check-out registry and the recovery set when it has them.
std::vector<int> sets_of(const std::string& dir) {
    if (is_archive_dir(dir)) return {kArchiveTaskSet, kArchiveNoteSet};
    std::vector<int> sets(std::begin(kCalendarSetOrder), std::end(kCalendarSetOrder));
    for (int extra : {int{kCheckoutFile}, int{kUndoFile}}) {
        const SetState s = inspect_set(dir, extra);
        if (s.dat.state != FileState::Missing || s.idx.state != FileState::Missing)
            sets.push_back(extra);
    }
    return sets;
}

bool is_directory(const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::printf("%s: not a directory\n", dir.c_str());
        return false;
    }
    return true;
}

// Messages of the store go to stderr (the default prompter); a directory that holds a
// calendar's files already is refused, never overwritten.
int create(std::string dir) {
    if (dir.empty()) return usage();
    if (dir.front() != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return 1;
        dir = std::string(cwd) + "/" + dir;
    }
    RecordStore store;
    if (store.store_init(34, 34, 4) != 0) return 1;
    if (!create_calendar(store, dir, nullptr, false)) return 1;
    std::printf("%s: calendar created\n", dir.c_str());
    return 0;
}

bool record_passes(int set, const uint8_t* bytes, size_t length);

// The faults of one set: what lies at its paths, then (when both files can be read) the
// store's own check of pages, indexes and counts, with the records of a damaged page counted
// as repair would keep or quarantine them.
bool check_one(const SetState& s, int64_t* records, std::vector<std::string>& faults,
               std::vector<std::string>* set_aside = nullptr) {
    for (const SetFile* f : {&s.dat, &s.idx})
        if (f->state != FileState::Regular) faults.push_back(state_fault(*f));
    auto readable = [](const SetFile& f) {
        return f.state == FileState::Regular || f.state == FileState::ReadOnly;
    };
    if (readable(s.dat) && readable(s.idx)) {
        const int number = s.number;
        CheckResult r =
            check_set(system_file_io(), s.def, 10000,
                      [number](const uint8_t* b, size_t n) { return record_passes(number, b, n); });
        *records = r.records;
        faults.insert(faults.end(), r.faults.begin(), r.faults.end());
        if (set_aside) set_aside->insert(set_aside->end(), r.set_aside.begin(), r.set_aside.end());
    }
    return faults.empty();
}

// A journal set aside holds saves of some copy of the calendar that were never applied
// here: it is named for the user to look at, while the set itself may well be clean.
int check(const std::string& dir) {
    if (!is_directory(dir)) return 1;
    bool clean = true;
    for (int n : sets_of(dir)) {
        SetState s = inspect_set(dir, n);
        int64_t records = 0;
        std::vector<std::string> faults, aside;
        if (check_one(s, &records, faults, &aside)) {
            std::printf("%s: clean, %lld records\n", set_base_name(n),
                        static_cast<long long>(records));
        } else {
            clean = false;
            for (const auto& f : faults) std::printf("%s\n", f.c_str());
        }
        for (const auto& a : aside) std::printf("%s\n", a.c_str());
    }
    return clean ? 0 : 1;
}

// A free name beside `path` for a file set aside: path + suffix, then .1, .2, ...
std::string aside_name(const std::string& path, const std::string& suffix) {
    std::string to = path + suffix;
    struct stat st;
    for (int i = 1; ::lstat(to.c_str(), &st) == 0; ++i)
        to = path + suffix + "." + std::to_string(i);
    return to;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Renames a set file (or the link that stands in its place) out of the way; the link itself
// is moved, its target never touched. The moved file is the backup of what it held.
bool set_aside(SetFile& f, const std::string& suffix, const char* why, const char* set) {
    const std::string to = aside_name(f.path, suffix);
    if (::rename(f.path.c_str(), to.c_str()) != 0) {
        std::printf("%s: %s: cannot be set aside (%s)\n", set, f.name.c_str(),
                    std::strerror(errno));
        return false;
    }
    std::printf("%s: %s %s; set aside as %s\n", set, f.name.c_str(), why, base_name(to).c_str());
    f.state = FileState::Missing;
    return true;
}

bool create_empty(const SetFile& f, const char* set) {
    int fd = ::open(f.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::printf("%s: %s cannot be created (%s)\n", set, f.name.c_str(), std::strerror(errno));
        return false;
    }
    ::close(fd);
    return true;
}

// A new, empty set in place of one whose data file is gone or was never of this set.
bool recreate(SetState& s, const char* set) {
    if (s.idx.state != FileState::Missing &&
        !set_aside(s.idx, ".orphan", "has no data file of its own", set))
        return false;
    RecordStore store;
    store.store_init(34, 34, 4);
    int rc = store.set_create(s.def);
    if (rc) {
        std::printf("%s: cannot be created, error %d: %s\n", set, rc,
                    store_error_text(rc, store.detail2()).c_str());
        return false;
    }
    std::printf("%s: created empty\n", set);
    return true;
}

// Whether one record of a damaged data page reads as a record of its set: its layout
// decodes without a fault (kind, texts ending in their field, names), its id is set, and an
// Activity's dates are dates and its Resource a User or a Resource.
bool record_passes(int set, const uint8_t* bytes, size_t length) {
    const std::span<const uint8_t> b(bytes, length);
    if (length < 6 || b[0] != 0 || b[1] != 0) return false;
    if (rec::get_u32(b, 2) == 0) return false;
    switch (set) {
        case kTasksFile:
        case kRemoteTasksFile: {
            TaskRecord t;
            const DecodeResult d = decode_task(b, t);
            const uint8_t kind_of_id = static_cast<uint8_t>(t.resource >> 24);
            return d && d.faults == 0 && is_valid_date(t.start_date) && is_valid_date(t.stop_date) &&
                   (kind_of_id == 0x40 || kind_of_id == 0x80);
        }
        case kDoneFile: {
            DoneRecord r;
            const DecodeResult d = decode_done(b, r);
            return d && d.faults == 0;
        }
        case kResFile:
        case kRemoteResFile: {
            ResourceRecord r;
            const DecodeResult d = decode_resource(b, r);
            return d && d.faults == 0;
        }
        case kNoteFile:
        case kRemoteNoteFile: {
            // The text ends at its NUL and nothing but zeros follows it (a rewritten note has
            // one spare zero byte): a damaged byte that ends the text early or takes its NUL
            // away is caught.
            NoteRecord n;
            const DecodeResult d = decode_note(b, n);
            if (!d || d.faults != 0 || length < NoteRecord::kFixedPart) return false;
            const size_t nul = NoteRecord::kOffsetText + n.text.size();
            for (size_t i = nul; i < length; ++i)
                if (b[i] != 0) return false;
            return true;
        }
        case kUndoFile: {
            UndoEntry e;
            return decode_undo_entry(b, e, true);
        }
        default:
            // Records without a layout of their own here (the mail set's): only the ids above
            // can be checked, so nothing of a damaged page is kept.
            return false;
    }
}

bool repair_one(SetState& s) {
    const char* set = set_base_name(s.number);
    for (SetFile* f : {&s.dat, &s.idx}) {
        if (f->state == FileState::ReadOnly || f->state == FileState::Unreadable) {
            std::printf("%s: not repaired\n", state_fault(*f).c_str());
            return false;
        }
    }
    for (SetFile* f : {&s.dat, &s.idx})
        if ((f->state == FileState::Symlink &&
             !set_aside(*f, ".symlink", "is a symbolic link (not followed)", set)) ||
            (f->state == FileState::NotRegular &&
             !set_aside(*f, ".special", "is not a regular file (never opened)", set)))
            return false;
    if (s.dat.state == FileState::Missing) return recreate(s, set);
    if (s.idx.state == FileState::Missing) {
        // The index is rebuilt from the data file; an empty file is what the rebuild fills.
        if (!create_empty(s.idx, set)) return false;
        std::printf("%s: %s missing; rebuilt from %s\n", set, s.idx.name.c_str(),
                    s.dat.name.c_str());
    }
    std::vector<std::string> log;
    std::vector<std::string> quarantined;
    const int number = s.number;
    int rc = repair_set(
        system_file_io(), s.def, log, 10000,
        [number](const uint8_t* b, size_t n) { return record_passes(number, b, n); },
        &quarantined);
    for (const auto& l : log) std::printf("%s: %s\n", set, l.c_str());
    if (s.number == kTasksFile) {
        // A group whose copy was quarantined keeps its other copies: the user is told which.
        std::set<uint32_t> groups;
        for (const std::string& q : quarantined)
            if (q.size() >= TaskRecord::kOffsetGroup + 4)
                groups.insert(rec::get_u32(std::span<const uint8_t>(
                                               reinterpret_cast<const uint8_t*>(q.data()), q.size()),
                                           TaskRecord::kOffsetGroup));
        for (uint32_t g : groups)
            std::printf("%s: group %u lost a copy to the quarantine; its intact copies are kept\n",
                        set, g);
    }
    if (rc == kErrBadFormat) {
        // Files of another set or definition: kept whole beside the set, never rewritten.
        if (!set_aside(s.dat, ".foreign", "is not a data file of this set", set)) return false;
        return recreate(s, set);
    }
    if (rc) {
        std::printf("%s: repair failed, error %d: %s\n", set, rc, store_error_text(rc, 0).c_str());
        return false;
    }
    return true;
}

int repair(const std::string& dir) {
    if (!is_directory(dir)) return 1;
    // Missing sets are made anew, so a directory holding none of the files (a mistyped
    // path, an unmounted share) must not be filled with an empty calendar.
    bool any = false;
    for (int n : kCalendarSetOrder) {
        SetState s = inspect_set(dir, n);
        any = any || s.dat.state != FileState::Missing || s.idx.state != FileState::Missing;
    }
    if (!any) {
        std::printf("%s: not a calendar; nothing repaired\n", dir.c_str());
        return 1;
    }
    int status = 0;
    for (int n : sets_of(dir)) {
        SetState s = inspect_set(dir, n);
        int64_t records = 0;
        std::vector<std::string> faults;
        if (check_one(s, &records, faults)) continue;
        for (const auto& f : faults) std::printf("%s\n", f.c_str());
        if (!repair_one(s)) {
            status = 1;
            continue;
        }
        SetState after = inspect_set(dir, n);
        faults.clear();
        if (!check_one(after, &records, faults)) {
            std::printf("%s: still not clean after repair\n", set_base_name(n));
            for (const auto& f : faults) std::printf("%s\n", f.c_str());
            status = 1;
        } else {
            std::printf("%s: clean, %lld records\n", set_base_name(n),
                        static_cast<long long>(records));
        }
    }
    return status;
}

int dump(const std::string& dir, int n) {
    SetState s = inspect_set(dir, n);
    for (const SetFile* f : {&s.dat, &s.idx}) {
        if (f->state != FileState::Regular && f->state != FileState::ReadOnly) {
            std::printf("%s\n", state_fault(*f).c_str());
            return 1;
        }
    }
    std::vector<std::string> recs;
    int damaged = 0;
    int rc = dump_set(system_file_io(), s.def, recs, &damaged);
    if (rc) {
        std::printf("%s: error %d: %s\n", set_base_name(n), rc, store_error_text(rc, 0).c_str());
        for (const auto& f : check_set(system_file_io(), s.def).faults)
            std::printf("%s\n", f.c_str());
        return 1;
    }
    for (size_t i = 0; i < recs.size(); ++i) {
        std::printf("%s record %zu\n", set_base_name(n), i + 1);
        const auto* b = reinterpret_cast<const uint8_t*>(recs[i].data());
        std::fputs(
            describe_record(layout_of(n), std::span<const uint8_t>(b, recs[i].size())).c_str(),
            stdout);
    }
    std::printf("%s: %zu records\n", set_base_name(n), recs.size());
    if (damaged) {
        std::printf("%s.DAT: %d damaged record(s) cannot be read:\n", set_base_name(n), damaged);
        for (const auto& f : check_set(system_file_io(), s.def).faults)
            std::printf("%s\n", f.c_str());
    }
    return damaged ? 1 : 0;
}

// Holds the exclusive lock through the store's own bracket and says so once it is held, so
// a test can start its write knowing the lock is taken.
int hold_lock(const std::string& dir, int n, int seconds) {
    SetState s = inspect_set(dir, n);
    for (const SetFile* f : {&s.dat, &s.idx}) {
        if (f->state != FileState::Regular) {
            std::fprintf(stderr, "%s\n", state_fault(*f).c_str());
            return 1;
        }
    }
    RecordStore store;
    store.store_init(34, 34, 4);
    int rc = store.set_open(s.def);
    if (rc == 0) {
        rc = store.lock_on();
        if (rc) store.set_close(s.def);
    }
    if (rc) {
        std::fprintf(stderr, "%s: error %d: %s\n", set_base_name(n), rc,
                     store_error_text(rc, store.detail2()).c_str());
        return 1;
    }
    std::printf("%s: lock held for %d s\n", set_base_name(n), seconds);
    std::fflush(stdout);
    ::sleep(static_cast<unsigned>(seconds));
    store.lock_release();
    store.set_close(s.def);
    return 0;
}

// Prints a work slate of the calendar's OBJ folder: each entry's flags, object file,
// rectangle and stored size, and what its object file holds (tag, kind, type, document and
// content size), or why it cannot be read.
int slate(const std::string& dir, const std::string& name) {
    ObjFolder obj(dir, false);
    SlateBlock block;
    if (!obj.ok() || !read_slate(obj, name, block)) {
        std::fprintf(stderr, "varnola-store: %s is no readable slate in %s/OBJ\n", name.c_str(),
                     dir.c_str());
        return 1;
    }
    std::printf("slate %s: %zu objects, L = %zu\n", name.c_str(), block.entries.size(),
                SlateBlock::kHeaderSize + SlateBlock::kEntrySize * block.entries.size());
    for (size_t i = 0; i < block.entries.size(); ++i) {
        const SlateEntry& e = block.entries[i];
        std::printf("  %zu: flags 0x%02x file %s rect %d,%d,%d,%d size %u\n", i, e.flags,
                    e.object_file.empty() ? "(none)" : e.object_file.c_str(), e.left, e.top,
                    e.right, e.bottom, e.size);
        std::vector<uint8_t> bytes;
        std::string tag;
        std::span<const uint8_t> stream;
        ObjectData o;
        if (e.object_file.empty() || obj.read(e.object_file, bytes) != 0)
            std::printf("     object file cannot be read\n");
        else if (!split_object_file(bytes, tag, stream))
            std::printf("     object file shorter than its length\n");
        else if (decode_object_stream(stream, o) != ole::kOk)
            std::printf("     %s, stream damaged\n", tag.c_str());
        else
            std::printf("     %s kind %d %s \"%s\" content %zu bytes, picture %zu bytes\n",
                        tag.c_str(), int(o.kind), o.mime_type.c_str(), o.document.c_str(),
                        o.content.size(), o.picture_png.size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // check and repair must know the tasks file's range index, as the program does.
    register_task_span_index();
    if (argc < 3) return usage();
    std::string cmd = argv[1], dir = argv[2];
    if (cmd == "create" && argc == 3) return create(dir);
    if (cmd == "check" && argc == 3) return check(dir);
    if (cmd == "repair" && argc == 3) return repair(dir);
    if (cmd == "slate" && argc == 4) return slate(dir, argv[3]);
    if ((cmd == "dump" && argc == 4) || (cmd == "hold-lock" && argc == 5)) {
        int n = set_number(argv[3]);
        if (n < 0) return usage();
        if (cmd == "dump") return dump(dir, n);
        char* end = nullptr;
        long secs = std::strtol(argv[4], &end, 10);
        if (*argv[4] == '\0' || *end != '\0' || secs < 0 || secs > 86400) return usage();
        return hold_lock(dir, n, static_cast<int>(secs));
    }
    return usage();
}
