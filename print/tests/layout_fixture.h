#pragma once
// The small calendar the printout tests read back: the user (Ann Smith), a Room and another
// User (Bob Jones) with a private Schedule; a weekly Schedule, a done ToDo and a multi-day
// Event of the user in May 1993.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <cmath>

#include "print/print_layouts.h"
#include "print/tests/pdf_tools.h"
#include "store/resource_record.h"
#include "store/task_record.h"
#include "views/tests/view_fixture.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace varnola::testing {

// Where the page body lies on a PDF page of that width (printer units): the page frame's
// origin (75 + 40) and right edge (width - 230), less a border of about 22.
inline double body_left() { return 137; }
inline double body_right(double page_width) { return page_width - 252; }
inline double body_middle(double page_width) { return (body_left() + body_right(page_width)) / 2; }

// A copy of a printout beside the tests' screenshots, to be looked at.
inline void keep_print_artifact(const QString& path, const QString& name) {
    QByteArray dir = qgetenv("VARNOLA_ARTIFACTS");
    if (dir.isEmpty()) dir = QByteArray(VARNOLA_BUILD_DIR) + "/artifacts";
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const QString to = QString::fromLocal8Bit(dir) + "/" + name;
    QFile::remove(to);
    QFile::copy(path, to);
}

inline QString joined(const std::vector<PdfWord>& words) {
    QString t;
    for (const PdfWord& w : words) t += (t.isEmpty() ? "" : " ") + w.text;
    return t;
}

// The words inside a rectangle of the page (printer units), line by line from the top and
// left to right within a line.
inline std::vector<PdfWord> words_within(const std::vector<PdfWord>& words, double x0, double y0,
                                         double x1, double y1) {
    std::vector<PdfWord> in;
    for (const PdfWord& w : words)
        if (w.cx() >= x0 && w.cx() < x1 && (w.y0 + w.y1) / 2 >= y0 && (w.y0 + w.y1) / 2 < y1)
            in.push_back(w);
    auto cy = [](const PdfWord& w) { return (w.y0 + w.y1) / 2; };
    std::stable_sort(in.begin(), in.end(),
                     [&](const PdfWord& a, const PdfWord& b) { return cy(a) < cy(b); });
    // Words whose middles lie within half a word's height share a line.
    size_t line = 0;
    for (size_t i = 1; i <= in.size(); ++i)
        if (i == in.size() || cy(in[i]) - cy(in[line]) > (in[line].y1 - in[line].y0) / 2) {
            std::stable_sort(in.begin() + long(line), in.begin() + long(i),
                             [](const PdfWord& a, const PdfWord& b) { return a.x0 < b.x0; });
            line = i;
        }
    return in;
}
inline QString words_in(const std::vector<PdfWord>& words, double x0, double y0, double x1,
                        double y1) {
    return joined(words_within(words, x0, y0, x1, y1));
}

inline const PdfWord* find_word(const std::vector<PdfWord>& words, const QString& text,
                                int nth = 0) {
    for (const PdfWord& w : words)
        if (w.text == text && nth-- == 0) return &w;
    return nullptr;
}

class LayoutFixture : public ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        ASSERT_EQ(store.set_create(calendar_file_def(kResFile, dir)), 0);
        ASSERT_EQ(store.set_open(calendar_file_def(kResFile, dir)), 0);
        for (auto [id, name] : {std::pair<uint32_t, const char*>{kUser, "Ann Smith"},
                                {kRoom, "Room 4"},
                                {kBob, "Bob Jones"}}) {
            ResourceRecord r;
            r.id = id;
            r.description = name;
            ASSERT_EQ(store.rec_add(kResFile, encode_resource(r).data()), 0);
        }
        store.set_close(calendar_file_def(kResFile, dir));

        // Every Monday of May 1993 from nine to half past ten.
        TaskRecord weekly =
            task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993), "Team meeting");
        weekly.flags = TaskRecord::kFlagRepeats;
        weekly.repeat_kind = 1;
        weekly.repeat_param = 2;
        weekly.repeat_first = D(3, 5, 1993);
        weekly.repeat_last = D(31, 5, 1993);
        add(weekly, {kUser});
        TaskRecord done = task(TaskRecord::kKindToDo, D(12, 5, 1993), D(12, 5, 1993), "File taxes");
        done.kind |= TaskRecord::kKindDone;
        add(done, {kUser});
        add(task(TaskRecord::kKindEvent, D(18, 5, 1993), D(20, 5, 1993), "Trade fair"), {kUser});
        add(task(TaskRecord::kKindSchedule, D(4, 5, 1993), D(4, 5, 1993), "Room cleaning", 14),
            {kRoom});
        // Bob's own private Schedule: its description is his alone.
        TaskRecord secret =
            task(TaskRecord::kKindSchedule, D(5, 5, 1993), D(5, 5, 1993), "Secret interview", 11);
        secret.flags = TaskRecord::kFlagPrivate;
        ctx.user = kBob;
        add(secret, {kBob});
        ctx.user = kUser;

        state.selected_resources = {kUser, kRoom, kBob};
        context.state = &state;
        context.user_name = "Ann Smith";
        context.clock = [] { return QDateTime(QDate(1993, 5, 20), QTime(23, 59, 58)); };
        pdf = QString::fromStdString(dir) + "/print.pdf";
    }

    // Prints to the PDF; the words of every page.
    std::vector<std::vector<PdfWord>> print_pdf(
        LayoutResult (*layout)(PrintTarget&, const PrintSettings&, const PrintContext&),
        QPageLayout::Orientation o, const QPageSize& paper, const char* keep = nullptr) {
        PdfPrintTarget job(pdf.toStdString(), o, paper);
        EXPECT_TRUE(job.begin());
        last = layout(job, settings, context);
        EXPECT_EQ(job.finish(), PdfPrintTarget::Outcome::Written);
        if (keep) keep_print_artifact(pdf, keep);
        return pdf_words(pdf);
    }
    // Paper width and height in printer units.
    static QSizeF paper_units(QPageLayout::Orientation o, const QPageSize& paper) {
        const QSizeF s = paper.sizePixels(kPrintDpi);
        return o == QPageLayout::Portrait ? s : s.transposed();
    }

    PrintSettings settings;
    PrintContext context;
    LayoutResult last;
    QString pdf;
};

struct PaperCase {
    QPageLayout::Orientation orientation;
    QPageSize::PageSizeId paper;
    const char* name;
};
inline const PaperCase kPapers[] = {
    {QPageLayout::Portrait, QPageSize::Letter, "letter"},
    {QPageLayout::Landscape, QPageSize::A4, "a4_landscape"},
};

}  // namespace varnola::testing
