// The merge of a transaction calendar: its checks, the plan (the preview's items and the
// error log), the settling of a merge cut short, and the write of what was accepted.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/record_store_format.h"
#include "platform/store_files.h"
#include "platform/string_table.h"
#include "sched/conflict.h"
#include "sched/remote_calendar.h"
#include "sched/remote_digest.h"
#include "sched/remote_p.h"
#include "store/calendar_set.h"
#include "store/note_record.h"
#include "store/notes.h"
#include "store/removal_undo.h"
#include "store/resources.h"

namespace varnola {

using namespace remote_internal;

namespace {

constexpr const char* kLineEnd = "\r\n";

// Replaces the first %s with a; a string without %s comes back unchanged and a is dropped. This is
// plain text replacement, not printf, so a percent sign inside a name is copied as it stands.
std::string fill(int string_id, const std::string& a) {
    const std::string f = load_string(string_id);
    std::string out;
    const size_t at = f.find("%s");
    if (at == std::string::npos) return f;
    return f.substr(0, at) + a + f.substr(at + 2);
}

// The second %s is looked for only behind the first, in the string's own text, so a %s inside a is
// not filled with b. When the string has a single %s, b is dropped.
std::string fill2(int string_id, const std::string& a, const std::string& b) {
    const std::string f = load_string(string_id);
    const size_t at = f.find("%s");
    if (at == std::string::npos) return f;
    const std::string rest = f.substr(at + 2);
    const size_t at2 = rest.find("%s");
    if (at2 == std::string::npos) return f.substr(0, at) + a + rest;
    return f.substr(0, at) + a + rest.substr(0, at2) + b + rest.substr(at2 + 2);
}

std::string replace_s(const char* format, const std::string& a) {
    std::string f(format);
    const size_t at = f.find("%s");
    return at == std::string::npos ? f : f.substr(0, at) + a + f.substr(at + 2);
}

// Compares byte by byte. The casts are needed because tolower is undefined for negative values
// other than EOF, which a plain char above 127 may be.
bool same_name_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Bytes that do not decode give the empty string, the same result as a note without text.
std::string note_text_of(const std::vector<uint8_t>& bytes) {
    NoteRecord n;
    return decode_note(bytes, n) ? n.text : std::string();
}

// lstat looks at the entry itself, so a symbolic link counts as present even when its target is
// gone.
bool exists_at(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A private copy of the transaction calendar's sets, so that opening them (which may roll
// back a journal or rebuild an index) never writes the transaction calendar itself, which
// may also sit on a read-only medium.
class RemoteCopy {
  public:
    // The directory lives as long as the object, so whatever is read from the copy must be read
    // before the object ends. dir_ is still empty when make stopped before the directory existed,
    // and then there is nothing to remove.
    ~RemoteCopy() {
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    // False with *message set when it cannot be made.
    bool make(const std::string& from, std::string* message) {
        // The journals are looked at before the temporary directory is made. An unfinished change
        // means that the data files alone may be half written, and the copy below takes only the
        // .DAT and .IDX files, without the journal that could roll them back.
        for (int file : {kResFile, kTasksFile, kNoteFile, kConfigFile, kDoneFile}) {
            const std::string jnl = from + "/" + file_base_name(file) + ".JNL";
            // A journal whose change finished (only its invalidation was lost) holds no
            // unfinished change: opening the copy keeps the change.
            if (journal_is_hot(jnl) &&
                journal_state(system_file_io(), calendar_file_def(file, from)) !=
                    JournalState::Finished) {
                *message = replace_s(remote_text::kHotJournal, jnl);
                return false;
            }
        }
        const char* tmp = std::getenv("TMPDIR");
        // A relative TMPDIR is passed over in favour of /tmp. mkdtemp replaces the X's in place,
        // so afterwards the pattern is the name of the new directory.
        std::string pattern =
            std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/varnola-merge-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            *message = load_string(remote_str::kCorrupt);
            return false;
        }
        // Set before the first file is copied, so that the destructor also clears away a copy that
        // stops halfway.
        dir_ = pattern;
        for (int file : {kResFile, kTasksFile, kNoteFile, kConfigFile, kDoneFile}) {
            for (const char* ext : {".DAT", ".IDX"}) {
                const std::string name = std::string(file_base_name(file)) + ext;
                // Notes and done tasks may be absent: plan_merge looks for their .DAT files in the
                // copy before it loads them. Failing to copy a file of the other three sets ends
                // the merge.
                const bool optional = file == kDoneFile || file == kNoteFile;
                if (!copy_file(from + "/" + name, dir_ + "/" + name) && !optional) {
                    *message = fill(remote_str::kMissingFile, from + "/" + name);
                    return false;
                }
            }
        }
        return true;
    }
    const std::string& dir() const { return dir_; }

  private:
    // Hot means that the file begins with the eight bytes of the journal magic. A file that is
    // missing, cannot be opened or is shorter gives false.
    static bool journal_is_hot(const std::string& path) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return false;
        char magic[8] = {};
        const ssize_t n = ::pread(fd, magic, sizeof magic, 0);
        ::close(fd);
        return n == 8 && std::memcmp(magic, store_format::kJnlMagic, 8) == 0;
    }
    static bool copy_file(const std::string& from, const std::string& to) {
        int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) return false;
        struct stat st;
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(in);
            return false;
        }
        // O_EXCL turns a name that already exists into an error, and mode 0600 keeps the copied
        // calendar data to the user who runs the merge.
        int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool ok = out >= 0;
        char buf[1 << 16];
        while (ok) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            // End of file is the one good way out of the loop. A read error, or a write that takes
            // fewer bytes than were read, makes the result false.
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            ok = ::write(out, buf, size_t(n)) == n;
        }
        ::close(in);
        if (out >= 0) ::close(out);
        return ok;
    }
    std::string dir_;
};

// The local copies of a group that a merge may write: all of them when the user assigned
// the Activity, else the user's own copy.
struct LocalGroup {
    std::vector<TaskRecord> copies;  // serial order
    std::vector<std::string> notes;  // each copy's note text
    bool assigner_mode = true;
    bool empty() const { return copies.empty(); }
    // The pointers go into copies and are used only during this call. notes must match copies
    // index by index, which the second pass of LocalReader::read provides.
    GroupHashes hashes() const {
        std::vector<const TaskRecord*> all;
        for (const TaskRecord& c : copies) all.push_back(&c);
        return group_hashes(all, notes);
    }
};

// Reads local groups by number, with their notes. The tasks set is opened once.
class LocalReader {
  public:
    LocalReader(const CalendarDb& db, uint32_t user) : db_(db), user_(user) {}
    // Reads the groups (copies filtered as LocalGroup says). Returns 0 or the store error.
    int read(const std::vector<uint32_t>& groups, std::map<uint32_t, LocalGroup>& out) {
        {
            OpenSets sets(db_, {kTasksFile});
            if (!sets.ok()) return kErrNotOpen;
            TaskRecord::Bytes buf{};
            for (uint32_t g : groups) {
                LocalGroup lg;
                const KeyBytes key = key_of(db_.store, kTaskGroupIndex, g);
                int rc = db_.store.read_set_first(kTaskGroupIndex, key.bytes, buf.data(), 4);
                std::vector<TaskRecord> all;
                // A damaged record is stepped over, so that one bad copy does not hide the rest of
                // its group. Any other code ends the loop, and of those only kNoRecord is the
                // normal end.
                while (rc == 0 || rc == kErrRecordDamaged) {
                    TaskRecord r;
                    if (rc == 0 && decode_task(buf, r)) all.push_back(std::move(r));
                    rc = db_.store.read_set_next(kTaskGroupIndex, buf.data());
                }
                if (rc != kNoRecord) return rc;
                std::sort(all.begin(), all.end(), [](const TaskRecord& a, const TaskRecord& b) {
                    return a.serial < b.serial;
                });
                // The copy with the lowest serial decides for the whole group. Take user 5 and
                // copies for Resources 5, 7 and 9: if the assigner is 5, all three are kept; if it
                // is 7, only the copy for Resource 5 is. A group without copies gives false.
                const bool mine = !all.empty() && all.front().assigner == user_;
                lg.assigner_mode = mine;
                for (TaskRecord& r : all)
                    if (mine || r.resource == user_) lg.copies.push_back(std::move(r));
                out[g] = std::move(lg);
            }
        }
        std::set<uint32_t> ids;
        for (auto& [g, lg] : out)
            for (const TaskRecord& c : lg.copies)
                if (c.note != 0) ids.insert(c.note);
        std::map<uint32_t, std::vector<uint8_t>> notes;
        const int rc = load_notes(db_, ids, false, notes, nullptr);
        if (rc != 0) return rc;
        for (auto& [g, lg] : out)
            for (const TaskRecord& c : lg.copies) {
                // A copy whose note was not loaded still gets an entry, an empty one. Skipping it
                // would shift the later notes onto the wrong copies.
                auto it = c.note != 0 ? notes.find(c.note) : notes.end();
                lg.notes.push_back(it != notes.end() ? note_text_of(it->second) : std::string());
            }
        return 0;
    }

  private:
    const CalendarDb& db_;
    uint32_t user_;
};

// Bits 1 and 3, the value 10, give "description, priority".
std::string fields_text(uint32_t bits) {
    std::string s;
    for (size_t f = 0; f < kGroupFieldCount; ++f)
        if (bits & (1u << f)) s += (s.empty() ? "" : ", ") + std::string(group_field_name(int(f)));
    return s;
}

// ---- Settling a merge cut short ----

// Whether the tasks file holds the effect of the entry's pending merge, and the local groups
// its adds made (by remote group). The transaction that wrote them was committed whole or not
// at all, so one effect found is proof of all.
bool pending_effect(const RemoteContext& ctx, const CheckoutEntry& e,
                    std::map<uint32_t, uint32_t>& added) {
    std::vector<const PendingWrite*> adds, updates;
    // A local_group of 0 marks an add. apply_merge stores it so because the number of the new
    // group is not known until the write itself runs.
    for (const PendingWrite& p : e.pending) (p.local_group == 0 ? adds : updates).push_back(&p);
    const CalendarDb db = ctx.db();
    if (!adds.empty()) {
        // The merge stamps every Activity it adds with the plan's moment.
        LoadedTasks stamped;
        const CalDate on = e.plan_on;
        const ClockTime at = e.plan_at;
        const uint32_t user = ctx.user;
        if (load_tasks(
                db,
                [&](const TaskRecord& r) {
                    return r.assigner == user && r.created_on == on && r.created_at == at;
                },
                stamped) != 0)
            return false;
        std::vector<uint32_t> groups;
        for (const TaskRecord& r : stamped.records) groups.push_back(r.group);
        std::sort(groups.begin(), groups.end());
        groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
        std::map<uint32_t, LocalGroup> local;
        if (LocalReader(db, user).read(groups, local) != 0) return false;
        // Each pending add is paired with a stamped group whose content has the expected hashes.
        // The used set stops two adds of equal content from claiming the same group, which would
        // leave the other group unregistered.
        std::set<uint32_t> used;
        for (const PendingWrite* p : adds) {
            for (auto& [g, lg] : local) {
                if (used.count(g) || lg.empty() || lg.hashes() != p->expected) continue;
                used.insert(g);
                added[p->remote_group] = g;
                break;
            }
        }
        // When the plan has adds, its updates are not examined: one matching add already shows
        // that the transaction was committed.
        return !added.empty();
    }
    if (updates.empty()) return false;
    std::vector<uint32_t> groups;
    for (const PendingWrite* p : updates) groups.push_back(p->local_group);
    std::map<uint32_t, LocalGroup> local;
    if (LocalReader(db, ctx.user).read(groups, local) != 0) return false;
    // A match is evidence of the write because plan_merge puts a group that already has the
    // expected content into rebased and makes no item for it. One update that does not match is
    // enough to treat the merge as not carried out.
    for (const PendingWrite* p : updates) {
        const LocalGroup& lg = local[p->local_group];
        if (lg.empty() || lg.hashes() != p->expected) return false;
    }
    return true;
}

// Finishes (the effect is there) or drops (it is not) the entry's pending merge. Returns the
// store result of the registry write.
int settle_pending(const RemoteContext& ctx, CheckoutEntry& e) {
    if (e.merge != MergeState::Pending) return 0;
    std::map<uint32_t, uint32_t> added;
    if (pending_effect(ctx, e, added)) {
        for (const PendingWrite& p : e.pending) {
            if (p.local_group != 0) {
                // The base becomes what the transaction calendar held, not what the local group
                // now holds. Local edits that the merge kept therefore still differ from the base
                // and are seen as local changes in the next plan.
                if (CheckoutGroup* g = e.group(p.remote_group)) g->base = p.remote;
            } else if (auto it = added.find(p.remote_group); it != added.end()) {
                e.groups.push_back({p.remote_group, it->second, GroupOrigin::Added, p.remote});
            }
        }
        std::sort(e.groups.begin(), e.groups.end(),
                  [](const CheckoutGroup& a, const CheckoutGroup& b) {
                      return a.remote_group < b.remote_group;
                  });
        e.merged_on = e.plan_on;
        e.merged_at = e.plan_at;
    }
    e.pending.clear();
    // Without the effect, merged_on still has the moment of the last completed merge, or year 0 if
    // there was none, so the state falls back to Done or Never. With it, merged_on was set just
    // above and the state is Done.
    e.merge = e.merged_on.year != 0 ? MergeState::Done : MergeState::Never;
    e.plan_on = CalDate{};
    e.plan_at = ClockTime{};
    return rewrite_checkout_entry(ctx.db(), e);
}

}  // namespace

// Rebased groups count as work although the preview has no item for them, because apply_merge must
// still store their new bases. Items that are shown for information only do not count.
bool MergePlan::empty() const {
    if (!rebased.empty()) return false;
    for (const MergeItem& i : items)
        if (i.selectable) return false;
    return true;
}

// Goes from checks to plan: files present, private copy, user, proof of origin, settling of an
// earlier merge, then Resources, the groups of the copy, the groups it lost, and conflicts last. A
// check that fails shows its own message and returns Failed. No Activity is written here, but the
// log is, and so is the registry entry when an earlier merge was still pending.
MergeCheck plan_merge(const RemoteContext& ctx, const std::string& dir_in, bool detect,
                      WaitWindow* wait, MergePlan& plan) {
    plan = MergePlan{};
    const std::string dir = normalise_calendar_dir(dir_in);
    for (const char* name : {"res.DAT", "res.IDX", "tasks.DAT", "tasks.IDX"}) {
        if (!exists_at(dir + "/" + name)) {
            error_box_text(fill(remote_str::kMissingFile, dir + "/" + name));
            return MergeCheck::Failed;
        }
    }
    // The log is made afresh by every Update.
    const std::string log_path = merge_log_path();
    write_merge_log(log_path, std::string());

    RemoteCopy copy;
    std::string message;
    if (!copy.make(dir, &message)) {
        error_box_text(message);
        return MergeCheck::Failed;
    }
    RecordStore& store = *ctx.store;
    const CalendarDb remote{store, copy.dir()};
    const std::optional<CalendarRecord> remote_record = read_calendar_record(store, copy.dir());
    if (!remote_record || !remote_record->is_transaction()) {
        error_box_id(remote_str::kCorrupt);
        return MergeCheck::Failed;
    }
    plan.remote_record = *remote_record;
    const CalendarDb local = ctx.db();
    if (remote_record->checkout_user != ctx.user) {
        std::string name;
        if (remote_record->checkout_user != 0 &&
            names_of(local, remote_record->checkout_user, nullptr, &name))
            error_box_text(fill(remote_str::kOnlyBy, name));
        else
            error_box_text(load_string(remote_str::kUserGone));
        return MergeCheck::Failed;
    }
    const std::optional<CalendarRecord> local_record =
        read_calendar_record(store, ctx.calendar_dir);
    std::optional<CheckoutEntry> entry = find_checkout(local, remote_record->checkout_id);
    // Proof of origin: the copied creation moment is this calendar's, and the registry knows
    // the check-out (a released one no longer counts).
    if (!local_record || local_record->created_on != remote_record->created_on ||
        local_record->created_at != remote_record->created_at || !entry ||
        entry->state == CheckoutState::Released || entry->user != ctx.user) {
        CalDate lon;
        ClockTime lat;
        if (local_record) {
            lon = local_record->created_on;
            lat = local_record->created_at;
        }
        error_box_text(fill2(
            remote_str::kNotFromHere,
            remote_moment_text(remote_record->checkout_on, remote_record->checkout_at, ctx.intl),
            remote_moment_text(lon, lat, ctx.intl)));
        return MergeCheck::Failed;
    }
    // This must come before any comparison, since settling moves bases and adds groups to the
    // entry. Without it, Activities stored by a merge that was cut short would have no registry
    // group, look new, and be added a second time.
    if (int rc = settle_pending(ctx, *entry); rc != 0) {
        error_box_text(error_text(rc, store, remote_text::kRegistryFailed));
        return MergeCheck::Failed;
    }
    plan.entry = *entry;
    const CheckoutEntry& e = plan.entry;

    if (wait)
        wait->set_line1(fill(
            remote_str::kUpdatingAgainst,
            remote_moment_text(remote_record->checkout_on, remote_record->checkout_at, ctx.intl)));
    LoadedTasks remote_tasks;
    std::map<uint32_t, std::vector<uint8_t>> remote_notes_raw;
    std::vector<ResourceRecord> remote_res, local_res;
    int damaged_notes = 0;
    int rc = load_tasks(
        remote, [](const TaskRecord&) { return true; }, remote_tasks);
    if (rc == 0 && exists_at(copy.dir() + "/note.DAT"))
        rc = load_notes(remote, {}, true, remote_notes_raw, &damaged_notes);
    if (rc == 0) rc = load_resources(remote, remote_res);
    if (rc == 0) rc = load_resources(local, local_res);
    const std::set<uint32_t> remote_done =
        exists_at(copy.dir() + "/donetask.DAT") ? load_done_groups(remote) : std::set<uint32_t>{};
    if (rc != 0) {
        error_box_id(remote_str::kCorrupt);
        return MergeCheck::Failed;
    }
    for (auto& [id, bytes] : remote_notes_raw) plan.remote_notes[id] = note_text_of(bytes);

    auto add_item = [&](MergeItem item) { plan.items.push_back(std::move(item)); };
    // Makes an item the user can read but not choose. With both flags false, writes() passes it
    // over.
    auto shown_only = [&](MergeItemKind kind, std::string text) {
        MergeItem i;
        i.kind = kind;
        i.selectable = false;
        i.accepted = false;
        i.text = std::move(text);
        add_item(std::move(i));
    };
    if (remote_tasks.damaged + damaged_notes > 0)
        shown_only(MergeItemKind::Unusable,
                   "Damaged: " + std::to_string(remote_tasks.damaged + damaged_notes) +
                       " record(s) of the transaction calendar cannot be read and are left out");

    // Resources: the same one is the id copied at check-out that is still here.
    if (wait) wait->set_line1(load_string(remote_str::kValidating));
    std::map<uint32_t, const ResourceRecord*> here;
    for (const ResourceRecord& r : local_res) here[r.id] = &r;
    std::set<uint32_t> usable;
    std::map<uint32_t, std::string> remote_names;
    for (const ResourceRecord& r : remote_res) {
        remote_names[r.id] = r.description;
        auto it = here.find(r.id);
        // An equal id alone does not make it the same Resource, for the id may stand for another
        // one here. Only ids that the registry entry lists count as copied at check-out.
        const bool copied = e.resource(r.id) != nullptr;
        std::string line;
        if (it == here.end()) {
            line = "Resource missing  : Remote Resource (" + r.description +
                   ") is missing from the Master Calendar.";
            shown_only(MergeItemKind::ResourceMissing,
                       "Resource missing: " + r.description + " (its Activities are not stored)");
        } else {
            // A copied Resource that was renamed is logged but stays usable. One that was not
            // copied is logged even when the names agree, and its copies are dropped below.
            if (copied) usable.insert(r.id);
            if (!same_name_ignoring_case(r.description, it->second->description) || !copied) {
                line = "Resource mismatch : Remote Resource (" + r.description +
                       ") is different from the Master Resource (" + it->second->description + ").";
                shown_only(MergeItemKind::ResourceMismatch,
                           "Resource mismatch: " + r.description + " is " +
                               it->second->description + " here" +
                               (copied ? " (the same Resource, renamed)"
                                       : " (another Resource: its Activities are not stored)"));
            }
        }
        if (!line.empty()) {
            plan.log += line + kLineEnd;
            if (wait) wait->set_line2(load_string(remote_str::kResourceLogged));
        }
    }
    // Ids a copy names that the transaction calendar's res file lacks.
    for (const TaskRecord& r : remote_tasks.records)
        if (!remote_names.count(r.resource) && e.resource(r.resource) && here.count(r.resource))
            usable.insert(r.resource);

    if (wait) {
        wait->set_line1(load_string(remote_str::kUpdating));
        wait->set_line2(std::string());
    }
    // The records move into the plan before pointers and indexes to them are taken. write_item
    // later finds them again through item.first, so the vector must keep its order until the merge
    // is applied.
    plan.remote_tasks = std::move(remote_tasks.records);
    const std::vector<TaskRecord>& tasks = plan.remote_tasks;
    // The copy's groups: first record index and Resources.
    struct RemoteGroup {
        std::vector<size_t> copies;  // indexes into tasks, serial order
    };
    std::map<uint32_t, RemoteGroup> remote_groups;
    for (size_t i = 0; i < tasks.size(); ++i) remote_groups[tasks[i].group].copies.push_back(i);
    // Collects the local groups paired with a remote one in two parts: those the copy still holds
    // and those it has lost. Reading them together opens the tasks set once, and the lookups by
    // local_group further down depend on both parts being here.
    std::vector<uint32_t> wanted;
    for (const auto& [g, rg] : remote_groups)
        if (const CheckoutGroup* cg = e.group(g)) wanted.push_back(cg->local_group);
    for (const CheckoutGroup& cg : e.groups)
        if (!remote_groups.count(cg.remote_group)) wanted.push_back(cg.local_group);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::map<uint32_t, LocalGroup> local_groups;
    if (int r = LocalReader(local, ctx.user).read(wanted, local_groups); r != 0) {
        error_box_text(error_text(r, store, "Error %d (%d,%d).\nDatabase read error. !"));
        return MergeCheck::Failed;
    }
    auto name_of = [&](uint32_t id) {
        auto it = here.find(id);
        return it != here.end() ? short_name(it->second->description) : std::string();
    };

    std::vector<size_t> to_check;  // new Schedules for the conflict check
    for (const auto& [g, rg] : remote_groups) {
        // The copies for Resources known here are the group's content; R is the first.
        std::vector<const TaskRecord*> valid;
        std::vector<std::string> valid_notes;
        std::vector<uint32_t> ids, dropped;
        bool note_missing = false;
        // Copies for Resources that are not usable go into dropped and stay out of valid, so they
        // affect neither the hashes nor the list of Resources to write.
        for (size_t index : rg.copies) {
            const TaskRecord& c = tasks[index];
            if (!usable.count(c.resource)) {
                dropped.push_back(c.resource);
                continue;
            }
            std::string text;
            if (c.note != 0) {
                auto it = plan.remote_notes.find(c.note);
                if (it != plan.remote_notes.end())
                    text = it->second;
                else
                    note_missing = true;
            }
            valid.push_back(&c);
            valid_notes.push_back(std::move(text));
            ids.push_back(c.resource);
        }
        // When no copy is usable, the group's first copy still supplies the description and date
        // for the message. Otherwise the pointer is turned back into an index by subtracting the
        // start of the same vector.
        const size_t first_index =
            valid.empty() ? rg.copies.front() : size_t(valid.front() - tasks.data());
        const TaskRecord& r = tasks[first_index];
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        const CheckoutGroup* cg = e.group(g);
        // A copy with a missing note is hashed with empty text. For a group in the registry the
        // note hash is then reset to the base, so no note change is found. A new group has no
        // base, and the empty text is also what write_item stores when the note is not in the
        // plan.
        GroupHashes dt = valid.empty() ? GroupHashes{} : group_hashes(valid, valid_notes);
        // A note that cannot be read is not a note the user emptied.
        if (note_missing && cg) dt[kFieldNote] = cg->base[kFieldNote];
        const std::string what =
            "\"" + r.description + "\" on" + format_date(r.start_date, ctx.intl);
        if (note_missing)
            shown_only(MergeItemKind::Unusable,
                       "Note missing in the transaction calendar: " + what);
        MergeItem item;
        item.remote_group = g;
        item.first = first_index;
        item.resources = ids;
        item.remote = dt;
        item.expected = dt;
        if (!cg) {
            if (ids.empty()) {
                shown_only(MergeItemKind::Unusable,
                           "New, not stored: " + what + " (none of its Resources is known here)");
                continue;
            }
            item.kind = MergeItemKind::New;
            std::string names;
            for (uint32_t id : ids) names += (names.empty() ? "" : ", ") + name_of(id);
            item.text = "New: " + what + " for " + names;
            if (!dropped.empty()) item.text += " (not for the Resources unknown here)";
            // The number taken is the index the item gets when add_item appends it a moment later.
            // An index stays valid when the vector grows, while a pointer would not. Repeating
            // Schedules are not checked for conflicts.
            if (detect && r.kind == TaskRecord::kKindSchedule && !r.repeats())
                to_check.push_back(plan.items.size());
            add_item(std::move(item));
            continue;
        }
        // Equal to the base means untouched in the transaction calendar, and whatever was changed
        // here then stays as it is.
        if (dt == cg->base) continue;
        if (valid.empty()) {
            shown_only(MergeItemKind::Unusable,
                       "Changed, not stored: " + what + " (none of its Resources is known here)");
            continue;
        }
        const LocalGroup& lg = local_groups[cg->local_group];
        item.local_group = cg->local_group;
        if (lg.empty()) {
            shown_only(MergeItemKind::DeletedHere,
                       "Changed in the transaction calendar, deleted here: " + what);
            continue;
        }
        // Writing all copies requires that the user is the assigner on both sides; otherwise only
        // the user's own copy is written.
        item.assigner_mode = lg.assigner_mode && r.assigner == ctx.user;
        const GroupHashes dl = lg.hashes();
        uint32_t tf = changed_fields(cg->base, dt);
        // Outside assigner mode a change in who holds copies cannot be carried out, so it is taken
        // out of the fields to write.
        if (!item.assigner_mode) tf &= ~(1u << kFieldResources);
        // The result is chosen class by class: the remote hash where the transaction calendar
        // changed the class, the local hash elsewhere. If the description changed there and the
        // priority here, tf is 2, and expected has the remote description hash with the local
        // priority hash.
        for (size_t f = 0; f < kGroupFieldCount; ++f)
            item.expected[f] = (tf & (1u << f)) ? dt[f] : dl[f];
        // This happens when both sides made the same edit, or when the Resources were the only
        // difference and were taken out above.
        if (tf == 0 || item.expected == dl) {
            // Here already as the copy has it: only what the registry remembers moves.
            plan.rebased.emplace_back(g, dt);
            continue;
        }
        // Counts a local change in any class, even one the other side left alone. In the example
        // above lf is 8, so the item is shown as changed in both, yet only the description is
        // written and the local priority stays.
        const uint32_t lf = changed_fields(cg->base, dl);
        item.fields = tf;
        item.kind = lf ? MergeItemKind::ChangedBoth : MergeItemKind::Changed;
        item.text = (lf ? "Changed in both: " : "Changed: ") + what + " (" + fields_text(tf) + ")";
        if (lf) item.text += "; the transaction calendar's version is taken";
        add_item(std::move(item));
    }
    // Groups the copy no longer holds.
    for (const CheckoutGroup& cg : e.groups) {
        if (remote_groups.count(cg.remote_group)) continue;
        const LocalGroup& lg = local_groups[cg.local_group];
        if (lg.empty()) continue;
        const TaskRecord& first = lg.copies.front();
        const std::string what =
            "\"" + first.description + "\" on" + format_date(first.start_date, ctx.intl);
        // A finished Activity and a deleted one are both absent from the copy's tasks; the done
        // list tells them apart. A finished one is only shown, and the Activity here is left
        // alone.
        if (remote_done.count(cg.remote_group)) {
            shown_only(MergeItemKind::DoneThere, "Done in the transaction calendar: " + what);
            continue;
        }
        MergeItem item;
        item.kind = MergeItemKind::DeletedThere;
        // A deletion starts unaccepted, so an Activity is not removed here unless that is changed
        // before apply_merge runs.
        item.accepted = false;
        item.remote_group = cg.remote_group;
        item.local_group = cg.local_group;
        item.assigner_mode = lg.assigner_mode;
        item.text = "Deleted in the transaction calendar: " + what;
        add_item(std::move(item));
    }
    // Conflicts are found without a dialog: the hook records and cancels. The proposed
    // Schedule carries serial and group 0, so that no local record is skipped as its own.
    for (size_t index : to_check) {
        MergeItem& item = plan.items[index];
        TaskRecord proposed = tasks[item.first];
        proposed.serial = 0;
        proposed.group = 0;
        ConflictHooks hooks;
        hooks.user = ctx.user;
        hooks.show_conflict = [](const ConflictView&) { return kConflictCancel; };
        // The hook answers each conflict with cancel, so a cancelled result means that a conflict
        // was found. With any other result the item stays a plain New one.
        if (check_resource(local, ctx.user, proposed, hooks) != kResourceCancelled) continue;
        item.kind = MergeItemKind::Conflict;
        item.accepted = false;
        // Cuts off the five characters of "New: ", so that the old text continues the new label.
        item.text = "Schedule conflict: " + item.text.substr(5) + " (not added unless accepted)";
        plan.log += "Conflict          : You have a conflicting Schedule on " +
                    format_date(proposed.start_date, ctx.intl) + "." + kLineEnd;
        if (wait) wait->set_line2(load_string(remote_str::kActivityLogged));
    }
    // A log that cannot be written is reported only when the plan has something logged, and the
    // plan is still returned as Ok because applying it does not need the log.
    if (!write_merge_log(log_path, plan.log) && plan.logged())
        error_box_text(replace_s(remote_text::kLogFailed, log_path));
    return MergeCheck::Ok;
}

// ---- The write ----

namespace {

// The task and note writes of one merge, for use inside the lock that apply_merge holds. The
// counters start at the highest ids in use and are raised before each use: with serial at 40, two
// new copies get 41 and 42. Errors come back as codes, and the caller gives up the whole
// transaction at the first one.
struct Writer {
    RecordStore& s;
    uint32_t serial = 0, group = 0, note = 0;
    // Notes no record names once the transaction is committed.
    std::vector<uint32_t> unnamed_notes;

    int read(uint32_t serial_no, TaskRecord& out) {
        TaskRecord::Bytes buf{};
        const KeyBytes key = key_of(s, kTaskSerialIndex, serial_no);
        int rc = s.read_equal(kTaskSerialIndex, key.bytes, buf.data());
        if (rc != 0) return rc;
        return decode_task(buf, out) ? 0 : kErrRecordDamaged;
    }
    // rec_rewrite takes no key, so refind must come directly before it to select the record with
    // this serial. remove depends on the same order for rec_delete.
    int rewrite(const TaskRecord& r) {
        const KeyBytes key = key_of(s, kTaskSerialIndex, r.serial);
        int rc = s.refind(kTaskSerialIndex, key.bytes);
        if (rc != 0) return rc;
        const TaskRecord::Bytes b = encode_task(r);
        return s.rec_rewrite(kTasksFile, b.data());
    }
    int add(const TaskRecord& r) {
        const TaskRecord::Bytes b = encode_task(r);
        return s.rec_add(kTasksFile, b.data());
    }
    int remove(const TaskRecord& r) {
        const KeyBytes key = key_of(s, kTaskSerialIndex, r.serial);
        int rc = s.refind(kTaskSerialIndex, key.bytes);
        if (rc != 0) return rc;
        rc = s.rec_delete(kTasksFile);
        // The note is only put on the list here. Deleting it at once would break the old record's
        // link if the tasks were not committed.
        if (rc == 0 && r.note != 0) unnamed_notes.push_back(r.note);
        return rc;
    }
    // A new note for the copy with this serial; 0 when there is no text. -1 on failure.
    int64_t new_note(uint32_t owner, const std::string& text) {
        if (text.empty()) return 0;
        if (!add_note(s, ++note, owner, text)) return -1;
        return note;
    }
    // The copy's note brought to text: always a new note, never one rewritten in place, for
    // the note set commits before the tasks set: a cut between the two must leave every
    // Activity with the note it named before. The old note goes once the tasks committed.
    int set_note(TaskRecord& r, const std::string& text) {
        if (r.note != 0) unnamed_notes.push_back(r.note);
        r.note = 0;
        if (text.empty()) return 0;
        const int64_t id = new_note(r.serial, text);
        if (id < 0) return kErrIO;
        r.note = uint32_t(id);
        return 0;
    }
    // Gathers the whole group before the caller changes it, so that no record is rewritten or
    // deleted while the set is being walked. Unlike LocalReader, this stops at a damaged record
    // and returns the error, which makes apply_merge abandon the transaction.
    int copies(uint32_t group_no, std::vector<TaskRecord>& out) {
        TaskRecord::Bytes buf{};
        const KeyBytes key = key_of(s, kTaskGroupIndex, group_no);
        int rc = s.read_set_first(kTaskGroupIndex, key.bytes, buf.data(), 4);
        while (rc == 0) {
            TaskRecord r;
            if (decode_task(buf, r)) out.push_back(std::move(r));
            rc = s.read_set_next(kTaskGroupIndex, buf.data());
        }
        std::sort(out.begin(), out.end(),
                  [](const TaskRecord& a, const TaskRecord& b) { return a.serial < b.serial; });
        return rc == kNoRecord ? 0 : rc;
    }
};

// Carries out one accepted item. A nonzero result makes apply_merge abandon everything written so
// far, so nothing has to be undone here.
int write_item(Writer& w, const MergePlan& plan, MergeItem& item, uint32_t user, CalDate on,
               ClockTime at) {
    const TaskRecord& r =
        item.first < plan.remote_tasks.size() ? plan.remote_tasks[item.first] : TaskRecord{};
    std::string note;
    if (r.note != 0)
        if (auto it = plan.remote_notes.find(r.note); it != plan.remote_notes.end())
            note = it->second;
    switch (item.kind) {
        case MergeItemKind::New:
        case MergeItemKind::Conflict: {
            TaskRecord a = r;
            a.group = ++w.group;
            a.assigner = user;
            a.created_on = on;
            a.created_at = at;
            a.object_file.clear();  // work slates stay where they were made
            // Each Resource gets its own copy with its own serial and its own note, all sharing
            // one group number. For Resources 3 and 7 and a highest serial of 40, that makes
            // serial 41 for 3 and serial 42 for 7.
            for (uint32_t id : item.resources) {
                a.serial = ++w.serial;
                a.resource = id;
                const int64_t n = w.new_note(a.serial, note);
                if (n < 0) return kErrIO;
                a.note = uint32_t(n);
                if (int rc = w.add(a)) return rc;
            }
            // Handed back through the item, because apply_merge needs the number to register the
            // new group.
            item.local_group = a.group;
            return 0;
        }
        case MergeItemKind::Changed:
        case MergeItemKind::ChangedBoth: {
            std::vector<TaskRecord> here;
            if (item.assigner_mode) {
                if (int rc = w.copies(item.local_group, here)) return rc;
            } else {
                TaskRecord mine;
                int rc = w.read(r.serial, mine);
                if (rc == kNoRecord) return 0;  // gone meanwhile: nothing to bring
                if (rc) return rc;
                // Keys decide: the copy must still be the user's copy of that Activity.
                if (mine.group != item.local_group || mine.resource != user) return 0;
                here.push_back(std::move(mine));
            }
            if (here.empty()) return 0;
            const bool resources = item.fields & (1u << kFieldResources);
            const bool notes = item.fields & (1u << kFieldNote);
            // Example: with copies here for Resources 3 and 5 and an item that lists 3 and 8, the
            // copy for 5 is removed, the one for 3 is rewritten and held, and the second loop adds
            // one for 8.
            std::set<uint32_t> wanted(item.resources.begin(), item.resources.end());
            std::set<uint32_t> held;
            const TaskRecord* model = nullptr;
            for (TaskRecord& c : here) {
                if (resources && !wanted.count(c.resource)) {
                    if (int rc = w.remove(c)) return rc;
                    continue;
                }
                held.insert(c.resource);
                // copy_fields handles the classes from kind to repeat and ignores the note and
                // Resources bits, which the code around it deals with.
                copy_fields(c, r, item.fields);
                if (notes)
                    if (int rc = w.set_note(c, note)) return rc;
                if (int rc = w.rewrite(c)) return rc;
                if (!model) model = &c;
            }
            if (resources) {
                // New copies start from the first copy that was kept, which already has the merged
                // fields. If none was kept, the first removed record serves as the pattern and
                // must take the changed fields here, since the loop above skipped it.
                TaskRecord a = model ? *model : here.front();
                if (!model) copy_fields(a, r, item.fields);
                for (uint32_t id : item.resources) {
                    if (held.count(id)) continue;
                    a.serial = ++w.serial;
                    a.resource = id;
                    a.object_file.clear();
                    const int64_t n = w.new_note(a.serial, note);
                    if (n < 0) return kErrIO;
                    a.note = uint32_t(n);
                    if (int rc = w.add(a)) return rc;
                }
            }
            return 0;
        }
        case MergeItemKind::DeletedThere: {
            std::vector<TaskRecord> here;
            if (int rc = w.copies(item.local_group, here)) return rc;
            for (const TaskRecord& c : here) {
                // Outside assigner mode only the user's own copy goes, and the copies of the other
                // Resources stay.
                if (!item.assigner_mode && c.resource != user) continue;
                if (int rc = w.remove(c)) return rc;
            }
            return 0;
        }
        default:
            return 0;
    }
}

// Picks the items that lead to a write. The kinds are named one by one so that those made only for
// display stay out even if their flags were set.
bool writes(const MergeItem& i) {
    return i.selectable && i.accepted &&
           (i.kind == MergeItemKind::New || i.kind == MergeItemKind::Conflict ||
            i.kind == MergeItemKind::Changed || i.kind == MergeItemKind::ChangedBoth ||
            i.kind == MergeItemKind::DeletedThere);
}

}  // namespace

// The order of the writes is what makes an interrupted merge recoverable. The plan goes into the
// registry first, then notes and tasks are written under one lock, and last the registry takes the
// result. After a cut, settle_pending compares the stored Activities with the pending plan and
// either finishes or drops it.
bool apply_merge(const RemoteContext& ctx, MergePlan& plan, WaitWindow* wait, MergeStats* stats) {
    const CalendarDb db = ctx.db();
    // Pointers into plan.items rather than copies, because write_item stores the new group number
    // in the item and the registry update at the end reads it there.
    std::vector<MergeItem*> chosen;
    for (MergeItem& i : plan.items)
        if (writes(i)) chosen.push_back(&i);
    // Rebased groups alone still go on: the tasks are then not touched, but the registry must
    // learn the new bases.
    if (chosen.empty() && plan.rebased.empty()) return true;
    if (wait) wait->set_line1(load_string(remote_str::kUpdating));

    CheckoutEntry& e = plan.entry;
    const CheckoutEntry before = e;
    CalDate on;
    ClockTime at;
    // One moment serves both as the plan's stamp in the registry and as the creation moment of the
    // added Activities. pending_effect looks for exact equality, so the clock must not be read a
    // second time for the write.
    clock_now(on, at);
    e.merge = MergeState::Pending;
    e.plan_on = on;
    e.plan_at = at;
    e.pending.clear();
    // A deletion leaves no content whose hashes could be compared later, so it is not listed. If
    // the merge is cut short after the commit, plan_merge finds the local group empty and passes
    // over it.
    for (const MergeItem* i : chosen)
        if (i->kind != MergeItemKind::DeletedThere)
            e.pending.push_back({i->remote_group,
                                 i->kind == MergeItemKind::New || i->kind == MergeItemKind::Conflict
                                     ? 0u
                                     : i->local_group,
                                 i->remote, i->expected});
    int rc = rewrite_checkout_entry(db, e);
    if (rc != 0) {
        e = before;
        error_box_text(error_text(rc, *ctx.store, remote_text::kRegistryFailed));
        return false;
    }

    if (!chosen.empty()) {
        RecordStore& s = *ctx.store;
        OpenSets sets(db, {kTasksFile, kNoteFile});
        IdFloorUse floor(db);
        rc = sets.ok() ? s.lock_on() : kErrNotOpen;
        // Taken after lock_on returns, so lock_ms leaves out the wait for the lock but includes
        // the commit.
        const auto locked_at = std::chrono::steady_clock::now();
        if (rc == 0) {
            // Notes first: a cut between the two sets' commits leaves only notes nobody names.
            s.commit_first(kNoteFile);
            Writer w{s};
            // Read while the lock is held, so that the ids counted up from here cannot be taken by
            // another writer before the commit.
            HighestIds ids;
            rc = highest_ids(s, ids);
            w.serial = ids.serial;
            w.group = ids.group;
            w.note = ids.note;
            for (MergeItem* i : chosen) {
                if (rc != 0) break;
                rc = write_item(w, plan, *i, ctx.user, on, at);
            }
            if (rc == 0)
                rc = s.lock_release();
            else
                s.lock_abandon();
            if (stats) {
                stats->lock_ms = std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now() - locked_at)
                                     .count();
                stats->items = chosen.size();
            }
            // Runs only after the commit succeeded and under a lock of its own. Until then the
            // stored Activities may still name these notes.
            if (rc == 0 && !w.unnamed_notes.empty()) {
                // Left over when this is cut short: notes nothing names, which harm nobody.
                locked_write(s, [&] {
                    for (uint32_t id : w.unnamed_notes) delete_note(s, id);
                    return 0;
                });
            }
        }
        if (rc != 0) {
            // The text is made first because error_text reads the store, which the registry write
            // below uses again.
            const std::string text = error_text(rc, s, remote_text::kMergeFailed);
            // What the registry held before: the pending plan was not carried out.
            e = before;
            // The result is not checked: if this write fails too, the pending plan stays in the
            // registry, and the next Update finds no effect of it and drops it.
            rewrite_checkout_entry(db, e);
            error_box_text(text);
            return false;
        }
    }

    // Done: the registry remembers what the copy now holds as merged.
    for (const MergeItem* i : chosen) {
        if (i->kind == MergeItemKind::DeletedThere) {
            e.groups.erase(std::remove_if(e.groups.begin(), e.groups.end(),
                                          [&](const CheckoutGroup& g) {
                                              return g.remote_group == i->remote_group;
                                          }),
                           e.groups.end());
        } else if (CheckoutGroup* g = e.group(i->remote_group)) {
            // The base is the remote content, not the merged one. If the priority was changed only
            // here, it still differs from the base after the merge and counts as a local change
            // next time.
            g->base = i->remote;
        } else {
            // No entry for the remote group means that it was just added; local_group was filled
            // in by write_item.
            e.groups.push_back({i->remote_group, i->local_group, GroupOrigin::Added, i->remote});
        }
    }
    // These groups already had the wanted content, so only their base moves. Without this the same
    // difference from the base would turn up again at each Update.
    for (const auto& [g, hashes] : plan.rebased)
        if (CheckoutGroup* cg = e.group(g)) cg->base = hashes;
    // Puts the added groups in their place, so the entry is stored ordered by remote group, as
    // settle_pending also leaves it.
    std::sort(e.groups.begin(), e.groups.end(), [](const CheckoutGroup& a, const CheckoutGroup& b) {
        return a.remote_group < b.remote_group;
    });
    e.merge = MergeState::Done;
    e.merged_on = on;
    e.merged_at = at;
    e.pending.clear();
    e.plan_on = CalDate{};
    e.plan_at = ClockTime{};
    rc = rewrite_checkout_entry(db, e);
    if (rc != 0) {
        // The Activities are merged; the next Update finds the pending plan and finishes it.
        error_box_text(error_text(rc, *ctx.store, remote_text::kRegistryFailed));
    }
    return true;
}

}  // namespace varnola
