/*
 * Stores, replaces, reads and deletes notes by their id. Each change goes through write_change, so
 * it joins a running transaction or takes a lock of its own. Reading, rewriting and deleting first
 * make the note current with find_note, because the store calls that follow name only the file and
 * act on its current record. Failures of adding, rewriting and reading are reported here, while a
 * note that is simply absent is told apart and stays silent.
 */
#include "store/notes.h"

#include <vector>

#include "platform/store_files.h"
#include "store/note_record.h"

namespace varnola {

namespace {

// Runs a change in the caller's transaction when there is one, else in a lock of its own.
int write_change(RecordStore& store, const std::function<int()>& change) {
    // Inside a transaction the caller keeps control of the commit, so the result is only passed
    // back.
    if (store.in_transaction()) return change();
    return locked_write(store, change);
}

// Makes note id current; 0, kNoRecord or an error.
int find_note(RecordStore& store, uint32_t id) {
    // The buffer takes only the fixed leading part of the record; read_note fetches the full
    // length separately.
    std::vector<uint8_t> fixed(NoteRecord::kFixedPart);
    const KeyBytes key = key_of(store, kNoteIdIndex, id);
    return store.read_equal(kNoteIdIndex, key.bytes, fixed.data());
}

}  // namespace

bool add_note(RecordStore& store, uint32_t id, uint32_t owner_serial, const std::string& text) {
    NoteRecord rec;
    rec.id = id;
    rec.owner_serial = owner_serial;
    rec.text = text;
    const std::vector<uint8_t> bytes = encode_note(rec, NoteLayout::Added);
    const int r = write_change(store, [&] {
        return store.rec_add_var(kNoteFile, bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
    if (r != 0) {
        report_store_failure(StoreFailure::AddNote, kNoteFile, r, store);
        return false;
    }
    return true;
}

uint32_t add_new_note(RecordStore& store, uint32_t owner_serial, const std::string& text) {
    NoteRecord rec;
    rec.owner_serial = owner_serial;
    rec.text = text;
    const int r = write_change(store, [&] {
        // The highest id is read inside the same change as the add, so no other writer can take
        // the new id in between.
        const uint32_t highest = highest_note_id(store);
        // Zero means the lookup failed. Going on would hand out id 1, below the first valid id; an
        // empty file answers 1 and so leads to 2.
        if (highest == 0) return int{kErrIO};
        rec.id = highest + 1;
        const std::vector<uint8_t> bytes = encode_note(rec, NoteLayout::Added);
        return store.rec_add_var(kNoteFile, bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
    if (r != 0) {
        report_store_failure(StoreFailure::AddNote, kNoteFile, r, store);
        return 0;
    }
    return rec.id;
}

bool rewrite_note(RecordStore& store, uint32_t id, const std::string& text) {
    NoteRecord rec;
    rec.id = id;
    rec.text = text;
    const std::vector<uint8_t> bytes = encode_note(rec, NoteLayout::Rewritten);
    // The flag carries "not there" out of the change, so that case returns false without the error
    // message.
    bool missing = false;
    const int r = write_change(store, [&] {
        const int rr = find_note(store, id);
        if (rr == kNoRecord) missing = true;
        if (rr != 0) return rr;
        return store.rec_rewrite_var(kNoteFile, bytes.data(), static_cast<uint32_t>(bytes.size()));
    });
    if (missing) return false;
    if (r != 0) {
        report_store_failure(StoreFailure::RewriteNote, kNoteFile, r, store);
        return false;
    }
    return true;
}

std::optional<std::string> read_note(const CalendarDb& db, uint32_t id, bool* failed) {
    if (failed) *failed = false;
    // Id 0 stands for no note, so the set is not even opened.
    if (id == 0) return std::nullopt;
    // A caller that holds the note set open keeps it open.
    SetUse sets(db, kNoteFile);
    if (!sets.ok()) {
        if (failed) *failed = true;
        return std::nullopt;
    }
    const int found = find_note(db.store, id);
    if (found != 0) {
        // An absent note is an ordinary answer; any other code counts as a failure.
        if (failed) *failed = found != kNoRecord;
        return std::nullopt;
    }
    // The length belongs to the record find_note has just made current, so it must be asked for
    // after the lookup and before the read.
    const uint32_t length = db.store.var_length(kNoteFile);
    std::vector<uint8_t> bytes(length);
    const int r = db.store.read_var(kNoteFile, bytes.data(), length);
    NoteRecord rec;
    if (r != 0 || !decode_note(bytes, rec)) {
        // A read that worked but did not decode has r == 0, so the damage code is reported in its
        // place.
        report_store_failure(StoreFailure::ReadNote, kNoteFile, r != 0 ? r : int{kErrRecordDamaged},
                             db.store);
        if (failed) *failed = true;
        return std::nullopt;
    }
    return rec.text;
}

bool delete_note(RecordStore& store, uint32_t id) {
    const int r = write_change(store, [&] {
        const int rr = find_note(store, id);
        // Nothing is deleted unless the lookup succeeded, since the delete would act on whatever
        // record is current.
        return rr != 0 ? rr : store.rec_delete(kNoteFile);
    });
    return r == 0;
}

uint32_t highest_note_id(RecordStore& store) { return highest_serial(store, kNoteIdIndex); }

}  // namespace varnola
