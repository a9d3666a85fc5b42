/*
 * Stores and reads calendars in the settings file as keys and values that must survive being read
 * back. A directory is a key, so both write functions refuse an unsuitable one with -EINVAL before
 * touching the file; a name is just part of a value and loses the characters that would break its
 * line. The current path joins directory and name in one value, and reading it back needs the
 * SETUPS keys to find where the directory ends.
 */
#include "store/calendar_settings.h"

#include <cerrno>

#include "store/calendar_files.h"

namespace varnola {

std::vector<CalendarEntry> read_setups(const ProfileFile& f) {
    std::vector<CalendarEntry> out;
    for (auto& [dir, name] : f.entries(ini::kSetups)) out.push_back({dir, name});
    return out;
}

int write_setup(Profile& p, std::string_view dir, std::string_view name) {
    // No ProfileFile is passed, so CaseClash is not tested here. A caller that wants it must run
    // check_calendar_dir with the file first.
    if (check_calendar_dir(dir) != CalendarDirProblem::None) return -EINVAL;
    // A name that cannot be stored whole is stored without its line breaks rather than lost.
    std::string clean;
    // "Team\nA" is stored as "TeamA".
    for (char c : name)
        if (c != '\n' && c != '\r' && c != '\0') clean += c;
    return p.write_string(ini::kSetups, dir, clean);
}

int delete_setup(Profile& p, std::string_view dir) { return p.delete_key(ini::kSetups, dir); }

std::optional<CalendarEntry> read_current_path(const ProfileFile& f) {
    auto v = f.get(ini::kCurrentPath, ini::kPath);
    // A PATH that is present but empty counts as no calendar set, like a missing one.
    if (!v || v->empty()) return std::nullopt;
    std::vector<std::string> known = f.keys(ini::kSetups);
    // With "/a (b)" in SETUPS, "/a (b) (Main)" splits after "/a (b)", because "/a" is not a key.
    CalendarPath path = parse_calendar_path(*v, [&](const std::string& dir) {
        for (const std::string& key : known)
            if (profile_names_equal(key, dir)) return true;
        return false;
    });
    return CalendarEntry{path.dir, path.name};
}

std::string format_current_path(std::string_view dir, std::string_view name) {
    return format_calendar_path(std::string(dir), std::string(name));
}

int write_current_path(Profile& p, std::string_view dir, std::string_view name,
                       bool with_user_name) {
    if (check_calendar_dir(dir) != CalendarDirProblem::None) return -EINVAL;
    std::string value;
    // Only the name can lose characters here: the check above has refused a directory that holds
    // them.
    for (char c : format_current_path(dir, name))
        if (c != '\n' && c != '\r' && c != '\0') value += c;
    // Both keys are set in one update. USERNAME is not tried once setting PATH has failed.
    return p.update([&](ProfileFile& f) {
        return f.set(ini::kCurrentPath, ini::kPath, value) &&
               (!with_user_name || f.set(ini::kCurrentPath, ini::kUserName, ""));
    });
}

int delete_current_path(Profile& p) { return p.delete_section(ini::kCurrentPath); }

CalendarDirProblem check_calendar_dir(std::string_view dir, const ProfileFile* f) {
    // Must come first: front() and back() below need at least one character.
    if (dir.empty()) return CalendarDirProblem::Empty;
    // The length 3 is explicit because a view made from the bare literal would end before its NUL.
    if (dir.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        return CalendarDirProblem::LineBreak;
    if (dir.find('=') != std::string_view::npos) return CalendarDirProblem::Equals;
    if (dir.front() == ';') return CalendarDirProblem::LeadingSemicolon;
    if (dir.front() == '[') return CalendarDirProblem::LeadingBracket;
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (blank(dir.front()) || blank(dir.back())) return CalendarDirProblem::OuterBlank;
    if (f) {
        // An identical key is no clash, so a listed directory can be recorded again: with "/Cal"
        // listed, "/cal" is refused and "/Cal" passes.
        for (const std::string& key : f->keys(ini::kSetups))
            if (key != dir && profile_names_equal(key, dir)) return CalendarDirProblem::CaseClash;
    }
    return CalendarDirProblem::None;
}

std::string calendar_dir_problem_text(CalendarDirProblem problem, std::string_view dir) {
    const std::string d(dir);
    switch (problem) {
        case CalendarDirProblem::None:
            return {};
        case CalendarDirProblem::Empty:
            return "Invalid pathname.";
        case CalendarDirProblem::Equals:
            return "The directory " + d +
                   " cannot hold a calendar: its path must not contain \"=\".";
        case CalendarDirProblem::LineBreak:
            // The path is left out because its line break would split the message.
            return "The directory cannot hold a calendar: its path must not contain a line "
                   "break.";
        case CalendarDirProblem::LeadingSemicolon:
            return "The directory " + d +
                   " cannot hold a calendar: its path must not begin with \";\".";
        case CalendarDirProblem::LeadingBracket:
            return "The directory " + d +
                   " cannot hold a calendar: its path must not begin with \"[\".";
        case CalendarDirProblem::OuterBlank:
            return "The directory \"" + d +
                   "\" cannot hold a calendar: its path must not begin or end with a blank.";
        case CalendarDirProblem::CaseClash:
            return "The directory " + d +
                   " cannot hold a calendar: another listed calendar directory differs from it "
                   "only in upper and lower case.";
    }
    return {};
}

}  // namespace varnola
