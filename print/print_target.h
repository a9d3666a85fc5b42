#pragma once
// Where a print layout draws: one interface over a PDF file and page images, so that every
// layout is one free function whatever the output.

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QRect>
#include <memory>
#include <string>
#include <vector>

class QPdfWriter;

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
    virtual bool end_page() = 0;
    virtual bool cancelled() const = 0;
    // Pages begun so far.
    int pages() const { return pages_; }

    // The abort dialog's progress meter, or none.
    MeterWnd* meter = nullptr;
    void meter_range(int steps);
    void meter_position(int position);
    void meter_step();

  protected:
    PageFrame frame_;
    int pages_ = 0;
};

// Pages painted into 300-dpi images, kept in order (tests, the benchmark's floor).
class ImagePrintTarget : public PrintTarget {
  public:
    explicit ImagePrintTarget(QSize paper_px, QPoint printable_offset = QPoint(75, 75));
    ~ImagePrintTarget() override;
    QPainter& painter() override;
    bool end_page() override;
    bool cancelled() const override { return cancel_; }
    void cancel() { cancel_ = true; }
    const std::vector<QImage>& images() const { return images_; }

  private:
    QSize paper_;
    std::vector<QImage> images_;
    std::unique_ptr<QPainter> painter_;
    bool cancel_ = false;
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
    bool end_page() override;
    bool cancelled() const override { return cancel_; }
    // Asked by the abort dialog; the layout stops at its next page end.
    void cancel() { cancel_ = true; }

    enum class Outcome { Written, Cancelled, Failed, Empty };
    // Ends the document: written and renamed over the target, or removed.
    Outcome finish(std::string* error = nullptr);
    const std::string& temporary_path() const { return temp_; }

    // The printable offset of the PDF device, fixed so that text positions are the same on
    // every machine (a quarter inch on each side).
    static constexpr int kPrintableOffset = 75;

  private:
    void discard();
    std::string path_;
    std::string temp_;
    QPageLayout layout_;
    std::unique_ptr<CheckedFileDevice> file_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    bool open_page_ = false;  // a page was begun and not ended
    bool cancel_ = false;
    bool done_ = false;
};

}  // namespace varnola
