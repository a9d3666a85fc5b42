#pragma once
// What the check-out and the merge share: reading the records of a calendar into memory.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "store/resource_record.h"
#include "store/store_ops.h"
#include "store/task_record.h"

namespace varnola::remote_internal {

struct LoadedTasks {
    std::vector<TaskRecord> records;     // in serial order
    std::vector<TaskRecord::Bytes> raw;  // the same records as stored
    int damaged = 0;                     // records that could not be read
};

// Every readable record of the tasks set in db.dir (serial order) that keep() accepts.
// Returns 0 or the store error that stopped the read. Opens and closes the set.
int load_tasks(const CalendarDb& db, const std::function<bool(const TaskRecord&)>& keep,
               LoadedTasks& out);

// The note records with these ids as stored (whole), by id; ids not there are left out.
// With ids empty every note is read. Returns 0 or the store error.
int load_notes(const CalendarDb& db, const std::set<uint32_t>& ids, bool all,
               std::map<uint32_t, std::vector<uint8_t>>& out, int* damaged);

// Every readable User and Resource record, in id order, with its stored bytes.
int load_resources(const CalendarDb& db, std::vector<ResourceRecord>& out,
                   std::vector<ResourceRecord::Bytes>* raw = nullptr);

// The groups of the done file (empty when it cannot be read).
std::set<uint32_t> load_done_groups(const CalendarDb& db);

// A moment of the program clock.
void clock_now(CalDate& date, ClockTime& time);

// "Error %d (%d,%d)." + rest, from the store's detail numbers.
std::string error_text(int rc, const RecordStore& store, const char* rest_format);

}  // namespace varnola::remote_internal
