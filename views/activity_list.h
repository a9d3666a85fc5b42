#pragma once
// The Activity list the Day view and the day list window share: the request and its loader,
// which loaded records become rows, what a row shows and how it is drawn, which actions a
// row allows, and the picture of the Day view's list. Records are snapshots of occurrences
// (the serial of the stored record and the occurrence's dates); every action re-reads the
// stored record by its serial.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "store/task_record.h"
#include "views/activity_load.h"
#include "views/calendar_state.h"

class QPainter;

namespace varnola {

// What a list asks for. The type filter's bits: 1 ToDo, 2 Schedule, 4 Event; 0x10 also
// brings the Activities the user assigned to Resources of the selected list.
struct ListRequest {
    uint32_t resource = 0;  // the user
    CalDate from;
    CalDate to;
    uint16_t count = 0;  // records loaded
    bool show_own = true;
    bool show_others = true;
    uint8_t type_filter = 0x17;
    uint16_t capacity = 0;  // records room was made for
    bool names = true;      // look up the Resources' names (a list that shows none skips it)

    static constexpr uint8_t kTypeBits = 0x07;
    static constexpr uint8_t kAssigned = 0x10;
};

// Room grows by 32 records while (capacity + 32) × 215 bytes stays below 64 KB, and one
// place is always kept free: capacities run 32 … 288, so a list holds 287 records.
inline constexpr int kListCapacityStep = 32;
inline constexpr int kListMaxRecords = 287;

// Own Activities follow show bits 1, 2, 4 of the ResourceFilter, other Resources' 8, 16, 32.
void set_request_sides(ListRequest& req, uint8_t resource_filter);

struct ListLoad {
    // Whole records of the occurrences (dates of the occurrence), in the entry order, with
    // the description the user may see.
    std::vector<TaskRecord> records;
    // Names of the Resources the records belong to (the first 15 characters).
    std::map<uint32_t, std::string> names;
    bool loaded = false;         // the tasks set could be opened
    bool limit_reached = false;  // an occurrence was refused for want of room
    int damaged = 0;             // records that could not be read
};

// Day marks of one month, built from the same pass as the list (the Day view's grid).
struct MarksRequest {
    int month = 0;
    int year = 0;
    DayMarks marks{};
};

// Loads the list: one scan per Resource (the user when own Activities are asked for, then
// every other Resource of the selected list when others are) over the union of the
// request's range and the marks month when given, with the type bits of the filter (the
// Done bit is no type); 0x10 only turns on the assigned pass of the user's scan. An
// occurrence met twice (same group and Resource, and for a repeating Activity the same
// date) is kept once. Sets count and capacity in the request. No message is shown: the
// caller reports limit_reached (string 2049, once per load).
void load_list(const ViewState& state, ListRequest& req, ListLoad& out,
               MarksRequest* marks = nullptr);

// The row rule: own records when own are shown, other Resources' records when others are,
// and, with own shown, records the user assigned whose flag 0x10 is set.
bool is_listed(const TaskRecord& rec, const ListRequest& req);
// The record index of every row, in order.
std::vector<int> list_rows(const ListLoad& load, const ListRequest& req);

// Which actions a row allows: its Resource is the user or the user assigned it; Done not for
// an Event nor for an Activity already done, Edit not for a done one; nothing for anybody
// else's Activity.
struct RowActions {
    bool edit = false;
    bool done = false;
    bool remove = false;
};
RowActions row_actions(const TaskRecord& rec, uint32_t user);

// The five column texts of a row as drawn: Resource, start date, "start : stop" for a
// Schedule, the priority letter for a ToDo, the description.
std::array<QString, 5> row_texts(const TaskRecord& rec, const ListLoad& load,
                                 const RegionalSettings& regional);

// Column positions: five percentages of the header width; the defaults and the captions.
using ColumnPositions = std::array<uint16_t, 5>;
inline constexpr ColumnPositions kDefaultColumns{5, 18, 33, 60, 70};
QString column_caption(int i);

// How rows are drawn.
struct RowLook {
    QFont font;
    QColor background{255, 255, 255};  // "Day   - Background"
    QColor text{0, 0, 0};
    QColor selection{0, 0, 128};
    QColor selection_text{255, 255, 255};
};
// Fixed row height: the Schedule icon plus 2, or "AVI" in the list font plus 2.
int list_row_height(const QFont& font);
// The type icon of a kind byte, 16 × 14.
void draw_type_icon(QPainter& p, QPoint top_left, uint8_t kind);

// Draws one row in `row` (header width W; column i from position i × W / 100 to the next,
// the last to the row's right edge; each clipped to its span).
void paint_list_row(QPainter& p, const QRect& row, int header_width, const ColumnPositions& columns,
                    const TaskRecord& rec, const std::array<QString, 5>& texts, bool own,
                    bool highlighted, const RowLook& look);

// The Day view's list as a picture (the embedded view): loaded as the Day view loads it;
// row height = height / max(count, 12); a header row of "Type" and the five captions; each
// row the type name, Resource, date, "start - stop" or "--------", priority, description,
// every text clipped to its column.
void paint_list_picture(QPainter& p, const QRect& target, const ListLoad& load,
                        const std::vector<int>& rows, const ColumnPositions& columns,
                        const RegionalSettings& regional);
// The same for the state: the user's selection, the type filter of the config record, own
// and others as the ResourceFilter allows, the Day view's column positions.
void render_list_picture(QPainter& p, const QRect& target, const ViewState& state);

}  // namespace varnola
