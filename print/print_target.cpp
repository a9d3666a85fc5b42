/*
 * Carries the pages of a layout to images, a PDF file or a printer. The layout draws through
 * painter(), which begins a page when none is open, and closes it with end_page(), whose result
 * tells it whether to go on. The base class keeps the page count, the cancel flag and the outline;
 * each target calls page_begun() right after counting a new page, so that waiting bookmarks get
 * its number. A PDF job needs begin() before drawing and finish() after it, and only finish()
 * touches the target file.
 */
#include "print/print_target.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QIODevice>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>

#include "controls/meter_wnd.h"
#include "print/pdf_outline.h"

namespace varnola {

// QRect's second corner lies inside the rectangle, hence the - 1. Letter paper at 300 dpi with an
// offset of 75 has a printable size of 2400 by 3150, which gives a rectangle of 2205 by 2955 with
// its origin at (115, 115).
PageFrame page_frame(QPoint printable_offset, QSize printable_size) {
    const int x0 = printable_offset.x(), y0 = printable_offset.y();
    PageFrame f;
    f.rect = QRect(QPoint(0, 0), QPoint(printable_size.width() - x0 - 120 - 1,
                                        printable_size.height() - y0 - 120 - 1));
    f.origin = QPoint(x0 + 40, y0 + 40);
    return f;
}

namespace {
// The Meter holds 16 bits; a range of centuries is scaled into it.
uint16_t meter_value(int v) { return uint16_t(std::clamp(v, 0, 65535)); }
}  // namespace

void PrintTarget::answer_user() {
    if (pump) pump();
}

void PrintTarget::meter_range(int steps) {
    if (meter) {
        meter->set_range(meter_value(steps));
        meter->set_position(0);
    }
    answer_user();
}
void PrintTarget::meter_position(int position) {
    if (meter) meter->set_position(meter_value(position));
    answer_user();
}
void PrintTarget::meter_step() {
    if (meter) meter->advance();
    answer_user();
}

bool PrintTarget::end_page() {
    const bool written = finish_page();
    // The pump may call cancel(), so cancel_ is read only afterwards: a Cancel answered here
    // already stops the layout at this page.
    answer_user();
    return written && !cancel_;
}

void PrintTarget::bookmark(const QString& title) {
    // pages_ counts from 1 and entries from 0, so the open page is pages_ - 1. With no page open
    // the title waits for page_begun(); if no further page begins, it never reaches the outline.
    if (page_open())
        outline_.push_back({title, pages_ - 1});
    else
        pending_titles_.push_back(title);
}

void PrintTarget::page_begun() {
    for (QString& t : pending_titles_) outline_.push_back({std::move(t), pages_ - 1});
    pending_titles_.clear();
}

std::vector<OutlineEntry> PrintTarget::outline() const {
    if (!outline_.empty()) return outline_;
    std::vector<OutlineEntry> per_page;
    for (int i = 0; i < pages_; ++i) per_page.push_back({QStringLiteral("Page %1").arg(i + 1), i});
    return per_page;
}

// ---- page images ----

ImagePrintTarget::ImagePrintTarget(QSize paper_px, QPoint printable_offset) : paper_(paper_px) {
    const QSize printable(paper_px.width() - 2 * printable_offset.x(),
                          paper_px.height() - 2 * printable_offset.y());
    frame_ = page_frame(printable_offset, printable);
}

ImagePrintTarget::~ImagePrintTarget() {
    if (painter_) painter_->end();
}

QPainter& ImagePrintTarget::painter() {
    if (!painter_) {
        QImage page(paper_, QImage::Format_RGB32);
        // 300 / 0.0254 rounds to 11811 dots per metre. With this set, fonts given in points come
        // out at their 300-dpi size.
        page.setDotsPerMeterX(int(kPrintDpi / 0.0254 + 0.5));
        page.setDotsPerMeterY(int(kPrintDpi / 0.0254 + 0.5));
        page.fill(Qt::white);
        images_.push_back(std::move(page));
        // The painter points into the vector, whose elements may move when it grows. That holds
        // only because an image is added while painter_ is null, after finish_page() has dropped
        // the last painter.
        painter_ = std::make_unique<QPainter>(&images_.back());
        painter_->translate(frame_.origin);
        ++pages_;
        page_begun();
    }
    return *painter_;
}

bool ImagePrintTarget::finish_page() {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
    return true;
}

// ---- PDF file ----

// The file under the PDF writer: every write is checked, so a short write (a full disk, a
// file size limit) fails the job instead of committing a truncated document.
class CheckedFileDevice : public QIODevice {
  public:
    explicit CheckedFileDevice(int fd) : fd_(fd) { open(QIODevice::WriteOnly); }
    ~CheckedFileDevice() override { close_fd(); }
    bool isSequential() const override { return true; }
    int error() const { return error_; }
    // Flushes to the disk and closes; false (error() says why) when anything failed.
    bool commit() {
        // Some write errors are reported only by fsync() or close(), so both are checked; the
        // first error is the one kept. The descriptor is given up even when close() fails, so the
        // destructor does not close it again.
        if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno;
        if (::close(fd_) != 0 && error_ == 0) error_ = errno;
        fd_ = -1;
        return error_ == 0;
    }
    void close_fd() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override {
        // After one failure further writes are refused, so nothing is added behind a gap and
        // error_ keeps the first cause.
        if (error_ != 0 || fd_ < 0) return -1;
        qint64 done = 0;
        while (done < len) {
            const ssize_t n = ::write(fd_, data + done, size_t(len - done));
            if (n < 0 && errno == EINTR) continue;
            // A write of no bytes counts as EIO, since trying again could loop for ever. A partial
            // write just continues with the rest.
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                return -1;
            }
            done += n;
        }
        return done;
    }

  private:
    int fd_ = -1;
    int error_ = 0;
};

PdfPrintTarget::PdfPrintTarget(std::string path, QPageLayout::Orientation orientation,
                               const QPageSize& paper)
    : path_(std::move(path)), layout_(paper, orientation, QMarginsF(0, 0, 0, 0)) {
    const QSize px = layout_.fullRectPixels(kPrintDpi).size();
    const QPoint off(kPrintableOffset, kPrintableOffset);
    frame_ = page_frame(off, QSize(px.width() - 2 * off.x(), px.height() - 2 * off.y()));
}

PdfPrintTarget::~PdfPrintTarget() {
    // A job dropped without finish() counts as cancelled, so its temporary file goes away.
    if (!done_) {
        cancel_ = true;
        finish();
    }
}

bool PdfPrintTarget::begin(std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // A path that does not exist yet passes, as lstat() fails. Directories, pipes and devices are
    // refused, so the rename in finish() is not tried on them.
    struct stat st;
    if (::lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return fail(path_ + " is not a regular file.");
    // The temporary file goes into the target's own directory, because rename() cannot cross file
    // systems. "out/a.pdf" gives "out/.a.pdf.XXXXXX", and "a.pdf" gives "./.a.pdf.XXXXXX".
    const size_t slash = path_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (base.empty()) return fail("No file name was given.");
    // A file size limit must fail the job, not end the program.
    ::signal(SIGXFSZ, SIG_IGN);
    std::string pattern = dir + (slash == std::string::npos ? "/" : "") + "." + base + ".XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = ::mkstemp(buf.data());  // O_CREAT | O_EXCL
    if (fd < 0) return fail(std::string(strerror(errno)));
    temp_ = buf.data();
    // mkstemp() creates the file for its owner alone, so it is given the mode of an ordinary new
    // file: 0644 under a mask of 022. The mask can only be read by setting it, so it is put back
    // at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    file_ = std::make_unique<CheckedFileDevice>(fd);
    writer_ = std::make_unique<QPdfWriter>(file_.get());
    writer_->setResolution(kPrintDpi);
    writer_->setPageLayout(layout_);
    writer_->setTitle(QStringLiteral("VARNOLA"));
    writer_->setCreator(QStringLiteral("Varnola"));
    return true;
}

QPainter& PdfPrintTarget::painter() {
    // One painter serves the whole document. Starting it opens the first page, so newPage() is
    // called only for later ones, where the old translation must be reset or the origin would move
    // further with each page.
    if (!painter_) {
        painter_ = std::make_unique<QPainter>();
        if (writer_) painter_->begin(writer_.get());
        ++pages_;
        open_page_ = true;
        painter_->translate(frame_.origin);
        page_begun();
    } else if (!open_page_) {
        writer_->newPage();
        ++pages_;
        open_page_ = true;
        painter_->resetTransform();
        painter_->translate(frame_.origin);
        page_begun();
    }
    return *painter_;
}

bool PdfPrintTarget::finish_page() {
    open_page_ = false;
    return !(file_ && file_->error() != 0);
}

void PdfPrintTarget::discard() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

PdfPrintTarget::Outcome PdfPrintTarget::finish(std::string* error) {
    done_ = true;
    // The order matters: the painter ends on the writer, and the writer sends its last data
    // through file_, so both must be gone before the file is committed or closed.
    if (painter_ && painter_->isActive()) painter_->end();
    painter_.reset();
    writer_.reset();
    if (!file_) return Outcome::Failed;
    if (cancel_) {
        file_->close_fd();
        discard();
        return Outcome::Cancelled;
    }
    if (pages_ == 0) {
        file_->close_fd();
        discard();
        return Outcome::Empty;
    }
    if (!file_->commit()) {
        if (error) *error = strerror(file_->error());
        discard();
        return Outcome::Failed;
    }
    // The outline goes into a second new file beside the first, which then replaces the
    // target; the first is removed whatever happens.
    std::string why;
    const std::string with_outline = write_with_outline(temp_, outline(), &why);
    discard();
    if (with_outline.empty()) {
        if (error) *error = why;
        return Outcome::Failed;
    }
    // rename() replaces the target in one step: until it succeeds, an older file of that name
    // stays whole.
    if (::rename(with_outline.c_str(), path_.c_str()) != 0) {
        if (error) *error = strerror(errno);
        ::unlink(with_outline.c_str());
        return Outcome::Failed;
    }
    return Outcome::Written;
}

// ---- printer device ----

PageFrame PrinterPrintTarget::frame_of(QPrinter& printer, std::optional<QPoint> offset) {
    // Full page puts the painter's origin at the corner of the paper, which is where page_frame()
    // measures from. This changes the caller's printer, and drawing relies on the settings
    // staying.
    printer.setResolution(kPrintDpi);
    printer.setFullPage(true);
    QPageLayout layout = printer.pageLayout();
    const QSize paper = layout.fullRectPixels(kPrintDpi).size();
    if (offset)
        return page_frame(*offset,
                          QSize(paper.width() - 2 * offset->x(), paper.height() - 2 * offset->y()));
    // The printable area: the paper less the device's smallest margins.
    layout.setUnits(QPageLayout::Point);
    const QMarginsF m = layout.minimumMargins();
    // Points to device units, rounded: 18 points are 18 * 300 / 72 = 75.
    auto px = [](double points) { return int(points * kPrintDpi / 72.0 + 0.5); };
    const QPoint at(px(m.left()), px(m.top()));
    return page_frame(at, QSize(paper.width() - at.x() - px(m.right()),
                                paper.height() - at.y() - px(m.bottom())));
}

PrinterPrintTarget::PrinterPrintTarget(QPrinter& printer, std::optional<QPoint> offset)
    : printer_(printer) {
    frame_ = frame_of(printer_, offset);
}

PrinterPrintTarget::~PrinterPrintTarget() {
    if (painter_ && painter_->isActive()) {
        cancel_ = true;
        finish();
    }
}

bool PrinterPrintTarget::begin() {
    painter_ = std::make_unique<QPainter>();
    return painter_->begin(&printer_);
}

QPainter& PrinterPrintTarget::painter() {
    if (!painter_) begin();
    if (!open_page_) {
        // Starting the painter already gave the printer its first page; a newPage() there would
        // put out a blank one.
        if (pages_ > 0) printer_.newPage();
        ++pages_;
        open_page_ = true;
        painter_->resetTransform();
        painter_->translate(frame_.origin);
        page_begun();
    }
    return *painter_;
}

bool PrinterPrintTarget::finish_page() {
    open_page_ = false;
    return true;
}

bool PrinterPrintTarget::finish() {
    if (!painter_) return false;
    // True needs a painter that was still running, ended without error and was not cancelled.
    const bool ended = painter_->isActive() ? painter_->end() : false;
    painter_.reset();
    return ended && !cancel_;
}

}  // namespace varnola
