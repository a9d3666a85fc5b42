#pragma once
// The settings file's record of calendars: SETUPS lists every known calendar directory with
// its name, CURRENT PATH names the one the program opens. Kept here, below the shell, because
// setting up and finding calendars write them too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"

namespace varnola {

namespace ini {
inline constexpr char kCurrentPath[] = "CURRENT PATH";
inline constexpr char kPath[] = "PATH";
inline constexpr char kUserName[] = "USERNAME";
inline constexpr char kSetups[] = "SETUPS";
}  // namespace ini

struct CalendarEntry {
    std::string dir;   // the calendar directory
    std::string name;  // the calendar's name, possibly empty
    bool operator==(const CalendarEntry&) const = default;
};
// Every key of SETUPS in file order, however many and however long.
std::vector<CalendarEntry> read_setups(const ProfileFile& varnola_ini);
// SETUPS: dir = name. Returns -EINVAL for a directory check_calendar_dir refuses.
int write_setup(Profile& varnola_ini, std::string_view dir, std::string_view name);
int delete_setup(Profile& varnola_ini, std::string_view dir);

// CURRENT PATH/PATH, "%s (%s)" with directory and name; nullopt when no calendar is set.
// Directories may hold blanks: the value is split at the first " (" whose left part is a
// SETUPS key, else at the first " (" (the calendar files' rule).
std::optional<CalendarEntry> read_current_path(const ProfileFile& varnola_ini);
std::string format_current_path(std::string_view dir, std::string_view name);
// Writes PATH; with_user_name also writes USERNAME empty, as setting up a calendar does.
int write_current_path(Profile& varnola_ini, std::string_view dir, std::string_view name,
                       bool with_user_name);
// Removes the whole CURRENT PATH section.
int delete_current_path(Profile& varnola_ini);

// Why a directory cannot be recorded as a calendar: it is a key of SETUPS and part of PATH,
// and these could not be stored and read back.
enum class CalendarDirProblem {
    None,
    Empty,
    Equals,            // holds '='
    LineBreak,         // holds a line break or a NUL
    LeadingSemicolon,  // would read as a comment
    LeadingBracket,    // would read as a section
    OuterBlank,        // blanks at either end are lost when read
    CaseClash,         // differs only in case from a listed directory, which names the same key
};
// When varnola_ini is given, also checks for a listed directory that differs only in case.
CalendarDirProblem check_calendar_dir(std::string_view dir,
                                      const ProfileFile* varnola_ini = nullptr);
// The text to show the user for a refused directory (plain text, never a format string).
std::string calendar_dir_problem_text(CalendarDirProblem problem, std::string_view dir);

}  // namespace varnola
