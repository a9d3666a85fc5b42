/*
 * Gives each test a calendar of its own on disk and points the process-wide store and clock at
 * members of the fixture. SetUp creates the sets before filling ctx, which add, read and exists
 * pass to the activity functions. note_ids and count go to the record store directly, opening and
 * closing the set themselves. TearDown withdraws the global selections, then deletes the folder.
 */
#pragma once
// A small calendar in a temporary folder with the tasks, done and note sets, the store
// selected as the program's, a recording prompter and a fixed clock.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/tests/task_builders.h"

namespace varnola::testing {

constexpr uint32_t kUser = 0x40000005;

class CalendarFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/varnola-act-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir + "/OBJ/CB");
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        for (int f : kCalendarSetOrder) ASSERT_EQ(store.set_create(calendar_file_def(f, dir)), 0);
        // The earlier selection is kept for TearDown to put back.
        previous_store = select_instance(&store);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        set_program_clock(&clock);
    }
    void TearDown() override {
        // The clock and store selected in SetUp are members, so both selections must end before
        // the fixture is destroyed.
        set_program_clock(nullptr);
        select_instance(previous_store);
        std::filesystem::remove_all(dir);
    }

    // Adds an Activity for the Resources and returns the last copy's serial.
    uint32_t add(TaskRecord r, std::vector<uint32_t> ids, std::string note = {}) {
        ActivityDraft d{std::move(r), std::move(note)};
        EXPECT_TRUE(add_activity(ctx, d, ids));
        return d.record.serial;
    }
    TaskRecord read(uint32_t serial, std::string* note = nullptr) {
        ActivityDraft d;
        // A failed read is recorded but does not stop the test; the caller then gets whatever the
        // draft holds. The note text is requested only when the caller passes a place for it.
        EXPECT_TRUE(read_activity(ctx, serial, d, note != nullptr)) << "serial " << serial;
        if (note) *note = d.note_text;
        return d.record;
    }
    bool exists(uint32_t serial) {
        ActivityDraft d;
        return read_activity(ctx, serial, d, false);
    }
    // Every note id in the note file.
    std::vector<uint32_t> note_ids() {
        std::vector<uint32_t> ids;
        EXPECT_EQ(store.set_open(calendar_file_def(kNoteFile, dir)), 0);
        uint8_t buf[16];
        // Any nonzero code ends the walk, whether from the end of the file or an error.
        for (int rc = store.read_first(kNoteIdIndex, buf); rc == 0;
             rc = store.read_next(kNoteIdIndex, buf))
            ids.push_back(uint32_t(buf[2]) | buf[3] << 8 | buf[4] << 16 | uint32_t(buf[5]) << 24);
        store.set_close(calendar_file_def(kNoteFile, dir));
        return ids;
    }
    int64_t count(int file) {
        store.set_open(calendar_file_def(file, dir));
        int64_t n = store.record_count(file);
        store.set_close(calendar_file_def(file, dir));
        return n;
    }

    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    RecordStore* previous_store = nullptr;
    ActivityContext ctx;
    // Declared before scoped, which holds its address: members are built in this order and
    // destroyed in reverse.
    RecordingPrompter prompts;
    ScopedPrompter scoped{&prompts};
    OffsetClock clock{LocalMoment{1993, 3, 3, 12, 30, 15, 4}, false};
};

}  // namespace varnola::testing
