/*
 * Checks how lines of delimited text become calendar activities. Tests with the calendar write
 * bytes to in.txt, open the file with open_import_file, run read_import_file with hooks in place
 * of the forms, and then read the stored tasks back. The line tests call parse_import_line
 * directly and look at the record or problem it yields. Together they pin down which lines are
 * stored, which are reported under which number, and what is already in the calendar when a form
 * appears or the user cancels.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "exchange/tests/exchange_fixture.h"
#include "exchange/text_fields.h"
#include "exchange/text_import.h"

namespace varnola::testing {
namespace {

// Bits 0 to 6, from Description to StopTime. The done date and time have the next two bits and are
// not read here.
constexpr uint32_t kAllSeven = 0x7F;

class TextImport : public ExchangeFixture {
  protected:
    // Supplies what a line may leave out: 3 March 1993 as the date, kUser as assigner, B as the
    // priority. Resource names are looked up through the fixture, so the parser itself needs no
    // store.
    ImportEnv env() {
        ImportEnv e;
        e.base = make_task(TaskRecord::kKindSchedule, D(3, 3, 1993), D(3, 3, 1993), "");
        e.base.assigner = kUser;
        e.user = kUser;
        e.default_priority = 'B';
        e.find_resource = [this](const std::string& n) { return find(n); };
        return e;
    }
    ImportSettings settings(uint32_t fields = kAllSeven, int mode = kTypeFromFile) {
        ImportSettings s;
        s.path = path("in.txt");
        s.fields = fields;
        s.type_mode = mode;
        return s;
    }
    // Writes the bytes, opens the file the way a caller would and runs the whole import. The
    // descriptor belongs to the caller, who closes it afterwards. A small batch lets a test tell a
    // forced write from a full one.
    ImportResult import(const std::string& bytes, const ImportSettings& s, ImportHooks hooks = {},
                        size_t batch = kImportBatch) {
        write(s.path, bytes);
        int64_t size = 0;
        const int fd = open_import_file(s.path, &size);
        EXPECT_GE(fd, 0);
        ImportResult r = read_import_file(ctx, s, fd, size, env(), hooks, batch);
        ::close(fd);
        return r;
    }
};

TEST_F(TextImport, ExportedLineComesBackAsItsSchedule) {
    // The same line that the export test expects in format string form, so export and import agree
    // on it.
    const ImportResult r =
        import("Schedule,Review,Room1, ,01,05,1993,09,00,01,05,1993,10,30\r\n", settings());
    EXPECT_EQ(r.stored, 1);
    const std::vector<TaskRecord> tasks = all_tasks();
    ASSERT_EQ(tasks.size(), 1u);
    const TaskRecord& t = tasks[0];
    EXPECT_EQ(t.kind, TaskRecord::kKindSchedule);
    EXPECT_EQ(t.description, "Review");
    EXPECT_EQ(t.resource, room);
    EXPECT_EQ(t.assigner, kUser);
    EXPECT_EQ(t.start_date, D(5, 1, 1993));
    EXPECT_EQ(t.stop_date, D(5, 1, 1993));
    EXPECT_EQ(t.start_time, (ClockTime{0, 0, 9, 0}));
    EXPECT_EQ(t.stop_time, (ClockTime{0, 30, 10, 0}));
    // The description is scrambled on disk, as every stored one.
    store.set_open(calendar_file_def(kTasksFile, dir));
    std::vector<uint8_t> raw(TaskRecord::kSize);
    // Looks the record up by serial and fetches its raw bytes, because all_tasks returns the
    // description already decoded.
    const KeyBytes key = key_of(store, kTaskSerialIndex, t.serial);
    ASSERT_EQ(store.read_equal(kTaskSerialIndex, key.bytes, raw.data()), 0);
    store.set_close(calendar_file_def(kTasksFile, dir));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&raw[TaskRecord::kOffsetDescription]), 6),
              std::string("\x94\x59\x9D\x5A\x59\xDD", 6));
}

// Each line alone with the seven fields and the type word.
struct LineCase {
    const char* name;
    std::string line;
    LineProblem problem;
    // May be null for lines where the problem code is all that matters.
    std::function<void(const ParsedLine&)> check;
};

TEST_F(TextImport, LinesMapToTheirRecordOrTheirError) {
    // Start on 5 January 1993 at 9:00, stop the same day at 10:30. It begins with a comma, so what
    // stands before it is the priority.
    const std::string tail = ",01,05,1993,09,00,01,05,1993,10,30";
    const std::string long_description(300, 'x');
    // Two cases rest on exact lengths. Ninety-eight x and a two-byte letter make 100 bytes, so the
    // 99-byte limit would fall inside the letter and the whole letter goes. The 24 given for the
    // NUL case counts the zero byte, which a plain C string would stop at.
    const LineCase cases[] = {
        {"year 93 reads as 1900", "Event,A,Room1, ,01,05,93,09,00,01,05,93,10,30",
         LineProblem::None,
         [](const ParsedLine& p) { EXPECT_EQ(p.record.start_date, D(5, 1, 1900)); }},
        {"month 0 reads as 1, day 45 of February as its last",
         "Event,A,Room1, ,0,5,1993,09,00,02,45,1993,10,30", LineProblem::None,
         [](const ParsedLine& p) {
             // Only the month is out of range, so it rises to 1 and the day stays 5.
             EXPECT_EQ(p.record.start_date, D(5, 1, 1993));
             // 1993 is not a leap year, so day 45 of February drops to 28.
             EXPECT_EQ(p.record.stop_date, D(28, 2, 1993));
         }},
        {"hour and minute saturate",
         "Schedule,A,Room1, ,01,05,1993,99,99999999999999999999,01,05,1993,23,59",
         LineProblem::None,
         [](const ParsedLine& p) {
             // Hour 99 stops at 23. The minute has twenty digits, more than a 64-bit integer
             // holds, and must stop at 59 instead of wrapping to some other value.
             EXPECT_EQ(p.record.start_time, (ClockTime{0, 59, 23, 0}));
         }},
        {"a stop before the start becomes the start",
         "Schedule,A,Room1, ,01,05,1993,11,00,01,04,1993,10,30", LineProblem::None,
         [](const ParsedLine& p) {
             // The stop was 4 January 10:30 and the start is 5 January 11:00. Date and time are
             // replaced together; keeping 10:30 on the new date would still end before the start.
             EXPECT_EQ(p.record.stop_date, D(5, 1, 1993));
             EXPECT_EQ(p.record.stop_time, (ClockTime{0, 0, 11, 0}));
         }},
        {"type word and Resource ignore case and blanks", "to-do  ,A, room1 , c " + tail,
         LineProblem::None,
         [this](const ParsedLine& p) {
             EXPECT_EQ(p.record.kind, TaskRecord::kKindToDo);
             EXPECT_EQ(p.resource, room);
             EXPECT_EQ(p.record.priority, 'C');
         }},
        {"a priority that is no letter A-C takes the default", "To-Do,A,Room1,!" + tail,
         LineProblem::None, [](const ParsedLine& p) { EXPECT_EQ(p.record.priority, 'B'); }},
        {"a 300-byte description keeps 99 bytes",
         "Schedule," + long_description + ",Room1, " + tail, LineProblem::None,
         [&](const ParsedLine& p) {
             // Of the 300 bytes, 99 are kept, and description_cut tells the caller that text was
             // lost.
             EXPECT_EQ(p.record.description, long_description.substr(0, 99));
             EXPECT_TRUE(p.description_cut);
         }},
        {"a cut never splits a character",
         "Schedule," + std::string(98, 'x') + "\xC3\xA9,Room1, " + tail, LineProblem::None,
         [](const ParsedLine& p) { EXPECT_EQ(p.record.description, std::string(98, 'x')); }},
        {"a NUL ends the description", std::string("Schedule,Re\0view,Room1, ", 24) + tail,
         LineProblem::None, [](const ParsedLine& p) { EXPECT_EQ(p.record.description, "Re"); }},
        {"unknown type word", "Meeting,A,Room1, " + tail, LineProblem::UnknownType,
         [](const ParsedLine& p) { EXPECT_EQ(p.value, "Meeting"); }},
        {"unknown Resource", "Schedule,A,Room9, " + tail, LineProblem::UnknownResource,
         [](const ParsedLine& p) { EXPECT_EQ(p.value, "Room9"); }},
        {"a value without digits", "Schedule,A,Room1, ,01,xx,1993,09,00,01,05,1993,10,30",
         LineProblem::FieldMissing,
         [](const ParsedLine& p) { EXPECT_EQ(p.field, int(TextField::StartDate)); }},
        {"values run out", "Schedule,A,Room1, ,01,05,1993,09,00,01,05,1993,10",
         LineProblem::FieldMissing,
         [](const ParsedLine& p) { EXPECT_EQ(p.field, int(TextField::StopTime)); }},
        {"invalid UTF-8", "Schedule,\xC3(,Room1, " + tail, LineProblem::InvalidUtf8, nullptr},
        {"no value at all", ",,,", LineProblem::Empty, nullptr},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on the line alone, with no file and no stored task, so the cases cannot affect one
        // another.
        const ParsedLine p = parse_import_line(c.line, settings(), env());
        EXPECT_EQ(int(p.problem), int(c.problem));
        if (c.check) c.check(p);
    }
}

TEST_F(TextImport, ErrorTextsNameTheFieldOrValueAndTheLine) {
    ParsedLine p = parse_import_line("Schedule,A,Room9, ,01,05,1993,09,00,01,05,1993,10,30",
                                     settings(), env());
    EXPECT_EQ(line_error_texts(p, "/x/in.txt", 7),
              (std::vector<std::string>{
                  "Unknown Resource \"Room9\" in line 7.", "Error in File /x/in.txt, Line 7",
                  "Click on Cancel to abort, on Continue to go to the next record"}));
    // 0x09 is bit 0 for Description and bit 3 for Start Date. The percent signs in the line and
    // the file name must come through as plain text and not be taken for format marks.
    p = parse_import_line("Event,100%s", settings(0x09), env());  // no Start Date values
    EXPECT_EQ(line_error_texts(p, "f%d", 2)[0], "Start Date field missing from the import file !");
    EXPECT_EQ(line_error_texts(p, "f%d", 2)[1], "Error in File f%d, Line 2");
}

TEST_F(TextImport, LineEndsBomAndLongLinesKeepTheLineNumbers) {
    // LF, CR LF and CR-only lines, a BOM, and one line far past the limit in the middle.
    const std::string huge = "Event," + std::string(kMaxImportLine + 10, 'y');
    const std::string text =
        "\xEF\xBB\xBF"
        "Event,one\n"
        "Event,two\r\n"
        "Event,three\r" +
        huge + "\r\nBad,x\nEvent,six";
    std::vector<std::string> errors;
    ImportHooks hooks;
    hooks.show_error = [&](const std::vector<std::string>& t) {
        errors.push_back(t[0] + " | " + t[1]);
        // True stands for Continue: the faulty line is dropped and the import goes on with the
        // next.
        return true;
    };
    const ImportResult r = import(text, settings(1u << int(TextField::Description)), hooks);
    EXPECT_EQ(r.lines, 6);
    EXPECT_EQ(r.stored, 4);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "Line 4 is longer than 65536 bytes. | Error in File " + path("in.txt") +
                              ", Line 4",
                          "Unknown Activity type \"Bad\" in line 5. | Error in File " +
                              path("in.txt") + ", Line 5"}));
    std::vector<std::string> descriptions;
    for (const TaskRecord& t : all_tasks()) descriptions.push_back(t.description);
    EXPECT_EQ(descriptions, (std::vector<std::string>{"one", "two", "three", "six"}));
}

TEST_F(TextImport, OnlyDescriptionWithStartDateStopsAtStartDateAndContinueGoesOn) {
    std::vector<std::vector<std::string>> errors;
    ImportHooks hooks;
    hooks.show_error = [&](const std::vector<std::string>& t) {
        errors.push_back(t);
        return true;
    };
    const uint32_t fields = 1u << int(TextField::Description) | 1u << int(TextField::StartDate);
    const ImportResult r =
        import("OnlyDesc\r\nSecond,02,03,1994\r\n", settings(fields, kTypeEvent), hooks);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][0], "Start Date field missing from the import file !");
    EXPECT_EQ(errors[0][1], "Error in File " + path("in.txt") + ", Line 1");
    EXPECT_EQ(r.stored, 1);
    ASSERT_EQ(all_tasks().size(), 1u);
    // Month comes first: 02,03,1994 is 3 February.
    EXPECT_EQ(all_tasks()[0].start_date, D(3, 2, 1994));
}

TEST_F(TextImport, CancelInTheErrorFormKeepsWhatWasStoredBefore) {
    ImportHooks hooks;
    // False stands for Cancel and ends the import at the third line, so the fourth is not stored
    // either.
    hooks.show_error = [](const std::vector<std::string>&) { return false; };
    const ImportResult r = import("Event,a\nEvent,b\nOops,c\nEvent,d\n",
                                  settings(1u << int(TextField::Description)), hooks);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(all_tasks().size(), 2u);
}

TEST_F(TextImport, PromptChoosesEachKindAndAbortOnTheThirdKeepsTwo) {
    int asked = 0;
    std::vector<uint8_t> seen_stored;
    ImportHooks hooks;
    hooks.ask_type = [&](const TaskRecord&) -> uint8_t {
        // What came before a form is stored before it shows.
        seen_stored.push_back(uint8_t(all_tasks().size()));
        ++asked;
        // A kind of 0 means abort. The third line is dropped with it, while the two before it stay
        // in the calendar.
        return asked == 1 ? TaskRecord::kKindToDo : asked == 2 ? TaskRecord::kKindEvent : 0;
    };
    const ImportResult r =
        import("a\nb\nc\nd\n", settings(1u << int(TextField::Description), kTypePrompt), hooks);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(seen_stored, (std::vector<uint8_t>{0, 1, 2}));
    const std::vector<TaskRecord> tasks = all_tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].kind, TaskRecord::kKindToDo);
    EXPECT_EQ(tasks[1].kind, TaskRecord::kKindEvent);
}

TEST_F(TextImport, DefaultToEventMakesEveryLineAnEvent) {
    // With a preset type no type word is expected, so the first value of each line is its
    // description. The first line is stored as an event described as Schedule, and its second
    // value is not used because no further field is selected.
    const ImportResult r =
        import("Schedule,a\nTo-Do,b\nc\n", settings(1u << int(TextField::Description), kTypeEvent));
    EXPECT_EQ(r.stored, 3);
    for (const TaskRecord& t : all_tasks())
        EXPECT_EQ(t.kind, TaskRecord::kKindEvent) << t.description;
    // With the type word read from the file, the same words set the kinds.
    EXPECT_EQ(all_tasks()[0].description, "Schedule");
}

TEST_F(TextImport, EditBeforeWritingStoresTheEditedRecordAndCancelSkips) {
    ImportHooks hooks;
    int edits = 0;
    hooks.edit = [&](TaskRecord& r, std::vector<uint32_t>& resources) {
        ++edits;
        // False skips this record only; it is counted as skipped and the import continues.
        if (r.description == "skip") return false;
        r.description += " edited";
        // The hook may also replace the Resources. Two of them give two stored copies with a
        // common group, yet the result counts one stored activity.
        resources = {kUser, beamer};
        return true;
    };
    ImportSettings s = settings(1u << int(TextField::Description), kTypeToDo);
    s.edit_before_writing = true;
    const ImportResult r = import("keep\nskip\n", s, hooks);
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(r.skipped, 1);
    const std::vector<TaskRecord> tasks = all_tasks();
    ASSERT_EQ(tasks.size(), 2u);  // one Activity, two copies
    EXPECT_EQ(tasks[0].description, "keep edited");
    EXPECT_EQ(tasks[0].group, tasks[1].group);
    EXPECT_EQ(tasks[1].resource, beamer);
}

TEST_F(TextImport, CancelButtonAsksAndTheAnswerDecides) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "Event,line " + std::to_string(i) + "\n";
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        ImportHooks hooks;
        int polls = 0, asked = 0;
        size_t stored_when_asked = 0;
        // True only on the second poll, so after a No the button does not count as pressed again
        // and the question comes just once.
        hooks.poll_cancel = [&] { return ++polls == 2; };
        hooks.confirm_abort = [&] {
            ++asked;
            stored_when_asked = all_tasks().size();
            return yes;
        };
        // The No round leaves its 200 tasks in the calendar, so the second round has to count from
        // there.
        const size_t before = all_tasks().size();
        // With a batch of 50, the 31 lines could not have been written by a full batch. They are
        // in the calendar because the import stores what it holds before it asks.
        const ImportResult r = import(text, settings(1u << int(TextField::Description)), hooks, 50);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(r.aborted, yes);
        // Cancel pressed while line 32 was read: the 31 lines before are stored at the question.
        EXPECT_EQ(stored_when_asked - before, 31u);
        EXPECT_EQ(r.stored, yes ? 31 : 200);
    }
}

TEST_F(TextImport, NoFieldSelectedReadsNothing) {
    const ImportResult r = import("Event,a\n", settings(0));
    // Not even the line count moves, so the import ends before the first line.
    EXPECT_EQ(r.lines, 0);
    EXPECT_TRUE(all_tasks().empty());
}

TEST_F(TextImport, OnlyRegularFilesOpen) {
    const std::string fifo = path("fifo");
    // A fifo without a writer would hold up an ordinary blocking open for reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(open_import_file(fifo, nullptr), -EINVAL);  // returns at once, never blocks
    // A directory can be opened for reading on POSIX systems, so a successful open alone does not
    // prove a regular file.
    EXPECT_EQ(open_import_file(dir, nullptr), -EINVAL);
    const std::string loop = path("loop");
    // A link to itself can never be resolved, and the system's own error comes back negated, as it
    // does for a missing file.
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_EQ(open_import_file(loop, nullptr), -ELOOP);
    EXPECT_EQ(open_import_file(path("missing"), nullptr), -ENOENT);
}

TEST_F(TextImport, BinaryFileGivesErrorsNotRecords) {
    std::string junk;
    // The factor is odd, so the low byte runs through all 256 values in every 256 steps. The junk
    // therefore holds NUL, CR, LF and invalid UTF-8 many times over.
    for (int i = 0; i < 20000; ++i) junk += char((i * 7919) & 0xFF);
    int errors = 0;
    ImportHooks hooks;
    // Cancels at the thousandth error, which bounds the run however many lines the bytes form.
    hooks.show_error = [&](const std::vector<std::string>&) { return ++errors < 1000; };
    const ImportResult r = import(junk, settings(), hooks);
    EXPECT_EQ(r.stored, 0);
    EXPECT_GT(errors, 0);
    EXPECT_TRUE(all_tasks().empty());
}

}  // namespace
}  // namespace varnola::testing
