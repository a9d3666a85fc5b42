#pragma once
// The program's routines over the record store: opening and closing the file sets of one
// calendar with their failure messages, the highest serial of a file, the two scans and the
// locked write. Every operation on stored data opens the sets it needs, works, and closes
// them again, so that each sees what other copies of the program wrote up to that moment.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/record_store.h"

namespace varnola {

// The calendar an operation works on: the process's store and the calendar's directory.
struct CalendarDb {
    RecordStore& store;
    std::string dir;  // absolute
};

// Where a store call failed; each has its own message text.
enum class StoreFailure {
    Create,       // creating a set
    Open,         // opening a set
    Close,        // closing a set
    ReadNote,     // reading a note that was found
    RewriteNote,  // rewriting a note
    AddTask,      // adding an Activity record
    AddDone,      // adding a done record
    AddNote,      // adding a note
};

// The message for a failure with the failed call's result and the store's two detail
// numbers, as shown to the user (spacing and spelling are the program's own).
std::string store_failure_text(StoreFailure where, int result, int detail1, int detail2);

// Shows the message for a failure of `file`'s set in an error box (title "Error", beep).
// The create messages of the donetask and config sets come without title and beep.
void report_store_failure(StoreFailure where, int file, int result, int detail1, int detail2);
// The same with the store's detail numbers.
void report_store_failure(StoreFailure where, int file, int result, const RecordStore& store);

// What a set is opened for. A save reports a set it cannot open as the failed write it is
// ("Error %d (%d,%d) writing task to tasks.idx", the note set's "writing note" text): the
// user was storing something, and the open is only where the store met the lock or damage.
enum class OpenFor { Use, Save };

// The write failure of `file`'s set: AddNote for the note set, AddDone for the donetask set,
// AddTask for the others.
StoreFailure write_failure_of(int file);

// While one is holding, report_store_failure keeps its boxes here instead of showing them:
// a step whose failure matters only if what follows succeeds (the conflict check before a
// save: when the save itself fails, its own box says it, once) collects them, and the
// caller then shows or drops them. What is still held when the object goes is shown.
// Holders do not nest: the innermost one holds.
class HeldStoreReports {
  public:
    HeldStoreReports();
    ~HeldStoreReports();
    HeldStoreReports(const HeldStoreReports&) = delete;
    HeldStoreReports& operator=(const HeldStoreReports&) = delete;
    // Later failures are shown again at once; what was held stays held.
    void stop_holding();
    void show();
    void discard();
    bool empty() const { return held_.empty(); }

  private:
    struct Held {
        StoreFailure where;
        int file;
        std::string text;
    };
    friend void report_store_failure(StoreFailure, int, int, int, int);
    std::vector<Held> held_;
    HeldStoreReports* outer_;
    bool holding_ = true;
};

// How many store failures report_store_failure has shown so far, and the text of the last
// one. A caller about to tell a failure the user was just shown (a view whose load met the
// set that the alarms' read at the same start reported) can leave it at the one box.
uint64_t store_failures_reported();
bool store_failure_reported_since(uint64_t count, const std::string& text);

// Creates the set `file` (one of the seven data file numbers) in db.dir, empty, and leaves it
// closed. Reports a failure itself and returns false.
bool create_set(const CalendarDb& db, int file);
// Opens or closes one set; each reports its failure itself and returns false. Opening the
// tasks set sets the tasks-set-open flag, closing it clears it.
bool open_set(const CalendarDb& db, int file, OpenFor why = OpenFor::Use);
bool close_set(const CalendarDb& db, int file);

// True while the tasks set (file 2) is open in this store.
bool tasks_set_open(const RecordStore& store);

// The sets of one operation, opened in the order given (the fixed order every operation
// uses: tasks, donetask, note, then res, config) and closed in reverse order when the object
// goes, or by close(). When one fails to open, its message is shown, the sets opened before
// it are closed again and ok() is false: one message, nothing left open. A set of this
// calendar the caller holds open (inside its transaction, say) is used as it is and left
// open: only the sets opened here are closed.
class OpenSets {
  public:
    OpenSets(const CalendarDb& db, std::initializer_list<int> files, OpenFor why = OpenFor::Use);
    ~OpenSets();
    OpenSets(const OpenSets&) = delete;
    OpenSets& operator=(const OpenSets&) = delete;

    bool ok() const { return ok_; }
    // Closes every set it opened that is still open (reverse order); false when a close
    // failed (reported).
    bool close();

  private:
    const CalendarDb& db_;
    std::vector<int> open_;
    bool ok_ = false;
};

// The tasks set for a routine that runs both inside an operation that holds it and on its
// own: uses the open set when tasks_set_open(), otherwise opens it and closes it at the end.
class TasksSetUse {
  public:
    explicit TasksSetUse(const CalendarDb& db, OpenFor why = OpenFor::Use);
    ~TasksSetUse();
    TasksSetUse(const TasksSetUse&) = delete;
    TasksSetUse& operator=(const TasksSetUse&) = delete;
    bool ok() const { return ok_; }

  private:
    const CalendarDb& db_;
    bool opened_here_ = false;
    bool ok_ = false;
};

// One set for the length of an operation: opened here unless the caller holds it open (then
// used as it is and left open), so that a nested close never closes the caller's set. An
// open failure is reported (as open_set does) and ok() is false.
class SetUse {
  public:
    SetUse(const CalendarDb& db, const FileDef& def);
    SetUse(const CalendarDb& db, int file);  // one of the calendar's own sets
    ~SetUse();
    SetUse(const SetUse&) = delete;
    SetUse& operator=(const SetUse&) = delete;
    bool ok() const { return ok_; }

  private:
    const CalendarDb& db_;
    FileDef def_;
    bool opened_ = false;
    bool ok_ = false;
};

// The highest value of a unique index's 4-byte key as a number (whatever the index's sort
// order): 1 when the file is empty, 0 when the read failed. New records take highest + 1,
// so the first record of an empty file gets 2; a 0 stops the add. Inside lock_on it is
// read under the exclusive lock, so highest + 1 is free for the same transaction.
uint32_t highest_serial(RecordStore& store, int index);

// Called for each record a scan reads (the record is in the scan's buffer); returns false to
// stop the scan.
using ScanStep = std::function<bool()>;

// read_first, then read_next until 101. Returns 101 when the scan ran to its end (an empty
// file included), 0 when `step` stopped it, or the error that ended it.
int scan_all(RecordStore& store, int index, void* record, const ScanStep& step);
// The records whose 4-byte key equals value: key_to_order, read_set_first, read_set_next
// until 101 or an error. Results as scan_all: a value with no record gives 101 at once.
int scan_set(RecordStore& store, int index, uint32_t value, void* record, const ScanStep& step);

// lock_on, the change, lock_release: the change is committed whole or not at all. When the
// lock cannot be had nothing is changed and the lock error is returned; when the change
// fails it is abandoned and its result returned (a 101 from a rewrite or delete included:
// the record was removed meanwhile). A change that met an index found damaged after it had
// changed pages is made once more after the rebuild (retry_after_index_rebuild), so it
// must read what it changes inside `change`. Returns 0 when committed.
// REQUIRES: not already between lock_on and lock_release.
int locked_write(RecordStore& store, const std::function<int()>& change);

// How one try of a change over the store ended.
enum class Attempt {
    Done,       // committed, or failed in a way another try would not change
    Abandoned,  // failed inside its transaction and rolled it back whole: nothing committed
};

// Runs `attempt`, one whole change with its own lock_on, and once more when it was Abandoned
// on an index found damaged after its transaction had already changed pages (such damage
// cannot be rebuilt inside the transaction: store.index_rebuild_pending()). The second
// try's lock_on rebuilds the index from the data file under the exclusive lock, then the
// change is made again from the start, reading afresh what it reads. What the first try
// would have shown is dropped; the second try's messages are shown as usual.
void retry_after_index_rebuild(RecordStore& store, const std::function<Attempt()>& attempt);

// The 4 bytes of a key value in the store's key form for `index`.
struct KeyBytes {
    uint8_t bytes[8] = {};
};
KeyBytes key_of(RecordStore& store, int index, uint32_t value);

}  // namespace varnola
