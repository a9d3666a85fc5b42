/*
 * Reads an iCalendar file into task records and stores them in batches. import_ical_file loads the
 * file into memory and passes the text to parse_ical_text, where libical builds a component tree
 * and collect walks it, handing events and to-dos to one Mapper. Mapper::map either appends a
 * finished activity to out or notes in the shared report why the item was left out; smaller losses
 * go to the report's changed list. Repeat rules pass through map_rrule, which returns an empty
 * string on success and otherwise the reason for refusal. Parsing is complete before the first
 * record is stored.
 */
#include <fcntl.h>
#include <libical/ical.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "dates/caldate.h"
#include "dates/repeat.h"
#include "exchange/ical_common.h"
#include "exchange/ical_exchange.h"
#include "exchange/text_fields.h"
#include "exchange/text_import.h"
#include "store/record_codec.h"
#include "store/resources.h"

namespace varnola {
namespace {

using namespace ical_detail;

// Fields run day, month, year. This serves both as the last day of a rule with neither COUNT nor
// UNTIL and as the ceiling for rules that run later.
constexpr CalDate kNoEnd{31, 12, 3000};

struct LibicalSetup {
    // libical aborts on its own errors unless told otherwise; a hostile file must never end
    // the program.
    LibicalSetup() { icalerror_set_errors_are_fatal(0); }
};

// Gives 1 for Sunday up to 7 for Saturday, the numbering map_rrule compares with day_of_week. 0
// means no match, which includes codes with a week number such as "2TU"; callers must test for it.
int weekday_of_code(std::string_view code) {
    static constexpr const char* kCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    for (int i = 0; i < 7; ++i)
        if (code == kCodes[i]) return i + 1;
    return 0;
}

// Accepts an optional sign and decimal digits, nothing else: "-1" gives -1 and "+2" gives 2, while
// "", "-" and "2x" fail. *out is written only on success.
bool parse_int(std::string_view v, long* out) {
    // Nine characters at most, sign included, keep the result below one billion, so the sum cannot
    // overflow even a 32-bit long.
    if (v.empty() || v.size() > 9) return false;
    long n = 0;
    size_t i = 0;
    // True for a plus sign as well: it only says that a sign has to be skipped. The sign itself is
    // looked at again when the result is written.
    const bool negative = v[0] == '-' || v[0] == '+';
    if (negative) i = 1;
    if (i == v.size()) return false;
    for (; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return false;
        n = n * 10 + (v[i] - '0');
    }
    *out = v[0] == '-' ? -n : n;
    return true;
}

// Builds the title under which an item appears in the report, such as "Lunch (2024-03-05)". An
// item without any date shows zeros, because map calls this before it refuses such items.
std::string what_of(const std::string& summary, CalDate start) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (%04d-%02d-%02d)", int(start.year), start.month, start.day);
    return (summary.empty() ? std::string("(no summary)") : summary) + buf;
}

// A time as local wall time. Floating times and dates are taken as they are; UTC and zoned
// ones are converted. *converted tells which.
void to_local(icaltimetype t, CalDate* d, ClockTime* ct, bool* converted) {
    // A null zone marks floating time here. map turns away date-times whose TZID stayed unresolved
    // before it converts them, since they would take this branch too.
    if (t.is_date || (t.zone == nullptr)) {
        *d = CalDate{uint8_t(t.day), uint8_t(t.month), int16_t(t.year)};
        *ct = ClockTime{uint8_t(t.is_date ? 0 : t.second), uint8_t(t.is_date ? 0 : t.minute),
                        uint8_t(t.is_date ? 0 : t.hour), 0};
        // converted may be null when the caller has no use for the answer.
        if (converted) *converted = false;
        return;
    }
    // Goes by way of the absolute instant: the zone's wall time becomes a time_t, which
    // localtime_r breaks down again by the system's zone. The date can change with it: 23:30 UTC
    // on 5 March is 00:30 on 6 March one hour east. A leap second is stored as 59.
    const time_t tt = icaltime_as_timet_with_zone(t, t.zone);
    struct tm tm {};
    localtime_r(&tt, &tm);
    *d = CalDate{uint8_t(tm.tm_mday), uint8_t(tm.tm_mon + 1), int16_t(tm.tm_year + 1900)};
    *ct = ClockTime{uint8_t(tm.tm_sec > 59 ? 59 : tm.tm_sec), uint8_t(tm.tm_min),
                    uint8_t(tm.tm_hour), 0};
    // Set even when the zone's offset equals the local one, so such an item is still reported as
    // converted.
    if (converted) *converted = true;
}

// True when the zone's offset from UTC equals local time's at every sample over the years
// a rule spans (sampled twice a month, which meets every change of daylight saving time).
bool zone_matches_local(icaltimezone* zone, int from_year, int to_year) {
    // Caps the work at 31 years of 24 samples each, however distant the rule's UNTIL is.
    if (to_year > from_year + 30) to_year = from_year + 30;
    for (int y = from_year; y <= to_year; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int day : {1, 15}) {
                icaltimetype t = icaltime_null_time();
                t.year = y;
                t.month = m;
                t.day = day;
                t.hour = 12;
                t.zone = icaltimezone_get_utc_timezone();
                int is_dst = 0;
                // Both offsets are seconds east of UTC, taken for the same instant, noon UTC on
                // the sampled day. A zone at -14400 against local time at 7200 fails on the first
                // sample.
                const int zone_offset = icaltimezone_get_utc_offset_of_utc_time(zone, &t, &is_dst);
                const time_t tt = icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone());
                struct tm tm {};
                localtime_r(&tt, &tm);
                if (zone_offset != tm.tm_gmtoff) return false;
            }
    return true;
}

// The year up to which a rule's zone must agree with local time: its UNTIL, else ten years.
int last_year_hint(icalproperty* rr, int start_year) {
    const icalrecurrencetype rule = icalproperty_get_rrule(rr);
    // A rule limited by COUNT has no UNTIL and so gets the ten years as well. An UNTIL before the
    // start year is passed over here; map refuses such a rule later by comparing days.
    if (!icaltime_is_null_time(rule.until) && rule.until.year >= start_year) return rule.until.year;
    return start_year + 10;
}

// Returns the first X- property of that exact name. A missing property and an empty one both give
// "", so callers that must tell them apart pass present.
std::string x_value(icalcomponent* c, const char* name, bool* present = nullptr) {
    if (present) *present = false;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_X_PROPERTY)) {
        const char* n = icalproperty_get_x_name(p);
        if (n && std::strcmp(n, name) == 0) {
            if (present) *present = true;
            const char* v = icalproperty_get_x(p);
            return v ? v : "";
        }
    }
    return {};
}

bool has_property(icalcomponent* c, icalproperty_kind kind) {
    return icalcomponent_get_first_property(c, kind) != nullptr;
}

// The day of the last occurrence of a COUNT rule, by libical's own expansion.
bool last_of_count(icalrecurrencetype rule, icaltimetype dtstart, CalDate* last) {
    // The iterator belongs to this function and must be freed on each path after this check.
    icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
    if (!it) return false;
    icaltimetype t = icaltime_null_time(), next;
    int n = 0;
    // The date is fetched before the count is tested, so one occurrence past the last may be read,
    // but it is never stored in t. A daily rule with COUNT=3 from 5 March leaves t at 7 March.
    while (!icaltime_is_null_time(next = icalrecur_iterator_next(it)) && n < rule.count) {
        t = next;
        ++n;
    }
    icalrecur_iterator_free(it);
    // No occurrence at all leaves *last untouched; map then drops the item.
    if (n == 0) return false;
    *last = CalDate{uint8_t(t.day), uint8_t(t.month), int16_t(t.year)};
    return true;
}

// Carries what stays the same for a whole import, so that map needs only the component. The
// reference members must outlive the Mapper. Results gather in out, and parse_ical_text moves them
// away at the end.
struct Mapper {
    const TaskRecord& base;
    uint32_t user;
    uint8_t default_priority;
    const IcalCalendar& cal;
    // May be empty, in which case the check for items already present is skipped.
    const std::function<bool(uint32_t)>& group_exists;
    ExchangeReport& report;
    std::vector<IcalActivity> out;

    void leave_out(const std::string& what, const std::string& reason) {
        report.left_out.push_back({what, reason});
    }

    // Turns one VEVENT or VTODO into at most one entry in out. Each refusal returns before the
    // push_back at the end, so a half-filled record is never handed on. Entries already added to
    // report.changed stay there even if a later step refuses the item.
    void map(icalcomponent* c) {
        const bool todo = icalcomponent_isa(c) == ICAL_VTODO_COMPONENT;
        const char* summary_p = icalcomponent_get_summary(c);
        std::string summary = summary_p ? summary_p : "";
        icaltimetype dtstart = icalcomponent_get_dtstart(c);
        icaltimetype due = todo ? icalcomponent_get_due(c) : icaltime_null_time();
        // A to-do may carry only a due date, which then stands in for its start. For an event due
        // is null, so first is simply its DTSTART.
        icaltimetype first = !icaltime_is_null_time(dtstart) ? dtstart : due;
        CalDate shown{uint8_t(first.day), uint8_t(first.month), int16_t(first.year)};
        // Checked before the summary goes into the report title, so that the report gets a fixed
        // replacement text and not the broken bytes.
        if (!valid_utf8(summary)) {
            leave_out(what_of("(summary not valid UTF-8)", shown), "its text is not valid UTF-8");
            return;
        }
        const std::string what = what_of(summary, shown);
        const char* uid_p = icalcomponent_get_uid(c);
        const std::string uid = uid_p ? uid_p : "";
        uint32_t group = 0;
        CalDate uid_on;
        ClockTime uid_at;
        // ours means that the UID has the form parse_uid accepts; ours_here also demands that its
        // creation date and time equal this calendar's. Group and resource numbers from the file
        // are used only under ours_here, while the X-VARNOLA flags, repeat start and missing-tune
        // rule need just ours.
        const bool ours = parse_uid(uid, &group, &uid_on, &uid_at);
        const bool ours_here = ours && uid_on == cal.created_on && uid_at == cal.created_at;
        if (ours_here && group_exists && group_exists(group)) {
            leave_out(what, "already in this calendar");
            return;
        }
        if (icaltime_is_null_time(first)) return leave_out(what, "it has no start date");
        if (has_property(c, ICAL_RECURRENCEID_PROPERTY))
            return leave_out(what, "it changes one occurrence of another (RECURRENCE-ID)");
        if (has_property(c, ICAL_EXDATE_PROPERTY))
            return leave_out(what, "its repeat rule leaves dates out (EXDATE)");
        if (has_property(c, ICAL_RDATE_PROPERTY))
            return leave_out(what, "it repeats on listed dates (RDATE)");
        // A TZID that names no zone libical knows would be read as floating time.
        for (icalproperty_kind k :
             {ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DUE_PROPERTY}) {
            // Only the first property of each kind is examined. A date-only value passes even with
            // a TZID, because no time of day has to be converted.
            icalproperty* p = icalcomponent_get_first_property(c, k);
            icalparameter* tz =
                p ? icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER) : nullptr;
            if (tz) {
                const icaltimetype t = icalproperty_get_datetime_with_component(p, c);
                if (t.zone == nullptr && !t.is_date) {
                    const char* name = icalparameter_get_tzid(tz);
                    return leave_out(what, std::string("unknown time zone ") + (name ? name : ""));
                }
            }
        }
        const char* desc_p = icalcomponent_get_description(c);
        std::string note = desc_p ? desc_p : "";
        if (!valid_utf8(note)) return leave_out(what, "its text is not valid UTF-8");

        IcalActivity a;
        TaskRecord& r = a.record;
        // Starts from the caller's template, so any field not set below keeps the template's
        // value. Flags that must not leak from it are cleared one by one further down.
        r = base;
        bool converted = false, conv2 = false;
        CalDate start_d, stop_d;
        // The template's times are the fallback for values that are dates without a time of day.
        ClockTime start_t = base.start_time, stop_t = base.stop_time;
        if (todo) {
            r.kind = TaskRecord::kKindToDo;
            ClockTime t;
            to_local(first, &start_d, &t, &converted);
            // to_local reports midnight for a date-only value; skipping the assignment keeps the
            // template's time instead.
            if (!first.is_date) start_t = t;
            if (!icaltime_is_null_time(due)) {
                to_local(due, &stop_d, &t, &conv2);
                if (!due.is_date) stop_t = t;
            } else {
                // Without DUE the to-do ends at the moment it starts.
                stop_d = start_d;
                stop_t = start_t;
            }
        } else if (dtstart.is_date) {
            r.kind = TaskRecord::kKindEvent;
            to_local(dtstart, &start_d, &start_t, nullptr);
            // Undoes the midnight that to_local has just written; an all-day event keeps the
            // template's start and stop times.
            start_t = base.start_time;
            const icaltimetype end = icalcomponent_get_dtend(c);
            stop_d = start_d;
            if (!icaltime_is_null_time(end) && end.is_date) {
                CalDate e{uint8_t(end.day), uint8_t(end.month), int16_t(end.year)};
                // DTEND of an all-day event is the day after its last day: start 10 June with end
                // 12 June stores 11 June as the stop date. An end equal to the start, or before
                // it, leaves a one-day event.
                if (julian_day(e) > julian_day(start_d)) stop_d = date_plus_days(e, -1);
            }
        } else {
            r.kind = TaskRecord::kKindSchedule;
            to_local(dtstart, &start_d, &start_t, &converted);
            const icaltimetype end = icalcomponent_get_dtend(c);
            if (!icaltime_is_null_time(end)) {
                to_local(end, &stop_d, &stop_t, &conv2);
            } else {
                stop_d = start_d;
                stop_t = start_t;
            }
        }
        // These dates feed the day arithmetic below and become the record's own dates, so
        // impossible ones from the file are refused here.
        if (!is_valid_date(start_d) || !is_valid_date(stop_d))
            return leave_out(what, "its dates are not valid dates");
        // On the same day only hours and minutes are compared, so an end that is earlier by
        // seconds alone is let through. An end that is too early collapses onto the start, and the
        // item is kept.
        if (julian_day(stop_d) < julian_day(start_d) ||
            (stop_d == start_d &&
             stop_t.hour * 60 + stop_t.minute < start_t.hour * 60 + start_t.minute)) {
            stop_d = start_d;
            stop_t = start_t;
            report.changed.push_back({what, "its end came before its start"});
        }
        if (converted || conv2)
            report.changed.push_back({what, "its times were converted to local time"});
        r.start_date = start_d;
        r.stop_date = stop_d;
        r.start_time = start_t;
        r.stop_time = stop_t;

        // The limit counts bytes, not characters, so a summary in accented or non-Latin script is
        // cut after fewer characters.
        const std::string_view kept = rec::utf8_prefix(summary, TaskRecord::kDescriptionSize - 1);
        if (kept.size() < summary.size())
            report.changed.push_back({what, "its summary was cut to 99 bytes"});
        r.description = std::string(kept);

        icalproperty* cls = icalcomponent_get_first_property(c, ICAL_CLASS_PROPERTY);
        // A missing CLASS counts as public, which clears a private flag inherited from the
        // template.
        const icalproperty_class klass = cls ? icalproperty_get_class(cls) : ICAL_CLASS_PUBLIC;
        if (klass == ICAL_CLASS_PRIVATE || klass == ICAL_CLASS_CONFIDENTIAL)
            r.flags |= TaskRecord::kFlagPrivate;
        else
            r.flags &= uint8_t(~TaskRecord::kFlagPrivate);
        if (ours) {
            bool present = false;
            const std::string f = x_value(c, "X-VARNOLA-FLAGS", &present);
            // Only these two bits are taken from the file. The mask keeps any other bit in the
            // hexadecimal value from reaching the record, where the alarm and repeat flags are
            // worked out separately.
            const uint8_t kept_bits =
                TaskRecord::kFlagNoConflictCheck | TaskRecord::kFlagAssignerNotResource;
            r.flags &= uint8_t(~kept_bits);
            if (present) r.flags |= uint8_t(std::strtoul(f.c_str(), nullptr, 16) & kept_bits);
        }
        bool tune_present = false;
        // A readable tune is taken from any file. Without one, an item with our kind of UID gets
        // an empty tune, while a foreign item keeps the template's.
        const std::string tune = x_value(c, "X-VARNOLA-TUNE", &tune_present);
        // Ours always names its tune when it has one.
        if (tune_present && valid_utf8(tune))
            r.set_tune(tune);
        else if (ours)
            r.set_tune("");

        r.priority = default_priority;
        if (todo) {
            icalproperty* pr = icalcomponent_get_first_property(c, ICAL_PRIORITY_PROPERTY);
            // A missing PRIORITY becomes 0, which falls through to the default. In iCalendar 1 is
            // the highest priority and 9 the lowest, so 2 gives 'A' and 7 gives 'C'. Events do not
            // look at PRIORITY and keep the default.
            const int p = pr ? icalproperty_get_priority(pr) : 0;
            r.priority = p >= 1 && p <= 4   ? 'A'
                         : p == 5           ? 'B'
                         : p >= 6 && p <= 9 ? 'C'
                                            : default_priority;
        }

        // Done.
        bool done = false;
        // The end of the item serves as the completion time when the file gives none.
        CalDate done_d = stop_d;
        ClockTime done_t = stop_t;
        if (todo && icalcomponent_get_status(c) == ICAL_STATUS_COMPLETED) {
            done = true;
            if (icalproperty* cp = icalcomponent_get_first_property(c, ICAL_COMPLETED_PROPERTY))
                to_local(icalproperty_get_completed(cp), &done_d, &done_t, nullptr);
        } else if (!todo) {
            bool present = false;
            const std::string stamp = x_value(c, "X-VARNOLA-DONE", &present);
            if (present) {
                // The property's presence alone marks the event done; a stamp that cannot be read
                // merely leaves the end as the completion time.
                done = true;
                CalDate d;
                int h = 0, m = 0, s = 0;
                // Expects the form 20240305T143000: eight date digits, a T and six time digits, 15
                // characters in all. The size test also makes the offset of 8 valid for sscanf.
                if (stamp.size() == 15 && parse_date_digits(stamp.substr(0, 8), &d) &&
                    std::sscanf(stamp.c_str() + 8, "T%2d%2d%2d", &h, &m, &s) == 3 && h < 24 &&
                    m < 60 && s < 60) {
                    done_d = d;
                    done_t = ClockTime{uint8_t(s), uint8_t(m), uint8_t(h), 0};
                }
            }
        }

        // The alarm.
        r.flags &= uint8_t(~TaskRecord::kFlagAlarm);
        if (icalcomponent* alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT)) {
            icalproperty* tp = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
            const icaltriggertype tr = tp ? icalproperty_get_trigger(tp) : icaltriggertype{};
            // Only triggers given as an offset can be stored, and only for events. One set to a
            // fixed moment, or any alarm on a to-do, is reported as dropped.
            if (!tp || !icaltime_is_null_time(tr.time) || todo) {
                report.changed.push_back({what, "its alarm was not kept"});
            } else {
                // Negative means before the start. Seconds are cut off by the division.
                const long minutes = icaldurationtype_as_int(tr.duration) / 60;
                if (r.kind == TaskRecord::kKindEvent) {
                    // An all-day alarm is stored as whole days ahead plus a time of day, counted
                    // from midnight. Rounding up finds the day: 900 minutes before gives (900 +
                    // 1439) / 1440 = 1 day, and at = 1440 - 900 = 540, so 09:00 on the day before.
                    const long days = minutes >= 0 ? 0 : (-minutes + 1439) / 1440;
                    const long at = days * 1440 + minutes;
                    // With a trigger after midnight days is 0, so at reaches 1440 once the alarm
                    // would fall on a later day, which this form cannot express.
                    if (at >= 1440 || days > 65535) {
                        report.changed.push_back({what, "its alarm was not kept"});
                    } else {
                        r.alarm_unit = uint16_t(days);
                        r.set_alarm_time(ClockTime{0, uint8_t(at % 60), uint8_t(at / 60), 0});
                        r.flags |= TaskRecord::kFlagAlarm;
                    }
                } else {
                    // Timed events store an amount and a unit: 1 for minutes, 2 for hours, 3 for
                    // days.
                    const long lead = -minutes;
                    long unit =
                        std::strtol(x_value(c, "X-VARNOLA-ALARM-UNIT").c_str(), nullptr, 10);
                    auto size_of = [](long u) { return u == 3 ? 1440L : u == 2 ? 60L : 1L; };
                    // The unit named in the file wins if it divides the lead evenly, so 120
                    // minutes may stay 120 minutes. If it is missing (strtol then gives 0) or does
                    // not fit, the largest unit that divides evenly is chosen: 120 becomes 2
                    // hours, 90 stays 90 minutes. A lead of 0 becomes 0 minutes.
                    if (unit < 1 || unit > 3 || lead % size_of(unit) != 0)
                        unit = lead != 0 && lead % 1440 == 0 ? 3
                               : lead != 0 && lead % 60 == 0 ? 2
                                                             : 1;
                    const long amount = lead / size_of(unit);
                    // A negative lead is an alarm after the start, which has no stored form here.
                    if (lead < 0 || amount > 65535) {
                        report.changed.push_back({what, "its alarm was not kept"});
                    } else {
                        r.alarm_unit = uint16_t(unit);
                        r.set_alarm_lead(uint16_t(amount));
                        r.flags |= TaskRecord::kFlagAlarm;
                    }
                }
            }
        }

        // The repeat rule.
        r.flags &= uint8_t(~TaskRecord::kFlagRepeats);
        // The repeat fields get fixed values even for an item that does not repeat, so nothing
        // from the template's rule remains.
        r.repeat_kind = 1;
        r.repeat_first = r.repeat_last = start_d;
        r.repeat_param = uint16_t(day_of_week(start_d));
        // libical keeps its place in the property list inside the component, so no other property
        // lookup on c may come between this call and the search for a second RRULE.
        icalproperty* rr = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
        if (rr) {
            if (icalcomponent_get_next_property(c, ICAL_RRULE_PROPERTY))
                return leave_out(what, "it has several repeat rules");
            const char* text = icalproperty_get_value_as_string(rr);
            // A copy, because map_rrule may move the start of a weekly rule forward to the named
            // weekday.
            CalDate rule_start = start_d;
            uint8_t kind = 0;
            uint16_t param = 0;
            const std::string reason = map_rrule(text ? text : "", &rule_start, &kind, &param);
            if (!reason.empty()) return leave_out(what, reason);
            // Occurrences repeat in the zone's wall time; stored here they repeat in local
            // wall time, which is the same only where the offsets always agree.
            if (first.zone && !first.is_date &&
                !zone_matches_local(const_cast<icaltimezone*>(first.zone), start_d.year,
                                    last_year_hint(rr, start_d.year)))
                return leave_out(what,
                                 "it repeats in a time zone whose offsets differ from local time");
            // The end moves by as many days as the start, so the length stays the same. If the
            // start goes from Wednesday to the next Monday, a shift of 5, an end on Thursday goes
            // to Tuesday.
            const int shift = julian_day(rule_start) - julian_day(start_d);
            r.start_date = rule_start;
            r.stop_date = date_plus_days(stop_d, shift);
            const icalrecurrencetype rule = icalproperty_get_rrule(rr);
            CalDate last = kNoEnd;
            if (rule.count > 0) {
                // Expansion runs from first, in the file's own wall time. The zone check above has
                // already dropped timed rules whose sampled offsets differ from local ones.
                if (!last_of_count(rule, first, &last))
                    return leave_out(what, "its repeat rule has no occurrence");
            } else if (!icaltime_is_null_time(rule.until)) {
                ClockTime ignored;
                to_local(rule.until, &last, &ignored, nullptr);
            }
            // Measured against the moved start: a weekly rule whose UNTIL falls before the first
            // matching weekday is refused as well.
            if (julian_day(last) < julian_day(rule_start))
                return leave_out(what, "its repeat rule ends before it begins");
            if (julian_day(last) > julian_day(kNoEnd)) last = kNoEnd;
            r.flags |= TaskRecord::kFlagRepeats;
            r.repeat_kind = kind;
            r.repeat_param = param;
            r.repeat_first = rule_start;
            r.repeat_last = last;
            CalDate from;
            // An item with our kind of UID may name an earlier day from which its rule counts.
            // Kind 0, the interval in days, is excluded.
            if (ours && kind != 0 &&
                parse_date_digits(x_value(c, "X-VARNOLA-REPEAT-FROM"), &from) &&
                julian_day(from) < julian_day(rule_start)) {
                // Tries the earlier date on a copy. It is adopted only if the first occurrence is
                // still rule_start; otherwise the rule would begin on some other day than the item
                // does.
                TaskRecord probe = r;
                probe.repeat_first = from;
                RepeatRule occ;
                if (nth_occurrence(read_repeat_rule(encode_task(probe, TextForm::Plain).data()), 0,
                                   occ) &&
                    occ.start_date == rule_start)
                    r.repeat_first = from;
            }
            // Asks the encoded record itself for its first occurrence, so the answer comes from
            // the rule as it will be stored. A rule that yields none between its first and last
            // day is refused.
            RepeatRule occ;
            if (!nth_occurrence(read_repeat_rule(encode_task(r, TextForm::Plain).data()), 0, occ))
                return leave_out(what, "its repeat rule has no occurrence");
            // map_rrule moves the start for weekly rules only. A monthly rule for the second
            // Tuesday whose item starts on the 1st therefore arrives here with a start that is no
            // occurrence.
            if (occ.start_date != r.start_date)
                report.changed.push_back({what,
                                          "its start is not an occurrence of its rule; the rule's "
                                          "first occurrence begins it"});
        }
        // Added last because the alarm code compares r.kind with kKindEvent for equality, which
        // the extra bit would defeat.
        if (done) {
            r.kind |= TaskRecord::kKindDone;
            r.set_done_stamp(done_d, done_t);
        }

        // Who holds copies.
        std::set<uint32_t> ids;
        // The set removes attendees named twice and sorts the ids, so the record's main resource
        // below is the lowest id, whatever the order in the file.
        for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ATTENDEE_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_ATTENDEE_PROPERTY)) {
            const char* v = icalproperty_get_attendee(p);
            uint32_t id = 0;
            // A resource number means something only in the calendar that issued it, hence
            // ours_here. Otherwise the attendee is looked up by common name, where 0 means not
            // found and adds nobody.
            if (ours_here && v && parse_resource_urn(v, &id) && cal.has_resource &&
                cal.has_resource(id)) {
                ids.insert(id);
                continue;
            }
            icalparameter* cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER);
            const char* name = cn ? icalparameter_get_cn(cn) : nullptr;
            if (name && cal.find_by_name && (id = cal.find_by_name(name)) != 0) ids.insert(id);
        }
        // The list is never empty, which front() below relies on; the importing user is the
        // fallback.
        if (ids.empty()) ids.insert(user);
        a.resources.assign(ids.begin(), ids.end());
        r.resource = a.resources.front();
        a.note = note;
        out.push_back(std::move(a));
    }
};

// Walks calendars and the XROOT wrapper that libical puts around several top-level components.
// Events and to-dos are taken before the depth test, and other components, such as time zones, are
// skipped with their contents.
void collect(icalcomponent* c, Mapper& m, int depth) {
    const icalcomponent_kind kind = icalcomponent_isa(c);
    if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT) {
        m.map(c);
        return;
    }
    // Bounds the recursion when calendars are nested in one another. The usual deepest case,
    // wrapper at 0, calendar at 1 and event at 2, fits within it.
    if (depth > 2 || (kind != ICAL_VCALENDAR_COMPONENT && kind != ICAL_XROOT_COMPONENT)) return;
    for (icalcomponent* k = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); k;
         k = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        collect(k, m, depth + 1);
}

}  // namespace

// Translates the rule text into a stored kind and parameter: 0 is every so many days, 1 a weekday
// each week, 2 a weekday in a given week of the month, 3 every so many years. *kind and *param are
// set only on success. *start must be a valid date on entry and can change for weekly rules, even
// if the rule is then refused.
std::string map_rrule(const std::string& text, CalDate* start, uint8_t* kind, uint16_t* param) {
    std::string freq;
    long interval = 1;
    std::vector<std::string> byday;
    std::string bymonth;
    size_t i = 0;
    // Empty parts are skipped, so a trailing semicolon does no harm. UNTIL and COUNT are passed
    // over because map reads them from libical's parsed rule.
    while (i <= text.size()) {
        size_t end = text.find(';', i);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(i, end - i);
        i = end + 1;
        if (part.empty()) continue;
        const size_t eq = part.find('=');
        if (eq == std::string::npos) return "its repeat rule cannot be read";
        const std::string key = part.substr(0, eq), value = part.substr(eq + 1);
        if (key == "FREQ")
            freq = value;
        else if (key == "INTERVAL") {
            if (!parse_int(value, &interval) || interval < 1)
                return "its repeat interval cannot be read";
        } else if (key == "BYDAY") {
            size_t j = 0;
            // An empty value or a trailing comma adds an empty entry, which counts as a weekday in
            // the checks below.
            while (j <= value.size()) {
                size_t e = value.find(',', j);
                if (e == std::string::npos) e = value.size();
                byday.push_back(value.substr(j, e - j));
                j = e + 1;
            }
        } else if (key == "BYMONTH")
            bymonth = value;
        else if (key == "UNTIL" || key == "COUNT" || key == "WKST")
            continue;
        else if (key == "BYHOUR" || key == "BYMINUTE" || key == "BYSECOND" || key == "BYMONTHDAY" ||
                 key == "BYSETPOS" || key == "BYWEEKNO" || key == "BYYEARDAY")
            return "its repeat rule uses " + key;
        else
            return "its repeat rule uses " + key;
    }
    if (freq == "SECONDLY" || freq == "MINUTELY" || freq == "HOURLY")
        return "it repeats more often than daily";
    if (byday.size() > 1) return "it repeats on several weekdays";
    // BYMONTH is accepted only where it adds nothing: in a yearly rule that names the month of the
    // start.
    if (!bymonth.empty() && !(freq == "YEARLY" && bymonth == std::to_string(start->month)))
        return "its repeat rule uses BYMONTH";
    if (freq == "DAILY") {
        if (!byday.empty()) return "its daily rule uses BYDAY";
        // The stored parameter has 16 bits; a larger interval would wrap round to a wrong one.
        if (interval > 65535) return "its repeat interval is too large";
        *kind = 0;
        *param = uint16_t(interval);
        return {};
    }
    if (freq == "WEEKLY") {
        int wd = day_of_week(*start);
        if (!byday.empty()) {
            // Without BYDAY the weekday of the start applies. A code such as "2MO" matches no
            // plain weekday and gives 0.
            wd = weekday_of_code(byday[0]);
            if (wd == 0) return "its weekly rule uses a week number in BYDAY";
        }
        // The first matching day on or after the start.
        const int ahead = (wd - day_of_week(*start) + 7) % 7;
        *start = date_plus_days(*start, ahead);
        if (interval == 1) {
            *kind = 1;
            *param = uint16_t(wd);
            return {};
        }
        // Longer weekly intervals are stored as kind 0 in days, so every 2 weeks becomes 14.
        if (interval * 7 > 65535) return "its repeat interval is too large";
        *kind = 0;
        *param = uint16_t(interval * 7);
        return {};
    }
    if (freq == "MONTHLY") {
        if (interval != 1) return "it repeats every few months";
        if (byday.size() != 1) return "it repeats monthly on a day of the month";
        const std::string& d = byday[0];
        // A code needs at least one character before the two weekday letters: "TU" alone would
        // mean every Tuesday of the month, which kind 2 cannot hold.
        if (d.size() < 3) return "its monthly rule names no week";
        const int wd = weekday_of_code(std::string_view(d).substr(d.size() - 2));
        long n = 0;
        if (wd == 0 || !parse_int(std::string_view(d).substr(0, d.size() - 2), &n))
            return "its monthly rule cannot be read";
        // The weekday goes in the low four bits and the week, counted from 0 with 4 for the last,
        // above them. "2TU" gives 3 | 1 << 4 = 19, and "-1FR" gives 6 | 4 << 4 = 70.
        if (!((n >= 1 && n <= 4) || n == -1))
            return "it repeats monthly on a week other than 1-4 or the last";
        *kind = 2;
        *param = uint16_t(wd | (n == -1 ? 4 : n - 1) << 4);
        return {};
    }
    if (freq == "YEARLY") {
        if (!byday.empty()) return "its yearly rule uses BYDAY";
        if (interval > 65535) return "its repeat interval is too large";
        *kind = 3;
        *param = uint16_t(interval);
        return {};
    }
    return "its repeat rule cannot be read";
}

std::vector<IcalActivity> parse_ical_text(const std::string& text, const TaskRecord& base,
                                          uint32_t user, uint8_t default_priority,
                                          const IcalCalendar& cal,
                                          const std::function<bool(uint32_t)>& group_exists,
                                          ExchangeReport& report) {
    // A function-local static is built once, on the first call, and so before libical parses
    // anything here.
    static LibicalSetup setup;
    Mapper m{base, user, default_priority, cal, group_exists, report, {}};
    icalcomponent* root = icalparser_parse_string(text.c_str());
    if (!root) {
        report.error = "The file holds no iCalendar data.";
        return {};
    }
    collect(root, m, 0);
    // The tree can go now because the results hold their own std::string copies of its text.
    icalcomponent_free(root);
    // A file whose items were all left out is not an error; the report already lists them.
    if (m.out.empty() && report.left_out.empty())
        report.error = "The file holds no events or to-dos.";
    return std::move(m.out);
}

// True means that no error was set and nothing failed to store; items left out do not change that.
// The report is added to and never reset, so the caller must pass a fresh one.
bool import_ical_file(const ActivityContext& ctx, const std::string& path, const TaskRecord& base,
                      uint8_t default_priority, const IcalCalendar& cal, ExchangeReport& report,
                      const std::function<void(int)>& progress) {
    int64_t size = 0;
    const int fd = open_import_file(path, &size);
    // A negative descriptor carries an errno code; -EINVAL stands for something other than a
    // regular file.
    if (fd < 0) {
        report.error = fd == -EINVAL ? fill_text(exchange_text::kNotRegularFile, {path})
                                     : fill_text("Cannot open file %s !.", {path});
        return false;
    }
    if (size > kMaxIcalFile) {
        ::close(fd);
        report.error = "The file is too large for an iCalendar import.";
        return false;
    }
    std::string text;
    text.resize(size_t(size));
    size_t got = 0;
    // read may deliver less than was asked for, so the loop goes on until the buffer is full, and
    // a call interrupted by a signal is repeated.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    // Drops the unused tail if fewer bytes arrived than the size promised; its zero bytes would
    // otherwise trip the next check.
    text.resize(got);
    // A NUL would end libical's reading early without a word.
    if (text.find('\0') != std::string::npos) {
        report.error = "The file is not a text file.";
        return false;
    }
    // A group counts as existing if at least one resource holds it. The probe record carries
    // nothing but the group number.
    auto group_exists = [&](uint32_t group) {
        TaskRecord probe;
        probe.group = group;
        return !group_resources(ctx, probe).empty();
    };
    std::vector<IcalActivity> acts =
        parse_ical_text(text, base, ctx.user, default_priority, cal, group_exists, report);
    std::vector<NewActivity> batch;
    for (size_t i = 0; i < acts.size(); ++i) {
        batch.push_back(
            NewActivity{ActivityDraft{std::move(acts[i].record), std::move(acts[i].note)},
                        std::move(acts[i].resources)});
        // Flushes when the batch is full and again at the last activity, so a remainder smaller
        // than kImportBatch is stored too.
        if (batch.size() >= kImportBatch || i + 1 == acts.size()) {
            // Taken before the batch is cleared, since the count of written records needs it
            // afterwards.
            const size_t n = batch.size();
            const bool ok = add_activities(ctx, batch, nullptr);
            batch.clear();
            if (!ok) {
                // Its message was shown; the batches before it stay stored.
                report.store_result = -1;
                break;
            }
            report.written += int(n);
            if (progress) progress(report.written);
        }
    }
    return report.error.empty() && report.store_result == 0;
}

}  // namespace varnola
