/*
 * Fills a calendar on disk through the record store and sets up a view state that points at it.
 * The first call of fixture() does all the work: the constructor creates the sets, adds the
 * records in locked batches, closes the tasks set and then prepares the state. Later calls return
 * the same object, so a change to its state or store carries over to the code that runs next.
 */
#pragma once
// The big shared calendar the view benchmarks load: 230,000 Activities of the user and 99
// Resources over thirty years, made once per benchmark program in a temporary folder.

#include <unistd.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>

#include "platform/record_store.h"
#include "platform/store_files.h"
#include "store/activity_store.h"
#include "store/task_record.h"
#include "views/calendar_state.h"

namespace varnola::bench {

namespace fs = std::filesystem;

inline constexpr uint32_t kActivities = 230000;
inline constexpr uint32_t kUser = 0x40000005;
inline constexpr int kOwners = 100;  // the user and 99 Resources
inline constexpr int kMonth = 5, kYear = 1995;

// owner(1) is 0x80000001 and owner(99) is 0x80000063.
inline uint32_t owner(int i) { return i == 0 ? kUser : 0x80000000u + uint32_t(i); }

struct Fixture {
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ViewState state;

    Fixture() {
        // The process id keeps programs running at once in separate folders; the wipe below clears
        // what an earlier process with the same id left.
        dir = (fs::temp_directory_path() / ("varnola_bench_month_" + std::to_string(getpid())))
                  .string();
        fs::remove_all(dir);
        fs::create_directories(dir);
        store.store_init(34, 34, 4);
        const FileDef tasks = calendar_file_def(kTasksFile, dir);
        store.set_create(tasks);
        store.set_create(calendar_file_def(kNoteFile, dir));
        store.set_open(tasks);
        // The fixed seed repeats the same data on every run. An added, dropped or reordered rng()
        // call changes the records that follow it.
        std::mt19937 rng(7);
        for (uint32_t i = 0; i < kActivities; i += 10000) {
            store.lock_on();
            for (uint32_t j = i; j < std::min(kActivities, i + 10000); ++j) {
                TaskRecord r;
                r.serial = j + 2;
                r.resource = owner(int(j % kOwners));
                r.group = j + 2;
                r.assigner = kUser;
                r.kind = std::array<uint8_t, 4>{1, 2, 4, 0x12}[rng() % 4];
                r.description = "Activity number " + std::to_string(j) + " with some words";
                const int year = 1975 + int(rng() % 30), month = 1 + int(rng() % 12);
                const int day = 1 + int(rng() % 28);
                r.start_date = CalDate{uint8_t(day), uint8_t(month), int16_t(year)};
                // About one in ten may run on: a start on the 10th stops on the 12th, one on the
                // 27th stops on the 28th, a day every month has.
                r.stop_date = rng() % 10 ? r.start_date
                                         : CalDate{uint8_t(std::min(28, day + 2)), uint8_t(month),
                                                   int16_t(year)};
                r.start_time = ClockTime{0, uint8_t(rng() % 4 * 15), uint8_t(8 + rng() % 10), 0};
                r.stop_time = ClockTime{0, r.start_time.minute, uint8_t(r.start_time.hour + 1), 0};
                r.priority = 'A' + rng() % 3;
                r.repeat_kind = 1;
                // 5000 is a multiple of kOwners, so all 46 of these belong to owner(0), the user.
                if (j % 5000 == 0) {  // a few weekly rules over the whole span
                    r.flags = TaskRecord::kFlagRepeats;
                    r.repeat_param = uint16_t(1 + rng() % 7);
                    r.repeat_first = CalDate{1, 1, 1975};
                    r.repeat_last = CalDate{31, 12, 2004};
                }
                const TaskRecord::Bytes b = encode_task(r);
                if (store.rec_add(kTasksFile, b.data()) != 0) std::abort();
            }
            if (store.lock_release() != 0) std::abort();
        }
        store.set_close(tasks);
        state.store = &store;
        state.calendar_dir = dir;
        state.user = kUser;
        state.config.type_filter = 0x07;
        for (int i = 0; i <= 32; ++i) state.selected_resources.push_back(owner(i));
        state.start_at(CalDate{15, kMonth, kYear});
    }
    ~Fixture() { fs::remove_all(dir); }
};

inline Fixture& fixture() {
    static Fixture f;
    return f;
}

}  // namespace varnola::bench
