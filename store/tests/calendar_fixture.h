#pragma once
// A scratch folder with a record store, a settings file and a recording prompter, for the
// tests of the operations over a calendar.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/store_ops.h"

namespace varnola::testing_support {

class CalendarFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/varnola-calstore-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
        cal = root + "/cal";
        db.dir = cal;
        ini = std::make_unique<Profile>(system_file_io(), root + "/VARNOLA.INI");
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        store.set_lock_timeout_ms(2000);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // The seven sets of a calendar in `dir`, created empty (no folders, no records).
    void make_sets(const std::string& dir) {
        std::filesystem::create_directories(dir);
        for (int f : kCalendarSetOrder) ASSERT_EQ(store.set_create(calendar_file_def(f, dir)), 0);
    }

    static bool exists(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
    static void write_text(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string root;
    std::string cal;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    RecordingPrompter prompts;
    ScopedPrompter scoped{&prompts};
    std::unique_ptr<Profile> ini;
    CalendarDb db{store, std::string()};
};

}  // namespace varnola::testing_support
