#pragma once
// A calendar directory as a whole: its file definitions, whether it is a calendar, creating
// one (optionally over an old one), setting one up with its calendar record and setup user,
// the settings file's record of calendars, and the search for calendars on the disks.
//
// Directories are absolute POSIX paths held as values; nothing here changes the working
// directory. Messages and questions go through the prompter.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "store/calendar_files.h"
#include "store/calendar_record.h"
#include "store/calendar_settings.h"
#include "store/store_ops.h"
#include "store/user_config_record.h"

namespace varnola {

// The definitions of the seven sets of the calendar in dir, in the order they are created
// (res, tasks, donetask, status, config, mail, note): the names the store opens.
std::vector<FileDef> calendar_defs(const std::string& dir);

// Every file one set of a calendar can have on disk: its data and index files, its journal
// and the journals set aside as not belonging to it. A new calendar must not inherit any of them.
std::vector<std::string> set_files_on_disk(const std::string& dir, int file);

// Deletes the files of the seven sets in dir (see set_files_on_disk) and of the recovery set
// of bulk removals ("undo"); missing files are not an error. Returns false when a file that
// exists could not be removed.
bool delete_old_databases(const std::string& dir);

// Creates a calendar in dir: the directory, its folders OBJ, OBJ/CB and MAIL, and the seven
// sets, each created empty and closed. When dir already existed and prompt_overwrite is set,
// asks whether to overwrite it; Yes deletes the old databases first. Progress and the outcome
// go to line 1 of status (may be null). Returns true when everything was made; a relative
// dir is refused without a message.
bool create_calendar(RecordStore& store, const std::string& dir, WaitWindow* status,
                     bool prompt_overwrite);

// The calendar record (config id 1) of the calendar in dir, or none when it cannot be read.
// Opens and closes the config set without showing a message; a config set of this calendar
// the caller holds open is used as it is and left open.
std::optional<CalendarRecord> read_calendar_record(RecordStore& store, const std::string& dir);

// What setting up a calendar needs from the running program.
struct SetupContext {
    RecordStore& store;
    Profile& varnola_ini;
    std::string current_dir;  // the calendar in use (empty: none)
    // The user config record held in memory (reset to its defaults when the set-up dialog
    // opened); it becomes the setup user's stored record. When the new calendar replaces the
    // current one, it is read back from there.
    UserConfigRecord& user_config;
};

enum class SetupResult {
    Failed,           // a message was shown; the dialog stays open
    Created,          // the new calendar is the one the next start opens
    ReplacedCurrent,  // set up over the calendar in use, which is now the new one: the
                      // caller makes it current and tells the views to reload (1045)
};

// Sets up a calendar in dir for user_name with the calendar name calendar_name: checks the
// directory, warns before building over the calendar in use, creates the calendar, adds its
// calendar record and the setup user with its config record, and records it in SETUPS and
// CURRENT PATH (USERNAME empty). Shows every message itself.
SetupResult set_up_calendar(SetupContext& ctx, const std::string& dir, const std::string& user_name,
                            const std::string& calendar_name);

// The calendar directory as it is recorded: trailing slashes removed (the root stays "/").
std::string normalise_calendar_dir(const std::string& dir);

// Use Calendar's check of a listed directory: false after showing "%s is not a valid
// calendar !". A directory that holds some files and lacks others loses its SETUPS key; one
// that is missing, unreadable or empty (an unmounted share looks like that) keeps it.
bool validate_listed_calendar(Profile& varnola_ini, const std::string& dir);

// The start's check of CURRENT PATH/PATH: the current calendar when all its files exist.
// Otherwise shows "Database file %s missing.\nPlease re-setup Varnola." (title "VARNOLA")
// and fails; CURRENT PATH is then removed only when the directory holds some of the files
// and lacks others. None without a message when no calendar is set.
std::optional<CalendarEntry> check_current_calendar(Profile& varnola_ini, bool* missing = nullptr);

// The search for calendars below a set of roots (mount points).
struct FindCallbacks {
    // Lets waiting messages through; returns true when the user asked to cancel.
    std::function<bool()> poll;
    // Line 1 of the search's status: "Searching %s." and "Found %s.".
    std::function<void(const std::string&)> status;
    // A calendar found: its directory and name.
    std::function<void(const std::string& dir, const std::string& name)> found;
};
struct FindResult {
    int count = 0;
    bool cancelled = false;
};
// Walks every root (see walk_directories); each directory that is a calendar is reported
// with the name from its calendar record (empty when it has none) and, when store_found is
// set, written to SETUPS. A cancel request asks "Do you really want to abort Calendar
// search ?" (title "Varnola - Warning"); Yes stops the whole search.
FindResult find_calendars(RecordStore& store, const std::vector<std::string>& roots,
                          Profile* varnola_ini, bool store_found, const FindCallbacks& cb);

// Message texts shown here (also used by the tests).
namespace calendar_text {
inline constexpr char kInvalidPathname[] = "Invalid pathname.";
inline constexpr char kNotAbsolute[] =
    "Pathname for Calendar must be absolute. ( /Path ).\nEg. /home/PDATA...";
inline constexpr char kOverCurrent[] =
    "You are creating another Calendar over the one currently being used.\nThis will delete "
    "all the contents of this Calendar.\n\nDo you want to continue ?";
inline constexpr char kAlreadyExists[] =
    "Specified directory already exists.\nDo you want to overwrite the directory contents ?";
inline constexpr char kCouldNotCreateDir[] = "Could not create directory ";
inline constexpr char kWaitCreating[] = "Creating Calendar databases ...";
inline constexpr char kDeleting[] = "Deleting old databases";
inline constexpr char kCreatingDirs[] = "Creating new directories ...";
inline constexpr char kCreatingDbs[] = "Creating new databases ...";
inline constexpr char kCreated[] = "Successfully created all databases.";
inline constexpr char kAborting[] = "Aborting. Could not complete database installation !";
inline constexpr char kAbortSearch[] = "Do you really want to abort Calendar search ?";
inline constexpr char kSearchTitle[] = "Varnola - Warning";
inline constexpr char kWarningTitle[] = "WARNING";
}  // namespace calendar_text

}  // namespace varnola
