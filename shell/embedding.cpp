/*
 * Handles a start in which another program asks for a calendar view stored in a file.
 * read_embedded_start() recognises the option, checks the file step by step and returns its path
 * with the decoded data. The same path later gives the window its title and tells
 * update_embedded_object() where to write the current view. Problems while reading are returned as
 * text, while those during the update are shown in a box.
 */
#include "shell/embedding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <vector>

#include "ole/view_picture.h"
#include "ole/view_server.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "store/calendar_files.h"

namespace varnola {
namespace {

// The words after the program's option, split at blanks (a file name is the rest of the
// line, so that a path with blanks survives the joined command line).
bool split_option(const std::string& line, std::string& option, std::string& rest) {
    // The option runs from the first dash or slash to the next blank, and the rest is the file:
    // "-Embedding /tmp/my view" splits into "-Embedding" and "/tmp/my view".
    const size_t start = line.find_first_of("-/");
    if (start == std::string::npos) return false;
    const size_t end = line.find(' ', start);
    option = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    rest = end == std::string::npos ? std::string() : line.substr(end + 1);
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
    return true;
}

// Asks /proc for the name of the process that started this one. If it cannot be read or is empty,
// "desktop" stands in, so the window title always has a name.
std::string parent_program_name() {
    char buf[64] = {};
    const std::string path = "/proc/" + std::to_string(::getppid()) + "/comm";
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "desktop";
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    std::string name(buf, n > 0 ? size_t(n) : 0);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    return name.empty() ? "desktop" : name;
}

}  // namespace

// An empty result has two meanings. With error untouched the command line is no embedded start;
// with error filled in, the file was named but cannot be used.
std::optional<EmbeddedStart> read_embedded_start(const std::string& command_line,
                                                 std::string& error) {
    std::string option, file;
    if (!split_option(command_line, option, file)) return std::nullopt;
    if (option != "-Embedding" && option != "/Embedding") return std::nullopt;
    if (file.empty()) return std::nullopt;
    EmbeddedStart start;
    // Made absolute now, so that the later update reaches the same file even if the working
    // directory changes.
    start.file = QFileInfo(QString::fromStdString(file)).absoluteFilePath().toStdString();
    // O_NONBLOCK: a FIFO given as the file must not hang the start.
    int fd = ::open(start.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    // The check is made on the open descriptor and not on the path, so the file examined is the
    // one read below.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "The view file " + start.file + " cannot be read" +
                (fd < 0 ? std::string(": ") + std::strerror(errno) : " (not a regular file).");
        if (fd >= 0) ::close(fd);
        return std::nullopt;
    }
    if (st.st_size == 0) {
        ::close(fd);
        // An empty file is a valid start: only the path is filled in, and no view data is decoded.
        return start;
    }
    if (st.st_size != off_t(ViewObjectData::kSize)) {
        ::close(fd);
        error = "The view file " + start.file + " is " + std::to_string(st.st_size) +
                " bytes long, not 158.";
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(ViewObjectData::kSize);
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), 0);
    ::close(fd);
    ViewObjectData data;
    if (n != ssize_t(bytes.size())) {
        error = "The view file " + start.file + " cannot be read.";
        return std::nullopt;
    }
    // decode_view_object() returns the reason for a failure, so an empty string means success. The
    // calendar directory can only be checked after this, as it comes out of the decoded data.
    if (std::string why = decode_view_object(bytes, data); !why.empty()) {
        error = "The view file " + start.file + " cannot be used. " + why;
        return std::nullopt;
    }
    if (!check_calendar(data.calendar_dir).valid()) {
        error = "The view file " + start.file + " names " + data.calendar_dir +
                ", which is not a calendar directory.";
        return std::nullopt;
    }
    start.data = data;
    return start;
}

// For /tmp/plan.vw started by a program called office, the title is "VarnolaCalendar -
// office:plan.vw".
std::string embedded_window_title(const EmbeddedStart& start) {
    return "VarnolaCalendar - " + parent_program_name() + ":" +
           QFileInfo(QString::fromStdString(start.file)).fileName().toStdString();
}

bool update_embedded_object(const EmbeddedStart& start, const ViewState& state, int view,
                            const std::string& user_name) {
    ViewServerHost host;
    // The callbacks hold references to the arguments, which is enough because the server does not
    // outlive this call.
    host.state = [&]() -> const ViewState& { return state; };
    host.view = [view] { return view; };
    host.user_name = [&] { return user_name; };
    const ViewServer server(std::move(host));
    std::vector<uint8_t> native, svg;
    // Fetched before anything is written, so a path that is too long leaves the file as it was.
    if (server.get_data(ViewFormat::Native, native) != 0) {
        error_box_text("The calendar's path " + state.calendar_dir +
                       " is longer than a view file can hold (127 bytes): the object is not "
                       "updated.");
        return false;
    }
    if (view == int(ViewMode::Chart)) box_from_id(845, mb::kOk | mb::kIconExclamation);
    server.get_data(ViewFormat::Metafile, svg);
    // A failure comes back as a negative errno value, hence the sign change for strerror().
    const int rc = write_view_file(start.file, native, svg);
    if (rc != 0) {
        error_box_text("The view file " + start.file + " cannot be written: " + std::strerror(-rc));
        return false;
    }
    return true;
}

}  // namespace varnola
