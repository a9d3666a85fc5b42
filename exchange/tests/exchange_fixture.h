/*
 * Adds two Resources to CalendarFixture, along with helpers that translate between names and ids,
 * move raw bytes to and from files in the calendar's directory, and read back the stored tasks for
 * comparison.
 */
#pragma once
// A small calendar with the user, the Resources Room1 and Beamer, and a scratch folder for
// the exchanged files.

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "store/resources.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {

class ExchangeFixture : public CalendarFixture {
  protected:
    void SetUp() override {
        // Must run first, since `store` and `dir` are used right after it. A fixture derived from
        // this one has to call this SetUp before it uses `room` or `beamer`, which are 0 until
        // then.
        CalendarFixture::SetUp();
        const CalendarDb db{store, dir};
        UserConfigRecord config;
        ASSERT_TRUE(create_setup_user(db, "Ann", config));
        ASSERT_EQ(add_resource(db, "Room1", kUser, &room), ResourceResult::Done);
        ASSERT_EQ(add_resource(db, "Beamer", kUser, &beamer), ResourceResult::Done);
    }
    std::string name_of(uint32_t id) {
        std::string name;
        names_of(CalendarDb{store, dir}, id, nullptr, &name);
        return name;
    }
    uint32_t find(const std::string& name) { return find_by_name(CalendarDb{store, dir}, name); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    static void write(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Every record of the tasks file, in serial order.
    std::vector<TaskRecord> all_tasks() {
        std::vector<TaskRecord> out;
        // Deleted serials leave gaps, so each number is tested before it is read.
        for (uint32_t s = 2; s <= highest_task_serial(ctx); ++s)
            if (exists(s)) out.push_back(read(s));
        return out;
    }
    uint32_t room = 0;
    uint32_t beamer = 0;
};

}  // namespace varnola::testing
