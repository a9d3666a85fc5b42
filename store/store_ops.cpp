#include "store/store_ops.h"

#include <cstdio>

#include "platform/prompter.h"
#include "platform/store_files.h"
#include "store/record_codec.h"
#include "store/task_span.h"

namespace varnola {

// Every program that reads or writes tasks records defines the tasks files with their range
// index, before main runs, so that no copy opens them with a definition that lacks it.
namespace {
struct RangeIndexRegistrar {
    RangeIndexRegistrar() { register_task_span_index(); }
} range_index_registrar;
}  // namespace

namespace {

std::string format3(const char* format, int a, int b, int c) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

}  // namespace

std::string store_failure_text(StoreFailure where, int result, int d1, int d2) {
    const char* format = "";
    switch (where) {
        case StoreFailure::Create:
            format =
                "Error %d (%d,%d).\nDatabase could not be created in the specified path. "
                "!\nPlease retry another pathname.";
            break;
        case StoreFailure::Open:
            format = "Error %d (%d,%d).\nDatabase could not be opened. !";
            break;
        case StoreFailure::Close:
            format = "Error %d (%d,%d).\nDatabase could not be closed. !";
            break;
        case StoreFailure::ReadNote:
            format = "Error %d (%d,%d).\nDatabase read error. !";
            break;
        case StoreFailure::RewriteNote:
            format = "Error %d (%d,%d).\nDatabase write error. !";
            break;
        case StoreFailure::AddTask:
            format = "Error %d (%d,%d) writing task to tasks.idx";
            break;
        case StoreFailure::AddDone:
            format = "Error %d ( %d , %d ) writing task to tasks.idx";
            break;
        case StoreFailure::AddNote:
            format = "Error %d [%d,%d] writing note to note databse";
            break;
    }
    return format3(format, result, d1, d2);
}

namespace {
uint64_t g_reported = 0;
std::string& last_reported() {
    static std::string text;
    return text;
}
}  // namespace

uint64_t store_failures_reported() { return g_reported; }

bool store_failure_reported_since(uint64_t count, const std::string& text) {
    return g_reported > count && last_reported() == text;
}

namespace {
HeldStoreReports* g_holder = nullptr;

void show_store_failure(StoreFailure where, int file, const std::string& text) {
    ++g_reported;
    last_reported() = text;
    if (where == StoreFailure::Create && (file == kDoneFile || file == kConfigFile)) {
        message_box(nullptr, text, "", mb::kOk | mb::kIconStop);
        return;
    }
    error_box_text(text);
}
}  // namespace

HeldStoreReports::HeldStoreReports() : outer_(g_holder) { g_holder = this; }

HeldStoreReports::~HeldStoreReports() {
    stop_holding();
    show();
}

void HeldStoreReports::stop_holding() {
    if (!holding_) return;
    holding_ = false;
    if (g_holder == this) g_holder = outer_;
}

void HeldStoreReports::show() {
    std::vector<Held> held = std::move(held_);
    held_.clear();
    for (const Held& h : held) show_store_failure(h.where, h.file, h.text);
}

void HeldStoreReports::discard() { held_.clear(); }

void report_store_failure(StoreFailure where, int file, int result, int d1, int d2) {
    const std::string text = store_failure_text(where, result, d1, d2);
    if (g_holder) {
        g_holder->held_.push_back({where, file, text});
        return;
    }
    show_store_failure(where, file, text);
}

void report_store_failure(StoreFailure where, int file, int result, const RecordStore& store) {
    report_store_failure(where, file, result, store.detail1(), store.detail2());
}

bool create_set(const CalendarDb& db, int file) {
    const FileDef def = calendar_file_def(file, db.dir);
    const int r = db.store.set_create(def);
    if (r != 0) {
        report_store_failure(StoreFailure::Create, file, r, db.store);
        return false;
    }
    return true;
}

StoreFailure write_failure_of(int file) {
    if (file == kNoteFile) return StoreFailure::AddNote;
    return file == kDoneFile ? StoreFailure::AddDone : StoreFailure::AddTask;
}

bool open_set(const CalendarDb& db, int file, OpenFor why) {
    const int r = db.store.set_open(calendar_file_def(file, db.dir));
    if (r != 0) {
        report_store_failure(why == OpenFor::Save ? write_failure_of(file) : StoreFailure::Open,
                             file, r, db.store);
        return false;
    }
    return true;
}

bool close_set(const CalendarDb& db, int file) {
    // A close inside an unfinished lock bracket would be refused and leave the set open:
    // the changes of such a bracket were never committed, so they are abandoned.
    if (db.store.in_transaction()) db.store.lock_abandon();
    const FileDef* open = db.store.definition(file);
    const int r = db.store.set_close(open ? *open : calendar_file_def(file, db.dir));
    if (r != 0) {
        report_store_failure(StoreFailure::Close, file, r, db.store);
        return false;
    }
    return true;
}

// The flag is the store's own knowledge of the set: it cannot disagree with what is open.
bool tasks_set_open(const RecordStore& store) { return store.definition(kTasksFile) != nullptr; }

namespace {

// Whether the store holds db's own `file` open already; another calendar's set of the same
// number does not count (opening db's beside it fails, with its message).
bool held_open(const CalendarDb& db, int file) {
    const FileDef* open = db.store.definition(file);
    return open && open->path == calendar_file_def(file, db.dir).path;
}

}  // namespace

OpenSets::OpenSets(const CalendarDb& db, std::initializer_list<int> files, OpenFor why) : db_(db) {
    for (int file : files) {
        // A set the caller holds is used as it is and stays the caller's: opening it again
        // would succeed without a count, or fail inside the caller's transaction, and the
        // close at the end would close it under the caller.
        if (held_open(db_, file)) continue;
        if (!open_set(db_, file, why)) {
            close();
            return;
        }
        open_.push_back(file);
    }
    ok_ = true;
}

OpenSets::~OpenSets() { close(); }

bool OpenSets::close() {
    bool all = true;
    while (!open_.empty()) {
        all = close_set(db_, open_.back()) && all;
        open_.pop_back();
    }
    return all;
}

TasksSetUse::TasksSetUse(const CalendarDb& db, OpenFor why) : db_(db) {
    if (tasks_set_open(db.store)) {
        ok_ = true;
        return;
    }
    ok_ = opened_here_ = open_set(db, kTasksFile, why);
}

TasksSetUse::~TasksSetUse() {
    if (opened_here_) close_set(db_, kTasksFile);
}

SetUse::SetUse(const CalendarDb& db, const FileDef& def) : db_(db), def_(def) {
    if (db.store.definition(def.number)) {
        ok_ = true;
        return;
    }
    const int r = db.store.set_open(def);
    if (r != 0) {
        report_store_failure(StoreFailure::Open, def.number, r, db.store);
        return;
    }
    ok_ = opened_ = true;
}

SetUse::SetUse(const CalendarDb& db, int file) : SetUse(db, calendar_file_def(file, db.dir)) {}

SetUse::~SetUse() {
    if (!opened_) return;
    if (db_.store.in_transaction()) db_.store.lock_abandon();
    const int r = db_.store.set_close(def_);
    if (r != 0) report_store_failure(StoreFailure::Close, def_.number, r, db_.store);
}

uint32_t highest_serial(RecordStore& store, int index) {
    uint32_t value = 0;
    const int r = store.highest_key(index, &value);
    if (r == kNoRecord) return 1;
    if (r != 0) return 0;
    // An id of 0 would read as the failure value; the empty file's 1 stands in for it.
    return value == 0 ? 1 : value;
}

KeyBytes key_of(RecordStore& store, int index, uint32_t value) {
    KeyBytes k;
    rec::put_u32(std::span<uint8_t>(k.bytes, 4), 0, value);
    store.key_to_order(index, k.bytes);
    return k;
}

int scan_all(RecordStore& store, int index, void* record, const ScanStep& step) {
    int r = store.read_first(index, record);
    while (r == 0) {
        if (!step()) return 0;
        r = store.read_next(index, record);
    }
    return r;
}

int scan_set(RecordStore& store, int index, uint32_t value, void* record, const ScanStep& step) {
    const KeyBytes key = key_of(store, index, value);
    int r = store.read_set_first(index, key.bytes, record, 4);
    while (r == 0) {
        if (!step()) return 0;
        r = store.read_set_next(index, record);
    }
    return r;
}

namespace {

// Keeps what a try shows until it is known whether the try counts.
class HoldingPrompter final : public Prompter {
  public:
    HoldingPrompter() : outer_(prompter()) { set_prompter(this); }
    ~HoldingPrompter() override { restore(); }
    int show(const Prompt& prompt) override {
        held_.push_back(prompt);
        return mb::kAnswerYes;
    }
    std::unique_ptr<WaitWindow> open_wait_window(QObject* owner) override {
        return outer_.open_wait_window(owner);
    }
    void restore() {
        if (restored_) return;
        restored_ = true;
        set_prompter(&outer_);
    }
    void show_held() {
        restore();
        for (const Prompt& p : held_) prompter().show(p);
        held_.clear();
    }

  private:
    Prompter& outer_;
    std::vector<Prompt> held_;
    bool restored_ = false;
};

}  // namespace

void retry_after_index_rebuild(RecordStore& store, const std::function<Attempt()>& attempt) {
    {
        HoldingPrompter held;
        if (attempt() == Attempt::Done || !store.index_rebuild_pending()) {
            held.show_held();
            return;
        }
    }
    attempt();
}

int locked_write(RecordStore& store, const std::function<int()>& change) {
    int result = 0;
    retry_after_index_rebuild(store, [&] {
        result = store.lock_on();
        if (result != 0) return Attempt::Done;
        result = change();
        if (result != 0) {
            store.lock_abandon();
            return Attempt::Abandoned;
        }
        result = store.lock_release();
        return Attempt::Done;
    });
    return result;
}

}  // namespace varnola
