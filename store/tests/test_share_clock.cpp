// Two machines on one share whose clocks disagree. Every time the calendar stores (creation,
// done and removal stamps) is one machine's clock; whatever a machine decides from such a
// time it decides against its own clock, and the order of changes comes from the store, never
// from the stamps. The machines go on, nothing is lost, every set checks clean.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "dates/caldate.h"
#include "platform/clock.h"
#include "platform/net_share_file_io.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/removal_undo.h"
#include "store/tests/task_builders.h"

namespace varnola::testing {
namespace {

constexpr uint32_t kUser = 0x40000005;

struct Machine {
    Machine(NetShareServer& server, const std::string& dir, const LocalMoment& now)
        : net(server), store(net, options()), clock(now, false) {
        store.store_init(34, 34, 4);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
    }
    static StoreOptions options() {
        StoreOptions o;
        o.lock_timeout_ms = 2000;
        o.keep_closed_pages = true;
        return o;
    }
    // What follows runs on this machine, with its clock.
    Machine& now() {
        set_program_clock(&clock);
        return *this;
    }
    uint32_t add(const std::string& text, CalDate day) {
        ActivityDraft d{make_task(TaskRecord::kKindSchedule, day, day, text), {}};
        EXPECT_TRUE(add_activity(ctx, d, {kUser})) << text;
        return d.record.serial;
    }
    bool has(uint32_t serial) {
        ActivityDraft d;
        return read_activity(ctx, serial, d, false);
    }
    void done(uint32_t serial) {
        ActivityDraft d;
        ASSERT_TRUE(read_activity(ctx, serial, d, false));
        ASSERT_TRUE(mark_done(ctx, d.record, false));
    }
    int64_t count(int file) {
        const FileDef def = calendar_file_def(file, ctx.calendar_dir);
        EXPECT_EQ(store.set_open(def), 0);
        const int64_t n = store.record_count(file);
        store.set_close(def);
        return n;
    }
    NetShareClient net;
    RecordStore store;
    OffsetClock clock;
    ActivityContext ctx;
};

class ShareClocks : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/varnola-clock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir + "/OBJ/CB");
        a = std::make_unique<Machine>(server, dir, kNow);
        OffsetClock b_clock(kNow, false);
        b_clock.advance(int64_t(GetParam()) * 86400);
        b = std::make_unique<Machine>(server, dir, b_clock.now());
        for (int f : kCalendarSetOrder)
            ASSERT_EQ(a->store.set_create(calendar_file_def(f, dir)), 0);
    }
    void TearDown() override {
        set_program_clock(nullptr);
        a.reset();
        b.reset();
        std::filesystem::remove_all(dir);
    }
    static constexpr LocalMoment kNow{1993, 5, 12, 10, 0, 0, 4};
    std::string dir;
    NetShareServer server;
    RecordingPrompter prompts;
    ScopedPrompter scoped{&prompts};
    std::unique_ptr<Machine> a, b;  // b's clock is GetParam() days off a's
};

// The clean-up on one machine judges the age of a done Activity by its done stamp, made by
// whichever machine marked it: one marked on a machine that runs ahead is not old however far
// ahead it runs; nothing the clean-up moves is lost (it goes to the done file).
TEST_P(ShareClocks, TheCleanUpMovesByTheDoneStampAndLosesNothing) {
    const int shift = GetParam();
    const uint32_t mine = a->now().add("Marked done here", D(4, 1, 1993));
    const uint32_t theirs = b->now().add("Marked done there", D(4, 1, 1993));
    a->now().done(mine);
    b->now().done(theirs);
    EXPECT_TRUE(a->now().has(theirs));
    ASSERT_TRUE(clean_up_done(a->ctx, 30));
    EXPECT_TRUE(a->has(mine)) << "done today by this machine's clock";
    // Done `shift` days from here by its stamp: gone to the done file only when that lies 30
    // or more days back.
    EXPECT_EQ(a->has(theirs), shift > -30) << "done " << shift << " days from here";
    EXPECT_EQ(a->count(kTasksFile) + a->count(kDoneFile), 2);
    // The other machine sees the same, and its own clean-up judges by its own clock.
    EXPECT_EQ(b->now().has(theirs), shift > -30);
    ASSERT_TRUE(clean_up_done(b->ctx, 30));
    EXPECT_EQ(b->has(mine), shift < 30) << "done " << -shift << " days from there";
    EXPECT_EQ(b->count(kTasksFile) + b->count(kDoneFile), 2);
}

// The removal Undo restores is the last one made, whatever the stamps of the two say.
TEST_P(ShareClocks, UndoRestoresTheLastRemovalWhateverItsStamp) {
    const uint32_t first = a->now().add("Removed first", D(20, 5, 1993));
    const uint32_t second = a->add("Removed second", D(21, 5, 1993));
    ASSERT_EQ(remove_recoverably(a->ctx, {first}, RemovalKind::RangeDelete), 1);
    ASSERT_EQ(remove_recoverably(b->now().ctx, {second}, RemovalKind::RangeDelete), 1);
    const std::optional<RemovalGeneration> g = find_removal_generation(a->now().ctx);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->count, 1);
    const UndoResult r = undo_removal(a->ctx);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.restored, 1);
    EXPECT_TRUE(a->has(second));
    EXPECT_FALSE(a->has(first));
    EXPECT_TRUE(b->now().has(second));
    // Every set both machines wrote checks clean.
    for (int f : kCalendarSetOrder) {
        const FileDef def = calendar_file_def(f, dir);
        const CheckResult c = check_set(a->net, def, 2000);
        EXPECT_TRUE(c.clean) << def.path << ": " << (c.faults.empty() ? "" : c.faults[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(DaysOff, ShareClocks, ::testing::Values(-1461, -45, 45, 1461),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return (p.param < 0 ? "Behind" : "Ahead") +
                                    std::to_string(std::abs(p.param));
                         });

}  // namespace
}  // namespace varnola::testing
