/*
 * Turns the activities of the selected Resources into delimited text and writes it to a file.
 * export_to_file collects the complete text through export_text, which scans one Resource after
 * the other and has export_line build a line for each matching occurrence. The file is touched
 * only after every scan has ended without a store error. Line count, delimiter count, damaged
 * records and errors gather in the ExportReport that the caller passes in.
 */
#include "exchange/text_export.h"

#include <cstdio>

#include "exchange/text_fields.h"
#include "store/visible_description.h"

namespace varnola {
namespace {

std::string two_digits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

// Without the program style the date is three values, not one: with a comma, 5 January 1993
// becomes 01,05,1993. A reader has to count them as three columns.
std::string date_value_text(CalDate d, const ExportSettings& s, const RegionalSettings& rs) {
    if (s.styles & kStyleDateProgram) return format_date(d, rs);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", d.month, s.delimiter, d.day, s.delimiter,
                  int(d.year));
    return buf;
}

std::string time_value_text(ClockTime t, const ExportSettings& s, const RegionalSettings& rs) {
    if (s.styles & kStyleTimeProgram) return format_time_seconds(t, rs);
    // The left operand is a std::string, so the delimiter is appended as a character. Seconds are
    // left out in this form.
    return two_digits(t.hour) + s.delimiter + two_digits(t.minute);
}

}  // namespace

// Tests single bits, so a done activity, which carries a further bit, still gets its word. The
// first match wins, and a kind with none of the three bits gives an empty value.
const char* export_type_word(uint8_t kind) {
    if (kind & TaskRecord::kKindSchedule) return "Schedule";
    if (kind & TaskRecord::kKindToDo) return "To-Do";
    if (kind & TaskRecord::kKindEvent) return "Event";
    return "";
}

std::string export_line(const TaskRecord& r, const ExportSettings& s,
                        const std::string& resource_name, uint32_t viewer,
                        const RegionalSettings& rs, int* delimiter_values) {
    std::string line;
    // A flag and not a test for an empty line, because an empty first value must still be followed
    // by a delimiter.
    bool first = true;
    auto put = [&](const std::string& value, bool free_text) {
        if (!first) line += s.delimiter;
        first = false;
        line += value;
        // Only the description and the Resource name are checked, since dates and times hold the
        // delimiter on purpose. A value counts once however many delimiters it contains.
        if (free_text && delimiter_values && value.find(s.delimiter) != std::string::npos)
            ++*delimiter_values;
    };
    if (s.include_type) put(export_type_word(r.kind), false);
    // Drops the fields that the source does not offer, so done dates are not written for current
    // activities even if their bits are set.
    const uint32_t fields = s.fields & source_fields(s.source);
    for (int f = 0; f < kTextFieldCount; ++f) {
        if (!(fields & (1u << f))) continue;
        switch (TextField(f)) {
            case TextField::Description:
                // The viewer decides the text: a private activity assigned by someone else shows
                // the placeholder.
                put(visible_description(r, viewer), true);
                break;
            case TextField::ResourceName:
                put(resource_name, true);
                break;
            case TextField::Priority: {
                const char p = char(r.priority & 0xFF);
                // Only a To-Do has a letter. Everything else gets one blank, which keeps the
                // column in place for a reader that goes by position.
                const bool letter = (r.kind & TaskRecord::kKindToDo) && p >= 'A' && p <= 'C';
                put(letter ? std::string(1, p) : std::string(" "), false);
                break;
            }
            case TextField::StartDate:
                put(date_value_text(r.start_date, s, rs), false);
                break;
            case TextField::StartTime:
                put(time_value_text(r.start_time, s, rs), false);
                break;
            case TextField::StopDate:
                put(date_value_text(r.stop_date, s, rs), false);
                break;
            case TextField::StopTime:
                put(time_value_text(r.stop_time, s, rs), false);
                break;
            case TextField::DoneDate:
                put(date_value_text(r.done_date(), s, rs), false);
                break;
            case TextField::DoneTime:
                put(time_value_text(r.done_time(), s, rs), false);
                break;
        }
    }
    line += "\r\n";
    return line;
}

std::string export_text(const ActivityContext& ctx, const ExportSettings& s,
                        const RegionalSettings& rs,
                        const std::function<std::string(uint32_t)>& resource_name,
                        ExportReport& report) {
    std::string text;
    // Every source other than Current selects done activities. There is no setting that gives
    // both.
    const bool want_done = s.source != kSourceCurrent;
    const uint8_t kinds = s.kinds & 0x07;
    for (uint32_t resource : s.resources) {
        // The name function may be empty; the column is then written without text.
        const std::string name = resource_name ? resource_name(resource) : std::string();
        ScanReport scan;
        const int rc = scan_activities(
            ctx, resource, kinds, s.range_start, s.range_stop,
            [&](const TaskRecord& occ) {
                // Only the Resource's own copies: the scan of the user's calendar also passes
                // the copies the user assigned to the selected Resources, and those come
                // again (or not at all) under their own Resource.
                if (occ.resource != resource) return 1;
                // Returning 1 passes over the occurrence and lets the scan go on.
                if (occ.is_done() != want_done) return 1;
                text += export_line(occ, s, name, ctx.user, rs, &report.delimiter_values);
                ++report.lines;
                return 1;
            },
            &scan);
        report.damaged += scan.damaged;
        // 101 and 0 both count as a normal end. Any other code is kept for the caller, while the
        // remaining Resources are still scanned.
        if (rc != 101 && rc != 0) report.store_result = rc;
    }
    return text;
}

bool export_to_file(const ActivityContext& ctx, const ExportSettings& s, const RegionalSettings& rs,
                    const std::function<std::string(uint32_t)>& resource_name, ExportReport& report,
                    FileIO& io) {
    const std::string text = export_text(ctx, s, rs, resource_name, report);
    // A failed scan means the text may be incomplete, so the function returns before the target
    // file is touched.
    if (report.store_result != 0) return false;
    // The file is replaced as a whole or not at all; after a failed write the old contents are
    // still there and write_error holds the negated errno.
    report.write_error = write_file_atomic(io, s.path, text);
    return report.write_error == 0;
}

}  // namespace varnola
