#pragma once
// The calendar view as an object other programs hold: its native data (158 bytes), its link
// text, the flavours Edit > Copy puts on the clipboard, and the view file (".vel") through
// which the desktop starts the program embedded.
//
// Native data, little-endian:
//   off  len  field
//     0  128  calendar directory, NUL-terminated
//   128   16  user name, NUL-terminated
//   144    1  current date: day
//   145    1  current date: month
//   146    2  current date: year
//   148    4  first date of the view (CalDate)
//   152    4  last date of the view (CalDate)
//   156    2  view: 1 Day, 2 Week, 3 Month, 4 Quarter, 5 Year, 6 Chart

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "views/calendar_state.h"

namespace varnola {

inline constexpr char kNativeMimeType[] = "application/x-varnola-native";
inline constexpr char kOwnerLinkMimeType[] = "application/x-varnola-ownerlink";
inline constexpr char kObjectLinkMimeType[] = "application/x-varnola-objectlink";
inline constexpr char kViewFileMimeType[] = "application/x-varnola-view";
// The picture's size in 0.01 mm when the client set no bounds: one inch.
inline constexpr int kDefaultExtent = 2540;

struct ViewObjectData {
    static constexpr size_t kSize = 158;
    std::string calendar_dir;
    std::string user_name;
    CalDate current;
    CalDate first;
    CalDate last;
    int view = 3;
    friend bool operator==(const ViewObjectData&, const ViewObjectData&) = default;
};

// The bytes; none when the calendar path does not fit its 127 bytes (it would be cut into
// another folder's name) or the user name its 15.
std::optional<std::array<uint8_t, ViewObjectData::kSize>> encode_view_object(
    const ViewObjectData& data);
// Decodes native data from outside: exactly 158 bytes, both texts NUL-terminated inside
// their fields, valid dates with first not after last, view 1 to 6. An error text, empty on
// success (the calendar folder is checked by the caller).
std::string decode_view_object(std::span<const uint8_t> bytes, ViewObjectData& out);

// The link text: "VarnolaServer", the calendar directory and the user name, each followed by
// a NUL, then one NUL more (class, document, item).
std::vector<uint8_t> view_link_text(const ViewObjectData& data);

// The dates a view shows around the current date: the selection for Day and Chart, Monday
// to Sunday for Week, the month, the three months, the year.
void view_dates(const ViewState& state, int view, CalDate& first, CalDate& last);
ViewObjectData view_object_of(const ViewState& state, int view, const std::string& user_name);

// Edit > Copy: the native data, the owner link, the picture as SVG (2540 × 2540, size 2542),
// the object link and the picture as PNG, in that order. False (and string 845 shown) for
// the Chart view, whose clipboard then holds the data and an empty picture.
bool copy_view_object(const ViewState& state, int view, const std::string& user_name);

// The view file type and its handler, under $XDG_DATA_HOME (mime/packages and applications),
// written when missing or naming another program than `program`, then the desktop's
// databases updated (update-mime-database, update-desktop-database from argument vectors).
// True when the registration is in place.
bool register_view_file_type(const std::string& program);
// The handler file's text for a program path.
std::string view_handler_desktop_entry(const std::string& program);

// A view file's bytes written atomically (temporary beside, flushed, renamed), and its
// picture beside it as FILE.svg. 0 or -errno.
int write_view_file(const std::string& path, std::span<const uint8_t> native,
                    std::span<const uint8_t> svg);

}  // namespace varnola
