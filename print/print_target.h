#pragma once
// Where a print layout draws: one interface over a PDF file and page images, so that every
// layout is one free function whatever the output.

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPdfWriter;
class QPrinter;

namespace varnola {

class MeterWnd;

// Device units per inch of every printout: layout sizes are given in device units, so a
// fixed resolution keeps them their size on any paper.
inline constexpr int kPrintDpi = 300;

// The page rectangle a layout works in and the origin it is measured from, both from the
// device's paper size, printable offset (x0, y0) and printable size: the rectangle is
// (0, 0, printable width - x0 - 120, printable height - y0 - 120) and the origin lies at
// (x0 + 40, y0 + 40) of the paper.
struct PageFrame {
    QRect rect;
    QPoint origin;
};
PageFrame page_frame(QPoint printable_offset, QSize printable_size);

// An entry of the printout's outline: its title and the page (from 0) it leads to.
struct OutlineEntry {
    QString title;
    int page = 0;
    bool operator==(const OutlineEntry& o) const { return title == o.title && page == o.page; }
};

class PrintTarget {
  public:
    virtual ~PrintTarget() = default;
    // The painter of the current page, its origin moved to the page frame's origin. A page
    // is begun by the first call after end_page(), so a job never ends in a blank page.
    virtual QPainter& painter() = 0;
    // The page rectangle in the painter's coordinates.
    QRect page_rect() const { return frame_.rect; }
    // Ends the page when one was begun. Returns false when the job is cancelled or has
    // failed, and the layout stops.
    bool end_page();
    bool cancelled() const { return cancel_; }
    // Asked by the abort dialog; the layout stops at its next page end.
    void cancel() { cancel_ = true; }
    // Pages begun so far.
    int pages() const { return pages_; }

    // An outline entry leading to the page open now, or else to the next page begun.
    void bookmark(const QString& title);
    // The outline: the layout's entries, or one per page when it gave none.
    std::vector<OutlineEntry> outline() const;

    // The abort dialog's progress meter, or none.
    MeterWnd* meter = nullptr;
    void meter_range(int steps);
    void meter_position(int position);
    void meter_step();
    // Lets the program answer its user (the abort dialog's Cancel) while a job runs; called
    // at every meter change and page end.
    std::function<void()> pump;

  protected:
    // Ends the page open, if any; false when the output has failed.
    virtual bool finish_page() = 0;
    virtual bool page_open() const = 0;
    // Called by a target when it begins a page (pages_ already counts it).
    void page_begun();

    PageFrame frame_;
    int pages_ = 0;
    bool cancel_ = false;

  private:
    void answer_user();
    std::vector<OutlineEntry> outline_;
    std::vector<QString> pending_titles_;
};

// Pages painted into 300-dpi images, kept in order (tests, the benchmark's floor).
class ImagePrintTarget : public PrintTarget {
  public:
    explicit ImagePrintTarget(QSize paper_px, QPoint printable_offset = QPoint(75, 75));
    ~ImagePrintTarget() override;
    QPainter& painter() override;
    const std::vector<QImage>& images() const { return images_; }

  protected:
    bool finish_page() override;
    bool page_open() const override { return painter_ != nullptr; }

  private:
    QSize paper_;
    std::vector<QImage> images_;
    std::unique_ptr<QPainter> painter_;
};

class CheckedFileDevice;

// A PDF job into a file. The document is written into a new temporary file beside the
// target, and only a job that ended well and whose every write reached the disk replaces the
// target; a cancelled or failed job removes its temporary file and leaves any older file of
// that name as it was.
class PdfPrintTarget : public PrintTarget {
  public:
    PdfPrintTarget(std::string path, QPageLayout::Orientation orientation,
                   const QPageSize& paper = QPageSize(QPageSize::Letter));
    ~PdfPrintTarget() override;

    // Creates the temporary file. False (with the reason) when it cannot be made.
    bool begin(std::string* error = nullptr);
    QPainter& painter() override;

    enum class Outcome { Written, Cancelled, Failed, Empty };
    // Ends the document: written, given its outline and renamed over the target, or removed.
    Outcome finish(std::string* error = nullptr);
    const std::string& temporary_path() const { return temp_; }

    // The printable offset of the PDF device, fixed so that text positions are the same on
    // every machine (a quarter inch on each side).
    static constexpr int kPrintableOffset = 75;

  protected:
    bool finish_page() override;
    bool page_open() const override { return open_page_; }

  private:
    void discard();
    std::string path_;
    std::string temp_;
    QPageLayout layout_;
    std::unique_ptr<CheckedFileDevice> file_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    bool open_page_ = false;  // a page was begun and not ended
    bool done_ = false;
};

// Pages on a printer device: a CUPS queue's job, or the pages of a print preview. The page
// frame comes from the device's paper and printable area at 300 dpi.
class PrinterPrintTarget : public PrintTarget {
  public:
    // The printer is set up (queue or preview, page layout) by the caller and outlives this.
    // A fixed printable offset stands in for the device's (the PDF entry's preview).
    explicit PrinterPrintTarget(QPrinter& printer, std::optional<QPoint> printable_offset = {});
    ~PrinterPrintTarget() override;
    // Starts the document; false when the device refuses.
    bool begin();
    QPainter& painter() override;
    // Ends the document; the device drops it when the job was cancelled or never drew.
    bool finish();

    // The 300-dpi page frame of a printer set up with its paper and orientation.
    static PageFrame frame_of(QPrinter& printer, std::optional<QPoint> printable_offset = {});

  protected:
    bool finish_page() override;
    bool page_open() const override { return open_page_; }

  private:
    QPrinter& printer_;
    std::unique_ptr<QPainter> painter_;
    bool open_page_ = false;
};

}  // namespace varnola
