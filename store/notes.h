#pragma once
// The notes of Activities (note file 20, index 21): one variable-length record per copy of
// an Activity, named by the note id in its TaskRecord. Texts are stored scrambled (see
// note_record.h); any byte but NUL is kept.
//
// Add, rewrite, delete and the highest id work on a note set the caller opened; read opens
// and closes the set itself. Inside the caller's lock_on bracket they join its transaction;
// outside it each change is one locked write of its own.

#include <cstdint>
#include <optional>
#include <string>

#include "store/store_ops.h"

namespace varnola {

// Adds the note `id` for the Activity with serial owner_serial (11 + n bytes). Shows "Error
// %d [%d,%d] writing note to note databse" on failure.
bool add_note(RecordStore& store, uint32_t id, uint32_t owner_serial, const std::string& text);
// Adds a note under a new id, taken in the transaction that adds it (highest + 1; the first
// note of a calendar gets 2). Returns the id, or 0 when the note could not be stored (its
// message was shown).
uint32_t add_new_note(RecordStore& store, uint32_t owner_serial, const std::string& text);
// Replaces the text of note id (12 + n bytes, owner serial 0). False without a message when
// the note is not there; "Error %d (%d,%d).\nDatabase write error. !" on failure.
bool rewrite_note(RecordStore& store, uint32_t id, const std::string& text);
// The plain text of note id; none when id is 0 (the file is not touched) or the note is not
// there. "Error %d (%d,%d).\nDatabase read error. !" when it was found but could not be read.
// *failed (when given) tells a note that could not be read from one that is not there.
std::optional<std::string> read_note(const CalendarDb& db, uint32_t id, bool* failed = nullptr);
// Deletes note id; false when it is not there.
bool delete_note(RecordStore& store, uint32_t id);
// The highest note id: 1 when the file is empty, 0 on error.
uint32_t highest_note_id(RecordStore& store);

}  // namespace varnola
