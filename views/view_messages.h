#pragma once
// Message numbers the view container and the month grids answer, beyond the program-wide
// ones of platform/messages.h, and the blocks they carry.

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "platform/messages.h"
#include "dates/cal_types.h"

namespace varnola {
namespace msg {
// To the view container.
constexpr int kOpenDayList = 1039;        // w: kDayListOfCurrentDate from a double click
constexpr int kDayListOfCurrentDate = 1;  // the current date alone, not the selection
constexpr int kReloadUnlessCtrl = 1049;
constexpr int kRunResourceList = 1050;    // then as 1051
constexpr int kSelectedResources = 1051;  // reply: ValuePayload<std::vector<uint32_t>>
constexpr int kResourcesChanged = 1055;   // the Resource List fills itself again
constexpr int kPressOnDay = 1056;         // payload: DayPress
constexpr int kEnterOnDay = 1057;         // payload: DayPress; Enter on a grid's current day
// To a month grid.
constexpr int kGridGetOwnerA = 1024;
constexpr int kGridSetOwnerA = 1025;
constexpr int kGridGetOwnerB = 1026;
constexpr int kGridSetOwnerB = 1027;
constexpr int kGridGetMonth = 1034;
constexpr int kGridShowMonth = 1035;
constexpr int kGridGetSelectedDay = 1036;
constexpr int kGridSetSelectedDay = 1037;
constexpr int kGridRebuildMarks = 1048;
}  // namespace msg

// A left press on a day: the grid, the pointer on the screen and the day.
struct DayPress {
    QPointer<QWidget> grid;
    QPoint screen;
    CalDate date;
};

// Child ids of the grids.
inline constexpr int kMonthViewGridId = 230;

}  // namespace varnola
