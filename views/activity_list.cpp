/*
 * Loads the Activities of a date range, chooses which become rows and draws them. load_list scans
 * the user's and the selected Resources' records, drops duplicates, sorts the rest and finds the
 * names; list_rows then yields indices into those records, and row_texts and the paint functions
 * turn them into text and colour. The indices hold only until the same ListLoad is loaded again.
 * One pass can also fill a month's day marks, so a scan may read more dates and types than the
 * list keeps.
 */
#include "views/activity_list.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <unordered_set>

#include "dates/caldate.h"
#include "dates/date_text.h"
#include "platform/record_store.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/visible_description.h"

namespace varnola {
namespace {

// Key of the duplicate rule: group and Resource, and the date for a repeating Activity.
struct DupKey {
    uint32_t group;
    uint32_t resource;
    uint32_t date;
    bool operator==(const DupKey&) const = default;
};
struct DupHash {
    size_t operator()(const DupKey& k) const {
        // Different keys may share a hash: within one group, resource 1 with date 0 and resource 0
        // with date 128 do. The comparison of all three fields tells them apart, so a collision
        // costs time and loses no record.
        return (size_t(k.group) * 0x9E3779B1u) ^ (size_t(k.resource) << 7) ^ k.date;
    }
};

// A record as the entry order sees it.
struct TaskEntryView {
    explicit TaskEntryView(const TaskRecord& r)
        : type(r.kind), priority(r.priority), start_time(r.start_time) {}
    uint8_t type;
    uint16_t priority;
    ClockTime start_time;
};

// Puts the records in the entry order, equal ones as they came. The order is worked out on
// their positions and each record is moved once: sorting the whole records would move each
// of them some log2(n) times.
void sort_entries(std::vector<TaskRecord>& records) {
    // Compares by position in `records`, so nothing may be moved out of that vector until the sort
    // has finished.
    auto before = [&records](size_t a, size_t b) {
        const TaskRecord &x = records[a], &y = records[b];
        return entry_before(TaskEntryView{x}, TaskEntryView{y}, x.start_date, y.start_date);
    };
    // Looks for the first record that belongs before its predecessor. Finding none means there is
    // nothing to sort, which also covers an empty list and a single record.
    size_t i = 1;
    while (i < records.size() && !before(i, i - 1)) ++i;
    if (i >= records.size()) return;  // already in order
    // order[k] ends as the old position of the record that goes to place k: if a, b, c belong in
    // the order b, c, a, it becomes 1, 2, 0.
    std::vector<size_t> order(records.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), before);
    std::vector<TaskRecord> sorted;
    // Takes over the old capacity, so the room load_list reserved is not lost when the vectors are
    // exchanged.
    sorted.reserve(records.capacity());
    for (size_t k : order) sorted.push_back(std::move(records[k]));
    records = std::move(sorted);
}

uint32_t later(uint32_t a, uint32_t b) { return a > b ? a : b; }
uint32_t earlier(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

// One bit of a side's group is enough to turn the whole side on; which types pass is left to
// type_filter.
void set_request_sides(ListRequest& req, uint8_t resource_filter) {
    req.show_own = resource_filter & show::kOwn;
    req.show_others = resource_filter & show::kOthers;
}

void load_list(const ViewState& state, ListRequest& req, ListLoad& out, MarksRequest* marks) {
    // Everything the caller will read is reset before the open, so a failed open leaves an empty
    // list and blank marks with `loaded` false, and nothing from an earlier load.
    out = ListLoad{};
    req.count = 0;
    req.capacity = 0;
    if (marks) marks->marks = DayMarks{};
    TasksOpen open(state);
    if (!open.ok()) return;
    out.loaded = true;
    req.capacity = kListCapacityStep;

    ActivityContext ctx = activity_context(state);
    ctx.show_assigned = req.type_filter & ListRequest::kAssigned;
    // Keeps the three type bits only: a filter of 0x17 becomes 0x07, and its 0x10 has already gone
    // into show_assigned.
    const uint8_t types = req.type_filter & ListRequest::kTypeBits;
    const uint32_t from = date_value(req.from), to = date_value(req.to);
    uint32_t scan_from = from, scan_to = to;
    uint32_t month_first = 0, month_last = 0;
    if (marks) {
        month_first = date_value(first_of(marks->month, marks->year));
        month_last = date_value(last_of(marks->month, marks->year));
        // One span covers both ranges, and whatever lies between or beyond them is sorted out per
        // record below. A list for 5 March with marks for March scans 1 to 31 March.
        scan_from = earlier(scan_from, month_first);
        scan_to = later(scan_to, month_last);
    }
    // The marks take every type, as the grids' own loader does.
    const uint8_t mask = marks ? uint8_t(0x07) : types;
    // The marks follow the program-wide type filter for the assigned pass.
    const bool marks_assigned = state.config.type_filter & UserConfigRecord::kFilterAssigned;
    std::unordered_set<DupKey, DupHash> seen;
    // Room for a full screen list at once: growing a vector of whole records one doubling
    // at a time moves every record read so far each time.
    const size_t expected = req.max_records > 0 ? size_t(req.max_records) : kListCapacityStep;
    seen.reserve(expected);
    out.records.reserve(expected);
    ScanReport report;

    // Scans one Resource. `own` picks the side whose mark bit is set, and `list_it` false runs the
    // scan for the marks alone. The marks are handled before the list's tests, so a record that
    // the list refuses still marks its days.
    auto scan_for = [&](uint32_t resource, bool own, bool list_it) {
        scan_activities(
            ctx, resource, mask, date_from_value(scan_from), date_from_value(scan_to),
            [&](const TaskRecord& rec) {
                const uint32_t s = date_value(rec.start_date), e = date_value(rec.stop_date);
                // A record of a Resource other than the one scanned can only have come in through
                // the assigned pass.
                const bool assigned_pass = rec.resource != resource;
                if (marks && e >= month_first && s <= month_last &&
                    (!assigned_pass || marks_assigned)) {
                    const uint8_t bit = show_bit(rec.kind, own);
                    const int last_day = days_in_month(marks->month, marks->year);
                    // The days are cut to the marks month. With marks for March, an occurrence
                    // from 28 February to 3 March starts at day 1, marks 1, 2 and 3 and stops at
                    // 4. Bits are added, so occurrences of several kinds share a day.
                    const int first_day = s >= month_first ? rec.start_date.day : 1;
                    for (int d = std::max(first_day, 1); d <= last_day; ++d) {
                        if (date_value(CalDate{uint8_t(d), uint8_t(marks->month),
                                               int16_t(marks->year)}) > e)
                            break;
                        marks->marks[d] |= bit;
                    }
                }
                // The mask and the dates of the scan may be wider than the request when marks are
                // wanted, so type and range are tested again here for the list.
                if (!list_it || !(rec.kind & types)) return 1;
                // The scan's overlap rule over the request's own range.
                if (!((s <= from && from <= e) || (from <= s && s <= to))) return 1;
                if (!is_valid_date(rec.start_date) || !is_valid_date(rec.stop_date)) return 1;
                // The key takes the record's Resource, not the scanned one, so an Activity met in
                // the user's assigned pass and again in its own Resource's scan is recognised. The
                // start date keeps the occurrences of a repeating Activity apart; for others 0
                // stands in its place.
                const DupKey key{rec.group, rec.resource, rec.repeats() ? s : 0};
                if (seen.count(key)) return 1;
                // Tested after the duplicate check, so a duplicate that turns up when the list is
                // full does not set limit_reached. A limit of 0 or less means none.
                if (req.max_records > 0 && int(out.records.size()) >= req.max_records) {
                    out.limit_reached = true;
                    // The marks still want the rest of the month.
                    return marks ? 1 : 0;
                }
                // Counts the room in steps with one place kept free: at 31 records and capacity
                // 32, the next record raises it to 64. The second test keeps the 16-bit value from
                // wrapping, so it ends at 65504. The vector's own growth does not depend on it.
                if (out.records.size() + 1 == req.capacity &&
                    req.capacity <= 65535 - kListCapacityStep)
                    req.capacity += kListCapacityStep;
                seen.insert(key);
                out.records.push_back(rec);
                // Only the copy in the list gets the replaced description; its other fields stay
                // as scanned.
                if (description_hidden(rec, state.user))
                    out.records.back().description = visible_description(rec, state.user);
                return 1;
            },
            &report);
    };
    // The user's scan runs for the marks even when own Activities are not listed.
    if (req.show_own || marks) scan_for(state.user, true, req.show_own);
    // The user is skipped here because a second scan with `own` false would also set the other
    // side's mark bits. The duplicate check protects the list from that, but not the marks.
    if (req.show_others || marks)
        for (uint32_t r : state.selected_resources)
            if (r != state.user) scan_for(r, false, req.show_others);
    // Sorting waits until the scans are over, since records arrive Resource by Resource.
    sort_entries(out.records);
    out.damaged = report.damaged;
    // The count is 16 bits wide; without the cap, 65536 records would read as 0.
    req.count = uint16_t(std::min<size_t>(out.records.size(), 65535));

    // The names are looked up only when the res set opens: a list whose names cannot be read
    // shows the ids, without a message per name.
    bool names = false;
    if (!req.names) return;
    if (state.store && !state.calendar_dir.empty() && !out.records.empty()) {
        const FileDef res = calendar_file_def(kResFile, state.calendar_dir);
        // A set that was already open is left open, and one opened here is closed again before the
        // first name is looked up.
        const bool was_open = state.store->definition(kResFile) != nullptr;
        names = was_open || state.store->set_open(res) == 0;
        if (names && !was_open) state.store->set_close(res);
    }
    for (const TaskRecord& r : out.records) {
        {
            if (out.names.count(r.resource)) continue;
            std::string name;
            // `names` is true only when there is a store, so testing it first also keeps a null
            // store from being dereferenced. Without a name, Resource 0x1A is shown as 0000001A.
            if (!names ||
                !short_name_of(CalendarDb{*state.store, state.calendar_dir}, r.resource, name)) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%08X", r.resource);
                name = hex;
            }
            out.names.emplace(r.resource, name);
        }
    }
}

// Needed after loading because the user's assigned pass brings in other Resources' records even
// when only own ones are shown. For user 5 with own shown and others not, a record of Resource 7
// assigned by 5 is a row only if its flag is set.
bool is_listed(const TaskRecord& rec, const ListRequest& req) {
    if (req.show_own && rec.resource == req.resource) return true;
    if (req.show_others && rec.resource != req.resource) return true;
    return req.show_own && rec.assigner == req.resource &&
           (rec.flags & TaskRecord::kFlagAssignerNotResource);
}

std::vector<int> list_rows(const ListLoad& load, const ListRequest& req) {
    std::vector<int> rows;
    for (int i = 0; i < int(load.records.size()); ++i)
        if (is_listed(load.records[i], req)) rows.push_back(i);
    return rows;
}

RowActions row_actions(const TaskRecord& rec, uint32_t user) {
    RowActions a;
    if (rec.resource != user && rec.assigner != user) return a;
    const bool event = (rec.kind & 0x0F) == TaskRecord::kKindEvent;
    a.remove = true;
    a.edit = !rec.is_done();
    a.done = !event && !rec.is_done();
    return a;
}

// The places in the array match the column positions, so a text that does not apply stays empty
// and must not be left out: an Event has blanks at 2 and 3, and a Resource without an entry in
// `names` has one at 0.
std::array<QString, 5> row_texts(const TaskRecord& rec, const ListLoad& load,
                                 const RegionalSettings& regional) {
    std::array<QString, 5> t;
    const auto name = load.names.find(rec.resource);
    if (name != load.names.end()) t[0] = QString::fromStdString(name->second);
    t[1] = QString::fromStdString(format_date(rec.start_date, regional)).trimmed();
    const uint8_t kind = rec.kind & 0x0F;
    if (kind == TaskRecord::kKindSchedule)
        t[2] = QString::fromStdString(format_time(rec.start_time, regional) + " : " +
                                      format_time(rec.stop_time, regional));
    // Only the low byte is the letter: a priority of 0x0141 shows as A.
    if (kind == TaskRecord::kKindToDo) t[3] = QChar(char(rec.priority & 0xFF));
    t[4] = QString::fromStdString(rec.description);
    // Tabs and line breaks are shown as blanks: a row is one line of plain text.
    for (QString& text : t) text.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
    return t;
}

QString column_caption(int i) {
    static const char* const kCaptions[] = {"Resource", "Date", "Time", "Priority", "Description"};
    return i >= 0 && i < 5 ? QString::fromLatin1(kCaptions[i]) : QString();
}

// The list box uses this height both for its size hint and to work out which row a drop falls on,
// so the two have to keep sharing it.
int list_row_height(const QFont& font) {
    constexpr int kIconHeight = 14;
    return std::max(kIconHeight + 2, QFontMetrics(font).boundingRect("AVI").height() + 2);
}

// The low four bits of `kind` choose the picture and an unknown kind draws nothing. Pen, brush and
// render hint are restored for the caller.
void draw_type_icon(QPainter& p, QPoint at, uint8_t kind) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect r(at, QSize(16, 14));
    p.setPen(QColor(0, 0, 0));
    switch (kind & 0x0F) {
        case TaskRecord::kKindSchedule: {  // a clock face
            p.setBrush(QColor(255, 255, 255));
            // An outline drawn with a one-pixel pen reaches one pixel further right and down than
            // its rectangle, hence the extra pixel taken off those sides.
            p.drawEllipse(r.adjusted(1, 0, -2, -1));
            const QPoint c = r.adjusted(1, 0, -2, -1).center();
            p.drawLine(c, c + QPoint(0, -4));
            p.drawLine(c, c + QPoint(3, 0));
            break;
        }
        case TaskRecord::kKindToDo: {  // a ticked box
            p.setBrush(QColor(255, 255, 0));
            p.drawRect(r.adjusted(2, 1, -3, -2));
            p.drawLine(r.left() + 4, r.top() + 7, r.left() + 7, r.top() + 10);
            p.drawLine(r.left() + 7, r.top() + 10, r.left() + 12, r.top() + 3);
            break;
        }
        case TaskRecord::kKindEvent: {  // a flag
            p.drawLine(r.left() + 3, r.top() + 1, r.left() + 3, r.bottom());
            p.setBrush(QColor(255, 0, 0));
            p.drawRect(QRect(r.left() + 4, r.top() + 1, 9, 6));
            break;
        }
        default:
            break;
    }
    p.restore();
}

void paint_list_row(QPainter& p, const QRect& row, int header_width, const ColumnPositions& columns,
                    const TaskRecord& rec, const std::array<QString, 5>& texts, bool own,
                    bool highlighted, const RowLook& look) {
    p.save();
    p.fillRect(row, highlighted ? look.selection : look.background);
    const bool assigned = rec.flags & TaskRecord::kFlagAssignerNotResource;
    QColor ink;
    // `own` is tested first, so the assigned flag matters only for other Resources' records. Its
    // green stays the same on a highlighted row, while the remaining records change from grey to
    // cyan.
    if (own)
        ink = highlighted ? look.selection_text : look.text;
    else if (assigned)
        ink = QColor(0, 255, 0);
    else
        ink = highlighted ? QColor(0, 255, 255) : QColor(128, 128, 128);
    draw_type_icon(p, row.topLeft() + QPoint(2, 1), rec.kind);
    p.setFont(look.font);
    p.setPen(ink);
    for (int i = 0; i < 5; ++i) {
        // With a header width of 400 and the default positions, the columns start at 20, 72, 132,
        // 240 and 280, and the first one covers 20 to 71. Two equal positions leave a span of
        // width 0, which is skipped.
        const int left = row.left() + columns[i] * header_width / 100;
        const int right =
            i < 4 ? row.left() + columns[i + 1] * header_width / 100 : row.right() + 1;
        const QRect span = QRect(QPoint(left, row.top()), QPoint(right - 1, row.bottom())) & row;
        if (span.width() <= 0 || texts[i].isEmpty()) continue;
        p.setClipRect(span);
        // Plain text: tabs, line breaks and '&' in descriptions stay as they are.
        QString line = texts[i];
        line.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
        p.drawText(span, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
    }
    // Lifts the clip of the last column drawn; otherwise the line under the row and the one
    // through a done row would be cut to that column.
    p.setClipping(false);
    p.setPen(QColor(192, 192, 192));
    p.drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    if (rec.is_done()) {
        p.setPen(ink);
        const int y = row.top() + row.height() / 2;
        p.drawLine(row.left() + 5, y, row.right() - 5, y);
    }
    p.restore();
}

void paint_list_picture(QPainter& p, const QRect& target, const ListLoad& load,
                        const std::vector<int>& rows, const ColumnPositions& columns,
                        const RegionalSettings& regional) {
    p.save();
    const int W = target.width();
    // Counting at least 12 rows keeps a short list from getting huge text: a height of 240 with 3
    // rows gives rows of 20 and a font of 15 pixels. The lower bound of 1 keeps the row step and
    // the font size above zero in a tiny target.
    const int row_h = std::max(1, target.height() / std::max<int>(int(rows.size()), 12));
    QFont font(QStringLiteral("Helvetica"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(std::max(1, row_h * 3 / 4));
    p.setFont(font);
    p.setPen(QColor(0, 0, 0));
    // Column spans: "Type" up to position 0, then the five positions.
    auto span = [&](int i, int top) {
        const int left = i == 0 ? target.left() : target.left() + columns[i - 1] * W / 100;
        const int right = i < 5 ? target.left() + columns[i] * W / 100 : target.right() + 1;
        return QRect(QPoint(left, top), QPoint(right - 1, top + row_h - 1)) & target;
    };
    auto cell = [&](int i, int top, const QString& text) {
        const QRect r = span(i, top);
        if (r.width() <= 0 || text.isEmpty()) return;
        p.setClipRect(r);
        QString line = text;
        line.replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        p.setClipping(false);
    };
    p.drawLine(target.left(), target.top(), target.right(), target.top());
    const int header_top = target.top() + row_h / 2;
    const char* const kHeader[] = {"Type",     "Resource", "Date",
                                   "Duration", "Priority", "Description"};
    for (int i = 0; i < 6; ++i) cell(i, header_top, QString::fromLatin1(kHeader[i]));
    p.drawLine(target.left(), target.top() + 2 * row_h, target.right(), target.top() + 2 * row_h);
    // The header takes two row heights: at a row height of 20 its captions start at 10, the line
    // lies at 40 and the first row at 41.
    int top = target.top() + 2 * row_h + 1;
    for (int index : rows) {
        // A row that would start on or below the bottom edge ends the drawing.
        if (top >= target.bottom()) break;
        const TaskRecord& rec = load.records[index];
        const uint8_t kind = rec.kind & 0x0F;
        const std::array<QString, 5> t = row_texts(rec, load, regional);
        cell(0, top,
             kind == TaskRecord::kKindSchedule ? "Schedule"
             : kind == TaskRecord::kKindToDo   ? "To-Do"
                                               : "Event");
        cell(1, top, t[0]);
        cell(2, top, t[1]);
        // Built here and not taken from t[2], because the picture joins the times with a dash and
        // fills the column for the other kinds too.
        cell(3, top,
             kind == TaskRecord::kKindSchedule
                 ? QString::fromStdString(format_time(rec.start_time, regional) + " - " +
                                          format_time(rec.stop_time, regional))
                 : QStringLiteral("-------- - --------"));
        cell(4, top, t[3]);
        cell(5, top, t[4]);
        top += row_h;
    }
    p.restore();
}

// Passes no marks, so the scan keeps to the selection, and leaves `names` on because the picture
// has a Resource column. If the tasks set cannot be opened, the empty load still gives the header
// and its lines.
void render_list_picture(QPainter& p, const QRect& target, const ViewState& state) {
    ListRequest req;
    req.resource = state.user;
    req.from = state.selection_start;
    req.to = state.selection_end;
    req.type_filter = state.config.type_filter;
    set_request_sides(req, state.resource_filter);
    ListLoad load;
    load_list(state, req, load);
    paint_list_picture(p, target, load, list_rows(load, req), state.config.day_view_columns,
                       state.regional);
}

}  // namespace varnola
