/*
 * Turns a dropped date block into its fixed byte form and into a new Activity ready for editing.
 * The Activity takes its dates from the block and its defaults from the user's configuration, and
 * the kind of block decides where its times and Resources come from.
 */
#include "views/date_drop.h"

#include "dates/caldate.h"
#include "dates/clock_time.h"
#include "store/record_codec.h"

namespace varnola {
namespace {

// Lowest byte first on every platform: 0x40000005 is stored as 05 00 00 40.
void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// The fields are packed without padding, so the last one, at offset 18 with 4 bytes, ends exactly
// at kSize, 22.
std::array<uint8_t, DateDropBlock::kSize> encode_date_drop(const DateDropBlock& b) {
    std::array<uint8_t, DateDropBlock::kSize> out{};
    out[0] = uint8_t(b.kind);
    out[1] = uint8_t(b.kind >> 8);
    put_u32(&out[2], date_value(b.start_date));
    put_u32(&out[6], date_value(b.stop_date));
    put_u32(&out[10], time_value(b.start_time));
    put_u32(&out[14], time_value(b.stop_time));
    put_u32(&out[18], b.resource);
    return out;
}

PreparedActivity prepare_new_activity(const DateDropBlock& block, NewKind kind,
                                      const ViewState& state) {
    PreparedActivity out;
    TaskRecord& r = out.record;
    const bool make_private = state.config.dialog_defaults & UserConfigRecord::kDialogNewPrivate;
    r.start_date = r.stop_date = r.repeat_first = r.repeat_last = state.current;
    r.resource = state.user;
    r.repeat_kind = 1;
    r.priority = state.config.default_priority;

    r.start_date = block.start_date;
    r.stop_date = block.stop_date;
    r.repeat_first = r.repeat_last = block.start_date;
    r.repeat_param = uint16_t(day_of_week(block.start_date));
    r.assigner = state.user;
    if (block.kind == DateDropBlock::kKindChartMoment) {
        r.start_time = block.start_time;
        r.stop_time = block.stop_time;
        if (kind == NewKind::ToDo) {
            // Every ToDo is the user's own: it takes the row's time, not its Resource.
            out.resources = {state.user};
        } else if (block.resource != 0) {
            r.resource = block.resource;
            out.resources = {block.resource};
        } else {
            out.resources = state.selected_resources;
        }
    } else {
        // Blocks of the other kinds do not pass on their own times. The stop date must already be
        // set, because the added hour may move it: 23:30 becomes 0:30 on the next day.
        r.start_time = r.stop_time = state.config.work_from;
        // An hour later, carried into the next day after 23:00 rather than giving hour 24.
        add_minutes(r.stop_date, r.stop_time, 60);
        out.resources = {state.user};
    }
    // Private adds the bit 8 to the 4 that both cases carry.
    r.flags = make_private ? 12 : 4;
    r.alarm_setting = uint32_t(state.time_granularity);
    r.set_tune("Bond");
    switch (kind) {
        case NewKind::Schedule:
            r.alarm_setting = 0;
            r.alarm_unit = 1;
            r.kind = TaskRecord::kKindSchedule;
            break;
        case NewKind::ToDo:
            r.kind = TaskRecord::kKindToDo;
            break;
        case NewKind::Event:
            r.alarm_setting = rec::time_number(state.config.work_from);
            r.alarm_unit = 1;
            r.kind = TaskRecord::kKindEvent;
            break;
    }
    return out;
}

}  // namespace varnola
