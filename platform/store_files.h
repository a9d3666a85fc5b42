#pragma once
// The program's file table: the data file and index numbers of a calendar (0 to 33) with
// their record lengths and key definitions. The remote files (22 to 32) are the same kinds
// of file in a transaction calendar's directory, under the same base names.

#include <string>

#include "platform/record_store.h"

namespace varnola {

enum FileNumber : int {
    kResFile = 0, kResIdIndex = 1,
    kTasksFile = 2, kTaskSerialIndex = 3, kTaskResourceIndex = 4, kTaskGroupIndex = 5,
    kTaskAssignerIndex = 6, kTaskStartIndex = 7,
    kDoneFile = 8, kDoneSerialIndex = 9, kDoneResourceIndex = 10, kDoneGroupIndex = 11,
    kDoneAssignerIndex = 12,
    kStatusFile = 13, kStatusIndex = 14,
    kConfigFile = 15, kConfigUserIndex = 16,
    kMailFile = 17, kMailIndex = 18, kMailSecondIndex = 19,
    kNoteFile = 20, kNoteIdIndex = 21,
    kRemoteResFile = 22, kRemoteResIdIndex = 23,
    kRemoteTasksFile = 24, kRemoteTaskSerialIndex = 25, kRemoteTaskResourceIndex = 26,
    kRemoteTaskGroupIndex = 27, kRemoteTaskAssignerIndex = 28, kRemoteTaskStartIndex = 29,
    kRemoteConfigFile = 30, kRemoteConfigUserIndex = 31,
    kRemoteNoteFile = 32, kRemoteNoteIdIndex = 33,
};

constexpr int kStoreNumbers = 34;

// True for the eleven data file numbers above.
bool is_data_file_number(int number);

// The definition of data file `number` with its files in `dir` (absolute directory, no
// trailing slash needed). REQUIRES: is_data_file_number(number).
FileDef calendar_file_def(int number, const std::string& dir);

// The derived index of the tasks files (local and remote): the days each Activity can
// touch, whose key only the layer that knows repeat rules can compute. Once set, the
// definitions calendar_file_def gives for the tasks files carry it.
void set_tasks_derived_index(void (*key)(const uint8_t* record, uint8_t* key), uint16_t length);

// "res", "tasks", "donetask", "status", "config", "mail", "note" (remote files: as their
// local kind). REQUIRES: is_data_file_number(number).
const char* file_base_name(int number);

// The seven sets of a calendar in the order they are created: res, tasks, donetask,
// status, config, mail, note.
constexpr int kCalendarSetOrder[7] = {kResFile,    kTasksFile, kDoneFile, kStatusFile,
                                      kConfigFile, kMailFile,  kNoteFile};

}  // namespace varnola
