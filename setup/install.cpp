/*
 * Carries out an installation, from the typed directory text to the menu group. run_install
 * resolves the text and makes the folder, then has work_list turn the file table and the list on
 * the first medium into copying steps. Each step goes to install_file, which expands into a
 * temporary file and renames it into place. All questions and progress pass through InstallUi, so
 * the same sequence serves any front end. The source path is the one value that changes on the
 * way, when the user points to another medium.
 */
#include "setup/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <set>

#include "platform/profile.h"
#include "setup/file_table.h"

namespace varnola::setup {
namespace {

// Replaces just the first "%s" and does not scan the inserted text, so a folder name that itself
// contains "%s" is shown as typed.
std::string replace_arg(std::string text, const std::string& arg) {
    auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, arg);
    return text;
}

// Counts code points; -1 when s is not well-formed UTF-8 or holds a control character.
int checked_length(const std::string& s) {
    int count = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp;
        size_t len;
        if (c < 0x80)
            cp = c, len = 1;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, len = 2;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, len = 3;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, len = 4;
        else
            return -1;
        // A sequence cut off by the end of the string is refused before its missing bytes would be
        // read.
        if (i + len > s.size()) return -1;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return -1;
            cp = cp << 6 | (cc & 0x3F);
        }
        // Smallest code point allowed for each length, which refuses overlong forms: the bytes C0
        // AF decode to 0x2F, below the 0x80 that two bytes must reach.
        static constexpr uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
        // Line breaks count as control characters here; write_menu_entries depends on that,
        // because its escaping leaves them as they are.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return -1;
        i += len;
        ++count;
    }
    return count;
}

std::string join(const std::string& dir, const std::string& name) {
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// Needs a path with a slash in it. A file directly below the root gives "/" instead of an empty
// string.
std::string dir_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates path one component at a time from the root; components that exist are entered.
bool make_path(const std::string& path) {
    // Starts after the leading slash: "/opt/varnola" yields "/opt" at index 4 and the whole path
    // at index 12.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (is_dir(part)) continue;
        // Another process may create the folder between the check and mkdir, so EEXIST is accepted
        // if a directory is there now.
        if (::mkdir(part.c_str(), 0755) != 0 && !(errno == EEXIST && is_dir(part))) return false;
    }
    return is_dir(path);
}

// Opens a file from the media: a regular file only, never through a symbolic link, and
// without blocking on a FIFO or a device. Returns a descriptor or -errno.
int open_media_file(FileIO& io, const std::string& path) {
    int fd = io.open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return fd;
    struct stat st;
    // Checks the opened descriptor, not the path, so the file tested is the very file that will be
    // read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        io.close(fd);
        return -EINVAL;
    }
    return fd;
}

// Names of what the media hold, from their list; empty set and false without a list.
bool read_manifest(FileIO& io, const std::string& source_path, std::set<std::string>& names) {
    int fd = open_media_file(io, source_path + kManifestName);
    if (fd < 0) return false;
    std::string text(64 * 1024, '\0');
    ssize_t n = io.pread(fd, text.data(), text.size(), 0);
    io.close(fd);
    if (n < 0) return false;
    // Drops the unused filler, which would otherwise become part of the last name.
    text.resize(static_cast<size_t>(n));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line break still counts. Blank lines enter the set as an empty
        // name, which matches no table entry.
        if (end == std::string::npos) end = text.size();
        names.insert(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// One file to copy. Either flag makes run_install create the destination's folder first; settings
// also brings the question before an existing file is replaced.
struct Work {
    std::string source;  // relative to the source path
    std::string shown;   // destination name for the status line
    std::string dest;    // absolute
    mode_t mode;
    bool settings;
    bool help_page;
};

// Keeps the order of the table, with help pages sorted by name. Pages are known only from the
// list, so media without one install no pages.
std::vector<Work> work_list(FileIO& io, const InstallSetup& setup, const std::string& target) {
    std::set<std::string> packed;
    bool listed = read_manifest(io, setup.source_path, packed);
    std::vector<Work> work;
    for (const FileEntry& e : file_table()) {
        if (e.where == Destination::HelpPages) {
            // The slash belongs to the prefix, so "VNHELPX/a" does not match. With the target
            // "/opt/varnola", "VNHELP/a.html" is shown as "help/a.html" and goes to
            // "/opt/varnola/help/a.html".
            const std::string prefix = std::string(e.source) + "/";
            for (const std::string& line : packed) {
                if (line.compare(0, prefix.size(), prefix) != 0) continue;
                std::string name = line.substr(prefix.size());
                // The name comes from the media and ends up in a path: "VNHELP/../x" leaves
                // "../x", which is refused here.
                if (!valid_page_name(name)) continue;
                std::string shown = std::string(e.destination) + "/" + name;
                work.push_back({line, shown, join(target, shown), e.mode, false, true});
            }
            continue;
        }
        // An optional file is dropped only if a list was read and does not name it. Without a list
        // it stays, and run_install asks for its medium when it is not found.
        if (!e.required && listed && !packed.count(e.source)) continue;
        if (e.where == Destination::Settings)
            work.push_back({e.source, e.destination, join(setup.settings_dir, e.destination),
                            e.mode, true, false});
        else
            work.push_back(
                {e.source, e.destination, join(target, e.destination), e.mode, false, false});
    }
    return work;
}

// Uses lstat, so a symbolic link counts as existing even when it leads nowhere.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

MessageText message_text(Msg msg, const std::string& arg) {
    switch (msg) {
        case Msg::PathExists:
            return {"Varnola - Install", "Path already exists.\n Do you want to overwrite?",
                    MsgType::Question, true};
        case Msg::CannotCreate:
            return {"Varnola Install - Error", replace_arg("Could not create directory %s !", arg),
                    MsgType::Stop, false};
        case Msg::IniExists:
            return {"Varnola Install - Warning",
                    "varnola.ini already exists ?\nDo you want to overwrite ?\n",
                    MsgType::Exclamation, true};
        case Msg::NoDiskSpace:
            return {"Varnola Install - Error", "Insufficient Diskspace. Aborting Installation !",
                    MsgType::Stop, false};
        case Msg::BadFormat:
            return {"Varnola Install - Error",
                    "Source file format not valid. Aborting Installation !", MsgType::Stop, false};
        case Msg::ReallyQuit:
            return {"Varnola - Install", "Do you really want to quit Varnola install ?",
                    MsgType::Question, true};
    }
    return {};
}

bool resolve_directory_text(const std::string& text, std::string& path) {
    int length = checked_length(text);
    // The limit applies to code points of the typed text; the path made from it may be longer.
    if (length < 0 || length > kMaxDirectoryText) return false;
    std::string p;
    const char* home = std::getenv("HOME");
    // With HOME unset or relative, "~" is taken as an ordinary name below the current folder, as
    // is a form like "~name/x".
    if ((text == "~" || text.compare(0, 2, "~/") == 0) && home && *home == '/') {
        p = std::string(home) + text.substr(1);
    } else if (!text.empty() && text[0] == '/') {
        p = text;
    } else {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        p = std::string(cwd) + "/" + text;
    }
    // Doubled slashes, "." components and a trailing slash go; ".." stays, since only the
    // file system knows where it leads through a symbolic link.
    std::string out;
    size_t start = 0;
    // Running up to and including p.size() covers the last component. "/opt//varnola/./" becomes
    // "/opt/varnola", and "/" leaves out empty, which is turned back into "/".
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string part = p.substr(start, end - start);
        if (!part.empty() && part != ".") out += "/" + part;
        start = end + 1;
    }
    path = out.empty() ? "/" : out;
    // HOME or the current folder may have brought in bytes the first check never saw, so the whole
    // path is checked again.
    return checked_length(path) >= 0;
}

// The same folder the calendar program reads its settings from.
std::string settings_dir_from_env() { return config_dir(); }

ExpandResult install_file(FileIO& io, const std::string& source, const std::string& dest,
                          mode_t mode) {
    int in = open_media_file(io, source);
    if (in < 0) return ExpandResult::ReadError;

    const std::string dir = dir_of(dest);
    // The temporary file lies beside dest because a rename cannot cross file systems.
    const std::string base = dest.substr(dest.rfind('/') + 1);
    std::random_device rd;
    std::string tmp;
    int out = -EEXIST;
    // Only a name already taken leads to another try; any other error ends the loop at once.
    // O_EXCL keeps an existing file from being opened and overwritten.
    for (int attempt = 0; attempt < 8 && out == -EEXIST; ++attempt) {
        tmp = join(dir, "." + base + ".vsetup-" + std::to_string(::getpid()) + "-" +
                            std::to_string(rd() % 1000000));
        out = io.open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    }
    if (out < 0) {
        io.close(in);
        return ExpandResult::WriteError;
    }
    ExpandResult r = szdd_expand(io, in, out);
    io.close(in);
    // The data is flushed before the rename, so dest does not get its new name while the contents
    // are still unwritten. Later steps replace r only while it is Ok, which keeps the first error.
    if (r == ExpandResult::Ok && io.fsync(out) != 0) r = ExpandResult::WriteError;
    if (io.close(out) != 0 && r == ExpandResult::Ok) r = ExpandResult::WriteError;
    if (r == ExpandResult::Ok && io.rename(tmp, dest) != 0) r = ExpandResult::WriteError;
    if (r != ExpandResult::Ok) {
        io.unlink(tmp);
        return r;
    }
    io.sync_dir(dir);
    return ExpandResult::Ok;
}

InstallOutcome run_install(FileIO& io, InstallUi& ui, const InstallSetup& setup) {
    std::string target;
    if (!resolve_directory_text(setup.directory_text, target)) {
        ui.message(Msg::CannotCreate, setup.directory_text);
        return InstallOutcome::NotStarted;
    }
    if (is_dir(target)) {
        if (ui.message(Msg::PathExists, {}) != kResultYes) return InstallOutcome::NotStarted;
    } else if (!make_path(target)) {
        ui.message(Msg::CannotCreate, setup.directory_text);
        return InstallOutcome::NotStarted;
    }

    // A working copy, since ask_diskette may change the source path; the new path then holds for
    // the remaining files too.
    InstallSetup s = setup;
    if (s.source_path.empty() || s.source_path.back() != '/') s.source_path += '/';
    ui.show_progress();
    ui.pump();
    // Used by the early exits after show_progress, so that the progress window is closed before
    // the outcome is returned.
    auto end = [&](InstallOutcome outcome) {
        ui.close_progress();
        return outcome;
    };

    // The list is built once, from the first medium, and is not read again after a change of
    // medium.
    for (const Work& w : work_list(io, s, target)) {
        if (ui.stop_requested()) return end(InstallOutcome::Stopped);
        // Asks again until the file is found under the path given or the question is cancelled.
        while (!exists(s.source_path + w.source)) {
            if (!ui.ask_diskette(w.source, s.source_path)) return end(InstallOutcome::Stopped);
            if (s.source_path.empty() || s.source_path.back() != '/') s.source_path += '/';
        }
        ui.status("Expanding source file " + w.source, "Copying to destination file " + w.shown);
        bool skip = false;
        // The target folder exists by now, but the settings folder and the help folder below the
        // target may not.
        if (w.settings || w.help_page) {
            const std::string folder = dir_of(w.dest);
            if (!make_path(folder)) {
                ui.message(Msg::CannotCreate, folder);
                return end(InstallOutcome::Failed);
            }
        }
        // Answering No keeps the present settings file and goes on with the next file.
        if (w.settings && exists(w.dest)) skip = ui.message(Msg::IniExists, {}) != kResultYes;
        if (!skip) {
            ExpandResult r = install_file(io, s.source_path + w.source, w.dest, w.mode);
            if (r != ExpandResult::Ok) {
                // Any result other than WriteError, including a source that cannot be opened, is
                // shown as BadFormat. Files installed before the failure stay in place.
                ui.message(r == ExpandResult::WriteError ? Msg::NoDiskSpace : Msg::BadFormat, {});
                return end(InstallOutcome::Failed);
            }
        }
        ui.pump();
    }
    // Catches a Stop pressed during the last pump, before the menu group is made.
    if (ui.stop_requested()) return end(InstallOutcome::Stopped);

    // The menu group is made when its folders can be written; otherwise there is no
    // group and no message, as when nobody answers.
    if (prepare_menu_folders(setup.menu)) {
        ui.status_line105("Creating group \"Varnola\".");
        write_menu_entries(io, setup.menu, target);
    }
    ui.close_progress();
    ui.goodbye();
    return InstallOutcome::Installed;
}

}  // namespace varnola::setup
