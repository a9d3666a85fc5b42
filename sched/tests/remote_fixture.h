/*
 * Builds a throwaway calendar on disk for each test and gives the tests short calls to add
 * Activities, check the calendar out to a second directory and merge it back. SetUp fills `local`
 * and points ctx and `here` at it; `there` points at `remote`, which is only a path until
 * check_out has run, so that call comes before any use of `there`, plan or merge. All contexts
 * share one RecordStore. The dump helpers read a set's file through the file io instead of that
 * store, so they show what was written to disk.
 */
#pragma once
// A local calendar with its calendar record, the setup user, another User and three
// Resources, a fixed clock and a recording prompter, for the check-out and merge tests.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "sched/remote_calendar.h"
#include "store/activity_store.h"
#include "store/calendar_set.h"
#include "store/note_record.h"
#include "store/resources.h"
#include "store/tests/task_builders.h"

namespace varnola::testing {

// create_setup_user is not told this id, so the constant has to agree with the one it assigns.
constexpr uint32_t kMe = 0x40000005;

class RemoteFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/varnola-remote-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        local = root + "/cal";
        remote = root + "/trip";
        ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        // Set before the calendar is made, so that all the calls below already run under the fixed
        // clock.
        set_program_clock(&clock);
        make_calendar(local, CalDate{10, 5, 1993}, ClockTime{59, 44, 9, 0});
        CalendarDb db{store, local};
        ASSERT_TRUE(add_resource(db, "Room", kMe, &room) == ResourceResult::Done);
        ASSERT_TRUE(add_resource(db, "Car", kMe, &car) == ResourceResult::Done);
        ASSERT_TRUE(add_resource(db, "Beamer", kMe, &beamer) == ResourceResult::Done);
        add_user(local, kOffice, "Office");
        ctx.store = &store;
        ctx.calendar_dir = local;
        ctx.user = kMe;
        ctx.host = "laptop";
        here.store = &store;
        here.calendar_dir = local;
        there.store = &store;
        there.calendar_dir = remote;
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the program lets go of `clock` while
        // it still exists.
        set_program_clock(nullptr);
        std::filesystem::remove_all(root);
    }

    void make_calendar(const std::string& dir, CalDate on, ClockTime at) {
        ASSERT_TRUE(create_calendar(store, dir, nullptr, false));
        CalendarDb db{store, dir};
        CalendarRecord rec;
        rec.name = "Team";
        rec.created_on = on;
        rec.created_at = at;
        write_config_bytes(dir, encode_calendar_record(rec));
        UserConfigRecord config;
        ASSERT_TRUE(create_setup_user(db, "Me", config));
    }
    // Takes encoded bytes, not a record, so the caller decides exactly what is stored. It adds a
    // record and replaces none.
    void write_config_bytes(const std::string& dir, const CalendarRecord::Bytes& bytes) {
        CalendarDb db{store, dir};
        OpenSets sets(db, {kConfigFile});
        ASSERT_TRUE(sets.ok());
        ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kConfigFile, bytes.data()); }), 0);
    }
    // Writes the record directly because the id is the caller's choice; add_resource hands back an
    // id through its out parameter, which would not do for the constant kOffice.
    void add_user(const std::string& dir, uint32_t id, const std::string& name) {
        ResourceRecord r;
        r.id = id;
        r.description = name;
        const ResourceRecord::Bytes b = encode_resource(r);
        CalendarDb db{store, dir};
        OpenSets sets(db, {kResFile});
        ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kResFile, b.data()); }), 0);
    }

    // Adds an Activity in the calendar of ctx (as its user) and returns its group.
    uint32_t add(const ActivityContext& where, TaskRecord r, std::vector<uint32_t> ids,
                 std::string note = {}) {
        ActivityDraft d{std::move(r), std::move(note)};
        EXPECT_TRUE(add_activity(where, d, ids));
        // The group is read from the draft, which add_activity has filled in by now.
        return d.record.group;
    }
    // The copies one Activity has for several Resources share a group, so this returns them all,
    // in the order of the file. A group of 0 would gather every record that has none.
    std::vector<TaskRecord> group(const ActivityContext& where, uint32_t g) {
        std::vector<TaskRecord> out;
        for (const TaskRecord& r : all_tasks(where.calendar_dir))
            if (r.group == g) out.push_back(r);
        return out;
    }
    std::vector<TaskRecord> all_tasks(const std::string& dir) {
        std::vector<std::string> raw;
        int damaged = 0;
        EXPECT_EQ(dump_set(system_file_io(), calendar_file_def(kTasksFile, dir), raw, &damaged), 0);
        std::vector<TaskRecord> out;
        for (const std::string& b : raw) {
            TaskRecord r;
            decode_task(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(b.data()), b.size()), r);
            out.push_back(r);
        }
        return out;
    }
    // The tasks file as records with each note id replaced by its note's text: what a user
    // sees, independent of which free note ids a write happened to take.
    std::vector<std::string> tasks_dump(const std::string& dir) {
        std::vector<std::string> raw, notes;
        int damaged = 0;
        EXPECT_EQ(dump_set(system_file_io(), calendar_file_def(kTasksFile, dir), raw, &damaged), 0);
        EXPECT_EQ(dump_set(system_file_io(), calendar_file_def(kNoteFile, dir), notes, &damaged),
                  0);
        // The notes are gathered by id first, so that each task below can look its text up
        // whatever the order of the note file.
        std::map<uint32_t, std::string> texts;
        for (const std::string& n : notes) {
            NoteRecord rec;
            if (decode_note(
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(n.data()), n.size()),
                    rec))
                texts[rec.id] = rec.text;
        }
        std::vector<std::string> out;
        for (std::string b : raw) {
            // The note id lies in bytes 188 to 191, lowest first: 5, 1, 0, 0 gives 5 + 256 = 261.
            // Without the uint8_t casts a char above 127 could be negative and set all the higher
            // bits.
            const uint32_t note = uint8_t(b[188]) | uint8_t(b[189]) << 8 | uint8_t(b[190]) << 16 |
                                  uint32_t(uint8_t(b[191])) << 24;
            // Blanking the id makes two dumps equal when only the ids differ. `b` is a copy, so
            // `raw` keeps its bytes.
            for (int i = 188; i < 192; ++i) b[i] = 0;
            out.push_back(b + "|" + (note ? texts[note] : std::string()));
        }
        return out;
    }

    bool check_out() { return create_transaction_calendar(ctx, remote, nullptr, &entry); }
    // Plans the merge of the transaction calendar; false when a check refused it.
    bool plan(MergePlan& p, bool detect = true) {
        // Every refusal becomes false; a test that asks which check refused has to call plan_merge
        // itself.
        return plan_merge(ctx, remote, detect, nullptr, p) == MergeCheck::Ok;
    }
    // Plans and writes with every item as the plan proposes.
    MergePlan merge(bool detect = true) {
        MergePlan p;
        EXPECT_TRUE(plan(p, detect));
        EXPECT_TRUE(apply_merge(ctx, p));
        return p;
    }
    static std::vector<MergeItemKind> kinds(const MergePlan& p) {
        std::vector<MergeItemKind> out;
        for (const MergeItem& i : p.items) out.push_back(i.kind);
        return out;
    }
    // Returns the first item of that kind, or null. The pointer leads into `p`, so the plan must
    // outlive it and must not be a temporary.
    static const MergeItem* find(const MergePlan& p, MergeItemKind kind) {
        for (const MergeItem& i : p.items)
            if (i.kind == kind) return &i;
        return nullptr;
    }
    static constexpr uint32_t kOffice = 0x40000006;

    std::string root, local, remote;
    RecordStore store{system_file_io(), StoreOptions{2000, false}};
    RecordingPrompter prompts;
    // Declared after `prompts`, whose address it holds, so it is destroyed first.
    ScopedPrompter scoped{&prompts};
    OffsetClock clock{LocalMoment{1993, 5, 20, 10, 0, 0, 5}, false};
    RemoteContext ctx;
    ActivityContext here, there;
    CheckoutEntry entry;
    uint32_t room = 0, car = 0, beamer = 0;
};

}  // namespace varnola::testing
