#include "platform/store_files.h"

namespace varnola {
namespace {

constexpr KeyOrder kNum = KeyOrder::Number;
constexpr KeyOrder kByte = KeyOrder::Bytes;

struct Key {
    uint16_t offset, length;
    KeyOrder order;
    bool duplicates;
};

struct Entry {
    int number;
    const char* base;
    uint16_t record_length;
    DataMode mode;
    int key_count;
    Key keys[5];
};

// Record lengths and keys are those every calendar on disk was built with; the sort order
// of each key is binding (number order for mode 1, byte order for mode 0). The one
// exception: remote config index 31 sorts by number like index 16, because a transaction
// calendar is created by the same routine as any calendar and a merge reads its key 1.
const Entry kTable[] = {
    {kResFile, "res", 152, DataMode::Fixed, 1, {{2, 4, kNum, false}}},
    {kTasksFile, "tasks", 215, DataMode::Fixed, 5,
     {{2, 4, kNum, false}, {10, 4, kNum, true}, {18, 4, kNum, true}, {26, 4, kNum, true},
      {139, 4, kNum, true}}},
    {kDoneFile, "donetask", 168, DataMode::Fixed, 4,
     {{2, 4, kByte, false}, {10, 4, kByte, true}, {18, 4, kByte, true}, {26, 4, kByte, true}}},
    {kStatusFile, "status", 20, DataMode::Fixed, 1, {{2, 2, kByte, false}}},
    {kConfigFile, "config", 255, DataMode::Fixed, 1, {{2, 4, kNum, false}}},
    {kMailFile, "mail", 117, DataMode::Variable, 2, {{2, 4, kNum, false}, {6, 4, kNum, true}}},
    {kNoteFile, "note", 11, DataMode::Variable, 1, {{2, 4, kNum, false}}},
    {kRemoteResFile, "res", 152, DataMode::Fixed, 1, {{2, 4, kNum, false}}},
    {kRemoteTasksFile, "tasks", 215, DataMode::Fixed, 5,
     {{2, 4, kNum, false}, {10, 4, kNum, true}, {18, 4, kNum, true}, {26, 4, kNum, true},
      {139, 4, kNum, true}}},
    {kRemoteConfigFile, "config", 255, DataMode::Fixed, 1, {{2, 4, kNum, false}}},
    {kRemoteNoteFile, "note", 11, DataMode::Variable, 1, {{2, 4, kNum, false}}},
};

void (*g_tasks_key)(const uint8_t*, uint8_t*) = nullptr;
uint16_t g_tasks_key_length = 0;

const Entry* find(int number) {
    for (const Entry& e : kTable)
        if (e.number == number) return &e;
    return nullptr;
}

}  // namespace

void set_tasks_derived_index(void (*key)(const uint8_t*, uint8_t*), uint16_t length) {
    g_tasks_key = key;
    g_tasks_key_length = key ? length : 0;
}

bool is_data_file_number(int number) { return find(number) != nullptr; }

const char* file_base_name(int number) {
    const Entry* e = find(number);
    return e ? e->base : "";
}

FileDef calendar_file_def(int number, const std::string& dir) {
    FileDef def;
    const Entry* e = find(number);
    if (!e) return def;
    def.path = dir.empty() || dir.back() == '/' ? dir + e->base : dir + "/" + e->base;
    def.number = static_cast<int16_t>(e->number);
    def.record_length = e->record_length;
    def.mode = e->mode;
    for (int i = 0; i < e->key_count; ++i) {
        IndexDef ix;
        ix.number = static_cast<int16_t>(e->number + 1 + i);
        ix.segment = {e->keys[i].offset, e->keys[i].length, e->keys[i].order};
        ix.duplicates = e->keys[i].duplicates;
        def.indexes.push_back(ix);
    }
    if (number == kTasksFile || number == kRemoteTasksFile) {
        def.derived_key = g_tasks_key;
        def.derived_length = g_tasks_key_length;
    }
    return def;
}

}  // namespace varnola
