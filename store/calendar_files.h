#pragma once
// The files of one calendar directory: the fourteen record files, the three folders,
// which directories are calendars, the current calendar's PATH value, and the walk that
// finds calendars on the mounted filesystems.
//
// Paths are absolute POSIX paths held as values; nothing here changes the working directory.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace varnola {

// The seven file sets of a calendar, in the order a new calendar creates them.
enum class CalendarFile { Res, Tasks, DoneTask, Status, Config, Mail, Note };
inline constexpr CalendarFile kCreateOrder[] = {
    CalendarFile::Res,    CalendarFile::Tasks, CalendarFile::DoneTask, CalendarFile::Status,
    CalendarFile::Config, CalendarFile::Mail,  CalendarFile::Note};

// "res", "tasks", "donetask", "status", "config", "mail", "note".
const char* calendar_file_base(CalendarFile f);

// D + "/" + base: the name the record store opens (it adds the extensions).
std::string open_form(const std::string& dir, CalendarFile f);
// D + "/" + base + ".DAT" or ".IDX": the names whose existence makes a calendar.
std::string check_form(const std::string& dir, CalendarFile f, bool index);

// The sub-folders every calendar has.
inline constexpr const char* kObjDir = "OBJ";
inline constexpr const char* kClipboardObjDir = "OBJ/CB";
inline constexpr const char* kMailDir = "MAIL";

enum class CalendarDirState {
    Valid,       // all fourteen files exist
    Incomplete,  // some exist, others are missing
    Absent,      // the directory is missing or unreadable, or holds none of the files
};

struct CalendarCheck {
    CalendarDirState state = CalendarDirState::Absent;
    // The check-form path of the first missing file, in the order tasks, donetask, res,
    // status, config, mail, note (data before index). Empty when valid.
    std::string first_missing;
    bool valid() const { return state == CalendarDirState::Valid; }
};

// Tests which of the fourteen files exist. An unmounted network share looks like an empty
// directory, which is why Absent is told apart from Incomplete.
CalendarCheck check_calendar(const std::string& dir);

// The directory and calendar name of a CURRENT PATH value "directory (name)".
struct CalendarPath {
    std::string dir;
    std::string name;
};

// Formats "%s (%s)".
std::string format_calendar_path(const std::string& dir, const std::string& name);

// Splits a PATH value. Directories may hold blanks and names may hold " (", so the split is
// at the last " (" whose left part is a known calendar directory (is_known, e.g. a SETUPS key or
// an existing directory), falling back to the first " (". A value without " (" is a
// directory without a name. The name runs to the last ")".
CalendarPath parse_calendar_path(const std::string& value,
                                 const std::function<bool(const std::string&)>& is_known);

// True when both paths name the same existing directory (same device and inode), so that a
// trailing slash or a symlinked path is still recognised as the same calendar.
bool same_directory(const std::string& a, const std::string& b);

// A filesystem offered to the calendar search: its mount point and "Fixed" or "Remote".
struct SearchRoot {
    std::string mount_point;
    std::string kind;
};

// The real filesystems mounted in this process's view (from mountinfo text): local disks are
// "Fixed", network filesystems (nfs, cifs/smb3, sshfs, ...) "Remote"; pseudo filesystems
// (proc, tmpfs, cgroup, ...) and removable media are not offered.
std::vector<SearchRoot> parse_search_roots(const std::string& mountinfo,
                                           const std::function<bool(const std::string&)>& is_removable_source);
std::vector<SearchRoot> search_roots();

// Walks every directory below root, depth first in the order the filesystem lists them,
// root included; skips names beginning with "." and, inside a world-writable folder with the
// sticky bit (/tmp), the folders of other users; follows no symlinks, visits each directory
// once and stays on root's filesystem. visit returns false to stop the whole walk.
// Returns false when stopped.
bool walk_directories(const std::string& root,
                      const std::function<bool(const std::string& dir)>& visit);

}  // namespace varnola

namespace varnola {

// True when dir lies on a network filesystem whose byte-range locks stay on this machine
// (nfs with nolock or local_lock=all/posix, cifs or smb3 with nobrl): copies of the program
// on other machines could then write the same file at once. mountinfo is the text of
// /proc/self/mountinfo; the mount is found by the directory's device numbers.
bool calendar_locks_are_local_only(const std::string& dir, const std::string& mountinfo);
bool calendar_locks_are_local_only(const std::string& dir);

}  // namespace varnola
