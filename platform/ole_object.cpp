/*
 * Packs an embedded object into a byte stream and back, looks up MIME types, and lets a desktop
 * program edit an object through a temporary file. append_object_stream() and
 * decode_object_stream() mirror each other and must keep the same field order. WorkingCopy::open()
 * cleans the name, refuses executable content, writes the file into a private folder, watches it
 * and then launches the program. From then on the watcher's signals drive refresh(), which passes
 * the new content on when the bytes differ.
 */
#include "platform/ole_object.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileSystemWatcher>
#include <QMimeDatabase>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstring>

namespace varnola {
namespace {

// Four bytes without a terminating zero, so it is copied and compared by length.
constexpr char kMark[4] = {'V', 'O', 'B', '1'};

// Lowest byte first, whatever the machine's own order: 0x01020304 is written as 04 03 02 01.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A part is its length in four bytes, then its bytes. One too long for that length is refused
// before anything is written.
bool put_part(std::vector<uint8_t>& out, std::span<const uint8_t> part) {
    if (part.size() > 0xFFFFFFFFull) return false;
    put_u32(out, uint32_t(part.size()));
    out.insert(out.end(), part.begin(), part.end());
    return true;
}

std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads the stream front to back, every length checked against what is left.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> s) : s_(s) {}
    bool u32(uint32_t& v) {
        // pos_ never passes the size, so this subtraction cannot wrap, whereas adding to pos_ a
        // length taken from the stream could.
        if (s_.size() - pos_ < 4) return false;
        v = uint32_t(s_[pos_]) | uint32_t(s_[pos_ + 1]) << 8 | uint32_t(s_[pos_ + 2]) << 16 |
            uint32_t(s_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    // The result points into the stream and is valid only as long as the stream's bytes are;
    // callers that keep it must copy.
    bool part(std::span<const uint8_t>& out) {
        uint32_t n;
        if (!u32(n) || n > s_.size() - pos_) return false;
        out = s_.subspan(pos_, n);
        pos_ += n;
        return true;
    }
    bool text(std::string& out) {
        std::span<const uint8_t> p;
        if (!part(p)) return false;
        out.assign(p.begin(), p.end());
        return true;
    }
    bool byte(uint8_t& b) {
        if (pos_ >= s_.size()) return false;
        b = s_[pos_++];
        return true;
    }
    // Has to be the first read, since it sets the position to 4 instead of advancing it.
    bool mark() {
        if (s_.size() < 4 || std::memcmp(s_.data(), kMark, 4) != 0) return false;
        pos_ = 4;
        return true;
    }

  private:
    std::span<const uint8_t> s_;
    size_t pos_ = 0;
};

const QMimeDatabase& mime_db() {
    static const QMimeDatabase db;
    return db;
}

bool is_executable_mime(const QMimeType& t) {
    static const char* const kRunnable[] = {
        "application/x-executable", "application/x-desktop", "application/x-sharedlib",
        "application/x-ms-dos-executable", "application/x-pie-executable"};
    // inherits() also catches types that the MIME database derives from one of these.
    for (const char* r : kRunnable)
        if (t.name() == QLatin1String(r) || t.inherits(QLatin1String(r))) return true;
    return false;
}

}  // namespace

bool append_object_stream(const ObjectData& o, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    // The fixed share is 33 bytes: mark 4, kind 1, five part lengths 20 and two extents 8. The 64
    // covers it, so appending does not reallocate.
    out.reserve(start + 64 + o.mime_type.size() + o.document.size() + o.item.size() +
                o.picture_png.size() + o.content.size());
    out.insert(out.end(), kMark, kMark + 4);
    out.push_back(uint8_t(o.kind));
    put_part(out, bytes_of(o.mime_type));
    put_part(out, bytes_of(o.document));
    put_part(out, bytes_of(o.item));
    // A negative extent survives the trip: -1 goes out as four FF bytes, and the cast to int32_t
    // in decode_object_stream() makes it -1 again.
    put_u32(out, uint32_t(o.extent_x));
    put_u32(out, uint32_t(o.extent_y));
    if (!put_part(out, o.picture_png) || !put_part(out, o.content)) {
        // Cuts off the half-written object, so what the caller had in `out` before remains intact.
        out.resize(start);
        return false;
    }
    return true;
}

std::vector<uint8_t> encode_object_stream(const ObjectData& o) {
    std::vector<uint8_t> out;
    // An empty result can only mean failure, as even an object with empty fields takes 33 bytes.
    if (!append_object_stream(o, out)) return {};
    return out;
}

int decode_object_stream(std::span<const uint8_t> stream, ObjectData& out) {
    Reader r(stream);
    ObjectData o;
    uint8_t kind = 0;
    uint32_t ex = 0, ey = 0;
    std::span<const uint8_t> picture, content;
    // The tests run from left to right and stop at the first failure, so their order is the
    // stream's layout. The kind is limited to 1 to 3 before it is cast to the enum.
    if (!r.mark() || !r.byte(kind) || kind < 1 || kind > 3 || !r.text(o.mime_type) ||
        !r.text(o.document) || !r.text(o.item) || !r.u32(ex) || !r.u32(ey) || !r.part(picture) ||
        !r.part(content))
        return ole::kStream;
    o.kind = ObjectKind(kind);
    o.extent_x = int32_t(ex);
    o.extent_y = int32_t(ey);
    o.picture_png.assign(picture.begin(), picture.end());
    o.content.assign(content.begin(), content.end());
    // Filled in a local object and moved only now, so a broken stream leaves the caller's object
    // as it was.
    out = std::move(o);
    return ole::kOk;
}

std::string mime_type_of_file(const std::string& path) {
    return mime_db().mimeTypeForFile(QString::fromStdString(path)).name().toStdString();
}

std::string mime_type_of_data(const std::string& name, std::span<const uint8_t> bytes) {
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    return mime_db()
        .mimeTypeForFileNameAndData(QString::fromStdString(name), data)
        .name()
        .toStdString();
}

std::string readable_class_name(const std::string& mime_type) {
    const QMimeType t = mime_db().mimeTypeForName(QString::fromStdString(mime_type));
    // A type that is unknown or has no description is shown by its MIME name.
    if (!t.isValid() || t.comment().isEmpty()) return mime_type;
    return t.comment().toStdString();
}

bool is_executable_type(const std::string& path) {
    const QString p = QString::fromStdString(path);
    // By name and by content both: a script saved as ".txt" reads as a script by content,
    // and an ELF file named "notes" only by content.
    return is_executable_mime(mime_db().mimeTypeForFile(p, QMimeDatabase::MatchExtension)) ||
           is_executable_mime(mime_db().mimeTypeForFile(p, QMimeDatabase::MatchContent)) ||
           is_executable_mime(mime_db().mimeTypeForFile(p));
}

bool is_executable_data(const std::string& name, std::span<const uint8_t> bytes) {
    const QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    const QString n = QString::fromStdString(name);
    // The same three lookups as for a file on disk, for bytes that have not been written yet.
    // MatchExtension goes by the name alone, so no such file need exist.
    return is_executable_mime(mime_db().mimeTypeForFile(n, QMimeDatabase::MatchExtension)) ||
           is_executable_mime(mime_db().mimeTypeForData(data)) ||
           is_executable_mime(mime_db().mimeTypeForFileNameAndData(n, data));
}

std::string safe_leaf_name(const std::string& name) {
    std::string leaf = name;
    // Cuts at both kinds of slash, as the name may come from another system. "dir\.a:b.txt"
    // becomes ".a:b.txt", then ".ab.txt", and finally "ab.txt". The dots go last, because removing
    // a character can bring one to the front.
    const size_t cut = leaf.find_last_of("/\\");
    if (cut != std::string::npos) leaf = leaf.substr(cut + 1);
    std::string clean;
    for (char c : leaf) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == ':') continue;
        clean += c;
    }
    while (!clean.empty() && clean.front() == '.') clean.erase(clean.begin());
    // Keeps the end of the name, where the extension is, and leaves room for the number that
    // WorkingCopy::open() may put in front.
    if (clean.size() > 200) clean = clean.substr(clean.size() - 200);
    // Names such as ".." or "dir/" leave nothing, and a file needs some name.
    return clean.empty() ? "object" : clean;
}

std::string working_copy_folder() {
    // One folder serves the whole process. A failure is not remembered, so the next call tries
    // again.
    static std::string folder;
    if (!folder.empty()) return folder;
    const char* env = ::getenv("XDG_RUNTIME_DIR");
    std::string base = env && *env ? env : std::string();
    if (base.empty())
        base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    if (base.empty()) return {};
    std::string pattern = base + "/varnola-objects-XXXXXX";
    // mkdtemp makes the folder 0700: nobody else can plant or read a working copy there.
    if (!::mkdtemp(pattern.data())) return {};
    folder = pattern;
    return folder;
}

void launch_with_desktop(const std::string& path, std::function<void(int)> done) {
    // Has no parent, so it must delete itself; both slots below end in deleteLater() for that.
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    // The path is passed as an argument of its own, without a shell, so spaces and quotes in it
    // need no escaping.
    process->setArguments({QString::fromStdString(path)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Shared by both slots and emptied after the first report, so the callback runs at most once.
    auto report = std::make_shared<std::function<void(int)>>(std::move(done));
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, report](QProcess::ProcessError e) {
                         // Other errors, such as a crash, are followed by finished(), which
                         // reports them. A process that failed to start never sends that signal.
                         if (e != QProcess::FailedToStart) return;
                         if (*report) (*report)(ole::kLaunch);
                         *report = nullptr;
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, report](int code, QProcess::ExitStatus status) {
                         // xdg-open: 3 no tool for the type, 4 the handler failed.
                         const bool failed =
                             status != QProcess::NormalExit || code == 3 || code == 4;
                         if (*report) (*report)(failed ? ole::kLaunch : ole::kOk);
                         *report = nullptr;
                         process->deleteLater();
                     });
    process->start();
}

struct WorkingCopy::Watch {
    QFileSystemWatcher watcher;
};

WorkingCopy::~WorkingCopy() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

namespace {

bool read_whole(const std::string& path, std::vector<uint8_t>& out) {
    // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place, and O_NOFOLLOW
    // refuses a symbolic link there.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Tests the opened descriptor, not the path, so the file checked is the file read. The size
    // limit comes before the buffer is allocated.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaxEmbeddedBytes) {
        ::close(fd);
        return false;
    }
    out.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t r = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
        // If the file shrank after fstat(), pread() returns 0 and the buffer is cut to what was
        // read.
        if (r <= 0) break;
        done += size_t(r);
    }
    out.resize(done);
    ::close(fd);
    return true;
}

}  // namespace

int WorkingCopy::open(const ObjectData& object, std::function<void(std::vector<uint8_t>)> changed,
                      std::function<void(int)> launched, std::unique_ptr<WorkingCopy>& out) {
    const std::string folder = working_copy_folder();
    if (folder.empty()) return ole::kOpenDocument;
    const std::string leaf = safe_leaf_name(object.document);
    // Tested with the cleaned name, the one the file will carry, and before anything is written to
    // disk.
    if (is_executable_data(leaf, object.content)) return ole::kLaunch;
    // A fresh name per opening, keeping the document's name (and so its type) at the end.
    std::string path;
    int fd = -1;
    for (int n = 1; n < 1000 && fd < 0; ++n) {
        // The first try uses the plain name, later ones "2-name", "3-name" and so on. O_EXCL never
        // opens a file that already exists, and any error but EEXIST ends the search.
        path = folder + "/" + (n == 1 ? leaf : std::to_string(n) + "-" + leaf);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return ole::kOpenDocument;
    }
    if (fd < 0) return ole::kOpenDocument;
    size_t done = 0;
    bool ok = true;
    while (ok && done < object.content.size()) {
        ssize_t w = ::write(fd, object.content.data() + done, object.content.size() - done);
        if (w <= 0)
            ok = false;
        else
            done += size_t(w);
    }
    // close() comes first in the expression so that it runs even after a failed write. It can
    // itself report a write error that came late.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(path.c_str());
        return ole::kOpenDocument;
    }
    std::unique_ptr<WorkingCopy> copy(new WorkingCopy);
    copy->path_ = path;
    copy->changed_ = std::move(changed);
    // The starting content is the first thing to compare with, so an event that brings no new
    // bytes is not reported as a change.
    copy->last_ = object.content;
    copy->watch_ = std::make_unique<Watch>();
    // The folder is watched too, because a file replaced by rename drops out of the file watch;
    // the folder's signal then leads to refresh().
    copy->watch_->watcher.addPath(QString::fromStdString(folder));
    copy->watch_->watcher.addPath(QString::fromStdString(path));
    // The raw pointer holds because the object owns the watcher that sends the signals, and moving
    // the unique_ptr does not move the object.
    WorkingCopy* self = copy.get();
    auto on_change = [self](const QString&) { self->refresh(); };
    QObject::connect(&copy->watch_->watcher, &QFileSystemWatcher::fileChanged, on_change);
    QObject::connect(&copy->watch_->watcher, &QFileSystemWatcher::directoryChanged, on_change);
    // Started after the watches are in place, so an early save is not missed. A failed launch
    // arrives through the callback, while this function still returns kOk.
    launch_with_desktop(path, std::move(launched));
    out = std::move(copy);
    return ole::kOk;
}

bool WorkingCopy::refresh() {
    std::vector<uint8_t> now;
    // False means that the file could not be read, for instance in the middle of a save by rename;
    // last_ stays, and a later event can try again.
    if (!read_whole(path_, now)) return false;
    // An editor that saved by rename left a new file: watch it again.
    const QString p = QString::fromStdString(path_);
    if (!watch_->watcher.files().contains(p)) watch_->watcher.addPath(p);
    // One save can raise both signals, and the second finds equal bytes here and reports nothing.
    if (now == last_) return true;
    // Updated before the callback, so a refresh() made from inside it does not report the same
    // content again.
    last_ = now;
    if (changed_) changed_(std::move(now));
    return true;
}

}  // namespace varnola
