/*
 * Turns a calendar view into a fixed block of 158 bytes and back, and hands that block to the
 * clipboard, to view files and to the desktop's file type registration. On the way out,
 * view_object_of gathers the data from the ViewState, with view_dates choosing the range, and
 * encode_view_object lays it out; decode_view_object checks bytes from outside before it fills
 * anything in. Copying combines the block and link text with pictures drawn from the same state.
 * Registration is separate: it writes two small files and runs the desktop's tools just for those
 * that changed.
 */
#include "ole/view_object.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>

#include "dates/caldate.h"
#include "ole/view_picture.h"
#include "platform/file_io.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "store/record_codec.h"

namespace varnola {
namespace {

// Both widths include the closing NUL, leaving 127 and 15 bytes of text. Together they make 144,
// the offset of the first date, so neither can change without moving every later field.
constexpr size_t kPathSize = 128;
constexpr size_t kUserSize = 16;

// Searches within the field alone and ignores what follows the first NUL. Without a NUL it returns
// false and leaves `out` as it was.
bool text_in_field(std::span<const uint8_t> field, std::string& out) {
    auto nul = std::find(field.begin(), field.end(), uint8_t(0));
    if (nul == field.end()) return false;
    out.assign(field.begin(), nul);
    return true;
}

CalDate monday_of(CalDate d) {
    const int weekday = day_of_week(d);  // 1 = Sunday
    // The days back to Monday: Monday is 2 and gives 7 % 7 = 0, Sunday is 1 and gives 6, Saturday
    // is 7 and gives 5. Sunday thus closes a week and doesn't open one.
    const int back = (weekday + 5) % 7;
    return date_plus_days(d, -back);
}

QByteArray qbytes(std::span<const uint8_t> b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

std::string data_home() {
    const char* env = ::getenv("XDG_DATA_HOME");
    // An empty or relative value is passed over in favour of the default below the home directory.
    if (env && *env == '/') return env;
    return QDir::homePath().toStdString() + "/.local/share";
}

// A desktop entry's Exec argument: quoted, with the characters the quoting reserves escaped,
// then the string-value escape of the backslash, and % doubled.
std::string exec_argument(const std::string& s) {
    std::string quoted = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    // The second pass runs over the quoted text, so it also doubles the backslashes added by the
    // first. A dollar sign becomes \$ and then \\$, and a backslash in the path ends up as four.
    for (char c : quoted) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '%')
            out += "%%";
        else
            out += c;
    }
    return out;
}

// True means that new text was written. False covers both a file that already matches and a failed
// write, so a caller that must know which has to read the file again.
bool write_if_different(const std::string& path, const std::string& text) {
    std::string old;
    if (read_file(system_file_io(), path, old) == 0 && old == text) return false;
    QDir().mkpath(QString::fromStdString(path.substr(0, path.rfind('/'))));
    return write_file_atomic(system_file_io(), path, text) == 0;
}

// The arguments go to the program as a list with no shell between, so spaces in a path need no
// quoting. A tool that isn't installed fails to start and is passed over, and the waits limit how
// long a hanging one can hold up the caller.
void run_tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (p.waitForStarted(5000)) p.waitForFinished(20000);
}

// The type name here must match the MimeType line in view_handler_desktop_entry; that name is what
// links *.vel files to the handler.
constexpr char kMimeXml[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-varnola-view\">\n"
    "    <comment>VarnolaCalendar</comment>\n"
    "    <glob pattern=\"*.vel\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

}  // namespace

std::optional<std::array<uint8_t, ViewObjectData::kSize>> encode_view_object(
    const ViewObjectData& d) {
    if (d.calendar_dir.size() >= kPathSize || d.user_name.size() >= kUserSize) return std::nullopt;
    // The zero fill supplies the NUL after each text and keeps the unused bytes at a fixed value.
    std::array<uint8_t, ViewObjectData::kSize> b{};
    std::copy(d.calendar_dir.begin(), d.calendar_dir.end(), b.begin());
    std::copy(d.user_name.begin(), d.user_name.end(), b.begin() + kPathSize);
    std::span<uint8_t> s(b);
    rec::put_date(s, 144, d.current);
    rec::put_date(s, 148, d.first);
    rec::put_date(s, 152, d.last);
    rec::put_u16(s, 156, uint16_t(d.view));
    return b;
}

std::string decode_view_object(std::span<const uint8_t> bytes, ViewObjectData& out) {
    // The size is checked first because the subspans and fixed offsets below assume all 158 bytes.
    if (bytes.size() != ViewObjectData::kSize)
        return "The view data is " + std::to_string(bytes.size()) + " bytes long, not 158.";
    // Decoding fills a local object that is moved out at the very end, so `out` keeps its old
    // value on every error.
    ViewObjectData d;
    if (!text_in_field(bytes.subspan(0, kPathSize), d.calendar_dir) || d.calendar_dir.empty())
        return "The view data names no calendar directory.";
    if (!text_in_field(bytes.subspan(kPathSize, kUserSize), d.user_name))
        return "The view data's user name has no end.";
    d.current = rec::get_date(bytes, 144);
    d.first = rec::get_date(bytes, 148);
    d.last = rec::get_date(bytes, 152);
    d.view = rec::get_u16(bytes, 156);
    // The order of the tests matters: julian_day is reached only once all three dates are known to
    // be valid. Equal first and last dates pass, as a single day is a proper range.
    if (!is_valid_date(d.current) || !is_valid_date(d.first) || !is_valid_date(d.last) ||
        julian_day(d.first) > julian_day(d.last))
        return "The view data holds a date that is not a date.";
    if (d.view < 1 || d.view > 6) return "The view data names no view.";
    out = std::move(d);
    return {};
}

std::vector<uint8_t> view_link_text(const ViewObjectData& d) {
    std::vector<uint8_t> out;
    // Lengths are not checked here. copy_view_object uses the text only where encode_view_object
    // has accepted the same data.
    for (const std::string& part : {std::string("VarnolaServer"), d.calendar_dir, d.user_name}) {
        out.insert(out.end(), part.begin(), part.end());
        out.push_back(0);
    }
    out.push_back(0);
    return out;
}

void view_dates(const ViewState& s, int view, CalDate& first, CalDate& last) {
    const CalDate c = s.current;
    switch (view) {
        case int(ViewMode::Week):
            first = monday_of(c);
            last = date_plus_days(first, 6);
            return;
        case int(ViewMode::Month):
            first = CalDate{1, c.month, c.year};
            last = CalDate{uint8_t(days_in_month(c.month, c.year)), c.month, c.year};
            return;
        case int(ViewMode::Quarter): {
            // Months are counted from year 0, with January as 0 within its year, so steps across a
            // year's end need no special case. For January 1993 `before` is 23915, which is
            // December 1992, and `after` is 23917, February 1993.
            const int before = c.year * 12 + c.month - 2, after = c.year * 12 + c.month;
            first = CalDate{1, uint8_t(before % 12 + 1), int16_t(before / 12)};
            const uint8_t m = uint8_t(after % 12 + 1);
            const int16_t y = int16_t(after / 12);
            last = CalDate{uint8_t(days_in_month(m, y)), m, y};
            return;
        }
        case int(ViewMode::Year):
            first = CalDate{1, 1, c.year};
            last = CalDate{31, 12, c.year};
            return;
        default:
            first = s.selection_start;
            last = s.selection_end;
            return;
    }
}

ViewObjectData view_object_of(const ViewState& s, int view, const std::string& user_name) {
    ViewObjectData d;
    d.calendar_dir = s.calendar_dir;
    // Cut to the 15 bytes that fit, so that for data built here encoding can fail only over the
    // calendar path.
    d.user_name = user_name.substr(0, kUserSize - 1);
    d.current = s.current;
    d.view = view;
    view_dates(s, view, d.first, d.last);
    return d;
}

bool copy_view_object(const ViewState& state, int view, const std::string& user_name) {
    const ViewObjectData d = view_object_of(state, view, user_name);
    const QSize extent(kDefaultExtent, kDefaultExtent);
    auto* mime = new QMimeData;
    // A calendar path too long for the data would name another folder: pictures only.
    if (const auto native = encode_view_object(d)) {
        mime->setData(kNativeMimeType, qbytes(*native));
        mime->setData(kOwnerLinkMimeType, qbytes(view_link_text(d)));
    }
    std::vector<uint8_t> svg = view_picture_svg(state, view, extent);
    // An empty SVG is how the picture code says that the view can't be drawn. This one answer
    // decides the blank substitute, the PNG, the message and the return value.
    const bool pictured = !svg.empty();
    if (!pictured) svg = blank_picture_svg(extent);
    mime->setData(QStringLiteral("image/svg+xml"), qbytes(svg));
    // Encoded again just to ask whether the data fits. The link can't be set together with the
    // owner link above, as the order of the setData calls is the order of the formats.
    if (encode_view_object(d)) mime->setData(kObjectLinkMimeType, qbytes(view_link_text(d)));
    if (pictured)
        mime->setData(QStringLiteral("image/png"),
                      qbytes(view_picture_png(state, view, QSize(400, 400))));
    // The clipboard takes ownership of the object, so it isn't deleted here. It is set before the
    // message box, and the data is therefore in place while the box is open.
    QGuiApplication::clipboard()->setMimeData(mime);
    if (!pictured) box_from_id(845, mb::kOk | mb::kIconExclamation);
    return pictured;
}

// The %f is added outside exec_argument, which would double its percent sign and turn the
// placeholder for the file into plain text.
std::string view_handler_desktop_entry(const std::string& program) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=VarnolaCalendar\n"
           "Comment=A picture of a Varnola calendar view\n"
           "Exec=" +
           exec_argument(program) +
           " -Embedding %f\n"
           "MimeType=application/x-varnola-view;\n"
           "NoDisplay=true\n"
           "Terminal=false\n";
}

bool register_view_file_type(const std::string& program) {
    const std::string base = data_home();
    const bool mime_new = write_if_different(base + "/mime/packages/varnola-view.xml", kMimeXml);
    const std::string entry = view_handler_desktop_entry(program);
    const bool entry_new =
        write_if_different(base + "/applications/varnola-varnola-view.desktop", entry);
    // Both files are written before either tool runs, and each tool runs only if its own file was
    // replaced, so an ordinary start launches no processes.
    if (mime_new)
        run_tool(QStringLiteral("update-mime-database"), {QString::fromStdString(base + "/mime")});
    if (entry_new)
        run_tool(QStringLiteral("update-desktop-database"),
                 {QString::fromStdString(base + "/applications")});
    // Reads the entry back because entry_new is false both for an entry already right and for one
    // that couldn't be written.
    std::string check;
    return read_file(system_file_io(), base + "/applications/varnola-varnola-view.desktop",
                     check) == 0 &&
           check == entry;
}

// The data goes first and an error there stops the call, so a picture isn't written for data that
// failed. If the picture fails, the new data stays in place and the error is returned.
int write_view_file(const std::string& path, std::span<const uint8_t> native,
                    std::span<const uint8_t> svg) {
    FileIO& io = system_file_io();
    int rc = write_file_atomic(io, path, std::string(native.begin(), native.end()));
    if (rc != 0) return rc;
    return write_file_atomic(io, path + ".svg", std::string(svg.begin(), svg.end()));
}

}  // namespace varnola
