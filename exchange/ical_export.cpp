/*
 * Turns stored Activities into iCalendar text with libical. A scan per chosen Resource collects
 * one record for a group, however many of them hold a copy; the group then becomes one component,
 * its repeat rule translated to an RRULE on the way. Components pass into the ownership of the
 * root, which is written out as text and freed at the end. Groups that cannot be written are noted
 * in the shared report, and a scan failure kept there stops the file from being written.
 */
#include <libical/ical.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <memory>

#include "dates/caldate.h"
#include "dates/repeat.h"
#include "exchange/ical_common.h"
#include "exchange/ical_exchange.h"
#include "exchange/text_fields.h"
#include "store/resources.h"
#include "store/visible_description.h"

namespace varnola {
namespace {

using namespace ical_detail;

// Indexed directly by the stored weekday number, 1 for Sunday to 7 for Saturday; slot 0 only fills
// the gap.
constexpr const char* kWeekdays[] = {"", "SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// No zone is set, so libical writes the time without a Z or TZID and it stays a wall time wherever
// it is read.
icaltimetype floating_time(CalDate d, ClockTime t) {
    icaltimetype r = icaltime_null_time();
    r.year = d.year;
    r.month = d.month;
    r.day = d.day;
    r.hour = t.hour;
    r.minute = t.minute;
    r.second = t.seconds;
    r.is_date = 0;
    return r;
}

// The null date already has is_date set, which is what makes libical write a DATE instead of a
// DATE-TIME.
icaltimetype date_only(CalDate d) {
    icaltimetype r = icaltime_null_date();
    r.year = d.year;
    r.month = d.month;
    r.day = d.day;
    return r;
}

// A local wall time as UTC (COMPLETED and DTSTAMP must be UTC).
icaltimetype utc_of_local(CalDate d, ClockTime t) {
    struct tm tm {};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.seconds;
    // -1 lets mktime work out whether daylight saving applies on that date; 0 would shift summer
    // times by an hour. The process's own time zone is used.
    tm.tm_isdst = -1;
    const time_t tt = mktime(&tm);
    return icaltime_from_timet_with_zone(tt, 0, icaltimezone_get_utc_timezone());
}

std::string what_of(const TaskRecord& r, const std::string& description) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " (%04d-%02d-%02d)", int(r.start_date.year), r.start_date.month,
                  r.start_date.day);
    return description + buf;
}

void add_x(icalcomponent* c, const char* name, const std::string& value) {
    icalproperty* p = icalproperty_new_x(value.c_str());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}

// One group to export. resources stays empty during the scan and is filled just before the
// component is built.
struct Chosen {
    ActivityDraft stored;
    std::vector<uint32_t> resources;
};

// The RRULE text of a stored rule, or "" with *reason set when it cannot be written.
std::string rrule_of(const TaskRecord& r, bool is_event, CalDate first_occurrence,
                     std::string* reason) {
    const RepeatRule rule = read_repeat_rule(encode_task(r, TextForm::Plain).data());
    std::string text;
    // The low four bits of the parameter hold the weekday. A value outside 1 to 7 falls back to
    // the weekday of the rule's first date, which also keeps the index into kWeekdays in range.
    const int weekday = (rule.parameter & 0x0F) >= 1 && (rule.parameter & 0x0F) <= 7
                            ? rule.parameter & 0x0F
                            : day_of_week(rule.first_date);
    const uint16_t every = rule.parameter == 0 ? 1 : rule.parameter;
    switch (rule.kind) {
        case 0:
        case 3:
            if (every > 32767) {
                *reason = "the repeat interval is too large for iCalendar";
                return {};
            }
            text = std::string(rule.kind == 0 ? "FREQ=DAILY" : "FREQ=YEARLY") +
                   ";INTERVAL=" + std::to_string(every);
            // Here the reason is only a remark: the rule text is still returned. The caller tells
            // a refusal from a remark by the empty text, not by the reason.
            if (rule.kind == 3 && first_occurrence.month == 2 && first_occurrence.day == 29)
                *reason =
                    "repeats yearly on 29 February: here on 1 March in common years, "
                    "in iCalendar not at all";
            break;
        case 1:
            text = std::string("FREQ=WEEKLY;BYDAY=") + kWeekdays[weekday];
            break;
        case 2: {
            // The next four bits count the week from 0, and 4 or more means the last one. 0x12
            // gives week 1 and weekday 2, so BYDAY=2MO; 0x42 gives BYDAY=-1MO.
            const int week = (rule.parameter >> 4) & 0x0F;
            text = std::string("FREQ=MONTHLY;BYDAY=") +
                   (week >= 4 ? "-1" : std::to_string(week + 1)) + kWeekdays[weekday];
            break;
        }
        default:
            *reason = "unknown repeat kind";
            return {};
    }
    char until[32];
    // UNTIL must have the same value type as DTSTART. For timed rules the end of the day keeps an
    // occurrence on the last date: 31 May 1993 becomes UNTIL=19930531T235959, floating like the
    // start.
    if (is_event)
        std::snprintf(until, sizeof until, ";UNTIL=%04d%02d%02d", int(rule.last_date.year),
                      rule.last_date.month, rule.last_date.day);
    else
        std::snprintf(until, sizeof until, ";UNTIL=%04d%02d%02dT235959", int(rule.last_date.year),
                      rule.last_date.month, rule.last_date.day);
    return text + until;
}

// The component of one Activity group; null with a reason when it is left out.
icalcomponent* component_of(const ActivityContext& ctx, const Chosen& c, const IcalCalendar& cal,
                            ExchangeReport& report) {
    const TaskRecord& r = c.stored.record;
    const std::string description = visible_description(r, ctx.user);
    const std::string what = what_of(r, description);
    const bool todo = !(r.kind & TaskRecord::kKindSchedule) && (r.kind & TaskRecord::kKindToDo);
    const bool event = !(r.kind & (TaskRecord::kKindSchedule | TaskRecord::kKindToDo)) &&
                       (r.kind & TaskRecord::kKindEvent);

    // Dates of the first occurrence.
    CalDate start = r.start_date, stop = r.stop_date;
    std::string rrule, rule_note;
    if (r.repeats()) {
        const RepeatRule rule = read_repeat_rule(encode_task(r, TextForm::Plain).data());
        RepeatRule first;
        // The stored start need not be a date the rule falls on, while DTSTART counts as the first
        // instance in iCalendar, so the dates come from occurrence 0. The early returns here
        // precede icalcomponent_new, so they have nothing to free.
        if (!nth_occurrence(rule, 0, first)) {
            report.left_out.push_back({what, "its repeat rule has no occurrence"});
            return nullptr;
        }
        start = first.start_date;
        stop = first.stop_date;
        rrule = rrule_of(r, event, start, &rule_note);
        if (rrule.empty()) {
            report.left_out.push_back({what, rule_note});
            return nullptr;
        }
        if (!rule_note.empty()) report.changed.push_back({what, rule_note});
    }

    icalcomponent* comp = icalcomponent_new(todo ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(
        comp, icalproperty_new_uid(make_uid(r.group, cal.created_on, cal.created_at).c_str()));
    icalcomponent_add_property(comp, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                                         time_t(cal.now_utc), 0, icaltimezone_get_utc_timezone())));
    if (event) {
        icalcomponent_add_property(comp, icalproperty_new_dtstart(date_only(start)));
        // DTEND is exclusive for DATE values: an Event that stops on 10 May 1993 needs 19930511.
        icalcomponent_add_property(comp,
                                   icalproperty_new_dtend(date_only(date_plus_days(stop, 1))));
    } else {
        icalcomponent_add_property(comp,
                                   icalproperty_new_dtstart(floating_time(start, r.start_time)));
        if (todo)
            icalcomponent_add_property(comp,
                                       icalproperty_new_due(floating_time(stop, r.stop_time)));
        else
            icalcomponent_add_property(comp,
                                       icalproperty_new_dtend(floating_time(stop, r.stop_time)));
    }
    icalcomponent_add_property(comp, icalproperty_new_summary(description.c_str()));
    if (!description_hidden(r, ctx.user) && !c.stored.note_text.empty())
        icalcomponent_add_property(comp, icalproperty_new_description(c.stored.note_text.c_str()));
    if (r.is_private())
        icalcomponent_add_property(comp, icalproperty_new_class(ICAL_CLASS_PRIVATE));
    if (todo) {
        // The letter sits in the low byte; a value other than A or C is written as 5, the same as
        // B.
        const char p = char(r.priority & 0xFF);
        icalcomponent_add_property(comp, icalproperty_new_priority(p == 'A'   ? 1
                                                                   : p == 'C' ? 9
                                                                              : 5));
        if (r.is_done()) {
            icalcomponent_add_property(comp, icalproperty_new_status(ICAL_STATUS_COMPLETED));
            icalcomponent_add_property(
                comp, icalproperty_new_completed(utc_of_local(r.done_date(), r.done_time())));
        }
    } else if (r.is_done()) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%sT%02d%02d%02d", date_digits(r.done_date()).c_str(),
                      r.done_time().hour, r.done_time().minute, r.done_time().seconds);
        add_x(comp, "X-VARNOLA-DONE", stamp);
        report.changed.push_back({what, "done: iCalendar has no done form for it"});
    }
    if (!rrule.empty()) {
        icalcomponent_add_property(
            comp, icalproperty_new_rrule(icalrecurrencetype_from_string(rrule.c_str())));
        const RepeatRule rule = read_repeat_rule(encode_task(r, TextForm::Plain).data());
        // Without this the From date would be lost, since DTSTART carries the first occurrence. A
        // Monday rule from Wednesday 5 May 1993 that first falls on 10 May gets 19930505.
        if (rule.kind != 0 && julian_day(rule.first_date) < julian_day(start))
            add_x(comp, "X-VARNOLA-REPEAT-FROM", date_digits(rule.first_date));
    }
    for (uint32_t id : c.resources) {
        icalproperty* a = icalproperty_new_attendee(resource_urn(id).c_str());
        // name_of may be unset, and calling an empty std::function throws. Without a name the
        // attendee simply has no CN.
        const std::string name = cal.name_of ? cal.name_of(id) : std::string();
        if (!name.empty()) icalproperty_add_parameter(a, icalparameter_new_cn(name.c_str()));
        icalproperty_add_parameter(a,
                                   icalparameter_new_cutype(is_user_id(id) ? ICAL_CUTYPE_INDIVIDUAL
                                                                           : ICAL_CUTYPE_RESOURCE));
        icalcomponent_add_property(comp, a);
    }
    if (!r.is_done() && !r.tune().empty()) add_x(comp, "X-VARNOLA-TUNE", r.tune());
    // Only these two bits are written. The private, repeat and alarm flags are left out because
    // CLASS, RRULE and VALARM stand for them.
    if (r.flags & (TaskRecord::kFlagNoConflictCheck | TaskRecord::kFlagAssignerNotResource)) {
        char flags[8];
        std::snprintf(
            flags, sizeof flags, "%02X",
            r.flags & (TaskRecord::kFlagNoConflictCheck | TaskRecord::kFlagAssignerNotResource));
        add_x(comp, "X-VARNOLA-FLAGS", flags);
    }
    if ((r.flags & TaskRecord::kFlagAlarm) && !todo) {
        int minutes = 0;  // the trigger, relative to the start
        if (event) {
            // Days before the start, at a time of day: from the start's midnight.
            const ClockTime at = r.alarm_time();
            // For an Event alarm_unit is a number of days. One day before at 09:00 gives -1440 +
            // 540 = -900 minutes, 15 hours before the start's midnight; with 0 days the trigger is
            // not negative and falls on the start day.
            minutes = -int(r.alarm_unit) * 1440 + at.hour * 60 + at.minute;
        } else {
            const int unit = r.alarm_unit == 2 ? 60 : r.alarm_unit == 3 ? 1440 : 1;
            minutes = -int(r.alarm_lead()) * unit;
            // The trigger alone cannot tell 120 minutes from 2 hours, as both give -120, so the
            // unit is kept beside it.
            add_x(comp, "X-VARNOLA-ALARM-UNIT", std::to_string(r.alarm_unit));
        }
        icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_AUDIO));
        icaltriggertype trigger{};
        // A null time makes libical write the trigger as a duration; a set time would take its
        // place.
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(minutes * 60);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(comp, alarm);
    }
    if (!r.object_file.empty()) report.changed.push_back({what, "its work slate is not exported"});
    return comp;
}

}  // namespace

std::string export_ical_text(const ActivityContext& ctx, const ExportSettings& s,
                             const IcalCalendar& cal, ExchangeReport& report) {
    std::vector<Chosen> chosen;
    std::map<uint32_t, size_t> by_group;
    const bool want_done = s.source != kSourceCurrent;
    for (uint32_t resource : s.resources) {
        ScanReport scan;
        const int rc = scan_activities(
            ctx, resource, s.kinds & 0x07, s.range_start, s.range_stop,
            [&](const TaskRecord& occ) {
                if (occ.resource != resource || occ.is_done() != want_done) return 1;
                // A group may turn up again through another chosen Resource that holds a copy.
                // Taking it once gives a single component, which later lists the holders as
                // attendees.
                if (by_group.count(occ.group)) return 100;  // the rest of its occurrences too
                Chosen c;
                // occ stands for one occurrence, so the stored record is read again by its serial.
                // A group that fails here is not entered in by_group, so a copy met under another
                // Resource is still tried.
                if (!read_activity(ctx, occ.serial, c.stored, true)) {
                    report.left_out.push_back({what_of(occ, visible_description(occ, ctx.user)),
                                               "the record could not be read"});
                    return 100;
                }
                by_group[occ.group] = chosen.size();
                chosen.push_back(std::move(c));
                return 100;
            },
            &scan);
        for (int i = 0; i < scan.damaged; ++i)
            report.left_out.push_back({"A damaged record", "the record could not be read"});
        // 101 and 0 count as normal ends of a scan. Another code is kept, but the loop goes on and
        // a later failure replaces it; the text is still built, so callers must look at
        // store_result.
        if (rc != 101 && rc != 0) report.store_result = rc;
    }
    icalcomponent* root = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(root, icalproperty_new_version("2.0"));
    icalcomponent_add_property(root, icalproperty_new_prodid("-//Varnola//Varnola 0.1//EN"));
    for (Chosen& c : chosen) {
        c.resources = group_resources(ctx, c.stored.record);
        // Falls back to the record's own Resource, so the component has at least one attendee.
        if (c.resources.empty()) c.resources = {c.stored.record.resource};
        if (icalcomponent* comp = component_of(ctx, c, cal, report)) {
            icalcomponent_add_component(root, comp);
            ++report.written;
        }
    }
    // The _r form hands over a buffer that the caller must free; it is copied into out first.
    char* text = icalcomponent_as_ical_string_r(root);
    std::string out = text ? text : "";
    free(text);
    icalcomponent_free(root);
    return out;
}

bool export_ical_file(const ActivityContext& ctx, const ExportSettings& s, const IcalCalendar& cal,
                      ExchangeReport& report, FileIO& io) {
    const std::string text = export_ical_text(ctx, s, cal, report);
    // Returning before the write leaves a file already at the path untouched when the scan was
    // incomplete.
    if (report.store_result != 0) return false;
    report.write_error = write_file_atomic(io, s.path, text);
    return report.write_error == 0;
}

}  // namespace varnola
