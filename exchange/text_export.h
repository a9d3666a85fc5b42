#pragma once
// Export of Activities to delimited text.
//
// File format: one line per exported Activity, or per occurrence of a repeating one, ended by
// CR LF; no header line, no quoting. A line is the type word ("Schedule", "To-Do", "Event")
// when include_type is set, then the values of the chosen fields in field-number order, each
// value after the first of the line preceded by the delimiter:
//   Description    the description the exporting user may see (a private one of another
//                  user reads "Private Schedule. Description hidden.")
//   Resource Name  the name of the Resource whose copy it is
//   Todo Priority  'A', 'B' or 'C' for a ToDo, one blank for the other kinds
//   dates          program form " 01/05/1993" (regional separator), or the format-string
//                  form "01,05,1993": month, day and four-digit year as three values
//   times          program form "  9:00:00 AM " (hour, minutes, seconds, regional clock),
//                  or "09,00": hour of the 24-hour clock and minute as two values
// A value holding the delimiter is written unchanged (and counted in the report).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dates/cal_types.h"
#include "dates/date_text.h"
#include "platform/file_io.h"
#include "store/activity_store.h"
#include "store/task_record.h"

namespace varnola {

// Date and time style bits.
constexpr uint8_t kStyleDateProgram = 0x01;
constexpr uint8_t kStyleDateFormat = 0x02;
constexpr uint8_t kStyleTimeProgram = 0x04;
constexpr uint8_t kStyleTimeFormat = 0x08;

struct ExportSettings {
    CalDate range_start;
    CalDate range_stop;
    ClockTime range_start_time;  // kept with the settings; the range is by dates only
    ClockTime range_stop_time;
    uint8_t kinds = 0x07;  // 0x01 ToDo, 0x02 Schedule, 0x04 Event
    // Bit n = field n is written. Only the source's fields (source_fields) are ever written.
    uint32_t fields = 0x7F;
    std::string path;
    int delimiter_kind = 1;
    char delimiter = ',';
    std::vector<uint32_t> resources;  // whose copies are exported, in this order
    int source = 1;                   // 1 Current, otherwise Done
    uint8_t styles = kStyleDateFormat | kStyleTimeFormat;
    bool include_type = true;
};

// The type word of a kind byte (bits tested in the order Schedule, ToDo, Event); "" for none.
const char* export_type_word(uint8_t kind);

// One line of the file for an occurrence (description plain), its Resource's name, as the
// user `viewer` may see it, with its CR LF. *delimiter_values counts the values that hold
// the delimiter.
std::string export_line(const TaskRecord& occurrence, const ExportSettings& settings,
                        const std::string& resource_name, uint32_t viewer,
                        const RegionalSettings& regional, int* delimiter_values = nullptr);

struct ExportReport {
    int lines = 0;
    int delimiter_values = 0;  // values that hold the delimiter (they split when read back)
    int damaged = 0;           // records the scan could not read
    int store_result = 0;      // the last scan's failure, 0 when every scan ran
    int write_error = 0;       // -errno of the file write, 0 when written
};

// Builds the whole text: for each Resource of settings.resources in order, that Resource's
// own copies of the chosen kinds whose days overlap the range, repeating ones expanded, that
// match the source. resource_name gives a Resource's name.
std::string export_text(const ActivityContext& ctx, const ExportSettings& settings,
                        const RegionalSettings& regional,
                        const std::function<std::string(uint32_t)>& resource_name,
                        ExportReport& report);

// Builds the text and writes it to settings.path: a temporary file beside it, flushed and
// renamed into place, so a failed write (a full disk) leaves the old file as it was. True
// when the file was written; otherwise report.write_error or report.store_result says why.
bool export_to_file(const ActivityContext& ctx, const ExportSettings& settings,
                    const RegionalSettings& regional,
                    const std::function<std::string(uint32_t)>& resource_name, ExportReport& report,
                    FileIO& io = system_file_io());

}  // namespace varnola
