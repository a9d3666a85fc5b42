/*
 * Converts a user's preferences between UserConfigRecord and the 255 stored bytes, and puts chosen
 * sections back to their defaults. Encoding and decoding use the same offset constants, so a field
 * added or moved in one must be changed in the other too. Decoding checks the length and nothing
 * else; field values are taken as they come.
 */
#include "store/user_config_record.h"

#include <algorithm>

namespace varnola {

using namespace rec;

void set_config_defaults(UserConfigRecord& r, ConfigSection section) {
    // The defaults come from the member initialisers in the header, so changing one there changes
    // both new records and this reset.
    const UserConfigRecord d;
    const bool all = section == ConfigSection::All;
    if (all || section == ConfigSection::Colours) {
        r.colours = d.colours;
        r.value22 = d.value22;
        r.value24 = d.value24;
    }
    // The sections are tested independently, not as a chain, so that All passes through every one
    // of them.
    if (all || section == ConfigSection::Settings) {
        r.value57 = d.value57;
        r.default_priority = d.default_priority;
        r.type_filter = d.type_filter;
        r.work_from = d.work_from;
        r.work_to = d.work_to;
        r.dialog_defaults = d.dialog_defaults;
        r.display_flags = d.display_flags;
    }
    if (all || section == ConfigSection::DayListColumns) r.day_list_columns = d.day_list_columns;
    if (all || section == ConfigSection::DayViewColumns) r.day_view_columns = d.day_view_columns;
    if (all || section == ConfigSection::ListColumns) r.list_columns = d.list_columns;
    if (all || section == ConfigSection::WorkingWeek) r.working_week = d.working_week;
}

namespace {

// Each column takes two bytes: with off 26 the five go to 26, 28, 30, 32 and 34, and the next
// field can start at 36.
void put_columns(std::span<uint8_t> b, size_t off, const std::array<uint16_t, 5>& cols) {
    for (size_t i = 0; i < cols.size(); ++i) put_u16(b, off + 2 * i, cols[i]);
}

std::array<uint16_t, 5> get_columns(std::span<const uint8_t> b, size_t off) {
    std::array<uint16_t, 5> cols{};
    for (size_t i = 0; i < cols.size(); ++i) cols[i] = get_u16(b, off + 2 * i);
    return cols;
}

}  // namespace

UserConfigRecord::Bytes encode_user_config(const UserConfigRecord& r) {
    using U = UserConfigRecord;
    // Zero-filled first, because no field below writes bytes 0 and 1.
    U::Bytes bytes{};
    std::span<uint8_t> b(bytes);
    put_u32(b, U::kOffsetId, r.id);
    for (size_t i = 0; i < r.colours.size(); ++i)
        put_u32(b, U::kOffsetColours + 4 * i, r.colours[i]);
    put_u16(b, U::kOffsetValue22, r.value22);
    put_u16(b, U::kOffsetValue24, r.value24);
    put_columns(b, U::kOffsetListColumns, r.list_columns);
    put_columns(b, U::kOffsetDayListColumns, r.day_list_columns);
    put_columns(b, U::kOffsetDayViewColumns, r.day_view_columns);
    put_u8(b, U::kOffsetWorkingWeek, r.working_week);
    // Offset 57 is odd, as a one-byte field precedes it. Fields are therefore written by offset
    // and not by copying the struct, whose members the compiler may pad.
    put_u16(b, U::kOffsetValue57, r.value57);
    put_u8(b, U::kOffsetDefaultPriority, r.default_priority);
    put_u8(b, U::kOffsetTypeFilter, r.type_filter);
    put_time(b, U::kOffsetWorkFrom, r.work_from);
    put_time(b, U::kOffsetWorkTo, r.work_to);
    put_u16(b, U::kOffsetDialogDefaults, r.dialog_defaults);
    put_u16(b, U::kOffsetDisplayFlags, r.display_flags);
    // Carries the 182 tail bytes along, so that decoding a record and encoding it again does not
    // lose them.
    std::copy(r.unused.begin(), r.unused.end(), b.begin() + U::kOffsetUnused);
    return bytes;
}

DecodeResult decode_user_config(std::span<const uint8_t> b, UserConfigRecord& out) {
    using U = UserConfigRecord;
    DecodeResult res;
    // This exact check comes before any read, and every fixed offset below relies on it.
    if (b.size() != U::kSize) {
        res.faults = kFaultLength;
        return res;
    }
    U r;
    r.id = get_u32(b, U::kOffsetId);
    // The fourth colour, colours[3], comes from 6 + 4 * 3 = 18 and is the one text_colour()
    // returns.
    for (size_t i = 0; i < r.colours.size(); ++i)
        r.colours[i] = get_u32(b, U::kOffsetColours + 4 * i);
    r.value22 = get_u16(b, U::kOffsetValue22);
    r.value24 = get_u16(b, U::kOffsetValue24);
    r.list_columns = get_columns(b, U::kOffsetListColumns);
    r.day_list_columns = get_columns(b, U::kOffsetDayListColumns);
    r.day_view_columns = get_columns(b, U::kOffsetDayViewColumns);
    r.working_week = get_u8(b, U::kOffsetWorkingWeek);
    r.value57 = get_u16(b, U::kOffsetValue57);
    r.default_priority = get_u8(b, U::kOffsetDefaultPriority);
    // Any byte is accepted here and in the other fields without a fault, so code that uses them
    // cannot assume a known filter or priority.
    r.type_filter = get_u8(b, U::kOffsetTypeFilter);
    r.work_from = get_time(b, U::kOffsetWorkFrom);
    r.work_to = get_time(b, U::kOffsetWorkTo);
    r.dialog_defaults = get_u16(b, U::kOffsetDialogDefaults);
    r.display_flags = get_u16(b, U::kOffsetDisplayFlags);
    std::copy_n(b.begin() + U::kOffsetUnused, U::kUnusedSize, r.unused.begin());
    out = r;
    res.ok = true;
    return res;
}

}  // namespace varnola
