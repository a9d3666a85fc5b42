// varnola-store run as users and administrators run it: a separate process started from an
// argument vector, over calendars written through the record store and the record codecs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fault_file_io.h"
#include "platform/tests/child_process.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/calendar_record.h"
#include "store/done_record.h"
#include "store/note_record.h"
#include "store/notes.h"
#include "store/resource_record.h"
#include "store/store_ops.h"
#include "store/task_record.h"
#include "store/user_config_record.h"

namespace fs = std::filesystem;
using namespace varnola;

namespace {

// The binary from this build tree, joined at compile time from the build directory macro. It must
// be built before these tests run, and an installed copy of the tool is never picked up.
const char* const kTool = VARNOLA_BUILD_DIR "/tools/varnola-store";
// Used as both uid and gid by drop_root, and as the new owner of the calendar files in the
// read-only test.
constexpr uid_t kNobody = 65534;

using ToolRun = varnola::testing::ChildRun;

// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string and no
// error, so callers that index into the result assert its size first.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream closes at the end of the statement, so the bytes are handed to the system
// before the next step starts a process that reads them. An existing file is cut to zero length
// first.
void spit(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// The tool with `args`, its output to out_fd. With as_nobody the child drops root first, so
// file modes bind it as they bind any user.
std::vector<std::string> tool_argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kTool};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Returns the hook the child helpers take; an empty function means the child keeps its rights. The
// gid has to change before the uid, since a process that has given up root may no longer call
// setgid. A run that is not root to begin with counts as success and stays the user it is.
std::function<bool()> drop_root(bool as_nobody) {
    if (!as_nobody) return {};
    return [] { return geteuid() != 0 || (setgid(kNobody) == 0 && setuid(kNobody) == 0); };
}

// Hands back the child's pid while the tool still runs, so the caller has to end it and reap it.
// run_tool is the variant that yields the exit status and the output.
pid_t start_tool(const std::vector<std::string>& args, int out_fd, bool as_nobody) {
    return varnola::testing::start_child(tool_argv(args), out_fd, drop_root(as_nobody));
}

ToolRun run_tool(const std::vector<std::string>& args, bool as_nobody = false) {
    return varnola::testing::run_child(tool_argv(args), drop_root(as_nobody));
}

// Every file directly in dir with its bytes (links as "->target").
using Snapshot = std::map<std::string, std::string>;
// Keyed by name, so two snapshots are equal only if the same names hold the same bytes; a file
// added, removed or renamed shows up as a difference. Subdirectories are left out.
Snapshot snapshot(const std::string& dir) {
    Snapshot s;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        // Tested before is_regular_file, which follows links: a link to a regular file would
        // otherwise be recorded by its target's bytes and look the same as a real copy.
        if (e.is_symlink())
            s[name] = "->" + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            s[name] = slurp(e.path());
    }
    return s;
}

// The serial drives the fields that tell records apart: serial 2 gives group 102, dumped as
// 0x00000066, and the text "Task 2". Dates are written day, month, year, and times start with
// seconds, then minutes, then hours, so {59, 44, 9, 0} is dumped as 09:44:59.
TaskRecord sample_task(uint32_t serial) {
    TaskRecord t;
    t.serial = serial;
    t.resource = 0x40000005;
    t.group = serial + 100;
    t.assigner = 0x40000005;
    t.kind = TaskRecord::kKindSchedule;
    t.description = "Task " + std::to_string(serial);
    t.start_date = {10, 5, 1993};
    t.start_time = {0, 30, 9, 0};
    t.stop_date = {10, 5, 1993};
    t.stop_time = {0, 0, 11, 0};
    t.priority = 'B';
    t.created_on = {1, 5, 1993};
    t.created_at = {59, 44, 9, 0};
    return t;
}

// Gives each test its own temporary directory with two calendars holding the same records. The
// tool creates the empty sets and fill adds the records in this process. Tests damage `cal`;
// `other` supplies foreign files and journals and shows whether anything leaked across.
class VarnolaStore : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/varnola-storetool-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // mkdtemp has replaced the X's in the buffer itself, so the real name is known only after
        // the call.
        root = tmpl;
        // mkdtemp makes the directory with mode 0700; without this a tool running as nobody could
        // not reach the calendars below it.
        chmod(root.c_str(), 0755);
        cal = root + "/cal";
        other = root + "/other";
        ASSERT_EQ(run_tool({"create", cal}).status, 0);
        ASSERT_EQ(run_tool({"create", other}).status, 0);
        fill(cal);
        fill(other);
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a failed removal cannot turn into an
        // exception during teardown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // A user, a Resource, the calendar and config records, 40 Activities (three DAT pages),
    // a done record, two notes and one record each in status and mail.
    static void fill(const std::string& dir) {
        // The sets are opened, filled under one lock and closed again before fill returns, so the
        // tool later starts on files no one else has open. The function returns void because the
        // ASSERT macros leave it with a plain return.
        RecordStore st(system_file_io(), StoreOptions{2000, false});
        ASSERT_EQ(st.store_init(34, 34, 4), 0);
        for (int n : kCalendarSetOrder) ASSERT_EQ(st.set_open(calendar_file_def(n, dir)), 0);
        ASSERT_EQ(st.lock_on(), 0);
        ResourceRecord user;
        user.id = ResourceRecord::kSetupUserId;
        user.description = "Anna Berg";
        ResourceRecord room;
        room.id = 0x80000006;
        room.description = "Room 2";
        room.owner = user.id;
        for (const auto& r : {user, room})
            ASSERT_EQ(st.rec_add(kResFile, encode_resource(r).data()), 0);
        CalendarRecord calrec;
        calrec.name = "Team (North)";
        calrec.created_on = {3, 4, 1993};
        ASSERT_EQ(st.rec_add(kConfigFile, encode_calendar_record(calrec).data()), 0);
        UserConfigRecord conf;
        conf.id = user.id;
        ASSERT_EQ(st.rec_add(kConfigFile, encode_user_config(conf).data()), 0);
        // Serials 2 to 41 make 40 records, so record number and serial differ by one: record 1 has
        // serial 2 and record 40 is "Task 41". The dump test relies on that shift.
        for (uint32_t s = 2; s < 42; ++s) {
            TaskRecord t = sample_task(s);
            // The first record carries the special cases for the dump: quotes inside the text, the
            // private flag, and a link to note 2, whose owner serial is 2 in turn.
            if (s == 2) {
                t.description = "Review \"plan\"";
                t.note = 2;
                t.flags = TaskRecord::kFlagPrivate;
            }
            ASSERT_EQ(st.rec_add(kTasksFile, encode_task(t).data()), 0);
        }
        // Built from task 7 but given serial 2 of its own, so the dump has to show serial 2 next
        // to the text "Task 7".
        DoneRecord done = make_done_record(sample_task(7), 2);
        done.done_date = {12, 5, 1993};
        ASSERT_EQ(st.rec_add(kDoneFile, encode_done(done).data()), 0);
        for (const NoteRecord& n :
             {NoteRecord{2, 2, "Line one\nLine two \x1b[31m"}, NoteRecord{3, 5, "Agenda"}}) {
            // A note is as long as its text makes it, hence the variable-length add with an
            // explicit size. "Agenda" comes to 17 bytes, its 6 letters and 11 others; the first
            // note's text alone is 23.
            auto b = encode_note(n, NoteLayout::Added);
            ASSERT_EQ(st.rec_add_var(kNoteFile, b.data(), static_cast<uint32_t>(b.size())), 0);
        }
        // These two sets are written as raw bytes, without a codec. Bytes 2 and 3 of the status
        // record come back as key 14 "1234"; bytes 2 and 6 of the mail record start keys 18 and
        // 19, dumped as "09000000" and "04000000", in stored byte order.
        std::vector<uint8_t> status(20, 0), mail(130, 0);
        status[2] = 0x12;
        status[3] = 0x34;
        mail[2] = 9;
        mail[6] = 4;
        ASSERT_EQ(st.rec_add(kStatusFile, status.data()), 0);
        ASSERT_EQ(st.rec_add_var(kMailFile, mail.data(), static_cast<uint32_t>(mail.size())), 0);
        ASSERT_EQ(st.lock_release(), 0);
        for (int n : kCalendarSetOrder) ASSERT_EQ(st.set_close(calendar_file_def(n, dir)), 0);
    }

    std::string root, cal, other;
};

// Also pins the exit codes: 0 for success, 1 when check or repair is given a path that holds no
// calendar, and 2 when dump is asked for a set name it does not have.
TEST_F(VarnolaStore, CreateThenCheckIsClean) {
    const std::string fresh = root + "/fresh";
    ToolRun c = run_tool({"create", fresh});
    EXPECT_EQ(c.status, 0) << c.out;
    ToolRun k = run_tool({"check", fresh});
    EXPECT_EQ(k.status, 0) << k.out;
    for (int n : kCalendarSetOrder)
        EXPECT_NE(k.out.find(std::string(file_base_name(n)) + ": clean, 0 records"),
                  std::string::npos)
            << k.out;
    // A calendar with records checks clean too, with its counts.
    ToolRun full = run_tool({"check", cal});
    EXPECT_EQ(full.status, 0) << full.out;
    EXPECT_NE(full.out.find("tasks: clean, 40 records"), std::string::npos) << full.out;
    // create refuses a directory that holds a calendar already, and changes nothing there.
    Snapshot before = snapshot(cal);
    EXPECT_NE(run_tool({"create", cal}).status, 0);
    // Wrapped in EXPECT_TRUE so that a mismatch does not print the binary contents of both
    // calendars.
    EXPECT_TRUE(snapshot(cal) == before);
    EXPECT_EQ(run_tool({"check", root + "/none"}).status, 1);
    // A directory with none of a calendar's files is not taken for a damaged calendar.
    fs::create_directory(root + "/empty");
    ToolRun e = run_tool({"repair", root + "/empty"});
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.out.find("not a calendar; nothing repaired"), std::string::npos) << e.out;
    // Repair must not create the missing sets here, or a mistyped path would turn into a new,
    // empty calendar.
    EXPECT_TRUE(fs::is_empty(root + "/empty"));
    EXPECT_EQ(run_tool({"dump", cal, "calendar"}).status, 2);
}

// Each expected line is looked for anywhere in the dump; order is not checked. The line break at
// the end pins the whole value, so "tasks record 1\n" cannot be satisfied by record 10. In the hex
// line the serial 2 stands at offset 2 and the resource 0x40000005 at offset 10, low byte first.
TEST_F(VarnolaStore, DumpShowsEveryRecordByFieldAndAsHex) {
    struct Case {
        const char* set;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"tasks",
         {"tasks record 1\n", "  serial        2\n", "  resource      0x40000005\n",
          "  group         0x00000066\n", "  kind          0x02 Schedule\n",
          // Unscrambled, quoted, the quotes of the text escaped.
          "  description   \"Review \\\"plan\\\"\"\n", "  start         10.5.1993 09:30:00\n",
          "  stop          10.5.1993 11:00:00\n", "  priority      B (0x0042)\n",
          "  note          0x00000002\n", "  flags         0x08 private\n",
          "  created       1.5.1993 09:44:59\n", "  bytes         215\n",
          "  00 00 02 00 00 00 00 00 00 00 05 00 00 40", "tasks record 40\n",
          "  description   \"Task 41\"\n", "tasks: 40 records\n"}},
        {"note",
         {"  note id       0x00000002\n", "  owner serial  2\n",
          // Line breaks and terminal controls of a stored text are shown, never acted on.
          "  text          \"Line one\\nLine two \\x1b[31m\"\n", "  text          \"Agenda\"\n",
          "  bytes         17\n", "note: 2 records\n"}},
        {"res",
         {"  id            0x40000005 User\n", "  description   \"Anna Berg\"\n",
          "  id            0x80000006 Resource\n", "  owner         0x40000005\n",
          "  password      none\n"}},
        {"config",
         {"  id            0x00000001 calendar record\n", "  name          \"Team (North)\"\n",
          "  created       3.4.1993 00:00:00\n", "  user          0x40000005\n",
          "  working hours 09:00:00 to 17:00:00\n"}},
        {"donetask",
         {"  serial        2\n", "  description   \"Task 7\"\n",
          "  done          12.5.1993 00:00:00\n"}},
        {"status", {"  key 14        1234\n", "  bytes         20\n"}},
        {"mail",
         {"  key 18        09000000\n", "  key 19        04000000\n", "  bytes         130\n"}},
    };
    for (const Case& c : cases) {
        ToolRun r = run_tool({"dump", cal, c.set});
        EXPECT_EQ(r.status, 0) << c.set << "\n" << r.out;
        for (const auto& l : c.lines)
            EXPECT_NE(r.out.find(l), std::string::npos) << c.set << ": " << l << "\n" << r.out;
        // Searches for the real escape byte, unlike the table above, which expects its four
        // printed characters.
        EXPECT_EQ(r.out.find("Line two \x1b"), std::string::npos)
            << "a raw escape reached the output";
    }
}

TEST_F(VarnolaStore, DumpReportsADamagedRecordWithItsFault) {
    // A byte of the second data page of the tasks file changes: that page fails its
    // checksum, every other record is still shown.
    std::string dat = slurp(cal + "/tasks.DAT");
    // More than 12288 bytes means the header page, data pages 1 and 2 and at least part of a third
    // exist, so the byte changed below lies within the file.
    ASSERT_GT(dat.size(), 3u * 4096);
    // Offset 8292 is in page 2 when the header counts as page 0, as the messages count. An XOR
    // with a value other than zero changes the byte whatever it held.
    dat[2 * 4096 + 100] ^= 0x5a;
    spit(cal + "/tasks.DAT", dat);
    ToolRun r = run_tool({"dump", cal, "tasks"});
    // Damage makes the exit status 1, yet the dump goes on: record 1, on another page, must still
    // be printed.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("damaged record(s) cannot be read"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tasks.DAT: page 2 fails its checksum"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tasks record 1\n"), std::string::npos) << r.out;
    ToolRun k = run_tool({"check", cal});
    EXPECT_EQ(k.status, 1);
    EXPECT_NE(k.out.find("tasks.DAT: page 2 fails its checksum"), std::string::npos) << k.out;
}

// A journal of the other calendar's tasks set, left by a commit that died after flushing
// it: fails every write from the nth on until the journal outlives the store.
std::string journal_of(const std::string& dir) {
    // Which write follows the flushed journal is not fixed here, so n is tried upwards. Too small
    // an n stops before the journal is complete, too large an n lets the commit finish. The
    // attempts write into `dir`, so callers pass the other calendar, and they must check for the
    // empty string returned when no attempt succeeds.
    const std::string jnl = dir + "/tasks.JNL";
    for (int n = 1; n < 60; ++n) {
        // Declared outside the inner block because the store refers to it and must be destroyed
        // first. Leaving that block ends the store, and only then is the journal on disk looked
        // at.
        FaultFileIO io(system_file_io());
        {
            RecordStore st(io, StoreOptions{2000, true});
            st.store_init(34, 34, 4);
            if (st.set_open(calendar_file_def(kTasksFile, dir)) != 0) continue;
            // Armed after set_open, so writes made while opening are not counted and n refers to
            // the record add alone.
            io.fail_nth(n, EIO, FaultFileIO::kWrite, true);
            TaskRecord t = sample_task(static_cast<uint32_t>(1000 + n));
            st.rec_add(kTasksFile, encode_task(t).data());
        }
        // A hot journal, not the emptied one a finished commit leaves (its magic zeroed).
        struct stat s;
        if (stat(jnl.c_str(), &s) == 0 && s.st_size > 4096) {
            std::string j = slurp(jnl);
            if (j.compare(0, 8, "VARNJNL1") == 0) return j;
        }
    }
    return "";
}

// One row of the repair test: how to spoil a calendar, what check must say about it, and where
// repair must keep the spoiled file.
struct BadInput {
    const char* name;
    // Runs on a fresh copy of the calendar. It may change only the first directory; the second is
    // a source, and the test verifies that it stays as it was.
    std::function<void(const std::string& cal, const std::string& other)> plant;
    const char* set;    // the set the fault lies in; only its files may change
    const char* fault;  // what check says, naming the file
    // After repair: a file that must hold what `from` held before (the backup), or none.
    const char* backup;
    // Looked up in the snapshot taken after planting, so the file must exist by then. For a
    // symlink the value compared is "->target", which means the backup must itself be a link to
    // the same place.
    const char* from;
};

// Each case goes through the same steps: plant the fault, check must name it and write nothing,
// repair must succeed and keep the bad file under a new name, and a second check must find nothing
// left.
TEST_F(VarnolaStore, CheckNamesEachBadInputAndRepairLeavesItClean) {
    // Making the journal alters `other`, so it happens before the loop takes its snapshots of that
    // calendar.
    const std::string stray = journal_of(other);
    ASSERT_FALSE(stray.empty()) << "no journal could be made";
    // The calendar the faults are planted in; its pristine copy for each case.
    const fs::path pristine = root + "/pristine";
    fs::copy(cal, pristine, fs::copy_options::recursive);
    // The truncations cut at different places: 2 * 4096 leaves the DAT its header and one whole
    // data page, while 4096 + 1000 ends the IDX in the middle of a page.
    const BadInput cases[] = {
        {"truncated DAT", [](auto& c, auto&) { fs::resize_file(c + "/tasks.DAT", 2 * 4096); },
         "tasks", "tasks.DAT: shorter than its header's", "tasks.DAT.bak", "tasks.DAT"},
        {"truncated IDX", [](auto& c, auto&) { fs::resize_file(c + "/tasks.IDX", 4096 + 1000); },
         "tasks", "tasks.IDX: shorter than its header's", "tasks.IDX.bak", "tasks.IDX"},
        {"index of another calendar",
         [](auto& c, auto& o) {
             // Both calendars hold the same records, so the foreign index cannot be told by its
             // entries; check has to notice that it was made for another set.
             fs::copy_file(o + "/res.IDX", c + "/res.IDX", fs::copy_options::overwrite_existing);
         },
         "res", "res.IDX: belongs to another set than res.DAT", "res.IDX.bak", "res.IDX"},
        {"stray journal", [&](auto& c, auto&) { spit(c + "/tasks.JNL", stray); }, "tasks",
         "tasks.JNL: a journal is present", "tasks.JNL.stray", "tasks.JNL"},
        {"symlink for the IDX",
         [](auto& c, auto& o) {
             // create_symlink fails on a name that exists, so the real file goes first. The target
             // is a valid index, which makes following the link tempting and a write through it
             // visible in `other`.
             fs::remove(c + "/note.IDX");
             fs::create_symlink(o + "/note.IDX", c + "/note.IDX");
         },
         "note", "note.IDX: a symbolic link; refused, not followed", "note.IDX.symlink",
         "note.IDX"},
        {"symlink for the DAT",
         [](auto& c, auto& o) {
             fs::remove(c + "/config.DAT");
             fs::create_symlink(o + "/config.DAT", c + "/config.DAT");
         },
         "config", "config.DAT: a symbolic link; refused, not followed", "config.DAT.symlink",
         "config.DAT"},
        {"file of the wrong record length",
         [](auto& c, auto&) {
             // A well-formed file of the wrong kind: tasks records under the name of the res set.
             // It is set aside as ".foreign", not ".bak".
             fs::copy_file(c + "/tasks.DAT", c + "/res.DAT", fs::copy_options::overwrite_existing);
         },
         "res", "res.DAT: record length or keys differ from the definition of file 0",
         "res.DAT.foreign", "res.DAT"},
    };
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.name);
        // Removed as a whole before copying, since the previous case left backups and rebuilt
        // files that a copy alone would not clear away.
        fs::remove_all(cal);
        fs::copy(pristine, cal, fs::copy_options::recursive);
        const Snapshot other_before = snapshot(other);
        bad.plant(cal, other);
        const Snapshot planted = snapshot(cal);

        ToolRun k = run_tool({"check", cal});
        EXPECT_EQ(k.status, 1) << k.out;
        EXPECT_NE(k.out.find(bad.fault), std::string::npos) << k.out;
        EXPECT_TRUE(snapshot(cal) == planted) << "check changed the calendar";

        ToolRun r = run_tool({"repair", cal});
        EXPECT_EQ(r.status, 0) << r.out;
        Snapshot after = snapshot(cal);
        // Stops the case here if the backup is missing; the lookup with [] below would otherwise
        // add an empty entry and report a misleading difference.
        ASSERT_TRUE(after.count(bad.backup)) << r.out;
        EXPECT_TRUE(after[bad.backup] == planted.at(bad.from)) << "the backup differs";
        // Nothing outside the repaired set was written; nothing a link named was touched.
        const std::string prefix = std::string(bad.set) + ".";
        for (const auto& [name, bytes] : planted) {
            if (name.rfind(prefix, 0) != 0) {
                EXPECT_TRUE(after[name] == bytes) << name << " changed";
            }
        }
        EXPECT_TRUE(snapshot(other) == other_before) << "the other calendar changed";

        ToolRun again = run_tool({"check", cal});
        EXPECT_EQ(again.status, 0) << r.out << again.out;
    }
}

TEST_F(VarnolaStore, ADataFileWithADamagedHeaderIsNeverReplacedByAnEmptySet) {
    // The magic is ours, the version is not: a damaged header, or a newer program's file.
    std::string dat = slurp(cal + "/res.DAT");
    ASSERT_GT(dat.size(), 12u);
    // Byte 10 lies beyond the magic, so the file is still recognised as one of ours. That
    // separates it from the wrong-record-length case, where repair moves the file aside as
    // foreign.
    dat[10] = '\x7f';
    spit(cal + "/res.DAT", dat);
    const Snapshot before = snapshot(cal);
    ToolRun r = run_tool({"repair", cal});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("res.DAT: header damaged or of another version; not repaired"),
              std::string::npos)
        << r.out;
    // Starting the set afresh would hide the user's records behind an empty file, so repair has to
    // stop with status 1 and leave the DAT under its own name.
    EXPECT_EQ(r.out.find("created empty"), std::string::npos) << r.out;
    Snapshot after = snapshot(cal);
    EXPECT_TRUE(after["res.DAT"] == before.at("res.DAT"));
    EXPECT_FALSE(after.count("res.DAT.foreign"));
}

// The journal is genuine and complete, but comes from another calendar's tasks set. Its name and
// magic are right, so only a check of where it belongs keeps its pages out of this DAT.
TEST_F(VarnolaStore, StrayJournalIsSetAsideNeverReplayed) {
    const std::string stray = journal_of(other);
    ASSERT_FALSE(stray.empty());
    spit(cal + "/tasks.JNL", stray);
    const std::string dat = slurp(cal + "/tasks.DAT");
    ASSERT_EQ(run_tool({"repair", cal}).status, 0);
    // Past the header (whose change counter the index rebuild bumps) not a byte changed.
    EXPECT_TRUE(slurp(cal + "/tasks.DAT").substr(4096) == dat.substr(4096))
        << "a foreign journal was applied";
    ToolRun d = run_tool({"dump", cal, "tasks"});
    EXPECT_NE(d.out.find("tasks: 40 records"), std::string::npos) << d.out;
}

TEST_F(VarnolaStore, ReadOnlyFileIsAClearErrorAndNothingIsWritten) {
    // Root writes whatever the mode says, so the tool runs as nobody over files it owns.
    for (const auto& e : fs::directory_iterator(cal))
        ASSERT_EQ(lchown(e.path().c_str(), kNobody, kNobody), 0);
    // Giving files away needs root. The directory is handed over too, so nobody could create files
    // in it and the mode of tasks.DAT is the one obstacle left.
    ASSERT_EQ(chown(cal.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod((cal + "/tasks.DAT").c_str(), 0444), 0);
    const Snapshot before = snapshot(cal);
    ToolRun k = run_tool({"check", cal}, true);
    EXPECT_EQ(k.status, 1) << k.out;
    EXPECT_NE(k.out.find("tasks.DAT: read-only (Permission denied)"), std::string::npos) << k.out;
    // One read-only file does not end the check; the other sets are still examined and reported.
    EXPECT_NE(k.out.find("res: clean, 2 records"), std::string::npos) << k.out;
    ToolRun r = run_tool({"repair", cal}, true);
    EXPECT_EQ(r.status, 1) << r.out;
    // A single file that cannot be written stops the repair of the whole calendar before its first
    // write, so no set is left half repaired.
    EXPECT_NE(r.out.find("tasks.DAT: read-only (Permission denied); the calendar cannot be "
                         "written: not repaired"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(snapshot(cal) == before);
    // Reading still works.
    ToolRun d = run_tool({"dump", cal, "tasks"}, true);
    EXPECT_EQ(d.status, 0) << d.out;
}

// This process plays the user who writes while another process, the tool, holds the lock on the
// same set. The write must fail with a message and leave the files alone, then succeed once the
// holder is gone.
TEST_F(VarnolaStore, WriteWhileHoldLockRunsEndsWithTheLockError) {
    RecordStore st(system_file_io(), StoreOptions{150, false});
    ASSERT_EQ(st.store_init(34, 34, 4), 0);
    CalendarDb db{st, cal};
    // Collects the messages that would otherwise go to the user, so the test can count them and
    // compare their text.
    RecordingPrompter prompts;
    ScopedPrompter scoped{&prompts};
    // Opened before the holder starts, so the lock is met by the write and not by the opening.
    ASSERT_TRUE(open_set(db, kNoteFile));

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t holder = start_tool({"hold-lock", cal, "note", "20"}, fds[1], false);
    // With the parent's copy of the write end closed, a holder that dies early gives end of file;
    // left open, the read loop below would wait for ever.
    close(fds[1]);
    ASSERT_GT(holder, 0);
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && read(fds[0], &c, 1) == 1) said += c;
    close(fds[0]);
    // The tool's line is the signal that the lock is taken; writing before it arrives would be a
    // race. The 20 seconds only have to outlast the steps up to the kill.
    ASSERT_EQ(said, "note: lock held for 20 s\n");
    const Snapshot before = snapshot(cal);

    EXPECT_FALSE(add_note(st, 9, 2, "written under another's lock"));
    EXPECT_EQ(st.detail1(), kNoteFile);
    ASSERT_EQ(prompts.shown().size(), 1u);
    // The whole text is compared, spelling included, so it has to match the program's message byte
    // for byte. EAGAIN is inserted by value because its number depends on the platform.
    EXPECT_EQ(prompts.last().prompt.text, "Error " + std::to_string(kErrLockTimeout) + " [20," +
                                              std::to_string(EAGAIN) +
                                              "] writing note to note databse");
    EXPECT_TRUE(snapshot(cal) == before) << "something was written under the other's lock";

    kill(holder, SIGKILL);
    // Reaps the child and waits until it is really gone, so its lock cannot still be held when the
    // next write starts.
    waitpid(holder, nullptr, 0);
    // Uses the same open store as the failed attempt, which shows that a lock timeout leaves it
    // usable.
    EXPECT_TRUE(add_note(st, 9, 2, "after the holder went"));
    // Two notes from fill plus this one; a count of 4 would mean the refused write had been stored
    // after all.
    EXPECT_EQ(st.record_count(kNoteFile), 3);
    EXPECT_TRUE(close_set(db, kNoteFile));
}

}  // namespace
