// An index page found damaged in the middle of a change, after the change had already
// altered pages: the change is rolled back whole, the index rebuilt from the data file under
// the exclusive lock, and the change made again; it goes in once, and nothing is said.

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/record_store_format.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

constexpr uint32_t kRoom = 0x80000001;

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

class IndexDamage : public CalendarFixture {
  protected:
    // Enough copies for the user and for the room that the Resource index has leaves of the
    // room's copies alone: the user's new copy goes to a leaf of the user's, the room's to
    // the last leaf, which only the room's copy reaches.
    void SetUp() override {
        CalendarFixture::SetUp();
        std::vector<NewActivity> batch;
        for (int i = 0; i < 1200; ++i) {
            NewActivity a;
            a.draft.record = make_task(TaskRecord::kKindSchedule, D(1 + i % 28, 4, 1993),
                                       D(1 + i % 28, 4, 1993), "filler");
            a.resources = {i < 400 ? kUser : kRoom};
            batch.push_back(std::move(a));
        }
        ASSERT_TRUE(add_activities(ctx, batch));
    }

    std::string idx_path() const { return dir + "/tasks.IDX"; }

    // Flips a byte among the entries of the Resource index's last leaf (its checksum fails).
    void damage_last_resource_leaf() {
        using namespace store_format;
        std::ifstream in(idx_path(), std::ios::binary);
        std::string b((std::istreambuf_iterator<char>(in)), {});
        constexpr size_t kResourceSlot = 1, kEntry = 8 + 4;  // key + primary key, location
        uint32_t pg = le32(b, 96 + 4 * kResourceSlot);
        for (int depth = 0; depth < 8 && uint8_t(b[pg * kPageSize]) == kInternal; ++depth) {
            const size_t page = pg * kPageSize;
            const uint16_t n = uint16_t(uint8_t(b[page + 2]) | uint8_t(b[page + 3]) << 8);
            pg = n == 0 ? le32(b, page + 4) : le32(b, page + kPageHeader + n * kEntry - 4);
        }
        ASSERT_EQ(uint8_t(b[pg * kPageSize]), kLeaf);
        ASSERT_NE(pg, le32(b, 96 + 4 * kResourceSlot)) << "the index needs more than one leaf";
        b[pg * kPageSize + kPageHeader + 5] ^= 0x10;
        std::ofstream(idx_path(), std::ios::binary | std::ios::trunc) << b;
    }

    // The copies of a group by Resource, read through the serial index.
    std::map<uint32_t, TaskRecord> copies_of(uint32_t group) {
        std::map<uint32_t, TaskRecord> out;
        for (uint32_t s = 2; s <= highest_task_serial(ctx); ++s) {
            ActivityDraft d;
            if (read_activity(ctx, s, d, false) && d.record.group == group)
                out[d.record.resource] = d.record;
        }
        return out;
    }
};

TEST_F(IndexDamage, AnAddThatMeetsItAfterItsFirstCopyIsMadeOnceWhole) {
    damage_last_resource_leaf();
    const size_t before = prompts.shown().size();
    ActivityDraft d{make_task(TaskRecord::kKindSchedule, D(5, 4, 1993), D(5, 4, 1993), "review"),
                    "agenda"};
    size_t stored = 0;
    EXPECT_TRUE(add_activity(ctx, d, {kUser, kRoom}, &stored));
    EXPECT_EQ(stored, 2u);
    EXPECT_EQ(prompts.shown().size(), before) << prompts.last().prompt.text;
    const auto copies = copies_of(d.record.group);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies.at(kUser).serial + 1, copies.at(kRoom).serial);
    EXPECT_EQ(count(kTasksFile), 1202);
    EXPECT_EQ(note_ids().size(), 2u) << "one note a copy, none left from the first try";
    EXPECT_TRUE(check_set(system_file_io(), calendar_file_def(kTasksFile, dir)).clean);
}

TEST_F(IndexDamage, AGroupUpdateThatMeetsItIsMadeOnceWhole) {
    ActivityDraft d{make_task(TaskRecord::kKindSchedule, D(5, 4, 1993), D(5, 4, 1993), "review"),
                    ""};
    ASSERT_TRUE(add_activity(ctx, d, {kUser}));
    damage_last_resource_leaf();
    const size_t before = prompts.shown().size();
    d.record.description = "review, moved";
    // The user's copy is rewritten first; the room's new copy then meets the damaged leaf.
    EXPECT_TRUE(update_group(ctx, d, {kUser}, {kUser, kRoom}));
    EXPECT_EQ(prompts.shown().size(), before) << prompts.last().prompt.text;
    const auto copies = copies_of(d.record.group);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies.at(kUser).description, "review, moved");
    EXPECT_EQ(copies.at(kRoom).description, "review, moved");
    EXPECT_EQ(count(kTasksFile), 1202);
    EXPECT_TRUE(check_set(system_file_io(), calendar_file_def(kTasksFile, dir)).clean);
}

}  // namespace
}  // namespace varnola::testing
