#pragma once
// The installation itself, shared by the dialogs and the unattended mode: the target
// folder, the files of the table expanded one by one, the settings file, the menu group.

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "setup/menu_entries.h"
#include "setup/szdd.h"

namespace varnola::setup {

// The installer's messages, each with its text and title.
enum class Msg {
    PathExists,    // "Path already exists.\n Do you want to overwrite?" Yes/No
    CannotCreate,  // 198
    IniExists,     // 316 Yes/No
    NoDiskSpace,   // 317
    BadFormat,     // 318
    ReallyQuit,    // 319 Yes/No
};

enum class MsgType { Stop, Question, Exclamation, Information };

struct MessageText {
    std::string title;
    std::string text;
    MsgType type;
    bool yes_no;
};
MessageText message_text(Msg msg, const std::string& arg = {});

inline constexpr int kResultOk = 1;
inline constexpr int kResultYes = 6;
inline constexpr int kResultNo = 7;

inline constexpr int kMaxDirectoryText = 128;

// What the installation shows and asks. The dialogs answer from the user, the
// unattended mode from its command line.
class InstallUi {
  public:
    virtual ~InstallUi() = default;
    // Shows a message; returns kResultOk, kResultYes or kResultNo.
    virtual int message(Msg msg, const std::string& arg) = 0;
    virtual void show_progress() = 0;
    virtual void status(const std::string& line105, const std::string& line106) = 0;
    // Changes line 105 only.
    virtual void status_line105(const std::string& line105) = 0;
    // Lets pending input through (the Stop button may be pressed here).
    virtual void pump() = 0;
    virtual bool stop_requested() = 0;
    // The Insert Diskette question for source_name; source_path may be edited.
    // False is Cancel.
    virtual bool ask_diskette(const std::string& source_name, std::string& source_path) = 0;
    virtual void close_progress() = 0;
    virtual void goodbye() = 0;
};

struct InstallSetup {
    std::string directory_text;  // as typed
    std::string source_path;     // the first medium, ending with '/'
    std::string settings_dir;    // where varnola reads VARNOLA.INI
    MenuFolders menu;
};

enum class InstallOutcome {
    NotStarted,  // No to "Path already exists" or 198 before any copying: dialog stays
    Installed,
    Stopped,  // by the user: Stop, Cancel of the Insert Diskette question
    Failed,   // 317, 318, or a settings folder that cannot be made
};

// REQUIRES: io outlives the call. Runs every step from reading the directory text to the
// goodbye.
InstallOutcome run_install(FileIO& io, InstallUi& ui, const InstallSetup& setup);

// Resolves the directory text to an absolute path without a trailing slash: "~" and
// "~/..." from $HOME, a relative text from the current folder. False for a text that is
// longer than the field takes, not UTF-8, or holds control characters.
bool resolve_directory_text(const std::string& text, std::string& path);

// The settings folder: $VARNOLA_CONFIG_DIR, else $XDG_CONFIG_HOME/varnola, else
// ~/.config/varnola.
std::string settings_dir_from_env();

// Expands one compressed file into dest: into a temporary file in dest's folder, flushed,
// then renamed over dest; on failure dest is as it was and the temporary file is gone.
// Only a regular file is read as the source.
ExpandResult install_file(FileIO& io, const std::string& source, const std::string& dest,
                          mode_t mode);

}  // namespace varnola::setup
