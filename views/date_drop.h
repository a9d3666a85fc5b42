#pragma once
// DateDropBlock: what a view answers for a point (message 1038), and the new Activity a drop
// of one of the three Activity icons prepares from it.
//
//   off  len  field
//     0    2  kind: 3 a whole day, 2 a day of the Week view, 6 a moment on the Chart view's
//             time axis, 0 a row of an Activity list
//     2    4  start date
//     6    4  stop date (equal to the start date when it comes from a grid)
//    10    4  start time (kinds 0 and 6)
//    14    4  stop time (kinds 0 and 6)
//    18    4  Resource (kind 6 only: the row's Resource, 0 for none)

#include <array>
#include <cstdint>
#include <vector>

#include "dates/cal_types.h"
#include "editing/activity_editing.h"
#include "store/task_record.h"
#include "views/calendar_state.h"

namespace varnola {

struct DateDropBlock {
    static constexpr size_t kSize = 22;
    static constexpr uint16_t kKindListRow = 0;
    static constexpr uint16_t kKindWeekDay = 2;
    static constexpr uint16_t kKindDay = 3;
    static constexpr uint16_t kKindChartMoment = 6;

    uint16_t kind = kKindDay;
    CalDate start_date;
    CalDate stop_date;
    ClockTime start_time;
    ClockTime stop_time;
    uint32_t resource = 0;

    static DateDropBlock whole_day(CalDate day) { return {kKindDay, day, day, {}, {}, 0}; }
    friend bool operator==(const DateDropBlock&, const DateDropBlock&) = default;
};

std::array<uint8_t, DateDropBlock::kSize> encode_date_drop(const DateDropBlock& b);

// Builds the new Activity of `kind` from a block: the dates of the block, the user's default
// start time and an hour more, private when the user's configuration says so, the user's
// default priority, tune "Bond"; for a Chart moment the block's times and Resource (or the
// selected Resources list when it names none).
PreparedActivity prepare_new_activity(const DateDropBlock& block, NewKind kind,
                                      const ViewState& state);

}  // namespace varnola
