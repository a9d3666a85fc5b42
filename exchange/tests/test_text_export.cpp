/*
 * Checks how calendar activities become delimited text lines. Most tests store activities through
 * the fixture, export them to out.txt and compare the whole file, so delimiters, padding and line
 * ends count as much as the values. Others cover which copies, kinds and occurrences are chosen,
 * whose private text is shown, and what a failed write leaves behind. The last two tests need no
 * calendar and check the delimiter choice and the field list entries.
 */
#include <sys/stat.h>

#include "exchange/tests/exchange_fixture.h"
#include "exchange/text_export.h"
#include "exchange/text_fields.h"
#include "platform/fault_file_io.h"
#include "store/visible_description.h"

namespace varnola::testing {
namespace {

class TextExport : public ExchangeFixture {
  protected:
    // One schedule on Tuesday 5 January 1993. ClockTime takes the minute before the hour, so the
    // stop time is 10:30; the start at 9:00 comes from make_task.
    TaskRecord review() {
        TaskRecord r = make_task(TaskRecord::kKindSchedule, D(5, 1, 1993), D(5, 1, 1993), "Review");
        r.stop_time = ClockTime{0, 30, 10, 0};
        return r;
    }
    // Covers January 1993 and leaves delimiter, styles, fields and source at their defaults. Tests
    // change only what they are about.
    ExportSettings settings(std::vector<uint32_t> ids) {
        ExportSettings s;
        s.range_start = D(1, 1, 1993);
        s.range_stop = D(31, 1, 1993);
        s.resources = std::move(ids);
        s.path = path("out.txt");
        return s;
    }
    // Expects the export to succeed and returns the file's bytes. The report is dropped, so tests
    // that need its counts or errors call export_to_file themselves.
    std::string run(const ExportSettings& s, RegionalSettings rs = {}) {
        ExportReport report;
        EXPECT_TRUE(export_to_file(
            ctx, s, rs, [&](uint32_t id) { return name_of(id); }, report));
        return slurp(s.path);
    }
};

// In this form each date gives three values and each time two, all split by the delimiter. The
// lone blank after the Resource is the priority, which a schedule does not have.
TEST_F(TextExport, FormatStringFormsGiveTheDocumentedLine) {
    add(review(), {room});
    EXPECT_EQ(run(settings({room})),
              "Schedule,Review,Room1, ,01,05,1993,09,00,01,05,1993,10,30\r\n");
}

TEST_F(TextExport, ProgramFormsFollowTheRegionalSettings) {
    add(review(), {room});
    struct Case {
        int itime;
        const char* sdate;
        char delimiter;
        const char* expected;
    };
    // In program form a date or time is one value with blanks around it. The hour is padded to two
    // places, iTime 1 drops the AM or PM, and the separator follows sDate while the month stays in
    // front.
    const Case cases[] = {
        {0, "/", ',',
         "Schedule,Review,Room1, , 01/05/1993,  9:00:00 AM , 01/05/1993, 10:30:00 AM \r\n"},
        {1, "-", ';', "Schedule;Review;Room1; ; 01-05-1993;  9:00:00 ; 01-05-1993; 10:30:00 \r\n"},
        {0, ".", '\t',
         "Schedule\tReview\tRoom1\t \t 01.05.1993\t  9:00:00 AM \t 01.05.1993\t 10:30:00 AM \r\n"},
    };
    for (const Case& c : cases) {
        ExportSettings s = settings({room});
        s.styles = kStyleDateProgram | kStyleTimeProgram;
        s.delimiter = c.delimiter;
        EXPECT_EQ(run(s, make_regional_settings(c.itime, c.sdate, ":", "AM", "PM")), c.expected)
            << "iTime " << c.itime << " sDate " << c.sdate;
    }
}

TEST_F(TextExport, RepeatingActivityGivesOneLinePerOccurrenceInTheRange) {
    TaskRecord r = review();
    r.flags |= TaskRecord::kFlagRepeats;
    r.repeat_kind = 1;
    r.repeat_param = 3;  // Tuesdays: 5, 12, 19, 26 January; the range ends on the 20th
    r.repeat_first = D(5, 1, 1993);
    r.repeat_last = D(31, 12, 1993);
    add(r, {kUser});
    ExportSettings s = settings({kUser});
    s.range_stop = D(20, 1, 1993);
    // With the start date as the only value, each line shows that an occurrence carries its own
    // date and not that of the series.
    s.fields = 1u << int(TextField::StartDate);
    s.include_type = false;
    EXPECT_EQ(run(s), "01,05,1993\r\n01,12,1993\r\n01,19,1993\r\n");
}

TEST_F(TextExport, SourceChoosesDoneOrCurrentAndOnlyTheSourcesFields) {
    add(review(), {kUser});
    TaskRecord done = review();
    done.description = "Done one";
    done.kind |= TaskRecord::kKindDone;
    done.set_done_stamp(D(6, 1, 1993), ClockTime{0, 15, 14, 0});
    add(done, {kUser});
    // A tune name whose bytes would read as a done date: Current never writes them.
    ExportSettings s = settings({kUser});
    s.include_type = false;
    // Current still writes seven of the nine fields, because the bits for the done date and time
    // are masked out. Done writes all nine.
    s.fields = 0x1FF;  // every bit, as the old default had it
    EXPECT_EQ(run(s), "Review,Ann, ,01,05,1993,09,00,01,05,1993,10,30\r\n");
    s.source = kSourceDone;
    EXPECT_EQ(run(s), "Done one,Ann, ,01,05,1993,09,00,01,05,1993,10,30,01,06,1993,14,15\r\n");
}

TEST_F(TextExport, EachResourceWritesOnlyItsOwnCopies) {
    add(review(), {kUser, room});
    ctx.show_assigned = true;
    ctx.selected_resources = {kUser, room};
    ExportSettings s = settings({kUser, room});
    s.fields = 1u << int(TextField::ResourceName);
    // With show_assigned on, the scan for Ann also meets the copy held by Room1. Unless that copy
    // were passed over there, it would appear a second time under Ann's name.
    EXPECT_EQ(run(s), "Schedule,Ann\r\nSchedule,Room1\r\n");
}

TEST_F(TextExport, AnotherUsersPrivateDescriptionIsHidden) {
    TaskRecord r = review();
    r.flags |= TaskRecord::kFlagPrivate;
    ActivityContext other = ctx;
    // Adding through another user's context makes that user the assigner, so the fixture's user
    // sees somebody else's private activity.
    other.user = 0x40000009;
    ActivityDraft d{r, {}};
    ASSERT_TRUE(add_activity(other, d, {room}));
    ExportSettings s = settings({room});
    s.fields = 1u << int(TextField::Description);
    EXPECT_EQ(run(s), std::string("Schedule,") + kPrivateHiddenText + "\r\n");
    // Its own assigner sees it.
    ExportReport report;
    EXPECT_EQ(export_text(other, s, {}, {}, report), "Schedule,Review\r\n");
}

TEST_F(TextExport, KindsAndRangeSelect) {
    add(review(), {kUser});
    add(make_task(TaskRecord::kKindToDo, D(7, 1, 1993), D(7, 1, 1993), "Todo"), {kUser});
    add(make_task(TaskRecord::kKindEvent, D(2, 2, 1993), D(2, 2, 1993), "February"), {kUser});
    ExportSettings s = settings({kUser});
    s.fields = 1u << int(TextField::Description);
    s.kinds = TaskRecord::kKindToDo;
    EXPECT_EQ(run(s), "To-Do,Todo\r\n");
    // All three kinds are allowed now, but the event on 2 February is still left out by the
    // January range.
    s.kinds = 0x07;
    EXPECT_EQ(run(s), "Schedule,Review\r\nTo-Do,Todo\r\n");
}

TEST_F(TextExport, DelimiterInsideValuesIsWrittenAndCounted) {
    TaskRecord r = review();
    r.description = "Review, part 2";
    add(r, {kUser});
    ExportSettings s = settings({kUser});
    s.fields = 1u << int(TextField::Description);
    ExportReport report;
    ASSERT_TRUE(export_to_file(ctx, s, {}, {}, report));
    // Nothing is quoted or escaped, so a reader that splits at commas finds one value too many
    // here. The count in the report is the only sign of it.
    EXPECT_EQ(slurp(s.path), "Schedule,Review, part 2\r\n");
    EXPECT_EQ(report.delimiter_values, 1);
}

TEST_F(TextExport, FailedWriteKeepsTheOldFile) {
    add(review(), {kUser});
    ExportSettings s = settings({kUser});
    write(s.path, "old content\r\n");
    FaultFileIO faulty(system_file_io());
    // The first write fails as if the disk were full, after the old file has been put in place.
    faulty.fail_nth(1, ENOSPC, FaultFileIO::kWrite, true);
    ExportReport report;
    EXPECT_FALSE(export_to_file(ctx, s, {}, {}, report, faulty));
    EXPECT_EQ(report.write_error, -ENOSPC);
    EXPECT_EQ(slurp(s.path), "old content\r\n");
    // No temporary is left beside it.
    int files = 0;
    // Matches every name that begins with out.txt, so a leftover named after the target would
    // raise the count above one.
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename().string().rfind("out.txt", 0) == 0) ++files;
    EXPECT_EQ(files, 1);
}

TEST(TextFields, DelimiterOfRefusesWhatWouldBreakLines) {
    char d = 0;
    EXPECT_TRUE(delimiter_of(kDelimiterOther, ";", &d));
    EXPECT_EQ(d, ';');
    // Line breaks would tear lines apart, and two bytes do not fit one char, whether they are two
    // letters or one UTF-8 character. Tab is refused here because it has a choice of its own. The
    // '?' shows that a refusal leaves the output untouched.
    for (const char* bad : {"", "\r", "\n", "\t", "ab", "\xC3\xA9"}) {
        d = '?';
        EXPECT_FALSE(delimiter_of(kDelimiterOther, bad, &d)) << '"' << bad << '"';
        EXPECT_EQ(d, '?');
    }
    // The length is given because a plain C string would end at the NUL and only repeat the empty
    // case.
    EXPECT_FALSE(delimiter_of(kDelimiterOther, std::string_view("\0", 1), &d));
    EXPECT_TRUE(delimiter_of(kDelimiterTab, "", &d));
    EXPECT_EQ(d, '\t');
}

TEST(TextFields, ListEntriesEndInTheirNumber) {
    for (int f = 0; f < kTextFieldCount; ++f) {
        const std::string e = field_list_entry(f);
        EXPECT_EQ(e.rfind(field_name(f), 0), 0u) << e;
        EXPECT_EQ(field_of_list_entry(e), f) << e;
    }
    EXPECT_EQ(field_of_list_entry("Description"), -1);
    // This one does end in a number, but 12 is beyond the nine fields.
    EXPECT_EQ(field_of_list_entry("x 12"), -1);
}

}  // namespace
}  // namespace varnola::testing
