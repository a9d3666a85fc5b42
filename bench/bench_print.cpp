// The printouts on the big shared calendar (bench/month_fixture.h): the year 1995 in each of
// the six layouts, user + 32 Resources, written as a PDF file, against painting the same
// pages into one 300-dpi image in the same rounds. Loads are included on both sides: each
// side runs the whole layout. Pages are checked equal.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench/month_fixture.h"
#include "print/print_layouts.h"
#include "print/print_target.h"
#include "store/resource_record.h"

using namespace varnola;

namespace {

using bench::fixture;
using bench::Fixture;
using Clock = std::chrono::steady_clock;

// The floor: the layouts' pages painted into one reused 300-dpi Letter image.
class ReusedImageTarget : public PrintTarget {
  public:
    // 2550 x 3300 pixels is 8.5 x 11 inches at 300 dpi. QImage keeps its resolution in dots per
    // metre, hence the division by 0.0254: 300 dpi gives 11811.02, stored as 11811. The frame
    // leaves the PDF target's printable offset free on all four sides, so both targets lay out the
    // same area.
    ReusedImageTarget() : page_(2550, 3300, QImage::Format_RGB32) {
        page_.setDotsPerMeterX(int(kPrintDpi / 0.0254 + 0.5));
        page_.setDotsPerMeterY(int(kPrintDpi / 0.0254 + 0.5));
        const QPoint off(PdfPrintTarget::kPrintableOffset, PdfPrintTarget::kPrintableOffset);
        frame_ = page_frame(off, QSize(2550 - 2 * off.x(), 3300 - 2 * off.y()));
    }
    // Starts a page on demand: the first call after a finished page clears the shared image, opens
    // a painter on it and counts the page; later calls return the same painter. painter_ is set
    // before page_begun() runs, so a call to painter() from there would not start a second page.
    QPainter& painter() override {
        if (!painter_) {
            page_.fill(Qt::white);
            painter_ = std::make_unique<QPainter>(&page_);
            painter_->translate(frame_.origin);
            ++pages_;
            page_begun();
        }
        return *painter_;
    }

  protected:
    // Ends the painting and drops the painter, which makes the next painter() call begin a new
    // page. The pixels are not saved anywhere; the next page overwrites them.
    bool finish_page() override {
        painter_.reset();
        return true;
    }
    bool page_open() const override { return painter_ != nullptr; }

  private:
    // Declared before painter_ so that it is destroyed after it: a QPainter must not outlive the
    // image it paints on.
    QImage page_;
    std::unique_ptr<QPainter> painter_;
};

struct Figures {
    int pdf_pages = 0, image_pages = 0;
    double pdf_ms = 0, image_ms = 0;  // whole job, mean of the rounds
};
// Filled by BM_Print under the layout's name and read by main for the table once all benchmarks
// have run.
std::map<std::string, Figures> g_figures;

// The chart hours run from 8:00 to 18:00; the third value of ClockTime is the hour.
PrintSettings year_1995(PrintType t) {
    PrintSettings s;
    PrintDefaultsInput in;
    in.view_first = CalDate{1, 1, 1995};
    in.view_last = CalDate{31, 12, 1995};
    in.chart_start = ClockTime{0, 0, 8, 0};
    in.chart_stop = ClockTime{0, 0, 18, 0};
    apply_type_defaults(s, t, in);
    return s;
}

// Runs one layout, chosen by the benchmark's argument, to both targets in each round. It takes its
// own clock readings because the framework's time covers the two sides together.
void BM_Print(benchmark::State& st) {
    Fixture& f = fixture();
    const PrintType type = PrintType(st.range(0));
    const PrintSettings s = year_1995(type);
    PrintContext c;
    c.state = &f.state;
    c.user_name = "Bench User";
    const std::string path = f.dir + "/print.pdf";
    Figures fig;
    int rounds = 0;
    for (auto _ : st) {
        // Both sides in every round, so load and machine noise fall on both alike.
        const auto t0 = Clock::now();
        // The PDF side is timed from building the target to the end of finish(), so writing out
        // the file is included.
        PdfPrintTarget pdf(path, QPageLayout::Portrait);
        if (!pdf.begin()) st.SkipWithError("pdf");
        const LayoutResult a = run_print_layout(pdf, s, c);
        const int pdf_pages = pdf.pages();
        if (pdf.finish() != PdfPrintTarget::Outcome::Written || !a.completed)
            st.SkipWithError("pdf job");
        const auto t1 = Clock::now();
        // A new target is built in every round, after t1, so allocating the image counts towards
        // the image side; the reuse is between the pages of one job.
        ReusedImageTarget image;
        const LayoutResult b = run_print_layout(image, s, c);
        const auto t2 = Clock::now();
        // The check compares the number of pages, not their contents.
        if (!b.completed || image.pages() != pdf_pages) st.SkipWithError("pages differ");
        fig.pdf_pages = pdf_pages;
        fig.image_pages = image.pages();
        fig.pdf_ms += std::chrono::duration<double, std::milli>(t1 - t0).count();
        fig.image_ms += std::chrono::duration<double, std::milli>(t2 - t1).count();
        ++rounds;
    }
    // Turns the sums into means: jobs of 90, 100 and 110 ms add up to 300 and give 100.
    if (rounds > 0) {
        fig.pdf_ms /= rounds;
        fig.image_ms /= rounds;
    }
    g_figures[print_type_name(type)] = fig;
    st.counters["pages"] = fig.pdf_pages;
    st.counters["pdf_ms_per_page"] = fig.pdf_pages ? fig.pdf_ms / fig.pdf_pages : 0;
    st.counters["image_ms_per_page"] = fig.image_pages ? fig.image_ms / fig.image_pages : 0;
}

// DenseRange includes both ends, so this registers layouts 0 to 5, the same six that main's table
// loops over.
BENCHMARK(BM_Print)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The names the chart and the columns print: the user and the 32 selected Resources.
void add_names(Fixture& f) {
    // Has to run before the benchmarks, since the layouts print these names. A failure aborts the
    // program rather than letting it time printouts without names.
    const FileDef res = calendar_file_def(kResFile, f.dir);
    if (f.store.set_create(res) != 0 || f.store.set_open(res) != 0) std::abort();
    for (uint32_t id : f.state.selected_resources) {
        ResourceRecord r;
        r.id = id;
        // The room number is the low byte of the id: 0x81000002 would become "Room 2".
        r.description = id == bench::kUser ? "Bench User" : "Room " + std::to_string(id & 0xFF);
        if (f.store.rec_add(kResFile, encode_resource(r).data()) != 0) std::abort();
    }
    f.store.set_close(res);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    add_names(fixture());
    benchmark::RunSpecifiedBenchmarks();
    std::printf(
        "\nPrintouts of 1995, user + 32 Resources, 230,000 Activities, Letter portrait,"
        " loads included:\n");
    std::printf("  %-18s %6s %12s %12s %12s %12s %7s\n", "layout", "pages", "PDF job ms",
                "PDF ms/page", "image job ms", "img ms/page", "ratio");
    double worst = 0;
    for (int t = 0; t < 6; ++t) {
        const char* name = print_type_name(PrintType(t));
        const auto it = g_figures.find(name);
        // A layout that was not run, for instance because a benchmark filter left it out, has no
        // entry and gets no row.
        if (it == g_figures.end()) continue;
        const Figures& x = it->second;
        const double per_pdf = x.pdf_pages ? x.pdf_ms / x.pdf_pages : 0;
        const double per_img = x.image_pages ? x.image_ms / x.image_pages : 0;
        // Compares the layouts' mean times per page, so the last line names the slowest layout's
        // average and not the slowest single page.
        worst = std::max(worst, per_pdf);
        std::printf("  %-18s %6d %12.1f %12.2f %12.1f %12.2f %7.2f\n", name, x.pdf_pages, x.pdf_ms,
                    per_pdf, x.image_ms, per_img, per_img > 0 ? per_pdf / per_img : 0.0);
    }
    std::printf("  slowest PDF page %.2f ms (target well under 1000 ms, aim below 100 ms)\n",
                worst);
    return 0;
}
