#pragma once
// The text form of one stored record for `varnola-store dump`: one line per field of the
// record's layout, then the record's bytes in hex.
//
// Field forms: ids as 0x%08x, dates as day.month.year, times as hh:mm:ss, descriptions and
// notes unscrambled and quoted. Text is printed as data: control bytes, bytes that are not
// UTF-8, quotes and backslashes are escaped, so no stored text can start a new line, move
// the cursor or pass for another field.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varnola {

// The fields of a record of data file `file` (a calendar data file number) and its hex.
// Bytes that do not fit the layout are named as such; the hex is always shown.
std::string describe_record(int file, std::span<const uint8_t> bytes);

// `text` quoted, with everything a terminal could act on escaped (see above).
std::string quoted_text(std::string_view text);

// The bytes as hex, 32 to a line, each line indented by two blanks.
std::string hex_lines(std::span<const uint8_t> bytes);

}  // namespace varnola
