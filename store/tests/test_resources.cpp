/*
 * Runs the Resource, user, config record and password functions against a calendar that SetUp
 * creates with one user, Ann Smith, stored under kSetupUserId. Tests normally go through the
 * public calls and read the result back by id, name or list; where they need a record those calls
 * would not make, add_record puts raw bytes straight into a set. Deleting asks for confirmation,
 * so the answer has to be queued in prompts before the delete call. The last test forks two
 * children that add to the same calendar files, to check that ids stay unique between processes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "store/calendar_set.h"
#include "store/password_digest.h"
#include "store/record_codec.h"
#include "store/resources.h"
#include "store/tests/calendar_fixture.h"

namespace varnola {
namespace {

using testing_support::CalendarFixture;

TEST(ResourceNames, FifteenCharacterCaseInsensitiveRule) {
    struct Case {
        const char* a;
        const char* b;
        bool match;
    };
    // "Conference Roo" has 14 characters and "Conference Room" exactly 15, so the pair still
    // differs within the compared part. A trailing blank counts as a character, which is why
    // "Beamer" and "Beamer " differ.
    const Case cases[] = {
        {"Room A", "room a", true},
        {"Room A", "Room B", false},
        {"Conference Room North", "CONFERENCE ROOM South", true},  // same first 15
        {"Conference Roo", "Conference Room", false},
        {"Ärzte-Zimmer", "ärzte-zimmer", true},
        {"", "", true},
        {"Beamer", "Beamer ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(names_match(c.a, c.b), c.match) << c.a << " / " << c.b;
    EXPECT_EQ(short_name("Conference Room North"), "Conference Room");
    // In UTF-8 each Ä takes two bytes, so a cut after 15 bytes would keep seven letters and half
    // of the eighth.
    EXPECT_EQ(short_name("ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ"), "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ");  // characters, not bytes
}

// Builds a zeroed record with only two values set: the serial at offset 2 and the Resource id at
// offset 10. The id takes bytes 10 to 13, so size must be at least 14.
std::vector<uint8_t> record_with(size_t size, uint32_t serial, uint32_t resource) {
    std::vector<uint8_t> r(size, 0);
    rec::put_u32(r, 2, serial);
    rec::put_u32(r, 10, resource);
    return r;
}

class Resources : public CalendarFixture {
  protected:
    // The base SetUp runs first because the calls after it use store, cal and db. The asserts are
    // fatal, and a fatal failure here makes gtest skip the test body, so no test runs without its
    // calendar or user.
    void SetUp() override {
        CalendarFixture::SetUp();
        ASSERT_TRUE(create_calendar(store, cal, nullptr, false));
        UserConfigRecord config;
        ASSERT_TRUE(create_setup_user(db, "Ann Smith", config));
    }
    // Returns the new id. It uses EXPECT because the fatal ASSERT macros work only in functions
    // returning void; id starts at 0 so that a failed add does not hand back an undefined value.
    uint32_t add(const std::string& name, uint32_t owner = kSetupUserId) {
        uint32_t id = 0;
        EXPECT_EQ(add_resource(db, name, owner, &id), ResourceResult::Done) << name;
        return id;
    }
    // rec_add gets a pointer and no length, so the caller must size the vector for the set: 215
    // bytes for kTasksFile and 168 for kDoneFile in the tests below. The set is open only while
    // sets lives. A failed assert leaves this helper, not the calling test.
    void add_record(int file, std::vector<uint8_t> bytes) {
        OpenSets sets(db, {file});
        ASSERT_TRUE(sets.ok());
        ASSERT_EQ(locked_write(store, [&] { return store.rec_add(file, bytes.data()); }), 0);
    }
};

TEST_F(Resources, IdsFollowTheSetupUserAndAreNeverTakenFromKeptActivities) {
    // The setup user is 0x40000005, so the first Resource takes the next number, 6, under the
    // Resource prefix 0x81.
    EXPECT_EQ(add("Room A"), 0x81000006u);
    EXPECT_EQ(add("Room B"), 0x81000007u);
    // Activities and done records kept under Resource ids count as used.
    add_record(kTasksFile, record_with(215, 2, 0x81000007));
    ASSERT_EQ(delete_resource(db, "Room B"), ResourceResult::Declined);  // no answer: No
    prompts.answer(mb::kAnswerYes);
    ASSERT_EQ(delete_resource(db, "Room B"), ResourceResult::Done);
    // Deleting Room B freed 0x81000007 among the Resources, but the Activity added above still
    // carries it. Reusing it would hand that Activity to Room C, so the next id is 8.
    EXPECT_EQ(add("Room C"), 0x81000008u);
    // With the low byte first, 0x81000100 is 00 01 00 81 and sorts before 08 00 00 81. The last
    // key of a bytewise index is then not the highest id, and the next add must still arrive at
    // 0x81000101.
    add_record(kDoneFile, record_with(168, 2, 0x81000100));  // past 255: byte order index
    EXPECT_EQ(add("Room D"), 0x81000101u);
    // The deleted Resource's Activity is still there.
    OpenSets sets(db, {kTasksFile});
    EXPECT_EQ(store.record_count(kTasksFile), 1);
}

TEST_F(Resources, NamesAreRefusedAsTheLookupRuleSays) {
    add("Conference Room North");
    prompts.clear();
    EXPECT_EQ(add_resource(db, "conference room north", kSetupUserId), ResourceResult::Exists);
    // North and South differ only after character 15, so the lookup rule cannot tell the two names
    // apart and the second one is refused.
    EXPECT_EQ(add_resource(db, "Conference Room South", kSetupUserId), ResourceResult::Exists);
    EXPECT_EQ(prompts.last().prompt.text, resource_text::kExists);
    EXPECT_EQ(add_resource(db, "", kSetupUserId), ResourceResult::InvalidName);
    EXPECT_EQ(prompts.last().prompt.text, resource_text::kInvalidName);
    // A User of the same name neither blocks nor hides a Resource.
    const uint32_t ann = add("ann smith");
    // Both records match this text. The plain lookup gives the user, and only the narrower scope
    // reaches the Resource; a name that matches nothing gives 0.
    EXPECT_EQ(find_by_name(db, "Ann Smith"), kSetupUserId);
    EXPECT_EQ(find_by_name(db, "Ann Smith", NameScope::ResourcesOnly), ann);
    EXPECT_EQ(find_by_name(db, "nobody"), 0u);
}

TEST(ResourceNames, BlankOrBrokenNamesAreRefused) {
    struct Case {
        const char* name;
        bool valid;
    };
    // A name needs at least one character that is not white space, and no line break anywhere. A
    // leading blank before real text is accepted.
    const Case cases[] = {
        {"Room 1", true}, {" Room", true},    {"", false},       {"   ", false},
        {"\t ", false},   {"Room\n1", false}, {"Room\r", false}, {"Zimmer Ä", true},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_resource_name(c.name), c.valid) << c.name;
}

TEST_F(Resources, ByIdFormsActOnThatIdAndRefuseUsers) {
    // A Resource whose name equals another Resource's first 15 characters cannot exist, but
    // two rows can still look alike to a name lookup: act on the id, never on the name.
    const uint32_t room = add("Room One");
    const uint32_t other = add("Beamer");
    // The setup user has a stored record, yet the by-id calls report NotFound for it, because they
    // accept Resource ids only.
    EXPECT_EQ(change_resource_by_id(db, kSetupUserId, "Someone"), ResourceResult::NotFound);
    // Yes is queued first, so the refusal below cannot be put down to a missing answer.
    prompts.answer(mb::kAnswerYes);
    EXPECT_EQ(delete_resource_by_id(db, kSetupUserId), ResourceResult::NotFound);
    EXPECT_EQ(change_resource_by_id(db, other, "   "), ResourceResult::InvalidName);
    // The clash is found without regard to case: "room one" equals the stored "Room One", which
    // belongs to a different id.
    EXPECT_EQ(change_resource_by_id(db, other, "room one"), ResourceResult::Exists);
    EXPECT_EQ(change_resource_by_id(db, other, "Projector"), ResourceResult::Done);
    ResourceRecord rec;
    ASSERT_TRUE(read_resource(db, other, rec));
    EXPECT_EQ(rec.description, "Projector");
    prompts.clear();
    prompts.answer(mb::kAnswerYes);
    EXPECT_EQ(delete_resource_by_id(db, room), ResourceResult::Done);
    EXPECT_FALSE(read_resource(db, room, rec));
    EXPECT_TRUE(read_resource(db, other, rec));
    EXPECT_TRUE(read_resource(db, kSetupUserId, rec));
}

TEST_F(Resources, ChangeAndDeleteTouchResourcesOnlyNeverTheSetupUser) {
    EXPECT_EQ(change_resource(db, "Ann Smith", "Someone"), ResourceResult::NotFound);
    prompts.answer(mb::kAnswerYes);
    EXPECT_EQ(delete_resource(db, "Ann Smith"), ResourceResult::NotFound);
    EXPECT_EQ(prompts.unanswered(), 1u);  // nothing was asked
    ResourceRecord user;
    ASSERT_TRUE(read_resource(db, kSetupUserId, user));
    EXPECT_EQ(user.description, "Ann Smith");

    const uint32_t a = add("Beamer");
    add("Flipchart");
    // "beamer" finds Beamer in spite of its case, but the new name is already held by Flipchart,
    // so nothing is renamed and the next call can still find "beamer".
    EXPECT_EQ(change_resource(db, "beamer", "flipchart"), ResourceResult::Exists);
    EXPECT_EQ(change_resource(db, "beamer", "Projector"), ResourceResult::Done);
    std::string name;
    ASSERT_TRUE(short_name_of(db, a, name));
    EXPECT_EQ(name, "Projector");

    prompts.clear();
    prompts.answer(mb::kAnswerYes);
    // The typed capitals only serve to find the record; the prompt shows the stored spelling,
    // "Projector". The id in a outlived the rename, so it can be used afterwards to check that the
    // record is gone.
    EXPECT_EQ(delete_resource(db, "PROJECTOR"), ResourceResult::Done);
    EXPECT_EQ(prompts.last().prompt.text,
              "The following RESOURCE will be deleted.\n\nDescription\t: Projector\n");
    EXPECT_EQ(prompts.last().prompt.title, "WARNING");
    EXPECT_FALSE(read_resource(db, a, user));
}

TEST_F(Resources, ListsSelectByTypeBitsAndOwner) {
    const uint32_t mine = add("Mine");
    // The owner id has no record yet at this point; the add succeeds all the same.
    const uint32_t theirs = add("Theirs Long Name Here", 0x40000009);
    ResourceRecord other;
    other.id = 0x40000009;
    other.login_name = "bob";
    other.description = "Bob";
    const ResourceRecord::Bytes other_bytes = encode_resource(other);
    // Bob is written as raw bytes because add_resource makes Resources, and this test needs a
    // second user.
    add_record(kResFile, std::vector<uint8_t>(other_bytes.begin(), other_bytes.end()));

    using E = ResourceListEntry;
    // The masks line up with the upper half of the ids: 0x81000006 has 0x8100 there, which
    // contains 0x0100, while 0x40000005 has 0x4000. Owner 0 does not narrow the list. Names come
    // back cut to 15 characters, so "Theirs Long Name Here" becomes "Theirs Long Nam".
    EXPECT_EQ(list_resources(db, 0x0100, 0, 0),
              (std::vector<E>{{mine, "Mine", 2, kSetupUserId},
                              {theirs, "Theirs Long Nam", 2, 0x40000009}}));
    EXPECT_EQ(list_resources(db, 0x0100, 0, kSetupUserId),
              (std::vector<E>{{mine, "Mine", 2, kSetupUserId}}));
    EXPECT_EQ(list_resources(db, 0x4000, 0, 0).size(), 2u);
    EXPECT_EQ(list_users(db), (std::vector<uint32_t>{kSetupUserId, 0x40000009}));
    EXPECT_EQ(count_kinds(db), std::make_pair(2, 2));

    const uint32_t any_owner = 0x20000000;
    // The setup user has an empty login name, so its line starts with the blank before the
    // bracket. Ids are printed in decimal: 1073741829 is 0x40000005 and 1073741833 is 0x40000009.
    EXPECT_EQ(
        list_lines(db, 0x4000, 0, any_owner, kShowLoginName | kShowDescription | kShowId),
        (std::vector<std::string>{" (Ann Smith)                                         1073741829",
                                  "bob (Bob)                                         1073741833"}));
    EXPECT_EQ(list_lines(db, 0x4000, 0, any_owner, kShowLoginName | kShowId)[1],
              "bob                                              1073741833");
    EXPECT_EQ(list_lines(db, 0x0100, 0, kSetupUserId, kShowDescription),
              (std::vector<std::string>{"Mine"}));
}

TEST_F(Resources, ConfigRecordsReadWithDefaultsAndWriteOnlyWhenStored) {
    UserConfigRecord rec;
    rec.default_priority = 'C';
    EXPECT_FALSE(read_config(db, 0x40000009, rec));  // no record: defaults stay in memory
    EXPECT_EQ(rec.default_priority, 'C');

    rec.id = 0x40000009;
    // Writing only updates a stored record. For an unknown id it returns false and adds nothing,
    // which the count below confirms.
    EXPECT_FALSE(write_config(db, rec));
    {
        OpenSets sets(db, {kConfigFile});
        EXPECT_EQ(store.record_count(kConfigFile), 1);  // only the setup user's
    }
    CalendarRecord calendar;
    calendar.name = "Team";
    const auto calendar_bytes = encode_calendar_record(calendar);
    add_record(kConfigFile, std::vector<uint8_t>(calendar_bytes.begin(), calendar_bytes.end()));
    // Calendar and user records share this set, so a matching key is not enough: both calls must
    // refuse key 1, or a user's settings would overwrite the calendar's name.
    rec.id = 1;  // the calendar record's key
    EXPECT_FALSE(write_config(db, rec));
    EXPECT_FALSE(read_config(db, 1, rec));
    EXPECT_EQ(read_calendar_record(store, cal)->name, "Team");
    rec.id = kSetupUserId;
    EXPECT_TRUE(write_config(db, rec));
    UserConfigRecord back;
    ASSERT_TRUE(read_config(db, kSetupUserId, back));
    EXPECT_EQ(back, rec);
}

TEST_F(Resources, PasswordChangeAcceptsTheOldPasswordInAnotherCase) {
    // The setup user starts with the empty password, so "wrong" fails here and "" is the right old
    // password in the next call.
    EXPECT_EQ(change_password(db, kSetupUserId, "wrong", "x"), PasswordResult::OldWrong);
    EXPECT_EQ(change_password(db, kSetupUserId, "", "Secret"), PasswordResult::Changed);
    EXPECT_EQ(change_password(db, kSetupUserId, "sECRET", "next"), PasswordResult::Changed);
    EXPECT_EQ(change_password(db, kSetupUserId, "Secret", "x"), PasswordResult::OldWrong);
    ResourceRecord user;
    ASSERT_TRUE(read_resource(db, kSetupUserId, user));
    EXPECT_TRUE(password_matches(user.password, kSetupUserId, "NEXT"));
    EXPECT_EQ(user.description, "Ann Smith");
    // An id without a stored user gives Failed, which keeps it apart from a mistyped password.
    EXPECT_EQ(change_password(db, 0x40000077, "", "x"), PasswordResult::Failed);
}

TEST_F(Resources, LoginIsAskedOnlyOnceAPasswordIsSetAndChecksTheFoldedText) {
    EXPECT_EQ(login_need(db, kSetupUserId), LoginNeed::None);  // the empty password
    ASSERT_EQ(change_password(db, kSetupUserId, "", "Geheim"), PasswordResult::Changed);
    EXPECT_EQ(login_need(db, kSetupUserId), LoginNeed::Password);
    // Only case is folded. A trailing blank, a missing last letter or an empty entry is Wrong, so
    // the whole text has to match.
    struct Case {
        const char* typed;
        LoginCheck check;
    } cases[] = {
        {"Geheim", LoginCheck::Right},  {"GEHEIM", LoginCheck::Right},
        {"geheim", LoginCheck::Right},  {"", LoginCheck::Wrong},
        {"Geheim ", LoginCheck::Wrong}, {"Gehei", LoginCheck::Wrong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check_login(db, kSetupUserId, c.typed), c.check) << '"' << c.typed << '"';
    // Back to the empty password: nothing is asked again.
    ASSERT_EQ(change_password(db, kSetupUserId, "geheim", ""), PasswordResult::Changed);
    EXPECT_EQ(login_need(db, kSetupUserId), LoginNeed::None);
    // A user that is not stored has nothing to ask.
    EXPECT_EQ(login_need(db, 0x40000077), LoginNeed::None);
}

TEST_F(Resources, AUserFileThatCannotBeReadStillAsksAndNeverLetsIn) {
    ASSERT_EQ(change_password(db, kSetupUserId, "", "Geheim"), PasswordResult::Changed);
    // Overwrites the set with bytes that are no valid store file. Unreadable is a result of its
    // own, so damage cannot pass for LoginNeed::None, and even the right password does not give
    // Right.
    write_text(cal + "/res.DAT", std::string(4096, 'x'));
    EXPECT_EQ(login_need(db, kSetupUserId), LoginNeed::Unreadable);
    EXPECT_EQ(check_login(db, kSetupUserId, "Geheim"), LoginCheck::Unreadable);
}

TEST_F(Resources, TwoProcessesAddingAtOnceNeverShareAnId) {
    constexpr int kPerChild = 25;
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each child opens its own store on the shared files instead of using the one
            // inherited through fork, so the two meet only through the files and their locks.
            RecordStore own(system_file_io(), StoreOptions{20000, false});
            own.store_init(34, 34, 4);
            RecordingPrompter quiet;
            ScopedPrompter scoped_quiet(&quiet);
            CalendarDb mine{own, cal};
            // The count becomes the exit status, which keeps only 8 bits; 25 adds at most fit.
            // Leaving through _exit keeps the child from running the parent's test teardown and
            // exit handlers.
            int failures = 0;
            for (int i = 0; i < kPerChild; ++i) {
                // The child number keeps the names apart, as in "R0-7" and "R1-7", so a failed add
                // cannot come from a name clash.
                const std::string name = "R" + std::to_string(c) + "-" + std::to_string(i);
                if (add_resource(mine, name, kSetupUserId) != ResourceResult::Done) ++failures;
            }
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "adds that failed in one child";
    }
    const auto list = list_resources(db, 0x0100, 0, 0);
    ASSERT_EQ(list.size(), 2u * kPerChild);
    std::set<uint32_t> ids;
    for (const auto& e : list) ids.insert(e.id);
    // A shared id would collapse in the set and make it smaller than the list.
    EXPECT_EQ(ids.size(), list.size());
    EXPECT_EQ(*ids.begin(), 0x81000006u);
    // The ids must also run without gaps: 50 adds from 0x81000006 end at 0x81000037.
    EXPECT_EQ(*ids.rbegin(), 0x81000006u + 2 * kPerChild - 1);
}

}  // namespace
}  // namespace varnola
