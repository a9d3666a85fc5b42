#pragma once
// The Week view's page: two columns of three boxes, Monday to Wednesday on the left,
// Thursday and Friday on the right with Saturday and Sunday sharing the bottom right box.
// Free functions over a QPainter, a rectangle and a snapshot, for the screen and pictures.

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

#include "dates/cal_types.h"
#include "dates/date_text.h"
#include "views/calendar_state.h"
#include "views/week/week_data.h"

class QPainter;

namespace varnola {

// The box of day i (0 Monday … 6 Sunday) in an area: h = H / 3, w = W / 2.
QRect week_box(const QRect& area, int day);

// The day (0 Monday … 6 Sunday) under a point of the area. Column and row are clamped to
// the page, so the pixels an odd width or height leaves over belong to the last column or
// row; in the bottom right box the lower half is Sunday, from the line its box starts on.
int week_day_at(const QRect& area, QPoint point);

// "%s, %s %d,%d": day name, month name, day, year ("Monday, March 29,1993").
QString week_heading(CalDate day);

// A Schedule "start - stop description", a ToDo or an Event its description.
QString week_entry_text(const WeekEntry& e, const RegionalSettings& regional);

struct WeekPicture {
    const WeekData* data = nullptr;
    uint8_t resource_filter = show::kAll;
    bool selection_frames = true;
    CalDate selection_start;
    CalDate selection_end;
    QFont heading_font;
    QColor heading_colour{0, 0, 0};
    QFont activities_font;
    QColor todo_colour{0, 255, 0};
    QColor schedule_colour{0, 0, 255};
    QColor event_colour{255, 0, 0};
    QColor grid_colour{192, 192, 192};
    QColor background{255, 255, 255};
    int margin = 3;
    RegionalSettings regional;
    // A printout's text of an entry instead of week_entry_text, and its overflow mark drawn
    // as a "+" that reads back from the page.
    std::function<QString(const WeekEntry&)> entry_text;
    bool text_more_mark = false;
};

// The screen's picture of a week from the state's look and selection.
WeekPicture week_picture_of(const ViewState& state, const WeekData& data);

// What a paint lists: "Monday: text" for every entry drawn, in drawing order; a box that
// overflowed adds "Monday: +".
QStringList paint_week(QPainter& p, const QRect& area, const WeekPicture& picture);

// The week of the state's current date for another program (the embedded view): a logical
// page of 4000 × 4000 mapped onto `target`, the Activities not marked done, the heading font
// 4000 / 15 high and bold, the Activities font 4000 / 36 high and light, no selection frames,
// a margin of one average character.
void render_week_picture(QPainter& p, const QRect& target, const ViewState& state);

}  // namespace varnola
