#pragma once
// Activities to and from iCalendar (RFC 5545) files.
//
// One component per Activity group: a Schedule is a VEVENT with floating local DTSTART and
// DTEND (the calendar keeps wall times), an Event a VEVENT with DATE values whose DTEND is the
// day after its stop, a ToDo a VTODO with DTSTART and DUE and PRIORITY (A 1, B 5, C 9); a done
// ToDo has STATUS:COMPLETED and COMPLETED (UTC). SUMMARY is the description the exporting
// user may see, DESCRIPTION the note (left out where the description is hidden), CLASS is
// PRIVATE for a private Activity, an ATTENDEE names each Resource holding a copy
// (urn:x-varnola:resource:ID, CN and CUTYPE), a VALARM carries the alarm. The UID is
// "GROUP.YYYYMMDDTHHMMSS@varnola": the group and the moment the calendar was created.
//
// Repeat rules: every n days -> FREQ=DAILY;INTERVAL=n, weekly -> FREQ=WEEKLY;BYDAY=XX,
// monthly -> FREQ=MONTHLY;BYDAY=1XX..4XX or -1XX for the last week, yearly ->
// FREQ=YEARLY;INTERVAL=n; UNTIL is the last date (the end of that day for timed ones, a DATE
// for Events) and DTSTART the first occurrence.
//
// Our own properties keep what RFC 5545 has no field for:
//   X-VARNOLA-TUNE         the alarm tune name
//   X-VARNOLA-ALARM-UNIT   1 minutes, 2 hours, 3 days (a Schedule's alarm lead unit)
//   X-VARNOLA-FLAGS        the flags 0x04 (no conflict check) and 0x10, two hex digits
//   X-VARNOLA-REPEAT-FROM  the rule's From date (YYYYMMDD) where it lies before DTSTART
//   X-VARNOLA-DONE         a done Schedule or Event: its done moment (local, floating)

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "exchange/text_export.h"
#include "store/activity_store.h"
#include "store/task_record.h"

namespace varnola {

// One line of the report dialog.
struct ExchangeNote {
    std::string what;    // the Activity (its description and start), or the component
    std::string reason;  // why it was changed or left out; empty for a plain success
};

struct ExchangeReport {
    int written = 0;  // components written, or Activities stored
    std::vector<ExchangeNote> changed;
    std::vector<ExchangeNote> left_out;
    int store_result = 0;  // a store failure, 0 when none
    int write_error = 0;   // -errno of the file write
    std::string error;     // a failure of the whole file (unreadable, not iCalendar)
};

// What an iCalendar exchange needs to know about the calendar.
struct IcalCalendar {
    CalDate created_on;  // the calendar record's creation moment, which names our UIDs
    ClockTime created_at;
    // The name of a User or Resource; its id by name (0 when none); whether an id is there.
    std::function<std::string(uint32_t)> name_of;
    std::function<uint32_t(const std::string&)> find_by_name;
    std::function<bool(uint32_t)> has_resource;
    // The moment stamped into DTSTAMP (UTC, seconds since 1970).
    int64_t now_utc = 0;
};

// Builds the iCalendar text of the Activities chosen as for a text export (Resources,
// kinds, range, source; fields and forms do not apply).
std::string export_ical_text(const ActivityContext& ctx, const ExportSettings& settings,
                             const IcalCalendar& cal, ExchangeReport& report);

// Writes it to settings.path through a temporary file renamed into place.
bool export_ical_file(const ActivityContext& ctx, const ExportSettings& settings,
                      const IcalCalendar& cal, ExchangeReport& report,
                      FileIO& io = system_file_io());

// What an imported component becomes.
struct IcalActivity {
    TaskRecord record;
    std::string note;
    std::vector<uint32_t> resources;
};

// The Activities of an iCalendar text, each from a new record like `base`. Components that
// cannot be mapped exactly are left out and listed with their reasons; components whose UID
// names a group of this calendar that is still there are left out as already present
// (group_exists tells).
std::vector<IcalActivity> parse_ical_text(const std::string& text, const TaskRecord& base,
                                          uint32_t user, uint8_t default_priority,
                                          const IcalCalendar& cal,
                                          const std::function<bool(uint32_t group)>& group_exists,
                                          ExchangeReport& report);

// Files larger than this are refused whole.
constexpr int64_t kMaxIcalFile = 64ll * 1024 * 1024;

// Reads the file (regular files only), maps it and stores the Activities in batches.
// progress, when set, is told the count stored after each batch.
bool import_ical_file(const ActivityContext& ctx, const std::string& path, const TaskRecord& base,
                      uint8_t default_priority, const IcalCalendar& cal, ExchangeReport& report,
                      const std::function<void(int)>& progress = {});

// The reason a recurrence rule cannot be stored, or "" with kind and parameter set (a
// WEEKLY rule with an interval becomes kind 0 with 7 times the interval; *start is moved to
// the rule's first matching day then). Exposed for the tests' table of rules.
std::string map_rrule(const std::string& rrule, CalDate* start, uint8_t* kind, uint16_t* param);

}  // namespace varnola
