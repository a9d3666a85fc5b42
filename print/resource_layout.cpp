/*
 * Prints the activities of the selected resources side by side, one column each and at most four
 * to a page, every entry under a yellow heading with its date. Each column's records are loaded
 * first, then the same layout code runs twice: once measuring on a tiny image to count the pages
 * for the progress meter, once drawing on the print target. Both runs move a cursor through each
 * column's records, so the cursors are reset before each run. Page breaks follow from measured
 * heights, so whatever changes a height must change it in both runs.
 */
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <new>
#include <vector>

#include "dates/caldate.h"
#include "dates/date_text.h"
#include "platform/string_table.h"
#include "print/layout_common.h"
#include "print/print_layouts.h"
#include "store/resources.h"
#include "store/task_record.h"
#include "views/activity_list.h"
#include "views/chart/chart_view.h"
#include "views/month/month_paint.h"

namespace varnola {

namespace {

constexpr QRgb kYellow = 0xFFFFFF00;

struct Column {
    QString name;
    std::vector<TaskRecord> records;  // in date order
    // Moves on while counting as well as while drawing, and carries a column's position from one
    // page to the next.
    size_t next = 0;                  // the next record to print
};

// The column of one Resource: its own Activities of the kinds over the range, every one (a
// printout has no screen cap), others' private descriptions hidden.
Column load_column(const ViewState& state, uint32_t id, const PrintSettings& s, CalDate from,
                   CalDate to) {
    Column col;
    std::string description;
    bool found = false;
    if (state.store)
        found = names_of(CalendarDb{*state.store, state.calendar_dir}, id, nullptr, &description);
    col.name = chart_row_name(description, found, id);
    // A copy of the state, so the selection can be narrowed to this one resource without touching
    // the caller's.
    ViewState one = state;
    one.selected_resources = {id};
    ListRequest req;
    req.resource = state.user;
    req.from = from;
    req.to = to;
    req.type_filter = s.activity_kinds & ListRequest::kTypeBits;  // no assigned pass
    // Exactly one of the two flags is set: the user's own column asks for own activities, any
    // other column for others'.
    req.show_own = id == state.user;
    req.show_others = id != state.user;
    req.max_records = 0;
    ListLoad load;
    // With no activity kind chosen nothing is loaded, and the column prints with its name and an
    // empty frame.
    if (req.type_filter != 0) load_list(one, req, load);
    col.records = std::move(load.records);
    return col;
}

QString entry_text(const TaskRecord& r, const RegionalSettings& rs) {
    QString d = qstr(r.description);
    d.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    switch (r.kind & 0x0F) {
        case TaskRecord::kKindSchedule:
            // The three texts go in with a single arg call, so a "%1" typed into a description is
            // printed as it stands and not replaced.
            return QStringLiteral("%1:%2 : %3")
                .arg(qstr(format_time_compact(r.start_time, rs)),
                     qstr(format_time_compact(r.stop_time, rs)), d);
        case TaskRecord::kKindToDo:
            return QStringLiteral("<To-Do> %1").arg(d);
        default:
            return QStringLiteral("<Event> %1").arg(d);
    }
}

// Keeps references to the settings, context and columns, which must outlive it.
class ResourcePages {
  public:
    ResourcePages(PrintTarget& target, const PrintSettings& s, const PrintContext& c,
                  std::vector<Column>& columns, CalDate from, CalDate to)
        : target_(target), s_(s), c_(c), columns_(columns), from_(from), to_(to) {
        th_ = printer_text_height();
        // Six resources at three per page give 3, two resources at three per page give 2. The
        // lower bound of 1 also keeps the divisions by k_ valid when the setting is 0.
        k_ = std::clamp(std::min<int>(int(columns_.size()), s.columns_per_page), 1, 4);
        entry_font_ = font_at(c.state->look.day_activities, th_, 500);
        done_font_ = font_at(c.state->look.day_activities, th_, 500, true);
        date_font_ = font_at(c.state->look.day_activities, int(0.8 * th_), QFont::Bold);
    }

    // Lays every page out; draws them when `meter` is given, else only counts them.
    long long run(MeterSteps* meter) {
        // A null meter means counting, and page() takes its draw flag from this.
        meter_ = meter;
        pages_ = 0;
        QImage probe(1, 1, QImage::Format_RGB32);
        // Gives the image the printer's resolution in dots per metre, rounded (600 dpi would give
        // 23622), so that text is measured at the scale it is printed.
        probe.setDotsPerMeterX(int(kPrintDpi / 0.0254 + 0.5));
        probe.setDotsPerMeterY(int(kPrintDpi / 0.0254 + 0.5));
        QPainter measure(&probe);
        probe_ = &measure;
        for (Column& col : columns_) col.next = 0;
        // Rounds up: five columns at two per page make (5 + 1) / 2 = 3 groups.
        const size_t groups = (columns_.size() + size_t(k_) - 1) / size_t(k_);
        if (!s_.separate_page_per_day) {
            for (size_t g = 0; g < groups; ++g)
                if (!group_pages(g, nullptr)) return -1;
        } else {
            // Every day of the range gets at least one page per group, even without entries. The
            // loop also ends when the date cannot be advanced any further.
            for (CalDate day = from_; date_value(day) <= date_value(to_);) {
                if (meter_) target_.bookmark(print_day_title(day));
                for (size_t g = 0; g < groups; ++g)
                    if (!group_pages(g, &day)) return -1;
                if (!add_days(day, 1)) break;
            }
        }
        probe_ = nullptr;
        return pages_;
    }

  private:
    // Whether record r of a column is listed under `day` (every record without one): by its
    // start date, those begun before the range under its first day.
    bool on_day(const TaskRecord& r, const CalDate* day) const {
        if (!day) return true;
        const uint32_t start = std::max(date_value(r.start_date), date_value(from_));
        return start == date_value(*day);
    }
    // Looking at the next record alone is enough because the records are in date order.
    bool has_more(const Column& col, const CalDate* day) const {
        return col.next < col.records.size() && on_day(col.records[col.next], day);
    }

    bool group_pages(size_t g, const CalDate* day) {
        const size_t first = g * size_t(k_);
        const size_t last = std::min(columns_.size(), first + size_t(k_));
        // With pages per day, a column starts at its first record of that day.
        if (day)
            for (size_t i = first; i < last; ++i) {
                Column& col = columns_[i];
                while (col.next < col.records.size() &&
                       std::max(date_value(col.records[col.next].start_date), date_value(from_)) <
                           date_value(*day))
                    ++col.next;
            }
        for (;;) {
            // Runs before the test for more, so a group without entries still gets a page. A
            // column that has run out keeps its name and frame on further pages while a neighbour
            // continues.
            if (!page(first, last, day)) return false;
            bool more = false;
            for (size_t i = first; i < last; ++i) more = more || has_more(columns_[i], day);
            if (!more) return true;
        }
    }

    bool page(size_t first, size_t last, const CalDate* day) {
        const bool draw = meter_ != nullptr;
        QPainter& p = draw ? target_.painter() : *probe_;
        QRect body = target_.page_rect();
        if (draw) {
            // Stamp and border as flagged; the columns stand inside the border's thickness
            // whether it is drawn or not.
            body = target_.page_rect();
            if (s_.format_flags & print_flag::kTimeStamp)
                body.setBottom(body.bottom() -
                               draw_time_stamp(p, body, c_.clock(), c_.state->regional));
            if (s_.format_flags & print_flag::kBorder) draw_border(p, body);
        } else if (s_.format_flags & print_flag::kTimeStamp) {
            // Stands in for the height that draw_time_stamp returns when drawing; the two must
            // agree, or the columns would break at different entries in the two runs.
            body.setBottom(body.bottom() - print_text_height(p));
        }
        const int t = draw_border(p, body, true);
        const int H = body.height();
        const QRect inner = body.adjusted(t, t, -t, -t);
        // The title band takes a tenth of the body's height, and its text a third of that: a
        // height of 6000 gives a band of 600 and a title size of 200.
        const int band = int(H * 0.1);
        if (draw) {
            p.setPen(Qt::black);
            const QRect band_rect(inner.left(), inner.top(), inner.width(), band);
            const QString title = qstr(load_string(793));
            p.setFont(print_font(int(H * 0.1 / 3), QFont::Bold));
            if (!day) {
                p.drawText(band_rect, Qt::AlignCenter, title);
            } else {
                p.drawText(QRect(band_rect.left(), band_rect.top(), band_rect.width(), band / 2),
                           Qt::AlignCenter, title);
                p.setFont(print_font(int(H * 0.1 * 0.25), 600));
                // The lower half takes the odd unit, if there is one, so the two halves fill the
                // band exactly.
                p.drawText(QRect(band_rect.left(), band_rect.top() + band / 2, band_rect.width(),
                                 band - band / 2),
                           Qt::AlignCenter, print_day_title(*day));
            }
        }
        // Divides by k_ and not by the columns in this group, so a last page with fewer columns
        // keeps the width of the others and leaves the rest blank.
        const int width = (body.width() - 2 * t) / k_;
        const int top = inner.top() + band;
        const int bottom = body.bottom() - t;
        for (size_t i = first; i < last; ++i) {
            // A group starts at a multiple of k_, so the remainder is the column's place on the
            // page: with k_ 3, column 4 stands second.
            const int x = inner.left() + int(i % size_t(k_)) * width;
            column(p, columns_[i], QRect(QPoint(x, top), QPoint(x + width - 1, bottom)), day, draw);
        }
        ++pages_;
        // Counting cannot fail. When drawing, a false from end_page() passes up through
        // group_pages() and makes run() return -1.
        if (!draw) return true;
        meter_->step();
        return target_.end_page();
    }

    // Fills one column of one page from the cursor onwards. Without `draw` it takes the same steps
    // and only leaves out the painting.
    void column(QPainter& p, Column& col, const QRect& r, const CalDate* day, bool draw) {
        const int name_h = int(0.07 * r.height());
        const QRect list(QPoint(r.left(), r.top() + name_h), r.bottomRight());
        if (draw) {
            p.setPen(Qt::black);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRect(r.left(), r.top(), r.width(), name_h));
            p.setFont(print_font(int(r.height() * 0.07 / 3), 500));
            p.drawText(QRect(r.left() + 4, r.top(), r.width() - 8, name_h), Qt::AlignCenter,
                       col.name);
            p.drawRect(list);
        }
        const int header_h = th_ * 3 / 2;
        const QRect text_area = list.adjusted(16, 6, -16, -6);
        int y = text_area.top();
        // True until this page's column holds an entry. The first entry is accepted whatever its
        // height, so every page makes progress and the loop in group_pages() ends.
        bool empty = true;
        uint32_t previous = 0;
        while (has_more(col, day)) {
            const TaskRecord& rec = col.records[col.next];
            // The record's own start date, not moved into the range: an entry begun on April 28 is
            // headed with that date even on the page for May 3.
            const uint32_t date = date_value(rec.start_date);
            // The first entry on a page always gets a heading, so entries continued from the page
            // before still show their date.
            const bool header = empty || date != previous;
            const QFont& font = (rec.kind & TaskRecord::kKindDone) ? done_font_ : entry_font_;
            const QString text = entry_text(rec, c_.state->regional);
            // The huge height leaves the text room to wrap in full, so the result is its whole
            // height at the column's width.
            const int h = wrap_text(p, font, text, QRect(0, 0, text_area.width(), 1 << 28),
                                    wrap_mode::kLeft | wrap_mode::kMeasure)
                              .height;
            // With a text height of 100 the heading takes 150 + 2, so an entry 200 high needs 352
            // with a heading and 200 without.
            const int need = (header ? header_h + 2 : 0) + h;
            // An entry that does not fit waits for the next page; one taller than a whole
            // column is drawn as far as it goes, so the printout goes on.
            if (y + need > text_area.bottom() && !empty) break;
            if (header) {
                if (draw) {
                    const QRect box(list.left() + 2, y, list.width() - 4, header_h);
                    p.fillRect(box, QColor::fromRgb(kYellow));
                    p.setPen(Qt::black);
                    p.setFont(date_font_);
                    p.drawText(box, Qt::AlignCenter, print_day_title(rec.start_date));
                }
                y += header_h + 2;
            }
            if (draw) {
                p.setPen(Qt::black);
                // The rectangle ends at the column's bottom and not at the measured height, which
                // limits an entry taller than the column.
                wrap_text(p, font, text,
                          QRect(QPoint(text_area.left(), y), text_area.bottomRight()),
                          wrap_mode::kLeft);
            }
            y += h;
            previous = date;
            empty = false;
            ++col.next;
        }
    }

    PrintTarget& target_;
    const PrintSettings& s_;
    const PrintContext& c_;
    std::vector<Column>& columns_;
    CalDate from_, to_;
    int th_ = 0, k_ = 1;
    QFont entry_font_, done_font_, date_font_;
    MeterSteps* meter_ = nullptr;
    // Points to a painter that lives inside run(), so page() may only be called from there.
    QPainter* probe_ = nullptr;
    long long pages_ = 0;
};

}  // namespace

LayoutResult print_resource_layout(PrintTarget& target, const PrintSettings& s,
                                   const PrintContext& c) {
    LayoutResult result;
    const ViewState& state = *c.state;
    CalDate from = s.start, to = s.stop;
    // A range given backwards is turned round, as loading and the loop over days both expect from
    // <= to.
    if (date_value(to) < date_value(from)) std::swap(from, to);
    std::vector<uint32_t> ids = state.selected_resources;
    // With nothing selected the user's own column prints.
    if (ids.empty()) ids = {state.user};
    std::vector<Column> columns;
    try {
        columns.reserve(ids.size());
        // All columns are loaded before the first page is begun, so running out of memory here
        // returns the warning with nothing printed.
        for (uint32_t id : ids) columns.push_back(load_column(state, id, s, from, to));
    } catch (const std::bad_alloc&) {
        result.warning = load_string(786);
        return result;
    }
    ResourcePages pages(target, s, c, columns, from, to);
    // The counting run must come first, as the meter needs the total before drawing starts.
    const long long count = pages.run(nullptr);
    MeterSteps meter(target, count);
    if (pages.run(&meter) < 0) return result;
    result.completed = true;
    return result;
}

}  // namespace varnola
