#pragma once
// UserConfigRecord: one user's preferences (config file, 255 bytes, key = the user's id).
//
//   off  len  default               meaning
//     0    2  0                     zero
//     2    4  -                     user id (key)
//     6    4  RGB 192,192,192       colour (light grey)
//    10   12  0, 0, 0               three colours; the third (18) starts each month-grid line
//    22    2  255                   (use not settled; kept)
//    24    2  0                     (use not settled; kept)
//    26   10  10, 30, 50, 60, 70    five u16 column positions of the list layout
//    36   10  5, 18, 33, 60, 70     day list window columns (percent of the width)
//    46   10  5, 18, 33, 60, 70     Day view columns (percent of the width)
//    56    1  0x41                  working week: bit n set = weekday n+1 is not worked
//    57    2  1                     (use not settled; kept)
//    59    1  'B'                   default ToDo priority
//    60    1  0x17                  type filter: 0x01 ToDo 0x02 Schedule 0x04 Event
//                                   0x10 also the Activities the user assigned to others
//    61    4  09:00                 working hours from (also new Activities' start time)
//    65    4  17:00                 working hours to
//    69    2  3                     bit 0 new Activities private, bit 1 dialogs show notes
//    71    2  0x7000                display flags: 0x1000 menu bar, 0x2000 icon bar,
//                                   0x4000 control bar fixed
//    73  182  -                     not used; kept as read
//
// Colours are 32-bit RGB values with red in the low byte.

#include <array>
#include <cstdint>
#include <span>

#include "dates/cal_types.h"
#include "store/record_codec.h"

namespace varnola {

struct UserConfigRecord {
    static constexpr size_t kSize = 255;
    using Bytes = std::array<uint8_t, kSize>;

    static constexpr size_t kOffsetId = 2;
    static constexpr size_t kOffsetColours = 6;  // four u32 colours, 6 to 21
    static constexpr size_t kOffsetValue22 = 22;
    static constexpr size_t kOffsetValue24 = 24;
    static constexpr size_t kOffsetListColumns = 26;
    static constexpr size_t kOffsetDayListColumns = 36;
    static constexpr size_t kOffsetDayViewColumns = 46;
    static constexpr size_t kOffsetWorkingWeek = 56;
    static constexpr size_t kOffsetValue57 = 57;
    static constexpr size_t kOffsetDefaultPriority = 59;
    static constexpr size_t kOffsetTypeFilter = 60;
    static constexpr size_t kOffsetWorkFrom = 61;
    static constexpr size_t kOffsetWorkTo = 65;
    static constexpr size_t kOffsetDialogDefaults = 69;
    static constexpr size_t kOffsetDisplayFlags = 71;
    static constexpr size_t kOffsetUnused = 73;
    static constexpr size_t kUnusedSize = kSize - kOffsetUnused;

    static constexpr uint8_t kFilterToDo = 0x01;
    static constexpr uint8_t kFilterSchedule = 0x02;
    static constexpr uint8_t kFilterEvent = 0x04;
    static constexpr uint8_t kFilterAssigned = 0x10;
    static constexpr uint16_t kDialogNewPrivate = 0x0001;
    static constexpr uint16_t kDialogShowNotes = 0x0002;
    static constexpr uint16_t kDisplayMenuBar = 0x1000;
    static constexpr uint16_t kDisplayIconBar = 0x2000;
    static constexpr uint16_t kDisplayControlBarFixed = 0x4000;

    // A default-constructed record holds every default (its id is 0).
    uint32_t id = 0;
    std::array<uint32_t, 4> colours{0x00C0C0C0, 0, 0, 0};
    uint16_t value22 = 255;
    uint16_t value24 = 0;
    std::array<uint16_t, 5> list_columns{10, 30, 50, 60, 70};
    std::array<uint16_t, 5> day_list_columns{5, 18, 33, 60, 70};
    std::array<uint16_t, 5> day_view_columns{5, 18, 33, 60, 70};
    uint8_t working_week = 0x41;
    uint16_t value57 = 1;
    uint8_t default_priority = 'B';
    uint8_t type_filter = 0x17;
    ClockTime work_from{0, 0, 9, 0};
    ClockTime work_to{0, 0, 17, 0};
    uint16_t dialog_defaults = 3;
    uint16_t display_flags = 0x7000;
    std::array<uint8_t, kUnusedSize> unused{};

    uint32_t text_colour() const { return colours[3]; }

    friend bool operator==(const UserConfigRecord&, const UserConfigRecord&) = default;
};

static_assert(UserConfigRecord::kOffsetDisplayFlags + 2 == UserConfigRecord::kOffsetUnused);
static_assert(UserConfigRecord::kOffsetColours + 16 == UserConfigRecord::kOffsetValue22);

// The sections whose defaults can be set one at a time.
enum class ConfigSection : int {
    All = -1,
    Colours = 1,         // offsets 6 to 25
    Settings = 2,        // offsets 57 to 72
    DayListColumns = 3,  // offsets 36 to 45
    DayViewColumns = 4,  // offsets 46 to 55
    ListColumns = 5,     // offsets 26 to 35
    WorkingWeek = 6,     // offset 56
};

// Resets one section (or all) to its defaults; the id and the unused tail stay. A number
// that names no section changes nothing.
void set_config_defaults(UserConfigRecord& rec, ConfigSection section);

UserConfigRecord::Bytes encode_user_config(const UserConfigRecord& rec);
// Decodes exactly kSize bytes; otherwise kFaultLength and `out` untouched.
DecodeResult decode_user_config(std::span<const uint8_t> bytes, UserConfigRecord& out);

}  // namespace varnola
