// Two processes adding Activities for several Resources at the same time: every group holds
// the copies of one Activity only, no copy is lost, no note id is shared.

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "store/note_record.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

constexpr int kAddsPerProcess = 150;
const std::vector<uint32_t> kResources = {0x80000001, 0x80000002, 0x80000003, kUser};

class ConcurrencyTest : public CalendarFixture {};

// Runs in a child: its own store over the same calendar, as another copy of the program.
int add_many(const std::string& dir, char who) {
    RecordStore mine(system_file_io(), StoreOptions{20000, false});
    if (mine.store_init(34, 34, 4) != 0) return 2;
    select_instance(&mine);
    ActivityContext ctx;
    ctx.store = &mine;
    ctx.calendar_dir = dir;
    int failed = 0;
    for (int i = 0; i < kAddsPerProcess; ++i) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), who);
        ActivityDraft d{make_task(TaskRecord::kKindSchedule, D(2, 3, 1993), D(2, 3, 1993), name),
                        "note of " + name};
        if (!add_activity(ctx, d, kResources)) ++failed;
    }
    return failed == 0 ? 0 : 1;
}

TEST_F(ConcurrencyTest, TwoProcessesAddingAtOnceNeverMixGroupsOrShareNotes) {
    std::vector<pid_t> children;
    for (char who : {'a', 'b'}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) _exit(add_many(dir, who));
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "every add of the child succeeded";
    }

    std::map<uint32_t, std::vector<TaskRecord>> groups;
    std::map<uint32_t, uint32_t> note_owner;  // note id -> serial of the copy naming it
    for (uint32_t s = 2; s <= highest_task_serial(ctx); ++s) {
        ActivityDraft d;
        if (!read_activity(ctx, s, d, true)) continue;
        EXPECT_EQ(d.note_text, "note of " + d.record.description) << "serial " << s;
        EXPECT_TRUE(note_owner.emplace(d.record.note, s).second) << "note " << d.record.note;
        groups[d.record.group].push_back(d.record);
    }
    EXPECT_EQ(groups.size(), 2u * kAddsPerProcess);
    std::set<std::string> names;
    for (auto& [group, copies] : groups) {
        ASSERT_EQ(copies.size(), kResources.size()) << "group " << group;
        std::set<uint32_t> resources;
        for (const TaskRecord& c : copies) {
            EXPECT_EQ(c.description, copies[0].description) << "group " << group;
            resources.insert(c.resource);
        }
        EXPECT_EQ(resources.size(), kResources.size());
        names.insert(copies[0].description);
    }
    EXPECT_EQ(names.size(), 2u * kAddsPerProcess) << "no Activity lost";
    EXPECT_EQ(note_ids().size(), 2u * kAddsPerProcess * kResources.size());
}

}  // namespace
}  // namespace varnola::testing
