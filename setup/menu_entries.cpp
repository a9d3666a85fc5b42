/*
 * Places the installed program in the desktop's menu by writing two program entries, a directory
 * entry and a menu file that ties them together. The folders come from the environment and are
 * created and tested for writing before anything is written. Paths pass through up to two layers
 * of escaping, first for the command line and then for the entry file, and that order matters.
 */
#include "setup/menu_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace varnola::setup {
namespace {

// A relative value is treated like an unset one, as the XDG base directory rules ask.
std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v == '/' ? std::string(v) : fallback;
}

bool make_path(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    // mkdir reports EEXIST for files and for folders of other users alike, so the type and the
    // write permission are tested at the end.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), W_OK) == 0;
}

// Menu files are XML; the names in them are our own, but the text is escaped anyway.
std::string xml_escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

MenuFolders menu_folders_from_env() {
    const char* home = std::getenv("HOME");
    std::string h = home ? home : "";
    return {env_or("XDG_DATA_HOME", h + "/.local/share"),
            env_or("XDG_CONFIG_HOME", h + "/.config")};
}

// For /a$b this gives "/a\$b" in quotes, and desktop_string_escape then makes it "/a\\$b". A
// percent sign is doubled because launchers read a single one as the start of a field code.
std::string desktop_exec_arg(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

std::string desktop_string_escape(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // Backslashes added by desktop_exec_arg are doubled here, and the reader of the entry
        // undoes this layer first.
        if (c == '\\')
            out += "\\\\";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

bool prepare_menu_folders(const MenuFolders& folders) {
    return make_path(folders.data_home + "/applications") &&
           make_path(folders.data_home + "/desktop-directories") &&
           make_path(folders.config_home + "/menus/applications-merged");
}

bool write_menu_entries(FileIO& io, const MenuFolders& folders, const std::string& target_dir) {
    const std::string apps = folders.data_home + "/applications";
    const std::string dirs = folders.data_home + "/desktop-directories";
    const std::string merged = folders.config_home + "/menus/applications-merged";
    // Repeats the preparation so that the function also works alone; folders that already exist
    // pass again.
    if (!prepare_menu_folders(folders)) return false;

    const std::string program = target_dir + "/varnola";
    const std::string readme = target_dir + "/README.TXT";
    // TryExec and Path hold plain paths and get the string escapes only, while Exec is a command
    // line and needs its argument quoted as well.
    const std::string program_entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=Varnola\n"
        "Comment=Calendar and group scheduler\n"
        "TryExec=" +
        desktop_string_escape(program) +
        "\n"
        "Exec=" +
        desktop_string_escape(desktop_exec_arg(program)) +
        "\n"
        "Path=" +
        desktop_string_escape(target_dir) +
        "\n"
        "Terminal=false\n"
        "Categories=Office;Calendar;\n";
    const std::string readme_entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Version=1.0\n"
        "Name=Varnola Read Me\n"
        "Comment=Notes on this version of Varnola\n"
        "Exec=xdg-open " +
        desktop_string_escape(desktop_exec_arg(readme)) +
        "\n"
        "Terminal=false\n"
        "Categories=Office;\n";
    const std::string directory_entry =
        "[Desktop Entry]\n"
        "Type=Directory\n"
        "Version=1.0\n"
        "Name=Varnola\n";
    // The Filename and Directory elements use the same constants as the files written below, which
    // is what links the menu to its entries.
    const std::string menu =
        // Menu readers merge files of applications-merged without a document type line.
        "<Menu>\n"
        "  <Name>Applications</Name>\n"
        "  <Menu>\n"
        "    <Name>Varnola</Name>\n"
        "    <Directory>" +
        xml_escape(kDirectoryEntry) +
        "</Directory>\n"
        "    <Include>\n"
        "      <Filename>" +
        xml_escape(kProgramEntry) +
        "</Filename>\n"
        "      <Filename>" +
        xml_escape(kReadmeEntry) +
        "</Filename>\n"
        "    </Include>\n"
        "  </Menu>\n"
        "</Menu>\n";
    // The menu file comes last, so the entries it names are already there when it appears. A
    // failure stops the chain and leaves the earlier files in place.
    return write_file_atomic(io, apps + "/" + kProgramEntry, program_entry) == 0 &&
           write_file_atomic(io, apps + "/" + kReadmeEntry, readme_entry) == 0 &&
           write_file_atomic(io, dirs + "/" + kDirectoryEntry, directory_entry) == 0 &&
           write_file_atomic(io, merged + "/" + kMenuFile, menu) == 0;
}

}  // namespace varnola::setup
