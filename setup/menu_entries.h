#pragma once
// The installed program's place in the desktop's menu: a group "Varnola" holding the
// program and its read-me, written as freedesktop.org menu files so that no helper
// program is needed.

#include <string>

#include "platform/file_io.h"

namespace varnola::setup {

struct MenuFolders {
    std::string data_home;    // $XDG_DATA_HOME, default ~/.local/share
    std::string config_home;  // $XDG_CONFIG_HOME, default ~/.config
};

MenuFolders menu_folders_from_env();

// File names of the group's entries, the same at every install so none is duplicated.
inline constexpr const char* kProgramEntry = "varnola-varnola.desktop";
inline constexpr const char* kReadmeEntry = "varnola-readme.desktop";
inline constexpr const char* kDirectoryEntry = "varnola-varnola.directory";
inline constexpr const char* kMenuFile = "varnola-varnola.menu";

// One argument of an Exec line: always quoted, with ", `, $ and \ escaped and % doubled.
// The result still needs desktop_string_escape before it goes into a file.
std::string desktop_exec_arg(const std::string& arg);
// The escapes of a desktop entry's string value (\\ for a backslash, \s for a leading blank).
std::string desktop_string_escape(const std::string& value);

// Creates the three menu folders; false when one cannot be made or written to.
bool prepare_menu_folders(const MenuFolders& folders);

// Writes the group for an installation in target_dir (absolute, no trailing slash, valid
// UTF-8 without control characters). False when the menu folders are not writable.
bool write_menu_entries(FileIO& io, const MenuFolders& folders, const std::string& target_dir);

}  // namespace varnola::setup
