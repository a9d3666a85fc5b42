/*
 * Checks how settings are read from profile text, with their fallbacks and limits, and that
 * writing them leaves the rest of the user's file alone. Reading is mostly tested on literal text
 * parsed in memory by ini(), which needs no disk. Writing goes through a Profile on a path in the
 * scratch directory of SettingsDisk, and the result is checked as raw text or by loading it again.
 * The tables stream their input into the failure message, so a failing row can be told from its
 * neighbours.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "shell/settings.h"

namespace varnola {
namespace {

namespace fs = std::filesystem;

ProfileFile ini(const std::string& text) { return ProfileFile::parse(text); }

// The directory name joins the process id and the test name, so test processes running side by
// side don't share a file. SetUp clears that directory but doesn't create it, so the first write
// in a test has to succeed with the parent folder missing.
class SettingsDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("vset" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        path_ = (dir_ / "VARNOLA.INI").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string contents() {
        std::string s;
        EXPECT_EQ(read_file(system_file_io(), path_, s), 0);
        return s;
    }
    fs::path dir_;
    std::string path_;
    Profile make() { return Profile(system_file_io(), path_); }
};

TEST(Settings, NoFileGivesBuiltInDefaults) {
    Settings s = read_settings(ProfileFile());
    EXPECT_EQ(s.view, 2);
    EXPECT_EQ(s.show, 1);
    EXPECT_FALSE(starts_maximised(s));
    EXPECT_EQ(s.colors[0], rgb(0, 255, 0));
    EXPECT_EQ(s.colors[1], 0xFF0000u);  // blue is the high byte
    EXPECT_EQ(s.colors[2], 0x0000FFu);  // red the low one
    EXPECT_EQ(s.colors[5], rgb(128, 128, 128));
    EXPECT_EQ(s.colors[11], rgb(0, 255, 255));
    for (const FontSetting& f : s.fonts) EXPECT_EQ(f, FontSetting{});
    for (int cmd : s.function_keys) EXPECT_EQ(cmd, 0);
    EXPECT_EQ(read_time_granularity(ProfileFile()), 5);
    EXPECT_EQ(read_purge_defaults(ProfileFile()).age_limit, 50);
    EXPECT_TRUE(read_purge_defaults(ProfileFile()).query);
    EXPECT_EQ(read_done_cleanup_interval(ProfileFile()), 0);
    EXPECT_FALSE(read_ellipse(ProfileFile()));
    EXPECT_EQ(read_current_path(ProfileFile()), std::nullopt);
    EXPECT_TRUE(read_setups(ProfileFile()).empty());
    EXPECT_EQ(read_intl(ProfileFile()), IntlSettings{});
    EXPECT_EQ(read_intl(ProfileFile()).s2359, "PM");
}

// A missing or blank value gives 2, while a value that is present but outside 1 to 6 gives 1.
// Numbers are read from the leading digits: 3rd gives 3, and abc has none and ends up with the out
// of range values. Names match in either case, and blanks around the value are dropped.
TEST(Settings, ViewRules) {
    struct Case {
        const char* file;
        int want;
    } cases[] = {
        {"", 2},  // no key: Week
        {"[VIEW]\nSHOW=3\n", 2},
        {"[VIEW]\nVIEW=\n", 2},
        {"[VIEW]\nVIEW=0\n", 1},
        {"[VIEW]\nVIEW=7\n", 1},
        {"[VIEW]\nVIEW=9\n", 1},
        {"[VIEW]\nVIEW=-1\n", 1},
        {"[VIEW]\nVIEW=abc\n", 1},
        {"[VIEW]\nVIEW=1\n", 1},
        {"[view]\nview=6\n", 6},
        {"[VIEW]\nVIEW= 4 \n", 4},
        {"[VIEW]\nVIEW=3rd\n", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(read_view(ini(c.file)), c.want) << c.file;
    EXPECT_TRUE(starts_maximised(read_settings(ini("[VIEW]\nSHOW=3\n"))));
    EXPECT_FALSE(starts_maximised(read_settings(ini("[VIEW]\nSHOW=0\n"))));
}

// A colour is one decimal number with red in the low byte, so 255 is pure red and 8421504, which
// is 128 * 65536 + 128 * 256 + 128, is mid grey. A missing key keeps the built-in colour too.
// Other text is converted, so abc becomes black instead of falling back.
TEST(Settings, ColoursKeepBuiltInOnlyForZZZZOrBlank) {
    Settings s =
        read_settings(ini("[Colors]\nColor3=ZZZZ\nColor5=ZZZZ\nColor0=255\nColor1=abc\nColor2=-1\n"
                          "Color4=\nColor12=8421504\n"));
    EXPECT_EQ(s.colors[3], rgb(0, 0, 0));  // the week grid stays black
    EXPECT_EQ(s.colors[5], rgb(128, 128, 128));
    EXPECT_EQ(s.colors[0], rgb(255, 0, 0));
    EXPECT_EQ(red_of(s.colors[0]), 255);
    EXPECT_EQ(s.colors[1], 0u);  // not a number reads as 0
    EXPECT_EQ(s.colors[2], 0xFFFFFFFFu);
    EXPECT_EQ(s.colors[4], rgb(255, 255, 255));
    EXPECT_EQ(s.colors[12], rgb(128, 128, 128));
    EXPECT_EQ(s.colors[6], kColorElements[6].builtin);
    EXPECT_EQ(kColorElements[12].element, 964);
}

// The value is a face followed by up to six numbers. Fields past the end of the text keep the
// defaults 12,0,400,0,0,0, but a field that is there and empty reads as 0: Arial alone has height
// 12, while Arial,,1 has height 0. Fields after the seventh are ignored.
TEST(Settings, FontValues) {
    struct Case {
        const char* value;
        FontSetting want;
    } cases[] = {
        {"Arial", {"Arial", 12, 0, 400, 0, 0, 0}},  // only a face
        {"Arial,14", {"Arial", 14, 0, 400, 0, 0, 0}},
        {"Arial,,1", {"Arial", 0, 1, 400, 0, 0, 0}},  // an empty field still counts
        {"Times New Roman,-13,1,700,1,1,255", {"Times New Roman", -13, 1, 700, 1, 1, 255}},
        {",10", {"", 10, 0, 400, 0, 0, 0}},
        {"A,1,2,3,4,5,6,7,8", {"A", 1, 2, 3, 4, 5, 6}},
        {"B,x,1y,,,,4294967295", {"B", 0, 1, 0, 0, 0, 0xFFFFFFFFu}},
        {"Courier,10,0,400,0,0,", {"Courier", 10, 0, 400, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_font_setting(c.value), c.want) << c.value;
    EXPECT_EQ(format_font_setting({"Times New Roman", -13, 1, 700, 1, 1, 255}),
              "Times New Roman,-13,1,700,1,1,255");
    // The last field is unsigned in memory but printed signed, so 4294967295 comes out as -1.
    EXPECT_EQ(format_font_setting({"B", 0, 1, 0, 0, 0, 0xFFFFFFFFu}), "B,0,1,0,0,0,-1");
    // A comma in the face would shift the fields after it and a line break would end the entry
    // early, so both are dropped when writing.
    EXPECT_EQ(format_font_setting({"Bad,face\n", 8, 0, 400, 0, 0, 0}), "Badface,8,0,400,0,0,0");
    EXPECT_EQ(format_font_setting(FontSetting{}), kDefaultFontValue);

    // The blank Font5 gets the whole default font, whereas a value such as ,10 above counts as
    // given and yields an empty face.
    Settings s = read_settings(ini("[FONTS]\nFont2=Gill Sans\nFont5=\nFont7=Helv,10\n"));
    EXPECT_EQ(s.fonts[2], (FontSetting{"Gill Sans", 12, 0, 400, 0, 0, 0}));
    EXPECT_EQ(s.fonts[5], FontSetting{});
    EXPECT_EQ(s.fonts[7].height, 10);
}

TEST(Settings, FunctionKeysAndTimeGranularity) {
    // Stored names count from F0, one below the key they stand for, and the array uses the same
    // zero-based index. F12=1600 lies past F11 and must not end up in slot 11, where abc reads as
    // 0.
    Settings s = read_settings(ini("[Keys]\nF0=1504\nF1=1555\nF11=abc\nF12=1600\n"));
    EXPECT_EQ(s.function_keys[0], 1504);  // key F1
    EXPECT_EQ(s.function_keys[1], 1555);  // key F2
    EXPECT_EQ(s.function_keys[11], 0);    // key F12
    EXPECT_EQ(function_key_key(1), "F0");
    EXPECT_EQ(function_key_key(12), "F11");

    // Of the steps tried, 1, 5, 15 and 60 are accepted and the rest give 5, so 30 isn't rounded to
    // a neighbour. Trailing text is ignored.
    struct Case {
        const char* value;
        int want;
    } steps[] = {{"1", 1},  {"5", 5},   {"15", 15}, {"60", 60}, {"0", 5},  {"2", 5},
                 {"30", 5}, {"-15", 5}, {"abc", 5}, {"", 5},    {"61", 5}, {"15 min", 15}};
    for (const Case& c : steps)
        EXPECT_EQ(read_time_granularity(
                      ini(std::string("[TIMEGRANULARITY]\nTIMEGRANULARITY=") + c.value + "\n")),
                  c.want)
            << c.value;
}

TEST_F(SettingsDisk, FirstExitWritesEverythingAndKeepsTheRest) {
    Profile p = make();
    Settings s = read_settings(p.load());
    // SHOW is written after s was loaded, so s.show still holds 1. The reload below expects 3, so
    // saving s at exit must not put its stale value back.
    ASSERT_EQ(write_show_maximised(p), 0);
    s.view = 3;
    s.colors[4] = rgb(1, 2, 3);
    s.fonts[2].face = "NoSuchFace";  // written back as read, whatever the system would use
    s.function_keys[0] = 1504;
    ASSERT_EQ(write_exit_settings(p, s), 0);
    std::string text = contents();
    // The newline before and the equals sign after pin down the whole key name, so Color11= can't
    // pass for Color1=.
    for (int n = 0; n < kColorElementCount; ++n)
        EXPECT_NE(text.find("\n" + color_key(n) + "="), std::string::npos) << n;
    for (int n = 0; n < kFontElementCount; ++n)
        EXPECT_NE(text.find("\n" + font_key(n) + "="), std::string::npos) << n;
    for (int n = 1; n <= kFunctionKeyCount; ++n)
        EXPECT_NE(text.find("\n" + function_key_key(n) + "="), std::string::npos) << n;
    // rgb(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121.
    EXPECT_NE(text.find("Color4=197121\n"), std::string::npos);
    EXPECT_NE(text.find("Font2=NoSuchFace,12,0,400,0,0,0\n"), std::string::npos);
    // This colour wasn't changed, so the built-in rgb(0, 255, 255) is written out: 255 * 256 + 255
    // * 65536 = 16776960.
    EXPECT_NE(text.find("Color11=16776960\n"), std::string::npos);

    Settings back = read_settings(p.load());
    EXPECT_EQ(back.view, 3);
    EXPECT_EQ(back.show, 3);
    EXPECT_EQ(back.colors, s.colors);
    EXPECT_EQ(back.fonts, s.fonts);
    EXPECT_EQ(back.function_keys, s.function_keys);

    // Another copy records a calendar and a tune while this one runs; this one's exit keeps
    // them and the user's comments.
    ASSERT_EQ(write_file_atomic(system_file_io(), path_,
                                "; mine\n[ALARMTUNES]\nBells=1/2\n" + contents()),
              0);
    // p was created before the outside edit, so the new lines survive only if a write starts from
    // the file as it is now, not from an earlier load.
    ASSERT_EQ(write_setup(p, "/srv/cal", "Team"), 0);
    s.view = 5;
    ASSERT_EQ(write_exit_settings(p, s), 0);
    ProfileFile f = p.load();
    // With a start of 0, rfind can match only at the front, so this checks that the file still
    // begins with those lines.
    EXPECT_EQ(contents().rfind("; mine\n[ALARMTUNES]\nBells=1/2\n", 0), 0u);
    EXPECT_EQ(read_setups(f), (std::vector<CalendarEntry>{{"/srv/cal", "Team"}}));
    EXPECT_EQ(read_view(f), 5);
}

// Brackets can belong to the directory or to the name, so no simple cut works. Cutting at the last
// opening bracket would spoil the name Team (old), and cutting at the first would spoil the listed
// directory /srv/x (2)/cal. The spelling in PATH wins over that in [SETUPS] when they differ in
// case.
TEST(Settings, CurrentPathWithBlanksInDirectories) {
    struct Case {
        const char* file;
        std::optional<CalendarEntry> want;
    } cases[] = {
        {"[CURRENT PATH]\nPATH=/home/ann/cal (Team)\n", CalendarEntry{"/home/ann/cal", "Team"}},
        {"[CURRENT PATH]\nPATH=/home/ann/cal ()\n", CalendarEntry{"/home/ann/cal", ""}},
        {"[CURRENT PATH]\nPATH=C:\\VCAL\n", CalendarEntry{"C:\\VCAL", ""}},
        {"[CURRENT PATH]\nPATH=/home/ann/My Cal (Team (old))\n",
         CalendarEntry{"/home/ann/My Cal", "Team (old)"}},
        {"[SETUPS]\n/srv/x (2)/cal=N\n[CURRENT PATH]\nPATH=/srv/x (2)/cal (N)\n",
         CalendarEntry{"/srv/x (2)/cal", "N"}},
        {"[SETUPS]\n/SRV/X (2)/cal=N\n[CURRENT PATH]\nPATH=/srv/x (2)/cal (N)\n",
         CalendarEntry{"/srv/x (2)/cal", "N"}},
        {"[CURRENT PATH]\nPATH=\n", std::nullopt},
        {"[CURRENT PATH]\nUSERNAME=\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_current_path(ini(c.file)), c.want) << c.file;
    EXPECT_EQ(format_current_path("/a b/c", "Name"), "/a b/c (Name)");
}

// A directory is stored as a key in [SETUPS], so text that would change how its line parses is
// refused: an equals sign would end the key and a line break the line. A semicolon or opening
// bracket matters only in front, where it would start a comment or a section, so /srv/cal;old/[x]
// passes.
TEST(Settings, CalendarDirectoriesThatCannotBeKeys) {
    struct Case {
        const char* dir;
        CalendarDirProblem want;
    } cases[] = {
        {"/home/ann/My Calendars/team-a.v2", CalendarDirProblem::None},
        {"/srv/cal;old/[x]", CalendarDirProblem::None},
        {"", CalendarDirProblem::Empty},
        {"/srv/a=b", CalendarDirProblem::Equals},
        {"/srv/a\nb", CalendarDirProblem::LineBreak},
        {"/srv/a\rb", CalendarDirProblem::LineBreak},
        {";srv", CalendarDirProblem::LeadingSemicolon},
        {"[srv]", CalendarDirProblem::LeadingBracket},
        {"/srv/cal ", CalendarDirProblem::OuterBlank},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_calendar_dir(c.dir), c.want) << c.dir;
        EXPECT_EQ(calendar_dir_problem_text(c.want, c.dir).empty(),
                  c.want == CalendarDirProblem::None)
            << c.dir;
    }
    // Keys match in either case, so on a case-sensitive file system /srv/cal and /srv/Cal would
    // share one entry. The exact spelling is accepted, since it is the same directory again.
    ProfileFile listed = ini("[SETUPS]\n/srv/Cal=x\n");
    EXPECT_EQ(check_calendar_dir("/srv/cal", &listed), CalendarDirProblem::CaseClash);
    EXPECT_EQ(check_calendar_dir("/srv/Cal", &listed), CalendarDirProblem::None);
    EXPECT_NE(calendar_dir_problem_text(CalendarDirProblem::Equals, "/srv/a=b").find("/srv/a=b"),
              std::string::npos);
}

TEST_F(SettingsDisk, CalendarListWritesAndRefusals) {
    Profile p = make();
    EXPECT_EQ(write_setup(p, "/srv/a=b", "x"), -EINVAL);
    EXPECT_EQ(write_current_path(p, "[x", "x", true), -EINVAL);
    // A refusal has to come before the write: not even an empty file may be left behind.
    EXPECT_FALSE(fs::exists(path_));
    ASSERT_EQ(write_setup(p, "/srv/b", "B"), 0);
    ASSERT_EQ(write_setup(p, "/srv/a dir", ""), 0);
    ASSERT_EQ(write_setup(p, "/srv/c", "two\nlines"), 0);
    ASSERT_EQ(write_current_path(p, "/srv/a dir", "", true), 0);
    EXPECT_EQ(contents(),
              "[SETUPS]\n/srv/b=B\n/srv/a dir=\n/srv/c=twolines\n\n"
              "[CURRENT PATH]\nPATH=/srv/a dir ()\nUSERNAME=\n");
    EXPECT_EQ(read_current_path(p.load()), (CalendarEntry{"/srv/a dir", ""}));
    ASSERT_EQ(delete_setup(p, "/SRV/B"), 0);
    ASSERT_EQ(delete_current_path(p), 0);
    EXPECT_EQ(read_setups(p.load()),
              (std::vector<CalendarEntry>{{"/srv/a dir", ""}, {"/srv/c", "twolines"}}));
    EXPECT_EQ(read_current_path(p.load()), std::nullopt);
}

TEST_F(SettingsDisk, OtherKeysReadAndWritten) {
    Profile p = make();
    ASSERT_EQ(write_time_granularity(p, 15), 0);
    ASSERT_EQ(write_purge_defaults(p, {30, false}), 0);
    // write_file_atomic replaces the whole file, so the current contents go in front to keep what
    // the two calls above stored.
    ASSERT_EQ(
        write_file_atomic(system_file_io(), path_,
                          contents() + "[ALARMTUNES]\nZeta=1/1\nAlpha=2/2\n[Done Task Cleanup]\n"
                                       "Interval=14\n[VARNOLA]\nELLIPSE=1\n"),
        0);
    ProfileFile f = p.load();
    EXPECT_EQ(read_time_granularity(f), 15);
    EXPECT_EQ(read_purge_defaults(f).age_limit, 30);
    EXPECT_FALSE(read_purge_defaults(f).query);
    // Names come in file order, not sorted, so Zeta stays before Alpha.
    EXPECT_EQ(read_alarm_tune_names(f), (std::vector<std::string>{"Zeta", "Alpha"}));
    EXPECT_EQ(read_alarm_tune_notes(f, "alpha"), "2/2");
    EXPECT_EQ(read_alarm_tune_notes(f, "Gone"), kDefaultTuneNotes);
    EXPECT_EQ(read_done_cleanup_interval(f), 14);
    EXPECT_TRUE(read_ellipse(f));
}

TEST(Settings, WinIniValues) {
    // Some values are cut down and others are taken whole: of the date separator -. only the first
    // character counts, while the run, device and devices texts keep their commas.
    ProfileFile win =
        ini("[intl]\niTime=1\nsDate=-.\nsTime=\xc2\xb7x\ns1159=vorm.\ns2359=\n"
            "[windows]\nrun=clock,VARNOLA\ndevice=PostScript,PSCRIPT,LPT1:\nNullPort=None\n"
            "[devices]\nPostScript=PSCRIPT,LPT1:,FILE:\nHP=HPPCL,LPT2:\n");
    IntlSettings i = read_intl(win);
    EXPECT_EQ(i.iTime, 1);
    EXPECT_EQ(i.sDate, "-");
    EXPECT_EQ(i.sTime, "\xc2\xb7");  // one character, two bytes
    EXPECT_EQ(i.s1159, "vorm");
    EXPECT_EQ(i.s2359, "");  // an empty text is a choice, not a missing key
    EXPECT_EQ(read_windows_run(win), "clock,VARNOLA");
    EXPECT_EQ(read_default_printer(win), "PostScript,PSCRIPT,LPT1:");
    EXPECT_EQ(read_null_port(win), "None");
    auto devices = read_printer_devices(win);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].first, "HP");
    EXPECT_EQ(devices[0].second, "PSCRIPT,LPT1:,FILE:");
    // The lead byte announces three bytes but the text ends after two, so the reader has to stop
    // at the end of the text.
    EXPECT_EQ(read_intl(ini("[intl]\nsDate=\xe2\x80")).sDate, "\xe2\x80");  // broken: no crash
}

}  // namespace
}  // namespace varnola

namespace varnola {
namespace {

// Values are held between 1 and 600. Here abc counts as a number that is too low and is raised to
// 1, unlike CACHEPAGES below, where it gives the default.
TEST(LockTimeoutSetting, DefaultsToTenSecondsAndStaysInRange) {
    struct Case {
        const char* text;
        int seconds;
    } cases[] = {{"", 10}, {"[VARNOLA]\nLOCKTIMEOUT=3\n", 3}, {"[VARNOLA]\nLOCKTIMEOUT=0\n", 1},
                 {"[VARNOLA]\nLOCKTIMEOUT=-5\n", 1}, {"[VARNOLA]\nLOCKTIMEOUT=99999\n", 600},
                 {"[VARNOLA]\nLOCKTIMEOUT=abc\n", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(read_lock_timeout_seconds(ProfileFile::parse(c.text)), c.seconds) << c.text;
}

TEST(CachePagesSetting, UnsetOrUnreadableIsTheDefaultAndNumbersAreClamped) {
    // The default and the upper limit depend on the machine's memory, so those expected values are
    // worked out with page_cache_budget and only the floor of 256 is a plain number. The number in
    // the last row doesn't fit in 64 bits and must act like a merely huge one, not wrap round or
    // count as unreadable.
    const uint64_t mem = physical_memory_bytes();
    const size_t fallback = page_cache_budget(-1, mem);
    struct Case {
        const char* text;
        size_t pages;
    } cases[] = {
        {"", fallback},
        {"[VARNOLA]\nCACHEPAGES=abc\n", fallback},
        {"[VARNOLA]\nCACHEPAGES=3000\n", page_cache_budget(3000, mem)},
        {"[VARNOLA]\nCACHEPAGES=0\n", 256},
        {"[VARNOLA]\nCACHEPAGES=-7\n", 256},
        {"[VARNOLA]\nCACHEPAGES=1000000000\n", page_cache_budget(1000000000, mem)},
        {"[VARNOLA]\nCACHEPAGES=99999999999999999999999\n", page_cache_budget(1000000000, mem)}};
    for (const Case& c : cases)
        EXPECT_EQ(read_cache_pages(ProfileFile::parse(c.text)), c.pages) << c.text;
    // Checks the cap without page_cache_budget, on which the rows above rely. With 8 GiB the bound
    // is 8589934592 / 2 / 4096 + 256 = 1048832 pages; the added 256 leaves room for the floor on a
    // very small machine.
    EXPECT_LE(read_cache_pages(ProfileFile::parse("[VARNOLA]\nCACHEPAGES=1000000000\n")),
              mem / 2 / 4096 + 256);
}

}  // namespace
}  // namespace varnola
