/*
 * Builds embedded and linked objects from files, bytes or the clipboard, runs their verbs and puts
 * them back on the clipboard. Files to embed and pasted pictures or text all pass through
 * embed_bytes, which settles name, type, picture and extent; a link keeps only its path and type.
 * Functions that can fail return a status, which report_ole_status turns into a message box, or an
 * empty optional where the paste simply yields nothing.
 */
#include "ole/ole_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <deque>

#include "controls/file_answer.h"
#include "ole/object_picture.h"
#include "platform/prompter.h"
#include "platform/string_table.h"
#include "store/slate_file.h"

namespace varnola {
namespace {

// Requires an absolute path. stat follows symbolic links, so a link to a regular file passes, and
// since nothing is opened a FIFO cannot block here. st_out is written only on success.
bool is_local_regular_file(const std::string& path, struct stat* st_out = nullptr) {
    struct stat st;
    if (path.empty() || path[0] != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st_out) *st_out = st;
    return true;
}

std::string base_name(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool report_ole_status(int status, QWidget* owner) {
    // Statuses 0 to 2 do not count as errors. Above that the status is itself the number of its
    // text in the string table, with text 19 for a status that has none. Callers can thus write
    // "if (report_ole_status(...)) return".
    if (status <= 2) return false;
    Prompt p;
    p.owner = owner;
    p.owner_kind = owner ? PromptOwner::Given : PromptOwner::FocusParent;
    p.title = load_string(200);
    p.text = load_string(status);
    if (p.text.empty()) p.text = load_string(19);
    p.flags = mb::kOk | mb::kIconStop;
    p.beep = true;
    prompter().show(p);
    return true;
}

// out is assigned only on success, so a failed call leaves the caller's object as it was.
int embed_file(const std::string& path, ObjectData& out) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. The type is
    // then checked with fstat on the descriptor, so the file checked is the very one that is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ole::kOpenDocument;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ole::kOpenDocument;
    }
    // Checked before the buffer is allocated, since the size comes straight from the file.
    if (uint64_t(st.st_size) > kMaxEmbeddedBytes) {
        ::close(fd);
        return ole::kStream;
    }
    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t done = 0;
    // pread may return fewer bytes than asked for, hence the loop. If the file shrinks meanwhile,
    // the read ends early and the call fails rather than embed a partial document; bytes added
    // after the fstat are not read.
    while (done < bytes.size()) {
        ssize_t r = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (r <= 0) break;
        done += size_t(r);
    }
    ::close(fd);
    if (done != bytes.size()) return ole::kOpenDocument;
    out = embed_bytes(base_name(path), std::move(bytes));
    return ole::kOk;
}

// The order matters: the type is worked out from the name and the bytes before they are moved
// away, and the picture needs both type and content in place. The extent comes from the reduced
// picture: a 1024 by 512 image becomes 256 by 128, which at 96 dpi is 6773 by -3386. Without a
// picture the extent keeps its default.
ObjectData embed_bytes(const std::string& document, std::vector<uint8_t> bytes) {
    ObjectData o;
    o.kind = ObjectKind::Embedded;
    o.document = safe_leaf_name(document);
    o.mime_type = mime_type_of_data(o.document, bytes);
    o.content = std::move(bytes);
    o.picture_png = make_object_picture(o);
    QImage image;
    if (!o.picture_png.empty() &&
        image.loadFromData(o.picture_png.data(), int(o.picture_png.size())))
        extent_of_pixels(image.width(), image.height(), o.extent_x, o.extent_y);
    return o;
}

int link_file(const std::string& path, ObjectData& out) {
    if (!is_local_regular_file(path)) return ole::kOpenDocument;
    ObjectData o;
    o.kind = ObjectKind::Linked;
    o.document = path;
    o.mime_type = mime_type_of_file(path);
    out = std::move(o);
    return ole::kOk;
}

int run_object_verb(const ObjectData& o, std::function<void(std::vector<uint8_t>)> changed,
                    std::function<void(int)> failed, std::unique_ptr<WorkingCopy>& copy) {
    switch (o.kind) {
        case ObjectKind::Embedded:
            return WorkingCopy::open(o, std::move(changed), std::move(failed), copy);
        case ObjectKind::Linked:
            // The target is checked again at each run, as it may have gone or changed since the
            // link was made.
            if (!is_local_regular_file(o.document)) return ole::kOpenDocument;
            if (is_executable_type(o.document)) return ole::kLaunch;
            launch_with_desktop(o.document, std::move(failed));
            return ole::kOk;
        case ObjectKind::Static:
            return 6;  // "Non static object expected"
    }
    // Reached only by a kind value outside the three cases.
    return ole::kNotValidObject;
}

// Formats are tried from the most specific to the plainest, and the first one present decides. If
// it cannot be used the answer is none, with no fall to a later format: a damaged object is not
// pasted as the PNG that came with it, nor two file URLs as their text.
std::optional<ObjectData> object_from_clipboard() {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return std::nullopt;
    if (m->hasFormat(kObjectMimeType)) {
        const QByteArray b = m->data(kObjectMimeType);
        std::string tag;
        std::vector<uint8_t> stream;
        ObjectData o;
        if (decode_object_file({reinterpret_cast<const uint8_t*>(b.data()), size_t(b.size())}, tag,
                               stream) &&
            (tag == kTagEmbedded || tag == kTagLinked) &&
            decode_object_stream(stream, o) == ole::kOk)
            return o;
        return std::nullopt;
    }
    if (m->hasUrls()) {
        const QList<QUrl> urls = m->urls();
        if (urls.size() != 1 || !urls[0].isLocalFile()) return std::nullopt;
        ObjectData o;
        if (embed_file(urls[0].toLocalFile().toStdString(), o) != ole::kOk) return std::nullopt;
        return o;
    }
    if (m->hasFormat("image/png")) {
        const QByteArray b = m->data("image/png");
        return embed_bytes("picture.png", std::vector<uint8_t>(b.begin(), b.end()));
    }
    if (m->hasText()) {
        const QByteArray b = m->text().toUtf8();
        return embed_bytes("text.txt", std::vector<uint8_t>(b.begin(), b.end()));
    }
    return std::nullopt;
}

// Looks only at which formats are offered and decodes nothing, so it is cheap; true is no promise,
// since object_from_clipboard can still fail on a file it cannot read.
bool clipboard_has_object() {
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    if (!m) return false;
    if (m->hasUrls()) return m->urls().size() == 1 && m->urls()[0].isLocalFile();
    return m->hasFormat(kObjectMimeType) || m->hasFormat("image/png") || m->hasText();
}

bool put_object_on_clipboard(const ObjectData& o) {
    const std::vector<uint8_t> stream = encode_object_stream(o);
    // An empty stream means there is nothing to offer, and the clipboard keeps what it held.
    if (stream.empty()) return false;
    const std::vector<uint8_t> file =
        encode_object_file(o.kind == ObjectKind::Embedded ? kTagEmbedded : kTagLinked, stream);
    auto* m = new QMimeData;
    m->setData(kObjectMimeType,
               QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())));
    if (!o.picture_png.empty())
        m->setData("image/png", QByteArray(reinterpret_cast<const char*>(o.picture_png.data()),
                                           qsizetype(o.picture_png.size())));
    // The clipboard takes ownership of m, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(m);
    return true;
}

QString choose_file(QWidget* parent, const QString& title) {
    return choose_open_file(parent, title, QStringLiteral("All Files (*)"));
}

}  // namespace varnola
