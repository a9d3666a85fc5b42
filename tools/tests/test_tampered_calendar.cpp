// A calendar folder tampered with or damaged, each case run through the real program (its
// script driver) and through varnola-store check and repair, each run with a hang guard:
// nothing may hang, write outside the calendar, or pass a failure off as an empty calendar.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/record_store.h"
#include "platform/store_files.h"
#include "platform/tests/child_process.h"
#include "store/activity_store.h"
#include "store/resource_record.h"
#include "store/task_record.h"

namespace fs = std::filesystem;
using namespace varnola;

namespace {

const char* const kTool = VARNOLA_BUILD_DIR "/tools/varnola-store";
const char* const kProgram = VARNOLA_BUILD_DIR "/shell/varnola";

// Hang guards: a few times what a run takes on a loaded machine with two cores.
constexpr unsigned kToolGuard = 60;
constexpr unsigned kProgramGuard = 90;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void spit(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// The descriptions of the Activities `varnola-store dump DIR tasks` printed, comma-separated,
// in the order printed (serial order).
std::string descriptions(const std::string& dump) {
    std::string out;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("  description");
        const size_t open = line.find('"');
        if (at != 0 || open == std::string::npos) continue;
        out += (out.empty() ? "" : ",") + line.substr(open + 1, line.rfind('"') - open - 1);
    }
    return out;
}

struct Outcome {
    int status = -1;  // -1: killed by its guard (a hang) or no normal exit
    std::string out;
    double seconds = 0;
};

// `as_user` (when given) runs the child as that user: tests run as root, who reads
// and writes everything, so an unreadable or read-only file needs another user.
Outcome run(const std::vector<std::string>& argv, unsigned guard,
            const std::map<std::string, std::string>& env = {}, const passwd* as_user = nullptr) {
    const auto t0 = std::chrono::steady_clock::now();
    varnola::testing::ChildRun r = varnola::testing::run_child(argv, [&] {
        if (as_user && (::setgroups(0, nullptr) != 0 || ::setgid(as_user->pw_gid) != 0 ||
                        ::setuid(as_user->pw_uid) != 0))
            return false;
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        ::alarm(guard);  // survives the exec: a hang past it ends the run
        return true;
    });
    Outcome out{r.status, r.out,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count()};
    return out;
}

// Every regular file below dir with its bytes, links as "->target".
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> s;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir);
        const fs::file_status st = e.symlink_status();
        if (fs::is_symlink(st))
            s[name] = "->" + fs::read_symlink(e.path()).string();
        else if (fs::is_regular_file(st))
            s[name] = slurp(e.path());
        else
            s[name] = "(special)";
    }
    return s;
}

class TamperedCalendar : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("varnola_tampered_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        cal = root + "/cal";
        outside = root + "/outside";
        config = root + "/config/varnola";
        fs::create_directories(outside);
        fs::create_directories(config);
        ASSERT_EQ(run({kTool, "create", cal}, kToolGuard).status, 0);
        add_activities(3);
        // Files a link planted in the calendar could lead to.
        spit(outside + "/victim.txt", "not the calendar's");
        spit(outside + "/OLE00001.OBJ", "an object file elsewhere");
        write_settings(1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // `view` is the view the program starts in (3 the Month view, 2 the Week view).
    void write_settings(int lock_timeout_seconds, int view = 3) {
        spit(config + "/VARNOLA.INI",
             "[CURRENT PATH]\nPATH=" + cal + " (Team)\n[SETUPS]\n" + cal +
                 "=Team\n[VIEW]\nVIEW=" + std::to_string(view) +
                 "\n[VARNOLA]\nLOCKTIMEOUT=" + std::to_string(lock_timeout_seconds) + "\n");
    }

    // Starts `varnola-store hold-lock` on the tasks set and returns once it holds the lock;
    // release_tasks_lock ends it.
    pid_t hold_tasks_lock() {
        std::snprintf(holder_out, sizeof holder_out, "/tmp/varnola-hold-XXXXXX");
        holder_fd = ::mkstemp(holder_out);
        if (holder_fd < 0) return -1;
        const pid_t holder =
            varnola::testing::start_child({kTool, "hold-lock", cal, "tasks", "20"}, holder_fd);
        for (int i = 0;
             holder > 0 && i < 200 && slurp(holder_out).find("lock held") == std::string::npos; ++i)
            ::usleep(50000);
        return slurp(holder_out).find("lock held") == std::string::npos ? -1 : holder;
    }
    void release_tasks_lock(pid_t holder) {
        if (holder > 0) {
            ::kill(holder, SIGTERM);
            ::waitpid(holder, nullptr, 0);
        }
        ::close(holder_fd);
        ::unlink(holder_out);
    }
    char holder_out[64] = {};
    int holder_fd = -1;

    // Schedules on `day` (10 May 1993) for the setup user described "WHAT 1", "WHAT 2", ...,
    // stored as the program stores them.
    void add_activities(int n, CalDate day = CalDate{10, 5, 1993},
                        const std::string& what = "Meeting", const std::string& note = "") {
        RecordStore st(system_file_io(), StoreOptions{2000, false});
        ASSERT_EQ(st.store_init(34, 34, 4), 0);
        ActivityContext ctx;
        ctx.store = &st;
        ctx.calendar_dir = cal;
        ctx.user = ResourceRecord::kSetupUserId;
        for (int i = 0; i < n; ++i) {
            ActivityDraft d;
            d.record.kind = TaskRecord::kKindSchedule;
            d.record.description = what + " " + std::to_string(i + 1);
            d.note_text = note;
            d.record.start_date = d.record.stop_date = day;
            d.record.start_time = ClockTime{0, 0, uint8_t(9 + i), 0};
            d.record.stop_time = ClockTime{0, 30, uint8_t(9 + i), 0};
            ASSERT_TRUE(add_activity(ctx, d, {ResourceRecord::kSetupUserId}));
        }
    }

    // The program started on May 1993 with a script (as `as_user` when given); returns its run.
    Outcome program(const std::string& script, const passwd* as_user = nullptr) {
        spit(root + "/script.txt", script);
        return run({kProgram, "--script", root + "/script.txt"}, kProgramGuard, program_env(),
                   as_user);
    }
    std::map<std::string, std::string> program_env() const {
        return {{"QT_QPA_PLATFORM", "offscreen"},
                {"VARNOLA_CONFIG_DIR", config},
                {"XDG_CONFIG_HOME", root + "/config"},
                {"XDG_DATA_HOME", root + "/data"},
                {"HOME", root},
                {"VARNOLA_NOW", "1993-05-12T09:44:59"}};
    }

    std::string root, cal, outside, config;
};

// The start, the Month view's texts, and the end; every message box is answered.
const char* const kStartAndQuit =
    "wait-open VARNOLA 20000\n"
    "sleep 300\n"
    "texts 230\n"
    "quit\n";

struct Tampering {
    const char* name;
    std::function<void(const std::string& cal, const std::string& outside)> plant;
    // What the program's start shows ("" when it starts as usual) and what check names.
    const char* shown;
    const char* check_says;
};

void replace_with_link(const std::string& path, const std::string& target) {
    fs::remove_all(path);
    fs::create_symlink(target, path);
}

void replace_with_fifo(const std::string& path) {
    fs::remove_all(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
}

TEST_F(TamperedCalendar, NoHangNothingOutsideTouchedAndEveryFailureSaid) {
    const Tampering cases[] = {
        {"FIFO as tasks.DAT", [](auto& c, auto&) { replace_with_fifo(c + "/tasks.DAT"); },
         "Database could not be opened. !", "tasks.DAT: not a regular file"},
        {"FIFO as tasks.IDX", [](auto& c, auto&) { replace_with_fifo(c + "/tasks.IDX"); },
         "Database could not be opened. !", "tasks.IDX: not a regular file"},
        {"FIFO as tasks.JNL", [](auto& c, auto&) { replace_with_fifo(c + "/tasks.JNL"); },
         "Database could not be opened. !", "tasks.JNL: cannot be read as a journal"},
        {"directory as tasks.JNL",
         [](auto& c, auto&) {
             fs::remove_all(c + "/tasks.JNL");
             fs::create_directory(c + "/tasks.JNL");
         },
         "Database could not be opened. !", "tasks.JNL: cannot be read as a journal"},
        {"tasks.DAT a link outside",
         [](auto& c, auto& o) {
             fs::copy_file(c + "/tasks.DAT", o + "/tasks.DAT");
             replace_with_link(c + "/tasks.DAT", o + "/tasks.DAT");
         },
         "Database could not be opened. !", "tasks.DAT: a symbolic link"},
        {"tasks.IDX a link outside",
         [](auto& c, auto& o) {
             fs::copy_file(c + "/tasks.IDX", o + "/tasks.IDX");
             replace_with_link(c + "/tasks.IDX", o + "/tasks.IDX");
         },
         "Database could not be opened. !", "tasks.IDX: a symbolic link"},
        {"tasks.JNL a link outside",
         [](auto& c, auto& o) { replace_with_link(c + "/tasks.JNL", o + "/victim.txt"); },
         "Database could not be opened. !", "tasks.JNL: cannot be read as a journal"},
        {"OBJ a link outside", [](auto& c, auto& o) { replace_with_link(c + "/OBJ", o); }, "", ""},
        {"OBJ/CB a link outside", [](auto& c, auto& o) { replace_with_link(c + "/OBJ/CB", o); }, "",
         ""},
        {"MAIL a link outside", [](auto& c, auto& o) { replace_with_link(c + "/MAIL", o); }, "",
         ""},
    };
    const auto pristine = root + "/pristine";
    fs::copy(cal, pristine, fs::copy_options::recursive);
    for (const Tampering& t : cases) {
        SCOPED_TRACE(t.name);
        fs::remove_all(cal);
        fs::copy(pristine, cal, fs::copy_options::recursive);
        t.plant(cal, outside);
        write_settings(1);
        const auto outside_before = snapshot(outside);

        Outcome p = program(kStartAndQuit);
        EXPECT_NE(p.status, -1) << "the program hung\n" << p.out;
        if (*t.shown) {
            EXPECT_NE(p.out.find(t.shown), std::string::npos) << p.out;
        } else {
            EXPECT_EQ(p.status, 0) << p.out;
            EXPECT_NE(p.out.find("Meeting 1"), std::string::npos) << p.out;
        }
        EXPECT_TRUE(snapshot(outside) == outside_before) << "the program changed files outside";

        Outcome k = run({kTool, "check", cal}, kToolGuard);
        EXPECT_NE(k.status, -1) << "check hung\n" << k.out;
        if (*t.check_says) {
            EXPECT_EQ(k.status, 1) << k.out;
            EXPECT_NE(k.out.find(t.check_says), std::string::npos) << k.out;
        }
        Outcome r = run({kTool, "repair", cal}, kToolGuard);
        EXPECT_NE(r.status, -1) << "repair hung\n" << r.out;
        EXPECT_TRUE(snapshot(outside) == outside_before) << "the tool changed files outside\n"
                                                         << r.out;
        if (*t.check_says) {
            Outcome again = run({kTool, "check", cal}, kToolGuard);
            EXPECT_EQ(again.status, 0) << r.out << again.out;
        }
    }
}

TEST_F(TamperedCalendar, RepairKeepsWhatADamagedDataPageOrHeaderStillHolds) {
    const std::string dat = cal + "/tasks.DAT";
    const std::string pristine = slurp(dat);
    // Page 1 holds the three Activities in slots 0 to 2 (a state byte and 215 bytes each,
    // from byte 12): the first one's kind byte becomes one no Activity has.
    std::string bad = pristine;
    bad[4096 + 12 + 1 + TaskRecord::kOffsetKind] = 0x7F;
    spit(dat, bad);
    Outcome k = run({kTool, "check", cal}, kToolGuard);
    EXPECT_EQ(k.status, 1) << k.out;
    EXPECT_NE(k.out.find("tasks.DAT: page 1 fails its checksum"), std::string::npos) << k.out;
    Outcome r = run({kTool, "repair", cal}, kToolGuard);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("page 1 fails its checksum: 2 record(s) on it pass the record checks "
                         "and are kept, 1 quarantined"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("lost a copy to the quarantine"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tasks: clean, 2 records"), std::string::npos) << r.out;
    EXPECT_NE(slurp(cal + "/tasks.quarantine").find("tasks.DAT page 1 slot 0: "),
              std::string::npos);
    Outcome d = run({kTool, "dump", cal, "tasks"}, kToolGuard);
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find("tasks: 2 records"), std::string::npos) << d.out;

    // The header page: rebuilt from what is known, every record kept.
    bad = pristine;
    bad[84] ^= 0x01;  // the record count, under the header's checksum
    spit(dat, bad);
    fs::remove(cal + "/tasks.quarantine");
    k = run({kTool, "check", cal}, kToolGuard);
    EXPECT_NE(k.out.find("tasks.DAT: header fails its checksum"), std::string::npos) << k.out;
    r = run({kTool, "repair", cal}, kToolGuard);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("header page fails its checksum; rebuilt"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tasks: clean, 3 records"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(cal + "/tasks.DAT.bak"));
    EXPECT_FALSE(fs::exists(cal + "/tasks.quarantine"));
    write_settings(1);
    Outcome p = program(kStartAndQuit);
    EXPECT_EQ(p.status, 0) << p.out;
    for (const char* m : {"Meeting 1", "Meeting 2", "Meeting 3"})
        EXPECT_NE(p.out.find(m), std::string::npos) << m << "\n" << p.out;
}

// A note is a record of variable length: its first page and the pages its chain goes on
// to. A page that fails its checksum costs only the note it belongs to, and only when that
// note no longer reads as one.
TEST_F(TamperedCalendar, RepairKeepsTheNotesOfDamagedNotePagesThatStillRead) {
    add_activities(1, CalDate{11, 5, 1993}, "Agenda", "Budget, then the audit");
    add_activities(1, CalDate{11, 5, 1993}, "Minutes", "Written by Ann");
    add_activities(1, CalDate{11, 5, 1993}, "Report", std::string(5000, 'r'));
    const std::string dat = cal + "/note.DAT";
    std::string bytes = slurp(dat);
    // The first page of each note (type 2), in the order they were added, and the page each
    // one's chain goes on to (0 for none).
    std::vector<std::pair<size_t, size_t>> notes;
    for (size_t pg = 1; pg * 4096 < bytes.size(); ++pg)
        if (bytes[pg * 4096] == 2) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + pg * 4096 + 4);
            notes.push_back({pg, size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16});
        }
    ASSERT_EQ(notes.size(), 3u);
    ASSERT_EQ(notes[0].second, 0u);
    ASSERT_NE(notes[2].second, 0u) << "a note of 5,000 bytes takes two pages";
    const size_t agenda = notes[0].first, minutes = notes[1].first, report = notes[2].second;
    // Agenda: a byte past its text (the page fails, the note reads whole). Minutes: the NUL
    // that ends its text (the text runs on: it no longer reads as a note). Report: a byte of
    // its second page past its end.
    bytes[agenda * 4096 + 3000] ^= 0x20;
    bytes[minutes * 4096 + 12 + 10 + std::string("Written by Ann").size()] = 0x55;
    bytes[report * 4096 + 2000] ^= 0x01;
    spit(dat, bytes);
    auto page = [](size_t pg) { return "page " + std::to_string(pg); };

    Outcome k = run({kTool, "check", cal}, kToolGuard);
    EXPECT_EQ(k.status, 1) << k.out;
    for (size_t pg : {agenda, minutes, report})
        EXPECT_NE(k.out.find("note.DAT: " + page(pg) + " fails its checksum"), std::string::npos)
            << pg << "\n"
            << k.out;
    EXPECT_NE(k.out.find("note.DAT: " + page(agenda) +
                         ": 1 record(s) on it pass the record checks (repair keeps them), 0 do "
                         "not (repair quarantines them)"),
              std::string::npos)
        << k.out;
    EXPECT_NE(k.out.find("note.DAT: " + page(minutes) +
                         ": 0 record(s) on it pass the record checks (repair keeps them), 1 do "
                         "not (repair quarantines them)"),
              std::string::npos)
        << k.out;
    EXPECT_NE(k.out.find("note.DAT: " + page(report) + ": 1 record(s) on it pass"),
              std::string::npos)
        << k.out;

    Outcome r = run({kTool, "repair", cal}, kToolGuard);
    EXPECT_EQ(r.status, 0) << r.out;
    const char* kept =
        " fails its checksum: 1 record(s) on it pass the record checks and are "
        "kept, 0 quarantined";
    const char* lost =
        " fails its checksum: 0 record(s) on it pass the record checks and are "
        "kept, 1 quarantined";
    EXPECT_NE(r.out.find("note: note.DAT: " + page(agenda) + kept), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("note: note.DAT: " + page(minutes) + lost), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("note: note.DAT: " + page(report) + kept), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("note: clean, 2 records"), std::string::npos) << r.out;
    EXPECT_NE(slurp(cal + "/note.quarantine").find("note.DAT " + page(minutes) + " slot 0: "),
              std::string::npos);
    Outcome again = run({kTool, "check", cal}, kToolGuard);
    EXPECT_EQ(again.status, 0) << again.out;
    Outcome d = run({kTool, "dump", cal, "note"}, kToolGuard);
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find("\"Budget, then the audit\""), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("\"" + std::string(5000, 'r') + "\""), std::string::npos) << d.out;
    EXPECT_EQ(d.out.find("Written by Ann"), std::string::npos) << d.out;
}

TEST_F(TamperedCalendar, AMonthThatCouldNotBeReadIsSaidNotShownEmpty) {
    struct Case {
        const char* name;
        std::function<void(const std::string& cal)> damage;
        const char* shown;
        const char* status = "";  // the status line once the window is shown
    };
    const Case cases[] = {
        {"a byte flipped in the data page holding the three Activities (the first load)",
         [](auto& c) {
             std::string d = slurp(c + "/tasks.DAT");
             d[4096 + 12 + 1 + TaskRecord::kOffsetKind] ^= 0x40;
             spit(c + "/tasks.DAT", d);
         },
         "", "3 Activities could not be read; run varnola-store check"},
        {"a byte flipped in the DAT header",
         [](auto& c) {
             std::string d = slurp(c + "/tasks.DAT");
             d[84] ^= 1;
             spit(c + "/tasks.DAT", d);
         },
         "Database could not be opened. !"},
        {"a byte flipped in the IDX header (rebuilt: the month shows)",
         [](auto& c) {
             std::string d = slurp(c + "/tasks.IDX");
             d[84] ^= 1;
             spit(c + "/tasks.IDX", d);
         },
         ""},
        {"the IDX cut to 0 bytes (rebuilt: the month shows)",
         [](auto& c) { fs::resize_file(c + "/tasks.IDX", 0); }, ""},
    };
    const auto pristine = root + "/pristine";
    fs::copy(cal, pristine, fs::copy_options::recursive);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(cal);
        fs::copy(pristine, cal, fs::copy_options::recursive);
        k.damage(cal);
        write_settings(1);
        Outcome p = program(
            "wait-open VARNOLA 20000\nsleep 300\ntexts 230\nstate StatusWnd\nquit\n");
        EXPECT_NE(p.status, -1) << p.out;
        if (*k.status)
            EXPECT_NE(p.out.find(std::string("message=") + k.status), std::string::npos) << p.out;
        else if (*k.shown)
            EXPECT_NE(p.out.find(k.shown), std::string::npos) << p.out;
        else
            EXPECT_NE(p.out.find("Meeting 3"), std::string::npos) << p.out;
    }
}

// The Week view tells what the Month view tells: a set that could not be read in a message
// box, once per load, and skipped records on the status line; never an empty week in silence.
TEST_F(TamperedCalendar, AWeekThatCouldNotBeReadIsSaidNotShownEmpty) {
    struct Case {
        const char* name;
        std::function<void(const std::string& cal)> damage;
        bool lock_held;
        const char* message;  // the message box's text ("" for none)
        const char* status;   // the status line's text ("" when the week shows as stored)
        const char* steps;    // what the script does once the window is shown
    };
    const Case cases[] = {
        {"a byte flipped in the DAT header",
         [](auto& c) {
             std::string d = slurp(c + "/tasks.DAT");
             d[84] ^= 1;
             spit(c + "/tasks.DAT", d);
         },
         false, "Database could not be opened. !", "", ""},
        {"the tasks lock held by another process", [](auto&) {}, true,
         "Error 5 (2,11).\\nDatabase could not be opened. !", "", ""},
        {"a byte flipped in the data page holding the three Activities",
         [](auto& c) {
             std::string d = slurp(c + "/tasks.DAT");
             d[4096 + 12 + 1 + TaskRecord::kOffsetKind] ^= 0x40;
             spit(c + "/tasks.DAT", d);
         },
         // A week back and forward again: the status line of a running window.
         false, "", "3 Activities could not be read; run varnola-store check",
         "run 1589\nrun 1590\nsleep 300\n"},
        {"a byte flipped in the data page, seen by the first load at the start",
         [](auto& c) {
             std::string d = slurp(c + "/tasks.DAT");
             d[4096 + 12 + 1 + TaskRecord::kOffsetKind] ^= 0x40;
             spit(c + "/tasks.DAT", d);
         },
         false, "", "3 Activities could not be read; run varnola-store check", ""},
        {"the IDX cut to 0 bytes (rebuilt: the week shows)",
         [](auto& c) { fs::resize_file(c + "/tasks.IDX", 0); }, false, "", "", ""},
    };
    const auto pristine = root + "/pristine";
    fs::copy(cal, pristine, fs::copy_options::recursive);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(cal);
        fs::copy(pristine, cal, fs::copy_options::recursive);
        k.damage(cal);
        write_settings(1, 2);
        const pid_t holder = k.lock_held ? hold_tasks_lock() : 0;
        ASSERT_GE(holder, 0) << "the lock could not be taken for the test";
        Outcome p = program(std::string("wait-open VARNOLA 20000\nsleep 300\n") + k.steps +
                            "texts 200\nstate StatusWnd\nquit\n");
        release_tasks_lock(holder);
        EXPECT_NE(p.status, -1) << p.out;
        // Every box shown: the view's own and the one the alarms' read at the start shows
        // for the same set. The user is told once, not once by each.
        size_t boxes = 0, told = 0;
        for (size_t at = p.out.find("  message \""); at != std::string::npos;
             at = p.out.find("  message \"", at + 1)) {
            ++boxes;
            const std::string line = p.out.substr(at, p.out.find('\n', at) - at);
            if (*k.message && line.find(k.message) != std::string::npos) ++told;
        }
        if (*k.message) {
            EXPECT_EQ(told, 1u) << "told once\n" << p.out;
            EXPECT_EQ(boxes, 1u) << p.out;
        } else {
            EXPECT_EQ(boxes, 0u) << p.out;
        }
        if (*k.status) {
            EXPECT_NE(p.out.find(std::string("message=") + k.status), std::string::npos) << p.out;
        }
        if (!*k.message && !*k.status) {
            EXPECT_NE(p.out.find("Meeting 3"), std::string::npos) << p.out;
        }
    }
}

TEST_F(TamperedCalendar, WithTheTasksLockHeldTheWindowComesWithinOneLockTimeout) {
    write_settings(2);
    // The tool says once it holds the lock; the program starts after that.
    char name[] = "/tmp/varnola-hold-XXXXXX";
    const int fd = ::mkstemp(name);
    ASSERT_GE(fd, 0);
    const pid_t holder =
        varnola::testing::start_child({kTool, "hold-lock", cal, "tasks", "20"}, fd);
    ASSERT_GT(holder, 0);
    for (int i = 0; i < 200 && slurp(name).find("lock held") == std::string::npos; ++i)
        ::usleep(50000);
    ASSERT_NE(slurp(name).find("lock held"), std::string::npos);
    Outcome p = program(
        "wait-open VARNOLA 20000\n"
        "echo window shown\n"
        "sleep 300\n"
        "quit\n");
    ::kill(holder, SIGTERM);
    ::waitpid(holder, nullptr, 0);
    ::close(fd);
    ::unlink(name);
    EXPECT_NE(p.status, -1) << p.out;
    EXPECT_NE(p.out.find("Error 5 (2,11).\\nDatabase could not be opened. !"), std::string::npos)
        << p.out;
    // One timeout of 2 s for the whole start, not one per window that loads: the run as a
    // whole stays well below two of them plus the start itself.
    EXPECT_NE(p.out.find("window shown"), std::string::npos) << p.out;
    EXPECT_LT(p.seconds, 2 * 2.0 + 8.0) << p.out;
}

TEST_F(TamperedCalendar, HostileSettingsFilesStartWithTheDefaultsAndAMessage) {
    struct Case {
        const char* name;
        std::function<void(const std::string& ini)> plant;
        const char* reason;
    };
    const Case cases[] = {
        {"FIFO", [](auto& ini) { replace_with_fifo(ini); }, "(not a regular file)"},
        {"directory",
         [](auto& ini) {
             fs::remove_all(ini);
             fs::create_directory(ini);
         },
         "(Is a directory)"},
        {"symlink loop",
         [](auto& ini) {
             fs::remove_all(ini);
             fs::create_symlink(ini + ".other", ini);
             fs::create_symlink(ini, ini + ".other");
         },
         "(Too many levels of symbolic links)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string ini = config + "/VARNOLA.INI";
        k.plant(ini);
        const auto before = snapshot(config);
        // No calendar is known with the defaults: the start asks, the script cancels.
        Outcome p = program(
            "answer ok\n"
            "wait-open 2058 20000\n"
            "click 2058/2\n"
            "quit\n");
        EXPECT_NE(p.status, -1) << p.out;
        EXPECT_LT(p.seconds, 5.0 * 4) << p.out;
        EXPECT_NE(p.out.find("The settings file " + ini + " could not be read " + k.reason),
                  std::string::npos)
            << p.out;
        EXPECT_TRUE(snapshot(config) == before) << "something was written over it";
        std::error_code ec;
        fs::remove(ini + ".other", ec);
        fs::remove(ini, ec);
        fs::remove_all(ini, ec);
    }
}

// A save the store refuses (the tasks lock held by another process) says it failed to write,
// and the dialog stays open with what the user typed; a later try once the lock is free
// stores it, once. For a new Activity (the lock held from the start) and for an edit of a
// stored one (the lock taken once its dialog is open: the edit reads the stored record first).
TEST_F(TamperedCalendar, ASaveThatFailsKeepsTheDialogOpenWithTheInput) {
    struct Case {
        const char* name;
        int view;            // the view the program starts in
        bool lock_at_start;  // held before the program starts, else once the dialog is open
        const char* open_dialog;
        const char* typed;   // what the description field holds after typing (the
                             // field's text is selected when it takes the focus)
        const char* dumped;  // the stored Activities' descriptions afterwards, in serial order
    };
    const Case cases[] = {
        {"a new Activity", 3, true,
         // The start's open meets the held lock too: its message is answered.
         "answer ok\nwait-open VARNOLA 20000\nkey Ctrl+S\nwait-open 2025 20000\n"
         "type 2025/965 Budget review\n",
         "Budget review", "Meeting 1,Meeting 2,Meeting 3,Budget review"},
        {"an edit of a stored Activity", 1, false,
         "wait-open VARNOLA 20000\nclick 800\nkey Return 800\nwait-open 2025 20000\n"
         "type 2025/965 Moved meeting\n",
         "Moved meeting", "Meeting 1,Meeting 2,Meeting 3,Moved meeting"},
    };
    const auto pristine = root + "/pristine";
    fs::copy(cal, pristine, fs::copy_options::recursive);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove_all(cal);
        fs::copy(pristine, cal, fs::copy_options::recursive);
        // The Day view shows today: one Activity of today's to edit (none for the new one,
        // whose conflict check would find it).
        if (k.view == 1) add_activities(1, CalDate{12, 5, 1993}, "Today");
        write_settings(1, k.view);
        pid_t holder = k.lock_at_start ? hold_tasks_lock() : 0;
        ASSERT_GE(holder, 0) << "the lock could not be taken for the test";
        spit(root + "/script.txt",
             std::string(k.open_dialog) +
                 // The test takes the lock on seeing this line (when not held yet).
                 "echo the dialog is open\nsleep 6000\n"
                 "click 2025/1\nanswer ok\nsleep 300\n"
                 "expect 2025/965 text " +
                 k.typed +
                 "\necho the dialog kept the input\n"
                 // The test frees the lock on seeing that line; Ok then stores it once.
                 "sleep 4000\nclick 2025/1\nwait-closed 2025 20000\nquit\n");
        char out_name[] = "/tmp/varnola-save-XXXXXX";
        const int out_fd = ::mkstemp(out_name);
        ASSERT_GE(out_fd, 0);
        const auto env = program_env();
        const pid_t prog = varnola::testing::start_child(
            {kProgram, "--script", root + "/script.txt"}, out_fd, [&] {
                for (const auto& [key, v] : env) ::setenv(key.c_str(), v.c_str(), 1);
                ::alarm(kProgramGuard);
                return true;
            });
        ASSERT_GT(prog, 0);
        // Waits for the program to print `line` (false when it ended first).
        int st = 0;
        bool ended = false;
        auto wait_for = [&](const char* line) {
            for (int i = 0; i < 20 * int(kProgramGuard) && !ended; ++i) {
                if (slurp(out_name).find(line) != std::string::npos) return true;
                ended = ::waitpid(prog, &st, WNOHANG) == prog;
                if (!ended) ::usleep(50000);
            }
            return false;
        };
        if (!k.lock_at_start && wait_for("  the dialog is open")) holder = hold_tasks_lock();
        EXPECT_GT(holder, 0) << "the lock could not be taken for the test";
        wait_for("  the dialog kept the input");
        release_tasks_lock(holder);
        if (!ended) ::waitpid(prog, &st, 0);
        const std::string out = slurp(out_name);
        ::close(out_fd);
        ::unlink(out_name);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
        // The save's own message after Ok: the write failed at the lock.
        const size_t ok_at = out.find("click 2025/1");
        ASSERT_NE(ok_at, std::string::npos) << out;
        EXPECT_NE(out.find("Error 5 (2,11) writing task to tasks.idx", ok_at), std::string::npos)
            << out;
        // One box for one Ok: the conflict check, which met the lock first, says nothing more.
        EXPECT_EQ(out.find("Database could not be opened", ok_at), std::string::npos) << out;
        EXPECT_EQ(out.find("Database read error", ok_at), std::string::npos) << out;
        EXPECT_NE(out.find("  the dialog kept the input"), std::string::npos) << out;
        Outcome d = run({kTool, "dump", cal, "tasks"}, kToolGuard);
        EXPECT_EQ(descriptions(d.out), k.dumped) << d.out;
    }
}

// Root reads and writes every file, so these cases run the program as nobody: a settings
// file nobody may read, and a settings folder nobody may write.
TEST_F(TamperedCalendar, AnUnreadableSettingsFileAndAReadOnlySettingsFolderAreSaid) {
    const passwd* found = ::getpwnam("nobody");
    ASSERT_NE(found, nullptr);
    const passwd nobody = *found;
    const std::string ini = config + "/VARNOLA.INI";
    {
        SCOPED_TRACE("a settings file nobody may read, in a folder nobody may write");
        // The folder is nobody's: a run that wrote over the file could.
        ASSERT_EQ(::chown(config.c_str(), nobody.pw_uid, nobody.pw_gid), 0);
        ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
        const auto before = snapshot(config);
        // With the defaults no calendar is known: the start asks, the script cancels.
        Outcome p = program(
            "answer ok\n"
            "wait-open 2058 20000\n"
            "click 2058/2\n"
            "quit\n",
            &nobody);
        EXPECT_NE(p.status, -1) << p.out;
        EXPECT_NE(p.out.find("The settings file " + ini +
                             " could not be read (Permission denied).\\nVarnola starts with its "
                             "default settings."),
                  std::string::npos)
            << p.out;
        EXPECT_TRUE(snapshot(config) == before) << "something was written over it\n" << p.out;
    }
    {
        SCOPED_TRACE("a settings folder nobody may write");
        ASSERT_EQ(::chown(config.c_str(), 0, 0), 0);
        write_settings(1);
        ASSERT_EQ(::chmod(ini.c_str(), 0644), 0);
        // The calendar is nobody's, so the run opens it and stores its config record there.
        for (const auto& e : fs::recursive_directory_iterator(cal))
            ASSERT_EQ(::lchown(e.path().c_str(), nobody.pw_uid, nobody.pw_gid), 0);
        ASSERT_EQ(::chown(cal.c_str(), nobody.pw_uid, nobody.pw_gid), 0);
        const auto before = snapshot(config);
        // The exit's message is answered from the queue.
        Outcome p = program(
            "wait-open VARNOLA 20000\n"
            "sleep 300\n"
            "texts 230\n"
            "answer ok\n"
            "quit\n",
            &nobody);
        EXPECT_EQ(p.status, 0) << p.out;
        EXPECT_NE(p.out.find("Meeting 1"), std::string::npos) << p.out;
        // The exit's write fails, and says so before the program ends.
        EXPECT_NE(
            p.out.find("The settings file " + ini + " could not be written (Permission denied)."),
            std::string::npos)
            << p.out;
        EXPECT_TRUE(snapshot(config) == before) << p.out;
    }
}

}  // namespace
