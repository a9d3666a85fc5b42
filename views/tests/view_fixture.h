/*
 * Gives each test its own record store over files in a fresh temporary directory and makes that
 * store the selected instance while the test runs. SetUp gives the context and the view state the
 * same store, directory and user, so what add() writes through one can be read through the other.
 */
#pragma once
// A small calendar in a temporary folder, a view container on it, a recording prompter and
// screenshots into VARNOLA_ARTIFACTS.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "controls/tests/qt_test_support.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/tests/task_builders.h"
#include "views/calendar_state.h"

namespace varnola::testing {

constexpr uint32_t kUser = 0x40000005;
constexpr uint32_t kRoom = 0x80000001;
constexpr uint32_t kBob = 0x40000006;

using testing_support::app;
using testing_support::save_grab;

class ViewFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        app();
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/varnola-views-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        std::filesystem::create_directories(dir + "/OBJ/CB");
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        for (int f : {kTasksFile, kDoneFile, kNoteFile})
            ASSERT_EQ(store.set_create(calendar_file_def(f, dir)), 0);
        previous_store = select_instance(&store);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        state.store = &store;
        state.calendar_dir = dir;
        state.user = kUser;
        state.selected_resources = {kUser};
        state.config.dialog_defaults = 0;  // new Activities are not private
        state.start_at(D(31, 1, 1993));
    }
    void TearDown() override {
        select_instance(previous_store);
        std::filesystem::remove_all(dir);
    }
    // Returns the serial add_activity leaves in the draft; a refused add fails the test but does
    // not stop it.
    uint32_t add(TaskRecord r, std::vector<uint32_t> ids) {
        ActivityDraft d{std::move(r), {}};
        EXPECT_TRUE(add_activity(ctx, d, ids));
        return d.record.serial;
    }

    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    RecordStore* previous_store = nullptr;
    ActivityContext ctx;
    ViewState state;
    RecordingPrompter prompts;
    // Declared after prompts because it holds its address: members go in reverse order, so this
    // one goes first.
    ScopedPrompter scoped{&prompts};
};

}  // namespace varnola::testing
