/*
 * Checks iCalendar export and import from both sides. Exported text is parsed by libical, whose
 * own expansion of each rule must give the same days as expand_repeats, and it is also imported
 * again and compared field by field with the records it came from. Text written by hand then
 * covers foreign rules, components, time zones and malformed files, where the ExchangeReport has
 * to say what was changed or left out. The fixtures build on each other: Ical supplies the records
 * and callbacks, IcalForeign wraps component text into a calendar.
 */
#include <libical/ical.h>
#include <stdlib.h>
#include <time.h>

#include <map>
#include <set>

#include "dates/caldate.h"
#include "dates/repeat.h"
#include "exchange/ical_exchange.h"
#include "exchange/tests/exchange_fixture.h"
#include "exchange/text_fields.h"
#include "store/calendar_record.h"

namespace varnola::testing {
namespace {

class Ical : public ExchangeFixture {
  protected:
    void SetUp() override {
        ExchangeFixture::SetUp();
        // Creation date, creation time and current time are fixed, so the results do not depend on
        // the clock. The callbacks look names up in the fixture's live store through `this`.
        cal.created_on = D(2, 1, 1993);
        cal.created_at = ClockTime{7, 6, 5, 0};
        cal.name_of = [this](uint32_t id) { return name_of(id); };
        cal.find_by_name = [this](const std::string& n) { return find(n); };
        // An id counts as known when a name is found for it.
        cal.has_resource = [this](uint32_t id) { return !name_of(id).empty(); };
        cal.now_utc = 725000000;
    }
    ExportSettings settings() {
        ExportSettings s;
        // The ten years set here are the same span over which the occurrence test compares days,
        // so both have to be changed together.
        s.range_start = D(1, 1, 1993);
        s.range_stop = D(31, 12, 2002);
        s.resources = {kUser, room, beamer};
        s.path = path("out.ics");
        return s;
    }
    TaskRecord repeating(uint8_t kind, CalDate start, uint8_t rkind, uint16_t param, CalDate last,
                         std::string text) {
        TaskRecord r = task(kind, start, start, std::move(text));
        // Assigned, not added, so flags set by task() do not survive. The meaning of repeat_param
        // depends on repeat_kind: days between dates for 0, a weekday for 1, weekday and week for
        // 2, years between dates for 3.
        r.flags = TaskRecord::kFlagRepeats;
        r.repeat_kind = rkind;
        r.repeat_param = param;
        r.repeat_first = start;
        r.repeat_last = last;
        return r;
    }
    // One Activity of every kind, repeat kind, and the fields iCalendar carries.
    void add_fixture() {
        // The nine descriptions added here must stay unique, because by_description uses them as
        // keys and the tests expect a count of 9. This is the only one held by two Resources and
        // the only one given a note.
        TaskRecord s = task(TaskRecord::kKindSchedule, D(5, 1, 1993), D(5, 1, 1993), "Review", 9);
        s.flags = TaskRecord::kFlagAlarm | TaskRecord::kFlagNoConflictCheck;
        s.set_alarm_lead(2);
        s.alarm_unit = 2;
        s.set_tune("Bond");
        add(s, {kUser, room}, "Bring the plans");
        add(repeating(TaskRecord::kKindSchedule, D(4, 1, 1993), 0, 10, D(30, 6, 1995),
                      "Every ten days"),
            {kUser});
        // Weekdays count from Monday as 2, so 4 is Wednesday, and 6 January 1993 is one. The start
        // date has to fit its rule.
        add(repeating(TaskRecord::kKindSchedule, D(6, 1, 1993), 1, 4, D(31, 12, 2001),
                      "Weekly Wednesday"),
            {kUser});
        // The weekday is joined with the week shifted left by four, weeks counting from 0: 3 | 1
        // << 4 is 19, the second Tuesday. The end date lies far beyond the exported range.
        add(repeating(TaskRecord::kKindEvent, D(12, 1, 1993), 2, 3 | 1 << 4, D(31, 12, 3000),
                      "Second Tuesday"),
            {room});
        // Week 4 stands for the last one of the month, so 3 | 4 << 4 is 67. 26 January 1993 is the
        // last Tuesday of its month.
        add(repeating(TaskRecord::kKindEvent, D(26, 1, 1993), 2, 3 | 4 << 4, D(31, 12, 1999),
                      "Last Tuesday"),
            {kUser});
        add(repeating(TaskRecord::kKindToDo, D(10, 3, 1993), 3, 2, D(31, 12, 2010),
                      "Every other year"),
            {beamer});
        // A yearly rule on a day that most years lack; here the two calendars disagree about the
        // dates, and the export has to report it.
        TaskRecord leap =
            repeating(TaskRecord::kKindSchedule, D(29, 2, 1996), 3, 1, D(31, 12, 2010), "Leap day");
        add(leap, {kUser});
        TaskRecord e = task(TaskRecord::kKindEvent, D(8, 2, 1993), D(10, 2, 1993), "Fair");
        e.flags = TaskRecord::kFlagAlarm | TaskRecord::kFlagPrivate;
        e.alarm_unit = 2;  // two days before, at 08:30
        e.set_alarm_time(ClockTime{0, 30, 8, 0});
        add(e, {kUser});
        TaskRecord t = task(TaskRecord::kKindToDo, D(3, 3, 1993), D(4, 3, 1993), "File taxes");
        t.priority = 'A';
        add(t, {kUser});
    }
    // Reduces the stored copies to one record per description. The user's copy wins; where the
    // user has none, as with the Activities of room or beamer, the copy with the lowest serial is
    // taken.
    std::map<std::string, TaskRecord> by_description() {
        std::map<std::string, TaskRecord> m;
        for (const TaskRecord& t : all_tasks())
            if (t.resource == kUser || !m.count(t.description)) m[t.description] = t;
        return m;
    }
    IcalCalendar cal;
};

// Expands the record's rule with the calendar's own code and returns the start days as day
// numbers, ready to be compared with libical_days. Returning 0 from the callback keeps the
// expansion going.
std::set<JulianDay> our_days(const TaskRecord& r, CalDate from, CalDate to) {
    std::set<JulianDay> days;
    const RepeatRule rule = read_repeat_rule(encode_task(r, TextForm::Plain).data());
    expand_repeats(rule, from, to, [&](const RepeatRule& o) {
        days.insert(julian_day(o.start_date));
        return 0;
    });
    return days;
}

// Works out the days from the exported component alone, using libical's recurrence iterator.
// Without an RRULE the result is just the start day, so the Fair of 8 to 10 February 1993 counts
// as 8 February.
std::set<JulianDay> libical_days(icalcomponent* c, CalDate from, CalDate to) {
    std::set<JulianDay> days;
    icaltimetype start = icalcomponent_get_dtstart(c);
    icalproperty* rr = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
    if (!rr) {
        days.insert(julian_day(start.day, start.month, start.year));
        return days;
    }
    // The iterator starts at DTSTART, not at `from`, so earlier days are skipped below. It moves
    // forward in time, which makes it right to stop at the first day after `to`; a rule ending in
    // the year 3000 would otherwise run on for centuries.
    icalrecur_iterator* it = icalrecur_iterator_new(icalproperty_get_rrule(rr), start);
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t);
         t = icalrecur_iterator_next(it)) {
        const JulianDay j = julian_day(t.day, t.month, t.year);
        if (j > julian_day(to)) break;
        if (j >= julian_day(from)) days.insert(j);
    }
    icalrecur_iterator_free(it);
    return days;
}

// Exports the fixture's records and lets libical judge the text, so that a mistake shared by the
// calendar's own exporter and importer would still show.
TEST_F(Ical, ExportParsesInLibicalWithExactlyOurOccurrences) {
    add_fixture();
    ExchangeReport report;
    const std::string text = export_ical_text(ctx, settings(), cal, report);
    EXPECT_EQ(report.written, 9);
    // The leap-day rule is reported as not exact.
    bool leap_reported = false;
    // rfind with position 0 is a test for a prefix: the note has to begin with the description and
    // give 29 February in its reason.
    for (const ExchangeNote& n : report.changed)
        if (n.what.rfind("Leap day", 0) == 0 && n.reason.find("29 February") != std::string::npos)
            leap_reported = true;
    EXPECT_TRUE(leap_reported);

    icalcomponent* root = icalparser_parse_string(text.c_str());
    ASSERT_NE(root, nullptr);
    const std::map<std::string, TaskRecord> stored = by_description();
    int components = 0;
    // Visits every component directly below the calendar. Each must carry the summary of a stored
    // record, so an export that added some other kind of component would fail here.
    for (icalcomponent* c = icalcomponent_get_first_component(root, ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_ANY_COMPONENT)) {
        ++components;
        EXPECT_EQ(icalcomponent_count_errors(c), 0) << icalcomponent_as_ical_string(c);
        const std::string summary = icalcomponent_get_summary(c);
        ASSERT_TRUE(stored.count(summary)) << summary;
        const TaskRecord& r = stored.at(summary);
        std::set<JulianDay> ours = our_days(r, D(1, 1, 1993), D(31, 12, 2002));
        std::set<JulianDay> theirs = libical_days(c, D(1, 1, 1993), D(31, 12, 2002));
        // Between 1996 and 2002 only 1996 and 2000 have a 29 February. Removing 1 March of the
        // other five years leaves these two days on both sides.
        if (summary == "Leap day") {
            // Ours falls on 1 March in common years; iCalendar skips them.
            for (int y : {1997, 1998, 1999, 2001, 2002}) ours.erase(julian_day(1, 3, y));
        }
        EXPECT_EQ(ours, theirs) << summary;
    }
    EXPECT_EQ(components, 9);
    icalcomponent_free(root);
}

// Exports the records, deletes them, imports the file and compares. Records and holders are noted
// first, because nothing can be looked up once the groups are deleted.
TEST_F(Ical, OwnExportComesBackFieldByField) {
    add_fixture();
    const std::map<std::string, TaskRecord> before = by_description();
    std::map<std::string, std::vector<uint32_t>> holders;
    for (auto& [d, r] : before) holders[d] = group_resources(ctx, r);
    ExchangeReport report;
    ASSERT_TRUE(export_ical_file(ctx, settings(), cal, report));
    for (auto& [d, r] : before) delete_group(ctx, r);
    // The calendar has to be empty before the import: groups that are still present are left out,
    // as the second import below shows.
    ASSERT_TRUE(all_tasks().empty());

    // Supplies defaults to the import. It carries kFlagNoConflictCheck, which the Fair does not
    // have, so the comparison of flags also shows that what the file says outranks these defaults.
    TaskRecord base = task(TaskRecord::kKindSchedule, D(1, 1, 1993), D(1, 1, 1993), "");
    base.assigner = kUser;
    base.flags = TaskRecord::kFlagNoConflictCheck;
    base.set_tune("Bond");
    ExchangeReport in;
    ASSERT_TRUE(import_ical_file(ctx, path("out.ics"), base, 'B', cal, in)) << in.error;
    // Counts Activities, not stored records: Review comes back as one record for the user and one
    // for the room, yet adds 1.
    EXPECT_EQ(in.written, 9);
    const std::map<std::string, TaskRecord> after = by_description();
    ASSERT_EQ(after.size(), before.size());
    for (auto& [d, want] : before) {
        SCOPED_TRACE(d);
        ASSERT_TRUE(after.count(d));
        const TaskRecord& got = after.at(d);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.start_date, want.start_date);
        EXPECT_EQ(got.stop_date, want.stop_date);
        // An Event's times are not compared; only its dates have to survive.
        if (!(want.kind & TaskRecord::kKindEvent)) {
            EXPECT_EQ(got.start_time, want.start_time);
            EXPECT_EQ(got.stop_time, want.stop_time);
        }
        EXPECT_EQ(got.flags, want.flags);
        EXPECT_EQ(got.repeats(), want.repeats());
        if (want.repeats()) {
            EXPECT_EQ(got.repeat_kind, want.repeat_kind);
            EXPECT_EQ(got.repeat_param, want.repeat_param);
            EXPECT_EQ(got.repeat_first, want.repeat_first);
            EXPECT_EQ(got.repeat_last, want.repeat_last);
        }
        if (want.kind & TaskRecord::kKindToDo) EXPECT_EQ(got.priority, want.priority);
        if (want.flags & TaskRecord::kFlagAlarm) {
            EXPECT_EQ(got.alarm_setting, want.alarm_setting);
            EXPECT_EQ(got.alarm_unit, want.alarm_unit);
        }
        EXPECT_EQ(got.tune(), want.tune());
        // Compares whole vectors, so the holders must also come back in the same order.
        EXPECT_EQ(group_resources(ctx, got), holders[d]);
    }
    std::string note;
    read(after.at("Review").serial, &note);
    EXPECT_EQ(note, "Bring the plans");

    // Importing the same file again adds nothing: its groups are here.
    ExchangeReport again;
    import_ical_file(ctx, path("out.ics"), base, 'B', cal, again);
    EXPECT_EQ(again.written, 0);
    EXPECT_EQ(again.left_out.size(), 9u);
}

// Covers the two selections by source. kSourceDone has to write the two finished Activities, and
// the default settings only the private one that is left.
TEST_F(Ical, DoneActivitiesAndPrivacy) {
    TaskRecord t = task(TaskRecord::kKindToDo, D(3, 3, 1993), D(3, 3, 1993), "Done task");
    t.kind |= TaskRecord::kKindDone;
    t.set_done_stamp(D(4, 3, 1993), ClockTime{0, 15, 10, 0});
    add(t, {kUser});
    TaskRecord s = task(TaskRecord::kKindSchedule, D(3, 3, 1993), D(3, 3, 1993), "Done meeting");
    s.kind |= TaskRecord::kKindDone;
    add(s, {kUser});
    TaskRecord p = task(TaskRecord::kKindSchedule, D(5, 3, 1993), D(5, 3, 1993), "Secret");
    p.flags |= TaskRecord::kFlagPrivate;
    // The private Schedule is added by a different user and held by room, so the exporting user is
    // not its owner and must not get to see its text.
    ActivityContext other = ctx;
    other.user = 0x40000009;
    ActivityDraft d{p, "hidden note"};
    ASSERT_TRUE(add_activity(other, d, {room}));

    ExportSettings s_done = settings();
    s_done.source = kSourceDone;
    ExchangeReport report;
    const std::string done_text = export_ical_text(ctx, s_done, cal, report);
    EXPECT_NE(done_text.find("STATUS:COMPLETED"), std::string::npos);
    EXPECT_NE(done_text.find("X-VARNOLA-DONE:"), std::string::npos);
    EXPECT_EQ(report.written, 2);
    // In iCalendar a VTODO can have the status COMPLETED but a VEVENT cannot. The done Schedule is
    // written all the same, with a note in the report.
    ASSERT_EQ(report.changed.size(), 1u);  // the done Schedule
    EXPECT_EQ(report.changed[0].what.rfind("Done meeting", 0), 0u);

    ExchangeReport current;
    const std::string text = export_ical_text(ctx, settings(), cal, current);
    EXPECT_EQ(current.written, 1);
    // The entry keeps its place and its CLASS, but a fixed sentence replaces the description, and
    // the note must not appear anywhere in the text.
    EXPECT_NE(text.find("SUMMARY:Private Schedule. Description hidden."), std::string::npos);
    EXPECT_EQ(text.find("hidden note"), std::string::npos);
    EXPECT_NE(text.find("CLASS:PRIVATE"), std::string::npos);
}

// One rule with its expected result. The last three fields count only when `reason` is empty; rows
// that expect a refusal fill them with zeros.
struct RuleCase {
    const char* rule;
    CalDate start;
    const char* reason;  // "" when it maps
    uint8_t kind;
    uint16_t param;
    CalDate moved_start;
};

TEST(IcalRules, ForeignRulesMapToKindAndParameterOrToTheirReason) {
    // 4 January 1993 is a Monday, so BYDAY=FR moves the start to 8 January and BYDAY=WE to 6
    // January. A weekly rule with an interval becomes a daily one: 2 weeks give 14 days. The
    // parameter has 16 bits, hence the limits: 9363 weeks are 65541 days, above 65535, while 9362
    // weeks would give 65534. BYMONTH=1 is accepted for a yearly rule starting in January because
    // it restricts nothing.
    const RuleCase cases[] = {
        {"FREQ=DAILY", D(4, 1, 1993), "", 0, 1, D(4, 1, 1993)},
        {"FREQ=DAILY;INTERVAL=3;COUNT=5", D(4, 1, 1993), "", 0, 3, D(4, 1, 1993)},
        {"FREQ=WEEKLY", D(4, 1, 1993), "", 1, 2, D(4, 1, 1993)},
        {"FREQ=WEEKLY;BYDAY=FR", D(4, 1, 1993), "", 1, 6, D(8, 1, 1993)},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=WE", D(4, 1, 1993), "", 0, 14, D(6, 1, 1993)},
        {"FREQ=MONTHLY;BYDAY=1MO", D(4, 1, 1993), "", 2, 2, D(4, 1, 1993)},
        {"FREQ=MONTHLY;BYDAY=-1FR", D(29, 1, 1993), "", 2, 6 | 4 << 4, D(29, 1, 1993)},
        {"FREQ=YEARLY;INTERVAL=4", D(4, 1, 1993), "", 3, 4, D(4, 1, 1993)},
        {"FREQ=YEARLY;BYMONTH=1", D(4, 1, 1993), "", 3, 1, D(4, 1, 1993)},
        {"FREQ=DAILY;INTERVAL=65536", D(4, 1, 1993), "its repeat interval is too large", 0, 0, {}},
        {"FREQ=WEEKLY;INTERVAL=9363", D(4, 1, 1993), "its repeat interval is too large", 0, 0, {}},
        {"FREQ=WEEKLY;BYDAY=MO,WE", D(4, 1, 1993), "it repeats on several weekdays", 0, 0, {}},
        {"FREQ=MONTHLY;BYDAY=5MO",
         D(4, 1, 1993),
         "it repeats monthly on a week other than 1-4 or the last",
         0,
         0,
         {}},
        {"FREQ=MONTHLY;BYDAY=-2MO",
         D(4, 1, 1993),
         "it repeats monthly on a week other than 1-4 or the last",
         0,
         0,
         {}},
        {"FREQ=MONTHLY", D(4, 1, 1993), "it repeats monthly on a day of the month", 0, 0, {}},
        {"FREQ=MONTHLY;INTERVAL=2;BYDAY=1MO",
         D(4, 1, 1993),
         "it repeats every few months",
         0,
         0,
         {}},
        {"FREQ=YEARLY;BYMONTH=3", D(4, 1, 1993), "its repeat rule uses BYMONTH", 0, 0, {}},
        {"FREQ=WEEKLY;BYMONTH=3", D(4, 1, 1993), "its repeat rule uses BYMONTH", 0, 0, {}},
        {"FREQ=DAILY;BYHOUR=9", D(4, 1, 1993), "its repeat rule uses BYHOUR", 0, 0, {}},
        {"FREQ=DAILY;BYMINUTE=9", D(4, 1, 1993), "its repeat rule uses BYMINUTE", 0, 0, {}},
        {"FREQ=DAILY;BYSECOND=9", D(4, 1, 1993), "its repeat rule uses BYSECOND", 0, 0, {}},
        {"FREQ=MONTHLY;BYMONTHDAY=4", D(4, 1, 1993), "its repeat rule uses BYMONTHDAY", 0, 0, {}},
        {"FREQ=MONTHLY;BYDAY=MO;BYSETPOS=1",
         D(4, 1, 1993),
         "its repeat rule uses BYSETPOS",
         0,
         0,
         {}},
        {"FREQ=YEARLY;BYWEEKNO=20", D(4, 1, 1993), "its repeat rule uses BYWEEKNO", 0, 0, {}},
        {"FREQ=YEARLY;BYYEARDAY=100", D(4, 1, 1993), "its repeat rule uses BYYEARDAY", 0, 0, {}},
        {"FREQ=HOURLY", D(4, 1, 1993), "it repeats more often than daily", 0, 0, {}},
        {"FREQ=MINUTELY;INTERVAL=5", D(4, 1, 1993), "it repeats more often than daily", 0, 0, {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.rule);
        // A copy, because map_rrule may move the date it is given.
        CalDate start = c.start;
        // No accepted row expects kind 99 or parameter 0, so a mapping that reports success
        // without setting them fails.
        uint8_t kind = 99;
        uint16_t param = 0;
        EXPECT_EQ(map_rrule(c.rule, &start, &kind, &param), c.reason);
        if (*c.reason == 0) {
            EXPECT_EQ(kind, c.kind);
            EXPECT_EQ(param, c.param);
            EXPECT_EQ(start, c.moved_start);
        }
    }
}

class IcalForeign : public Ical {
  protected:
    // Puts a calendar header and footer around `body`, which must consist of complete components
    // with CRLF line ends. Parsing returns the Activities without storing them, so the tests can
    // look at the records directly.
    std::vector<IcalActivity> parse(const std::string& body, ExchangeReport& report) {
        const std::string text =
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//y//EN\r\n" + body + "END:VCALENDAR\r\n";
        TaskRecord base = task(TaskRecord::kKindSchedule, D(1, 1, 1993), D(1, 1, 1993), "");
        return parse_ical_text(
            text, base, kUser, 'B', cal, [](uint32_t) { return false; }, report);
    }
};

// Five components go in; the first, second and fifth become Activities, in file order, and the
// other two are refused because of their repeat rules.
TEST_F(IcalForeign, ComponentsMapOrAreLeftOutWithTheirReasons) {
    ExchangeReport report;
    const std::vector<IcalActivity> acts = parse(
        "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:19930105T090000\r\nDURATION:PT90M\r\n"
        "SUMMARY:Floating\r\nATTENDEE;CN=Room1:mailto:r@x\r\nRRULE:FREQ=DAILY;COUNT=3\r\nEND:"
        "VEVENT\r\n"
        "BEGIN:VTODO\r\nUID:b@x\r\nDUE;VALUE=DATE:19930110\r\nSUMMARY:Due\r\nPRIORITY:7\r\n"
        "STATUS:COMPLETED\r\nEND:VTODO\r\n"
        "BEGIN:VEVENT\r\nUID:c@x\r\nDTSTART:19930105T090000\r\nSUMMARY:Skipped\r\n"
        "RRULE:FREQ=WEEKLY;BYDAY=MO,TU\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:d@x\r\nDTSTART:19930105T090000\r\nSUMMARY:Exdate\r\n"
        "RRULE:FREQ=DAILY\r\nEXDATE:19930106T090000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:e@x\r\nDTSTART:19930105T090000\r\nSUMMARY:" +
            std::string(120, 'z') + "\r\nEND:VEVENT\r\n",
        report);
    ASSERT_EQ(acts.size(), 3u);
    const TaskRecord& f = acts[0].record;
    EXPECT_EQ(f.kind, TaskRecord::kKindSchedule);
    // 09:00 plus the DURATION of 90 minutes is 10:30; ClockTime lists the minute second and the
    // hour third.
    EXPECT_EQ(f.stop_time, (ClockTime{0, 30, 10, 0}));
    // The attendee's CN is matched with the name of a Resource. The VTODO below names no attendee
    // and goes to kUser.
    EXPECT_EQ(acts[0].resources, std::vector<uint32_t>{room});
    EXPECT_EQ(f.repeat_kind, 0);
    EXPECT_EQ(f.repeat_param, 1);
    // COUNT=3 is turned into an end date: 5, 6 and 7 January.
    EXPECT_EQ(f.repeat_last, D(7, 1, 1993));
    const TaskRecord& t = acts[1].record;
    EXPECT_EQ(t.kind, TaskRecord::kKindToDo | TaskRecord::kKindDone);
    // iCalendar priorities run from 1, the highest, to 9, so 7 belongs to the low group, here 'C'.
    EXPECT_EQ(t.priority, 'C');
    // The component has only a DUE date, which then serves as the start as well.
    EXPECT_EQ(t.start_date, D(10, 1, 1993));
    EXPECT_EQ(acts[1].resources, std::vector<uint32_t>{kUser});
    // The summary of 120 bytes is cut to 99, and the report has to mention it.
    EXPECT_EQ(acts[2].record.description, std::string(99, 'z'));
    ASSERT_EQ(report.left_out.size(), 2u);
    EXPECT_EQ(report.left_out[0].reason, "it repeats on several weekdays");
    EXPECT_EQ(report.left_out[1].reason, "its repeat rule leaves dates out (EXDATE)");
    bool cut = false;
    for (const ExchangeNote& n : report.changed)
        cut |= n.reason == "its summary was cut to 99 bytes";
    EXPECT_TRUE(cut);
}

TEST_F(IcalForeign, ZonedTimesBecomeLocalAndZonedRepeatsMustAgreeWithLocalTime) {
    const char* old = getenv("TZ");
    // Copied before setenv, which may invalidate the string getenv returned. Afterwards `old`
    // serves only to tell whether TZ was set at all.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    // The C library picks up a changed TZ reliably only after tzset, so it is called here and
    // again after the old value is put back.
    tzset();
    ExchangeReport report;
    const std::vector<IcalActivity> acts = parse(
        "BEGIN:VEVENT\r\nUID:u@x\r\nDTSTART:19930705T070000Z\r\nDTEND:19930705T080000Z\r\n"
        "SUMMARY:Utc\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:r@x\r\nDTSTART:19930705T070000Z\r\nSUMMARY:Utc repeating\r\n"
        "RRULE:FREQ=DAILY\r\nEND:VEVENT\r\n",
        report);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // The checks come after TZ is restored: a failing ASSERT leaves the function at once and would
    // otherwise pass the Berlin zone on to later tests.
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].record.start_time, (ClockTime{0, 0, 9, 0}));  // summer time, UTC+2
    ASSERT_EQ(report.left_out.size(), 1u);
    // A daily rule fixed at 07:00 UTC would be 09:00 local time in summer and 08:00 in winter. A
    // stored Activity has one local start time, so the rule cannot be kept.
    EXPECT_EQ(report.left_out[0].reason,
              "it repeats in a time zone whose offsets differ from local time");
}

// Runs malformed and oversized files through the whole import, storing included. Which outcome
// each gets is left open, as long as the report says something.
TEST_F(IcalForeign, HostileFilesGiveAReportAndNoCrash) {
    struct Case {
        const char* name;
        std::string text;
    };
    std::string many = "BEGIN:VCALENDAR\r\n";
    // These events have neither a start nor a summary, so this case is about their number alone.
    for (int i = 0; i < 200000; ++i) many += "BEGIN:VEVENT\r\nEND:VEVENT\r\n";
    many += "END:VCALENDAR\r\n";
    std::string nested =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19930105T090000\r\nSUMMARY:N\r\n";
    // Opens 50 alarms inside each other and closes them all again, so the text is balanced but
    // nested far deeper than iCalendar allows.
    for (int i = 0; i < 50; ++i) nested += "BEGIN:VALARM\r\n";
    for (int i = 0; i < 50; ++i) nested += "END:VALARM\r\n";
    nested += "END:VEVENT\r\nEND:VCALENDAR\r\n";
    const Case cases[] = {
        {"a 1 MiB line", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19930105T090000\r\nSUMMARY:" +
                             std::string(1 << 20, 'q') + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
        {"200,000 components", many},
        {"no END", "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19930105T090000\r\nSUMMARY:x\r\n"},
        {"invalid UTF-8",
         "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:19930105T090000\r\n"
         "SUMMARY:\xC3\x28\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
        {"VALARM in VALARM", nested},
        {"not iCalendar", "hello\r\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(path("bad.ics"), c.text);
        ExchangeReport report;
        TaskRecord base = task(TaskRecord::kKindSchedule, D(1, 1, 1993), D(1, 1, 1993), "");
        // The result is not checked, because both success and refusal are acceptable here. What
        // would fail is an import that reports no error, nothing left out and nothing written.
        import_ical_file(ctx, path("bad.ics"), base, 'B', cal, report);
        EXPECT_TRUE(!report.error.empty() || !report.left_out.empty() || report.written > 0);
        // Nothing is deleted between the cases, so this looks at all records stored so far. The
        // summary of 1 MiB must respect the 99-byte limit just like a short one.
        for (const TaskRecord& t : all_tasks()) EXPECT_LE(t.description.size(), 99u);
    }
}

}  // namespace
}  // namespace varnola::testing
