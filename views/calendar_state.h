#pragma once
// The program-wide calendar state every view reads, and what the views need to know about
// the calendar, the user and the look. One ViewState is owned by the view container.

#include <QColor>
#include <QFont>
#include <cstdint>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "dates/date_text.h"
#include "store/user_config_record.h"
#include "views/view_look.h"

namespace varnola {

class RecordStore;

enum class ViewMode : int { Day = 1, Week = 2, Month = 3, Quarter = 4, Year = 5, Chart = 6 };

inline constexpr size_t kMaxSelectedResources = 32;

// A stored view number as a mode: a missing value, 0 or a number above 6 means Day.
int view_number_from_setting(int stored);
// The view a start or a request shows for a number: the number itself for a view, the Month
// view for anything else (a damaged embedded object, a number no view has).
inline int view_or_month(int view) { return view >= 1 && view <= 6 ? view : int(ViewMode::Month); }

// ShowBits: whose and which kind an occurrence is, and the ResourceFilter over them.
namespace show {
constexpr uint8_t kOwnSchedule = 1;
constexpr uint8_t kOwnToDo = 2;
constexpr uint8_t kOwnEvent = 4;
constexpr uint8_t kOwn = 7;
constexpr uint8_t kOtherSchedule = 8;
constexpr uint8_t kOtherToDo = 16;
constexpr uint8_t kOtherEvent = 32;
constexpr uint8_t kOthers = 56;
constexpr uint8_t kAll = 63;
}  // namespace show

// The bit of a scan (own or another Resource's) for a kind byte: Schedule, else ToDo, else
// Event, else none.
uint8_t show_bit(uint8_t kind, bool own);

struct ViewState {
    CalDate today;
    CalDate current;          // the date the views show and navigate from
    int current_weekday = 0;  // weekday of the current date minus 1 (day list window)
    CalDate selection_start;
    CalDate selection_end;  // never before the start
    int view = 3;
    uint8_t resource_filter = show::kAll;
    // The selected Resources list: at most kMaxSelectedResources ids in the Resource List's
    // row order, and beside them their names (entry for entry; a name may be empty when it
    // was not known). It holds the user alone after start-up, a user set-up and a calendar
    // change; only the Resource List changes it, and it may become empty.
    std::vector<uint32_t> selected_resources;
    std::vector<std::string> selected_names;

    uint32_t user = 0;
    // The user's configuration record: the one the configuration dialog edits and the exit
    // writes back. Views and dialogs read it when they need a preference, so a change shows
    // at once.
    UserConfigRecord config;
    int time_granularity = 5;  // "TIMEGRANULARITY" of the settings file
    RegionalSettings regional;
    ViewLook look;  // the live fonts and colours

    // Where the Activities come from: the store instance and the calendar directory; views
    // show no Activities while either is missing.
    RecordStore* store = nullptr;
    std::string calendar_dir;

    // Sets today and makes it the current date and the selection.
    void start_at(CalDate day);
    // Makes the selected list these entries (the first kMaxSelectedResources of them).
    void select_resources(std::vector<uint32_t> ids, std::vector<std::string> names);
    // Drops the entry of id, if any; true when there was one.
    bool deselect_resource(uint32_t id);
};

// The selected list becomes ids, each with its name read from the calendar's res set.
void select_resources_by_id(ViewState& state, std::vector<uint32_t> ids);

}  // namespace varnola
