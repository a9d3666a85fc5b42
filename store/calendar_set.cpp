/*
 * Builds, checks and finds whole calendars, each being one directory of record sets. Setting one
 * up runs in a fixed order: directory checks, the sets, the calendar record, the setup user and
 * last the settings file, so a calendar is listed only once its records are in place. The search
 * walks directories, passes over those that fail the file check, and opens the config set of the
 * others to get the name. The record store belongs to the caller and may already hold sets open,
 * which reading a calendar record has to respect.
 */
#include "store/calendar_set.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/store_files.h"
#include "store/removal_undo.h"
#include "store/resources.h"

namespace varnola {

namespace {

std::string join(const std::string& dir, const std::string& name) {
    // A directory ending in a slash gets no second one: "/" with "OBJ" gives "/OBJ", and "/a" with
    // "OBJ" gives "/a/OBJ".
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory the program can work in: it can be listed and entered.
bool can_enter(const std::string& path) {
    // Write access is required as well, because folders and set files are created inside.
    return is_directory(path) && ::access(path.c_str(), R_OK | W_OK | X_OK) == 0;
}

void show_line(WaitWindow* w, const std::string& text) {
    if (w) w->set_line1(text);
}

// Looks at the name itself with lstat, so a dangling symlink counts as existing where stat would
// call it missing.
bool exists_at_all(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<FileDef> calendar_defs(const std::string& dir) {
    std::vector<FileDef> defs;
    for (int file : kCalendarSetOrder) defs.push_back(calendar_file_def(file, dir));
    return defs;
}

namespace {

std::vector<std::string> files_of_set_named(const std::string& dir, const std::string& base) {
    // These three names are listed whether or not the files exist, so callers must accept missing
    // ones. If the directory cannot be opened, they are the whole result.
    std::vector<std::string> out{join(dir, base + ".DAT"), join(dir, base + ".IDX"),
                                 join(dir, base + ".JNL")};
    // Journals the store set aside as not its own: NAME.JNL.stray, NAME.JNL.stray1, ...
    const std::string stray = base + ".JNL.stray";
    // Names are collected and the directory closed before the caller unlinks anything, so deletion
    // never disturbs the listing.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (std::string_view(e->d_name).starts_with(stray)) out.push_back(join(dir, e->d_name));
        }
        ::closedir(d);
    }
    return out;
}

}  // namespace

std::vector<std::string> set_files_on_disk(const std::string& dir, int file) {
    return files_of_set_named(dir, file_base_name(file));
}

bool delete_old_databases(const std::string& dir) {
    bool all = true;
    auto remove = [&](const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            // Only a name that is still there counts as a failure; ENOENT, or another error with
            // nothing at that path, does not. The loop carries on after a failure, so as much as
            // possible is removed.
            if (::unlink(path.c_str()) != 0 && errno != ENOENT && exists_at_all(path)) all = false;
        }
    };
    for (int file : kCalendarSetOrder) remove(set_files_on_disk(dir, file));
    // What a bulk removal kept for Undo belongs to the old calendar.
    remove(files_of_set_named(dir, kUndoSetName));
    return all;
}

bool create_calendar(RecordStore& store, const std::string& dir, WaitWindow* status,
                     bool prompt_overwrite) {
    using namespace calendar_text;
    if (dir.empty() || dir.front() != '/') return false;
    // mkdir makes one level only: for "/a/b/c" without "/a/b" it fails and the error below is
    // shown. It also fails when the directory exists, and then can_enter decides. Thus made tells
    // a new directory, which needs no overwrite question, from an existing one.
    const bool made = ::mkdir(dir.c_str(), 0777) == 0;
    const bool entered = can_enter(dir);
    if (!made && !entered) {
        error_box_text(std::string(kCouldNotCreateDir) + " : " + dir + ".");
        return false;
    }
    if (!made && prompt_overwrite) {
        if (message_box(nullptr, kAlreadyExists, kWarningTitle,
                        mb::kYesNo | mb::kIconExclamation) != mb::kAnswerYes)
            return false;
        show_line(status, kDeleting);
        delete_old_databases(dir);
    }
    show_line(status, kCreatingDirs);
    // OBJ must come before OBJ/CB, since mkdir does not create a missing parent.
    for (const char* sub : {kObjDir, kMailDir, kClipboardObjDir})
        ::mkdir(join(dir, sub).c_str(), 0777);  // an existing folder stays as it is
    show_line(status, kCreatingDbs);
    const CalendarDb db{store, dir};
    for (int file : kCalendarSetOrder) {
        // The first set that fails ends the creation; sets made before it stay on disk.
        if (!create_set(db, file)) {
            show_line(status, kAborting);
            return false;
        }
    }
    show_line(status, kCreated);
    return true;
}

std::optional<CalendarRecord> read_calendar_record(RecordStore& store, const std::string& dir) {
    const FileDef def = calendar_file_def(kConfigFile, dir);
    // A caller that holds this calendar's config set open keeps it open: opening it again
    // would succeed without a count, and the close here would close the caller's set.
    const FileDef* held = store.definition(def.number);
    // Both the number and the path must match: every calendar's config set has the same number, so
    // an open one with another path is a different calendar's.
    const bool open_here = !(held && held->path == def.path);
    if (open_here && store.set_open(def) != 0) return std::nullopt;
    // The calendar record lives in the config set beside the user config records, so the buffer
    // has their size. The decoder accepts exactly 255 bytes, so the two record types must keep the
    // same length.
    UserConfigRecord::Bytes bytes{};
    const KeyBytes key = key_of(store, kConfigUserIndex, CalendarRecord::kCalendarRecordId);
    const int r = store.read_equal(kConfigUserIndex, key.bytes, bytes.data());
    // Closed before the result is examined, so a failed read does not leave the set open.
    if (open_here) store.set_close(def);
    CalendarRecord rec;
    if (r != 0 || !decode_calendar_record(bytes, rec)) return std::nullopt;
    return rec;
}

std::string normalise_calendar_dir(const std::string& dir) {
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // "/a/b//" has become "/a/b" and "///" has become "/". Slashes inside the path are left as
    // they were.
    return d;
}

namespace {

// The calendar record of a calendar set up now: name, today's date and the time.
CalendarRecord new_calendar_record(const std::string& name) {
    // Date and time come from one reading of the clock, so they cannot fall on different sides of
    // midnight.
    const LocalMoment now = program_clock().now();
    CalendarRecord rec;
    rec.name = name;
    rec.created_on = CalDate{static_cast<uint8_t>(now.day), static_cast<uint8_t>(now.month),
                             static_cast<int16_t>(now.year)};
    rec.created_at = ClockTime{static_cast<uint8_t>(now.second), static_cast<uint8_t>(now.minute),
                               static_cast<uint8_t>(now.hour), 0};
    return rec;
}

bool add_calendar_record(const CalendarDb& db, const CalendarRecord& rec) {
    OpenSets sets(db, {kConfigFile});
    if (!sets.ok()) return false;
    const CalendarRecord::Bytes bytes = encode_calendar_record(rec);
    const int r =
        locked_write(db.store, [&] { return db.store.rec_add(kConfigFile, bytes.data()); });
    if (r != 0) {
        report_store_failure(StoreFailure::RewriteNote, kConfigFile, r, db.store);
        return false;
    }
    // The result of closing is the result of the whole call: a record that was added still counts
    // as failed if the set does not close properly.
    return sets.close();
}

}  // namespace

SetupResult set_up_calendar(SetupContext& ctx, const std::string& typed_dir,
                            const std::string& user_name, const std::string& calendar_name) {
    using namespace calendar_text;
    if (typed_dir.empty()) {
        error_box_text(kInvalidPathname);
        return SetupResult::Failed;
    }
    if (typed_dir.front() != '/') {
        error_box_text(kNotAbsolute);
        return SetupResult::Failed;
    }
    // From here on only this spelling is used, so "/data/cal/" is checked, created and recorded as
    // "/data/cal".
    const std::string dir = normalise_calendar_dir(typed_dir);
    // The directory becomes a key of SETUPS and part of PATH: one those cannot hold would
    // leave a calendar that no start could find again.
    // A listed directory spelled differently in case is another directory here, but the
    // same SETUPS key: recording this one would point that entry at the wrong calendar.
    const ProfileFile listed = ctx.varnola_ini.load();
    const CalendarDirProblem problem = check_calendar_dir(dir, &listed);
    if (problem != CalendarDirProblem::None) {
        error_box_text(calendar_dir_problem_text(problem, dir));
        return SetupResult::Failed;
    }
    // Remembered for the end, where it decides whether the user config is read back and which
    // result the caller gets.
    bool over_current = false;
    if (!ctx.current_dir.empty() && same_directory(dir, ctx.current_dir)) {
        if (message_box(nullptr, kOverCurrent, kWarningTitle, mb::kYesNo | mb::kIconExclamation) !=
            mb::kAnswerYes)
            return SetupResult::Failed;
        over_current = true;
    }
    // The guard is declared after the window pointer and so is destroyed first: every return below
    // closes the window while it still exists.
    std::unique_ptr<WaitWindow> wait = prompter().open_wait_window(nullptr);
    wait->set_line1(kWaitCreating);
    struct CloseWait {
        WaitWindow& w;
        ~CloseWait() { w.close(); }
    } close_wait{*wait};

    // Passing true makes create_calendar ask its own overwrite question, so building over the
    // calendar in use takes two Yes answers. A failure in this or the next two steps returns
    // before the settings file is written.
    if (!create_calendar(ctx.store, dir, wait.get(), true)) return SetupResult::Failed;
    const CalendarDb db{ctx.store, dir};
    if (!add_calendar_record(db, new_calendar_record(calendar_name))) return SetupResult::Failed;
    if (!create_setup_user(db, user_name, ctx.user_config)) return SetupResult::Failed;

    // The name is stored whole in SETUPS; the calendar record keeps what fits in its field.
    if (write_setup(ctx.varnola_ini, dir, calendar_name) != 0 ||
        write_current_path(ctx.varnola_ini, dir, calendar_name, true) != 0) {
        // Reached when either write failed. PATH is not attempted after SETUPS has failed, and the
        // new calendar's files stay on disk.
        error_box_text("The calendar " + dir + " was created, but the settings file " +
                       ctx.varnola_ini.path() + " could not be written.");
        return SetupResult::Failed;
    }
    if (over_current) {
        read_config(db, kSetupUserId, ctx.user_config);
        return SetupResult::ReplacedCurrent;
    }
    return SetupResult::Created;
}

bool validate_listed_calendar(Profile& varnola_ini, const std::string& dir) {
    const CalendarCheck check = check_calendar(dir);
    if (check.valid()) return true;
    error_box_text(dir + " is not a valid calendar !");
    if (check.state == CalendarDirState::Incomplete) delete_setup(varnola_ini, dir);
    return false;
}

std::optional<CalendarEntry> check_current_calendar(Profile& varnola_ini, bool* missing) {
    // Cleared first, because both "no calendar set" and "files missing" return nothing; only this
    // flag tells them apart.
    if (missing) *missing = false;
    const std::optional<CalendarEntry> current = read_current_path(varnola_ini.load());
    if (!current) return std::nullopt;
    const CalendarCheck check = check_calendar(current->dir);
    if (check.valid()) return current;
    if (missing) *missing = true;
    message_box(nullptr,
                "Database file " + check.first_missing + " missing.\nPlease re-setup Varnola.",
                "VARNOLA", mb::kOk | mb::kIconStop);
    if (check.state == CalendarDirState::Incomplete) delete_current_path(varnola_ini);
    return std::nullopt;
}

FindResult find_calendars(RecordStore& store, const std::vector<std::string>& roots,
                          Profile* varnola_ini, bool store_found, const FindCallbacks& cb) {
    using namespace calendar_text;
    FindResult result;
    // Roots may overlap (a folder searched on its own and as part of its filesystem): each
    // calendar is reported once.
    std::set<std::pair<dev_t, ino_t>> reported;
    // Returning true goes on with the walk, also after a find, so calendars nested inside another
    // are found too. Returning false ends it. The cancel request is polled once for each
    // directory.
    auto visit = [&](const std::string& dir) {
        if (cb.poll && cb.poll()) {
            if (message_box(nullptr, kAbortSearch, kSearchTitle, mb::kYesNo | mb::kIconQuestion) ==
                mb::kAnswerYes) {
                result.cancelled = true;
                return false;
            }
        }
        if (cb.status) cb.status("Searching " + dir + ".");
        if (!check_calendar(dir).valid()) return true;
        struct stat st;
        // With the roots "/srv" and "/srv/share", the calendar "/srv/share/cal" is met twice, but
        // the second insert finds its device and inode already present and skips it. If stat
        // fails, the calendar is reported without this test.
        if (::stat(dir.c_str(), &st) == 0 && !reported.insert({st.st_dev, st.st_ino}).second)
            return true;
        const std::optional<CalendarRecord> rec = read_calendar_record(store, dir);
        // A calendar whose record cannot be read is still counted and reported, with an empty
        // name.
        const std::string name = rec ? rec->name : std::string();
        ++result.count;
        if (store_found && varnola_ini) write_setup(*varnola_ini, dir, name);
        if (cb.status) cb.status("Found " + dir + ".");
        if (cb.found) cb.found(dir, name);
        return true;
    };
    for (const std::string& root : roots) {
        // The walk returns false only when visit stopped it, so one Yes to the abort question also
        // drops the remaining roots. The count so far is kept.
        if (!walk_directories(root, visit)) break;
    }
    return result;
}

}  // namespace varnola
