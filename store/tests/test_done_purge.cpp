// The purge of done Activities: which of the user's done copies go by their date, that their
// notes go with them, and the share the purge offer shows.

#include "store/done_purge.h"
#include "store/removal_undo.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

constexpr uint32_t kRoom = 0x80000001;

class PurgeTest : public CalendarFixture {
  protected:
    // Adds the Activity for the Resource and marks it done as the user would.
    uint32_t done(TaskRecord r, uint32_t resource = kUser, std::string note = "note") {
        uint32_t s = add(std::move(r), {resource}, std::move(note));
        TaskRecord stored = read(s);
        stored.kind |= TaskRecord::kKindDone;
        stored.set_done_stamp(D(1, 6, 1993), ClockTime{0, 0, 12, 0});
        ActivityDraft d{stored, {}};
        EXPECT_TRUE(rewrite_activity(ctx, d, 0));
        return s;
    }
};

TEST_F(PurgeTest, DoneCopiesBeforeTheDateGoWithTheirNotes) {
    const uint8_t S = TaskRecord::kKindSchedule, T = TaskRecord::kKindToDo,
                  E = TaskRecord::kKindEvent;
    struct Case {
        const char* what;
        uint32_t serial;
        bool gone;
    };
    const Case cases[] = {
        {"Schedule that stopped 30 April", done(make_task(S, D(29, 4, 1993), D(30, 4, 1993))),
         true},
        {"Schedule that stopped 1 May", done(make_task(S, D(30, 4, 1993), D(1, 5, 1993))), false},
        {"Event over the date", done(make_task(E, D(20, 4, 1993), D(3, 5, 1993))), false},
        {"ToDo of 30 April", done(make_task(T, D(30, 4, 1993), D(30, 4, 1993))), true},
        {"ToDo of 1 May", done(make_task(T, D(1, 5, 1993), D(1, 5, 1993))), false},
        {"not done", add(make_task(S, D(1, 4, 1993), D(1, 4, 1993)), {kUser}, "kept"), false},
        {"another Resource's done copy", done(make_task(S, D(1, 4, 1993), D(1, 4, 1993)), kRoom),
         false},
    };
    const size_t notes_before = note_ids().size();
    EXPECT_EQ(purge_done(ctx, D(1, 5, 1993)), 2);
    for (const Case& c : cases) EXPECT_EQ(exists(c.serial), !c.gone) << c.what;
    EXPECT_EQ(note_ids().size(), notes_before - 2) << "no orphaned notes";
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_EQ(purge_done(ctx, D(1, 5, 1993)), 0) << "nothing left to purge";

    // What the purge took comes back with its notes (an empty purge kept the generation).
    const std::optional<RemovalGeneration> g = find_removal_generation(ctx);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->kind, RemovalKind::Purge);
    EXPECT_EQ(g->count, 2);
    EXPECT_EQ(undo_removal(ctx).restored, 2);
    for (const Case& c : cases) EXPECT_TRUE(exists(c.serial)) << c.what;
    EXPECT_EQ(note_ids().size(), notes_before);
}

TEST_F(PurgeTest, TheShareCountsTheUsersOwnCopies) {
    DoneShare share;
    ASSERT_TRUE(count_done_share(ctx, share));
    EXPECT_EQ(share.total, 0);
    EXPECT_EQ(share.percent(), 0);
    const uint8_t S = TaskRecord::kKindSchedule;
    done(make_task(S, D(1, 4, 1993), D(1, 4, 1993)));
    done(make_task(S, D(2, 4, 1993), D(2, 4, 1993)));
    add(make_task(S, D(3, 4, 1993), D(3, 4, 1993)), {kUser});
    done(make_task(S, D(3, 4, 1993), D(3, 4, 1993)), kRoom);  // not the user's
    add(make_task(S, D(4, 4, 1993), D(4, 4, 1993)), {kUser, kRoom});
    ASSERT_TRUE(count_done_share(ctx, share));
    EXPECT_EQ(share.total, 4);
    EXPECT_EQ(share.done, 2);
    EXPECT_EQ(share.percent(), 50);
}

}  // namespace
}  // namespace varnola::testing
