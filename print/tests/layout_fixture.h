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
#include "print/tests/pdf_checks.h"
#include "print/tests/pdf_tools.h"
#include "print/tests/small_calendar.h"
#include "store/resource_record.h"
#include "store/task_record.h"
#include "views/tests/view_fixture.h"

namespace varnola::testing {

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

        add_small_calendar(
            [this](const TaskRecord& r, const std::vector<uint32_t>& ids, uint32_t as) {
                ctx.user = as;
                add(r, ids);
                ctx.user = kUser;
            },
            kUser, kRoom, kBob);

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
