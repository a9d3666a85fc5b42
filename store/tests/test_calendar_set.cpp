/*
 * Runs set-up, creation, validation and search of calendars on disk and checks the files, records,
 * settings entries and messages they leave. The functions ask and report through a recording
 * prompter: a test queues its yes or no answers before the call, they are used up in the order the
 * questions come, and the shown prompts are read afterwards. That record is kept until cleared, so
 * a count covers all calls since then. Sets are opened through OpenSets before records are read
 * directly from the store.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/clock.h"
#include "platform/tests/child_process.h"
#include "store/calendar_set.h"
#include "store/password_digest.h"
#include "store/record_codec.h"
#include "store/resources.h"
#include "store/tests/calendar_fixture.h"

namespace varnola {
namespace {

using testing_support::CalendarFixture;
namespace text = calendar_text;

// Pins the program clock to one moment, so that creation stamps can be compared byte for byte.
class CalendarSetTest : public CalendarFixture {
  protected:
    void SetUp() override {
        CalendarFixture::SetUp();
        ASSERT_TRUE(parse_iso_moment("1993-05-10T09:44:59", moment));
        clock = std::make_unique<OffsetClock>(moment, false);
        set_program_clock(clock.get());
    }
    void TearDown() override {
        // The program clock was given a bare pointer to this fixture's clock, so it is taken back
        // before the fixture and its clock are destroyed.
        set_program_clock(nullptr);
        CalendarFixture::TearDown();
    }

    // An empty current means that no calendar is in use. A test that wants special user settings
    // changes config before the call.
    SetupResult setup(const std::string& dir, const std::string& user, const std::string& name,
                      const std::string& current = "") {
        SetupContext ctx{store, *ini, current, config};
        return set_up_calendar(ctx, dir, user, name);
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& s : prompts.shown()) out.push_back(s.prompt.title);
        return out;
    }
    // Adds a record in which only the name is set by hand; the write goes through locked_write,
    // where zero means success. The asserts leave only this helper, so a failure in it does not
    // stop the calling test.
    void add_calendar_record(const std::string& dir, const std::string& name) {
        CalendarDb d{store, dir};
        OpenSets sets(d, {kConfigFile});
        ASSERT_TRUE(sets.ok());
        CalendarRecord rec;
        rec.name = name;
        auto bytes = encode_calendar_record(rec);
        ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kConfigFile, bytes.data()); }), 0);
    }

    LocalMoment moment;
    std::unique_ptr<OffsetClock> clock;
    UserConfigRecord config;
};

TEST_F(CalendarSetTest, SetupMakesTheFilesFoldersRecordsAndSettingsEntries) {
    const std::string dir = root + "/my cal";  // blanks are possible in directory names
    config.working_week = 0x7F;                // the in-memory record becomes the stored one
    ASSERT_EQ(setup(dir, "Ann Smith", "Team (north)"), SetupResult::Created);
    EXPECT_TRUE(prompts.shown().empty()) << prompts.last().prompt.text;

    EXPECT_TRUE(check_calendar(dir).valid());
    for (const char* sub : {"OBJ", "OBJ/CB", "MAIL"})
        EXPECT_TRUE(std::filesystem::is_directory(dir + "/" + sub)) << sub;

    // The calendar record, byte by byte.
    CalendarDb d{store, dir};
    {
        OpenSets sets(d, {kConfigFile});
        ASSERT_TRUE(sets.ok());
        // One is the calendar record under key 1, checked below; the other is the user's
        // configuration, read further down.
        EXPECT_EQ(store.record_count(kConfigFile), 2);
        std::array<uint8_t, 255> got{};
        const KeyBytes key = key_of(store, kConfigUserIndex, 1);
        ASSERT_EQ(store.read_equal(kConfigUserIndex, key.bytes, got.data()), 0);
        // Starts out all zero, so the comparison also demands zeros in every byte not filled in
        // below.
        std::array<uint8_t, 255> want{};
        want[2] = 1;
        const std::string name = "Team (north)";
        std::copy(name.begin(), name.end(), want.begin() + 6);
        // The pinned moment as day, month and year with the low byte first (1993 is 0x07C9, so C9
        // 07), then seconds, minutes, hours and a zero byte.
        const uint8_t created[] = {10, 5, 1993 & 0xFF, 1993 >> 8, 59, 44, 9, 0};
        std::copy(std::begin(created), std::end(created), want.begin() + 234);
        want[250] = 1;
        EXPECT_EQ(got, want);
    }

    ResourceRecord user;
    ASSERT_TRUE(read_resource(d, kSetupUserId, user));
    EXPECT_EQ(user.description, "Ann Smith");
    EXPECT_EQ(user.login_name, "");
    EXPECT_EQ(user.owner, 0u);
    EXPECT_EQ(user.value142, 2);
    EXPECT_TRUE(password_matches(user.password, kSetupUserId, ""));

    UserConfigRecord stored;
    ASSERT_TRUE(read_config(d, kSetupUserId, stored));
    EXPECT_EQ(stored.id, kSetupUserId);
    EXPECT_EQ(stored, config);
    EXPECT_EQ(stored.working_week, 0x7F);

    const ProfileFile f = ini->load();
    EXPECT_EQ(read_setups(f), (std::vector<CalendarEntry>{{dir, "Team (north)"}}));
    EXPECT_EQ(read_current_path(f), (CalendarEntry{dir, "Team (north)"}));
    // Present but empty, which differs from an entry that does not exist: that would give no
    // value.
    EXPECT_EQ(f.get(ini::kCurrentPath, ini::kUserName), std::optional<std::string>(""));

    // The wait window showed the work and was closed.
    ASSERT_EQ(prompts.waits().size(), 1u);
    const auto& lines = prompts.waits()[0]->line1;
    EXPECT_EQ(lines, (std::vector<std::string>{text::kWaitCreating, text::kCreatingDirs,
                                               text::kCreatingDbs, text::kCreated}));
    EXPECT_FALSE(prompts.waits()[0]->open);
}

TEST_F(CalendarSetTest, SetupRefusesDirectoriesWithTheirMessages) {
    struct Case {
        std::string dir;
        std::string want;
    };
    const std::string eq = root + "/a=b";
    // Only the settings entry exists, not the folder, so the clash of /LISTED with /Listed must
    // come from the list and not from the disk.
    ASSERT_EQ(write_setup(*ini, root + "/Listed", "L"), 0);
    const Case cases[] = {
        {root + "/LISTED",
         calendar_dir_problem_text(CalendarDirProblem::CaseClash, root + "/LISTED")},
        {"", text::kInvalidPathname},
        {"cal/data", text::kNotAbsolute},
        {"C:\\DATA", text::kNotAbsolute},
        {eq, calendar_dir_problem_text(CalendarDirProblem::Equals, eq)},
    };
    for (const Case& c : cases) {
        prompts.clear();
        EXPECT_EQ(setup(c.dir, "U", "N"), SetupResult::Failed) << c.dir;
        ASSERT_EQ(prompts.shown().size(), 1u) << c.dir;
        EXPECT_EQ(prompts.last().prompt.text, c.want);
        EXPECT_EQ(prompts.last().prompt.title, "Error");
        EXPECT_TRUE(prompts.waits().empty());
    }
    EXPECT_FALSE(exists(eq));
    EXPECT_FALSE(exists(root + "/LISTED"));
    EXPECT_EQ(read_setups(ini->load()), (std::vector<CalendarEntry>{{root + "/Listed", "L"}}));
}

// A caller that holds the config set open (inside its own transaction, say) still holds it
// after reading the calendar record; one that does not is left without it.
TEST_F(CalendarSetTest, ReadingTheCalendarRecordLeavesTheConfigSetAsTheCallerHadIt) {
    ASSERT_EQ(setup(cal, "U", "Team"), SetupResult::Created);
    const std::string other = root + "/Other";
    ASSERT_EQ(setup(other, "V", "Elsewhere", cal), SetupResult::Created);
    {
        const CalendarDb db{store, cal};
        OpenSets sets(db, {kConfigFile});
        ASSERT_TRUE(sets.ok());
        ASSERT_EQ(read_calendar_record(store, cal)->name, "Team");
        ASSERT_NE(store.definition(kConfigFile), nullptr) << "the caller's set was closed";
        // Inside the caller's transaction, where the set could not be opened again.
        ASSERT_EQ(store.lock_on(), 0);
        EXPECT_EQ(read_calendar_record(store, cal)->name, "Team");
        EXPECT_EQ(store.lock_release(), 0);
        // Another calendar's config set cannot be opened beside it: none, and the caller's
        // set stays the one open.
        EXPECT_EQ(read_calendar_record(store, other), std::nullopt);
        ASSERT_NE(store.definition(kConfigFile), nullptr);
        // Both calendars use the same set number, so an open set alone proves little; the path
        // shows that it is still the first calendar's.
        EXPECT_EQ(store.definition(kConfigFile)->path, calendar_file_def(kConfigFile, cal).path);
        EXPECT_TRUE(sets.close());
    }
    // Now nobody holds the set, so the read opens it for itself and closes it again, as the
    // missing definition shows.
    EXPECT_EQ(read_calendar_record(store, other)->name, "Elsewhere");
    EXPECT_EQ(store.definition(kConfigFile), nullptr);
}

TEST_F(CalendarSetTest, SetupOverTheCurrentCalendarThroughASymlinkWarnsFirst) {
    ASSERT_EQ(setup(cal, "U", "Old"), SetupResult::Created);
    const std::string link = root + "/link";
    ASSERT_EQ(::symlink(cal.c_str(), link.c_str()), 0);

    prompts.clear();
    prompts.answer(mb::kAnswerNo);
    // Link and trailing slash make the path differ from cal as text, so the warning depends on
    // recognising the same directory. Declining ends the set-up before the overwrite question,
    // hence one prompt.
    EXPECT_EQ(setup(link + "/", "U", "New", cal), SetupResult::Failed);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text, text::kOverCurrent);
    EXPECT_EQ(prompts.last().prompt.title, "WARNING");
    EXPECT_TRUE(prompts.last().prompt.yes_no());
    EXPECT_EQ(read_calendar_record(store, cal)->name, "Old");  // nothing touched

    prompts.clear();
    prompts.answer(mb::kAnswerYes);  // over the current calendar
    prompts.answer(mb::kAnswerYes);  // the directory exists: overwrite
    config.type_filter = 0x01;       // the new calendar's record is read back
    EXPECT_EQ(setup(link + "/", "U", "New", cal), SetupResult::ReplacedCurrent);
    EXPECT_EQ(prompts.shown()[1].prompt.text, text::kAlreadyExists);
    EXPECT_EQ(read_calendar_record(store, cal)->name, "New");
    EXPECT_EQ(config.type_filter, 0x01);
    // The path is stored as it was given, through the link, with just the trailing slash removed;
    // the link is not resolved.
    EXPECT_EQ(read_current_path(ini->load()), (CalendarEntry{link, "New"}));
}

TEST_F(CalendarSetTest, OverwriteDeletesJournalsAndSetAsideJournalsOfTheOldSets) {
    ASSERT_TRUE(create_calendar(store, cal, nullptr, false));
    // Files named after a set with .JNL, and those with more after it such as .JNL.stray2, must go
    // together with the old sets; a file with an unrelated name must stay.
    write_text(cal + "/res.JNL", std::string(4096, 'x'));
    write_text(cal + "/tasks.JNL.stray", "old");
    write_text(cal + "/tasks.JNL.stray2", "old");
    write_text(cal + "/keep.txt", "mine");

    // A No returns false and leaves the journal in place, so the same files serve for the second
    // try.
    prompts.answer(mb::kAnswerNo);
    EXPECT_FALSE(create_calendar(store, cal, nullptr, true));
    EXPECT_TRUE(exists(cal + "/res.JNL"));

    prompts.answer(mb::kAnswerYes);
    ASSERT_TRUE(create_calendar(store, cal, nullptr, true));
    for (const char* gone : {"/res.JNL", "/tasks.JNL.stray", "/tasks.JNL.stray2"})
        EXPECT_FALSE(exists(cal + gone)) << gone;
    EXPECT_TRUE(exists(cal + "/keep.txt"));
    OpenSets sets(db, {kResFile, kTasksFile});
    EXPECT_TRUE(sets.ok());
    EXPECT_EQ(store.record_count(kResFile), 0);
}

TEST_F(CalendarSetTest, CreateFailuresAndTheirMessages) {
    // Relative: refused without a message.
    EXPECT_FALSE(create_calendar(store, "cal", nullptr, true));
    EXPECT_TRUE(prompts.shown().empty());

    // A directory that can neither be made nor entered.
    write_text(root + "/file", "x");
    EXPECT_FALSE(create_calendar(store, root + "/file/cal", nullptr, true));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text, "Could not create directory  : " + root + "/file/cal.");

    // A set that cannot be created stops the sequence; the earlier sets stay.
    prompts.clear();
    // A folder in the place of note.DAT makes creating that set fail. The mail set comes earlier
    // in the sequence, so its files are there, while note.IDX is not.
    std::filesystem::create_directories(cal + "/note.DAT");
    RecordingPrompter::Wait* w = nullptr;
    auto wait = prompts.open_wait_window(nullptr);
    w = prompts.waits().back().get();
    EXPECT_FALSE(create_calendar(store, cal, wait.get(), false));
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_NE(prompts.last().prompt.text.find("Database could not be created"), std::string::npos);
    EXPECT_EQ(w->line1.back(), text::kAborting);
    EXPECT_TRUE(exists(cal + "/mail.IDX"));
    EXPECT_FALSE(exists(cal + "/note.IDX"));
    // Nothing to delete counts as success, even if the directory itself does not exist.
    EXPECT_TRUE(delete_old_databases(root + "/nothing-here"));
}

TEST_F(CalendarSetTest, ListedAndCurrentCalendarsLoseTheirEntriesOnlyWhenIncomplete) {
    const std::string partial = root + "/partial", gone = root + "/gone";
    make_sets(partial);
    // One missing file makes partial incomplete, while gone has no folder at all. Both fail
    // validation, but only the incomplete one loses its entry.
    std::filesystem::remove(partial + "/mail.IDX");
    ASSERT_EQ(write_setup(*ini, partial, "P"), 0);
    ASSERT_EQ(write_setup(*ini, gone, "G"), 0);

    EXPECT_FALSE(validate_listed_calendar(*ini, gone));  // an unmounted share: kept
    EXPECT_EQ(prompts.last().prompt.text, gone + " is not a valid calendar !");
    EXPECT_FALSE(validate_listed_calendar(*ini, partial));
    EXPECT_EQ(read_setups(ini->load()), (std::vector<CalendarEntry>{{gone, "G"}}));

    // The flag comes back true for the absent calendar, whose settings section stays; the
    // incomplete one below loses its section.
    bool missing = false;
    ASSERT_EQ(write_current_path(*ini, gone, "G", false), 0);
    EXPECT_EQ(check_current_calendar(*ini, &missing), std::nullopt);
    EXPECT_TRUE(missing);
    EXPECT_EQ(prompts.last().prompt.title, "VARNOLA");
    EXPECT_EQ(prompts.last().prompt.text,
              "Database file " + gone + "/tasks.DAT missing.\nPlease re-setup Varnola.");
    EXPECT_TRUE(ini->load().has_section(ini::kCurrentPath));

    ASSERT_EQ(write_current_path(*ini, partial, "P", false), 0);
    EXPECT_EQ(check_current_calendar(*ini), std::nullopt);
    EXPECT_EQ(prompts.last().prompt.text,
              "Database file " + partial + "/mail.IDX missing.\nPlease re-setup Varnola.");
    EXPECT_FALSE(ini->load().has_section(ini::kCurrentPath));

    make_sets(cal);
    ASSERT_EQ(write_current_path(*ini, cal, "C", false), 0);
    // The flag is still true from the first call, so this also shows that it is reset on success.
    EXPECT_EQ(check_current_calendar(*ini, &missing), (CalendarEntry{cal, "C"}));
    EXPECT_FALSE(missing);
}

TEST_F(CalendarSetTest, FindWalksTheRootsReadsNamesAndStoresWhenAsked) {
    const std::string top = root + "/search";
    // Four cases: a calendar with a name, one with sets but no name, a folder without files, and a
    // calendar below a dot folder, which the walk does not enter. The first two are to be found.
    make_sets(top + "/a/one");
    add_calendar_record(top + "/a/one", "One");
    make_sets(top + "/c/d/two");  // no calendar record: empty name
    std::filesystem::create_directories(top + "/b/empty");
    make_sets(top + "/.hidden/three");

    std::set<std::pair<std::string, std::string>> found;
    std::vector<std::string> status;
    FindCallbacks cb;
    cb.found = [&](const std::string& d, const std::string& n) { found.insert({d, n}); };
    cb.status = [&](const std::string& s) { status.push_back(s); };
    FindResult r = find_calendars(store, {top}, ini.get(), true, cb);
    EXPECT_EQ(r.count, 2);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(found, (std::set<std::pair<std::string, std::string>>{{top + "/a/one", "One"},
                                                                    {top + "/c/d/two", ""}}));
    EXPECT_EQ(status.front(), "Searching " + top + ".");
    EXPECT_NE(std::find(status.begin(), status.end(), "Found " + top + "/a/one."), status.end());
    auto listed = read_setups(ini->load());
    // The comparison must not depend on the order in which sibling folders are visited.
    std::sort(listed.begin(), listed.end(),
              [](const CalendarEntry& x, const CalendarEntry& y) { return x.dir < y.dir; });
    EXPECT_EQ(listed,
              (std::vector<CalendarEntry>{{top + "/a/one", "One"}, {top + "/c/d/two", ""}}));
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(CalendarSetTest, FindReportsACalendarOnceWhenRootsOverlap) {
    const std::string top = root + "/search";
    make_sets(top + "/own/cal");
    int seen = 0;
    FindCallbacks cb;
    cb.found = [&](const std::string&, const std::string&) { ++seen; };
    // The folder on its own first, then the tree that holds it.
    EXPECT_EQ(find_calendars(store, {top + "/own", top, top + "/"}, nullptr, false, cb).count, 1);
    EXPECT_EQ(seen, 1);
}

TEST_F(CalendarSetTest, FindCancelAsksAndStopsOnlyOnYes) {
    const std::string top = root + "/search";
    make_sets(top + "/x");
    make_sets(top + "/y");
    FindCallbacks cb;
    int polls = 0;
    // True means a cancel request. Only the first poll gives one, and after the No the search goes
    // on and finds both calendars.
    cb.poll = [&] { return ++polls == 1; };  // one cancel request, declined
    prompts.answer(mb::kAnswerNo);
    EXPECT_EQ(find_calendars(store, {top}, nullptr, false, cb).count, 2);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.title, "Varnola - Warning");
    EXPECT_EQ(prompts.last().prompt.text, text::kAbortSearch);

    int seen = 0;
    cb.found = [&](const std::string&, const std::string&) { ++seen; };
    // Asks to cancel once one calendar has been reported. The Yes ends the whole search, so the
    // count stays at one and the second root adds nothing.
    cb.poll = [&] { return seen == 1; };  // cancel after the first calendar, confirmed
    prompts.answer(mb::kAnswerYes);
    FindResult r = find_calendars(store, {top, top}, nullptr, false, cb);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.count, 1);
}

int run_tool(const std::vector<std::string>& args) { return testing::run_child(args).status; }

TEST_F(CalendarSetTest, ToolCreatesACalendarAndNeverOverwritesOne) {
    const std::string tool = std::string(VARNOLA_BUILD_DIR) + "/tools/varnola-store";
    // The tool is a separate program that may not have been built; that skips the test and does
    // not fail it.
    if (!exists(tool)) GTEST_SKIP() << "varnola-store is not built";
    EXPECT_EQ(run_tool({tool, "create", cal}), 0);
    EXPECT_TRUE(check_calendar(cal).valid());
    EXPECT_TRUE(std::filesystem::is_directory(cal + "/OBJ/CB"));
    EXPECT_EQ(run_tool({tool, "check", cal}), 0);
    EXPECT_EQ(run_tool({tool, "create", cal}), 1);
}

}  // namespace
}  // namespace varnola
