/*
 * Picks the Activities of a date range and either copies them into an archive directory before
 * removing them or removes them at once. Both archive_range and delete_range start from
 * collect_range, which turns scanned occurrences into one entry per stored serial, and both end by
 * handing a list of serials to remove_recoverably. Archiving depends on its order: the copy is
 * committed, then read back, and what is found there decides what may be deleted. A failed
 * collection stops either path before a file or record is touched.
 */
#include "exchange/range_removal.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <system_error>

#include "dates/caldate.h"
#include "dates/repeat.h"
#include "platform/store_files.h"
#include "store/note_record.h"
#include "store/record_codec.h"
#include "store/removal_undo.h"
#include "store/store_ops.h"

namespace varnola {
namespace {

using TaskBytes = std::array<uint8_t, TaskRecord::kSize>;

// The context's own store wins; without one the process must already have a current instance,
// since the result is dereferenced here.
RecordStore& store_of(const ActivityContext& ctx) {
    return ctx.store ? *ctx.store : *current_instance();
}

// True when every occurrence of the stored repeating record lies within [from, to].
bool series_inside(const TaskRecord& stored, CalDate from, CalDate to) {
    // read_repeat_rule works on record bytes, so the decoded record is encoded again first.
    const TaskBytes bytes = encode_task(stored);
    const RepeatRule rule = read_repeat_rule(bytes.data());
    RepeatRule first;
    if (!nth_occurrence(rule, 0, first)) return true;  // no occurrence at all: nothing outside
    // Only occurrence 0 has to be compared with `from`, as the others follow it.
    if (rec::date_number(first.start_date) < rec::date_number(from)) return false;
    bool after = false;
    // Looks for an occurrence from the day after `to` onwards: for a range ending on 30 June the
    // probe starts on 1 July. The first hit settles the answer and stops the expansion, so a
    // series running for centuries costs one callback.
    expand_repeats(rule, date_plus_days(to, 1), CalDate{31, 12, 3000}, [&](const RepeatRule&) {
        after = true;
        return kStopExpansion;
    });
    return !after;
}

// Reads the raw bytes of the calendar's note `id` (current set kNoteFile). 0, kNoRecord or an
// error.
int read_raw_note(RecordStore& s, uint32_t id, std::vector<uint8_t>& out) {
    std::vector<uint8_t> fixed(NoteRecord::kFixedPart);
    const KeyBytes key = key_of(s, kNoteIdIndex, id);
    // This lookup has to come first: var_length and read_var take no id and work on the record
    // found here. When it fails, `out` stays as it was.
    int rc = s.read_equal(kNoteIdIndex, key.bytes, fixed.data());
    if (rc != 0) return rc;
    out.assign(s.var_length(kNoteFile), 0);
    return s.read_var(kNoteFile, out.data(), uint32_t(out.size()));
}

}  // namespace

bool collect_range(const ActivityContext& ctx, const RangeSettings& settings, Collected& out,
                   const std::function<void(int count)>& progress) {
    out = Collected{};
    ActivityContext scan_ctx = ctx;
    // Own copies only: the user's pass must not bring what the user assigned to others.
    scan_ctx.show_assigned = false;
    std::vector<uint32_t> resources = settings.resources;
    if (resources.empty()) resources.push_back(ctx.user);
    // Shared by all Resources of the loop, so a Resource listed twice adds nothing new. A serial
    // enters the set before its series is judged, which makes series_kept count a series once too.
    std::set<uint32_t> seen;
    bool failed = false;
    for (uint32_t id : resources) {
        const int rc =
            scan_activities(scan_ctx, id, settings.kinds, settings.from, settings.to,
                            [&](const TaskRecord& occurrence) {
                                // Returning 1 lets the scan go on, while kStopExpansion drops the
                                // remaining occurrences of a record that is already decided. A
                                // weekly series with four dates in the range thus gives one entry,
                                // not four.
                                if (occurrence.resource != id) return 1;
                                if (!seen.insert(occurrence.serial).second) return kStopExpansion;
                                CalDate start = occurrence.start_date;
                                if (occurrence.repeats()) {
                                    // The occurrence carries its own dates; the rule is the stored
                                    // record's.
                                    ActivityDraft stored;
                                    // A record that can no longer be read is passed over; it is
                                    // neither collected nor counted in series_kept.
                                    if (!read_activity(ctx, occurrence.serial, stored, false))
                                        return kStopExpansion;
                                    if (!series_inside(stored.record, settings.from, settings.to)) {
                                        ++out.series_kept;
                                        return kStopExpansion;
                                    }
                                    start = stored.record.start_date;
                                }
                                out.activities.push_back({occurrence.serial, start});
                                if (progress) progress(int(out.activities.size()));
                                return occurrence.repeats() ? kStopExpansion : 1;
                            });
        // kNoRecord only means that there was nothing more to find. A real error is remembered
        // while the other Resources are still scanned, so `out` may be partly filled when the
        // result is false.
        if (rc != kNoRecord && rc != 0) failed = true;
    }
    // Activities starting on the same day keep the order in which the scans met them, Resource by
    // Resource.
    std::stable_sort(out.activities.begin(), out.activities.end(),
                     [](const CollectedActivity& a, const CollectedActivity& b) {
                         return rec::date_number(a.start_date) < rec::date_number(b.start_date);
                     });
    return !failed;
}

// Takes layout and file number from the remote tasks file and replaces only the path, which
// carries no extension.
FileDef archive_task_def(const std::string& dir) {
    FileDef def = calendar_file_def(kRemoteTasksFile, dir);
    def.path = dir + "/task";
    return def;
}

FileDef archive_note_def(const std::string& dir) {
    FileDef def = calendar_file_def(kRemoteNoteFile, dir);
    def.path = dir + "/note";
    return def;
}

bool archive_exists(const std::string& dir) {
    // With an error code the checks do not throw; a path that cannot be examined counts as absent.
    std::error_code ec;
    return std::filesystem::exists(dir + "/task.DAT", ec) ||
           std::filesystem::exists(dir + "/task.IDX", ec);
}

ArchiveResult archive_range(const ActivityContext& ctx, const RangeSettings& settings,
                            const std::string& dir,
                            const std::function<void(int count)>& progress) {
    ArchiveResult result;
    Collected collected;
    // No progress is passed on here, because this function's counts are about records copied, not
    // collected.
    if (!collect_range(ctx, settings, collected)) {
        result.status = ArchiveResult::WriteFailed;
        return result;
    }
    result.series_kept = collected.series_kept;

    // The archive's own files: a directory made when missing, an old archive replaced.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // This test decides, not the result of create_directories, which is also false for a directory
    // that already exists.
    if (!std::filesystem::is_directory(dir, ec)) {
        result.status = ArchiveResult::CannotCreate;
        return result;
    }
    const FileDef task_def = archive_task_def(dir);
    const FileDef note_def = archive_note_def(dir);
    // Missing files are no error here. The journal goes with the files it belonged to, and from
    // this point the previous archive is gone, whatever the later steps return.
    for (const FileDef* def : {&task_def, &note_def})
        for (const char* ext : {".DAT", ".IDX", ".JNL"})
            std::filesystem::remove(def->path + ext, ec);
    RecordStore& s = store_of(ctx);
    if (s.set_create(task_def) != 0 || s.set_create(note_def) != 0) {
        result.status = ArchiveResult::CannotCreate;
        return result;
    }

    // Declared outside the block because the deletion needs it after the archive sets are closed
    // and the SetUse objects have ended.
    std::vector<uint32_t> held;
    {
        const CalendarDb db{s, ctx.calendar_dir};
        SetUse tasks(db, kTasksFile);
        SetUse notes(db, kNoteFile);
        if (!tasks.ok() || !notes.ok() || s.set_open(task_def) != 0) {
            result.status = ArchiveResult::WriteFailed;
            return result;
        }
        if (s.set_open(note_def) != 0) {
            s.set_close(task_def);
            result.status = ArchiveResult::WriteFailed;
            return result;
        }
        // From here rc holds the first error, and the loop ends as soon as it is not 0. One
        // transaction spans all copies, so the archive gets every record or none.
        int rc = s.lock_on();
        int count = 0;
        for (const CollectedActivity& a : collected.activities) {
            if (rc != 0) break;
            TaskBytes raw{};
            const KeyBytes key = key_of(s, kTaskSerialIndex, a.serial);
            const int r = s.read_equal(kTaskSerialIndex, key.bytes, raw.data());
            if (r == kNoRecord) continue;  // deleted by someone else meanwhile
            if (r != 0) {
                rc = r;
                break;
            }
            // Each record goes over as stored, with its note as stored.
            rc = s.rec_add(kRemoteTasksFile, raw.data());
            // Note id 0 means that there is no note. If an id is set but its note is not found,
            // the Activity is still archived, without a note.
            const uint32_t note = rec::get_u32(raw, TaskRecord::kOffsetNote);
            if (rc == 0 && note != 0) {
                std::vector<uint8_t> bytes;
                const int n = read_raw_note(s, note, bytes);
                if (n == 0)
                    rc = s.rec_add_var(kRemoteNoteFile, bytes.data(), uint32_t(bytes.size()));
                else if (n != kNoRecord)
                    rc = n;  // a note that cannot be read is not left behind unarchived
            }
            // Reports every second record: five copies give the counts 2 and 4.
            if (rc == 0 && ++count % 2 == 0 && progress) progress(count);
        }
        if (rc == 0) rc = s.lock_release();
        if (rc != 0) {
            // The transaction may not exist, for instance when lock_on itself failed, so it is
            // abandoned only if open, and before the sets are closed.
            if (s.in_transaction()) s.lock_abandon();
            s.set_close(note_def);
            s.set_close(task_def);
            result.status = ArchiveResult::WriteFailed;
            return result;
        }
        // Only what the committed archive holds may leave the calendar.
        for (const CollectedActivity& a : collected.activities) {
            TaskBytes raw{};
            const KeyBytes key = key_of(s, kRemoteTaskSerialIndex, a.serial);
            // If ten were collected and one vanished before it was copied, nine are found here and
            // at most those nine are deleted.
            if (s.read_equal(kRemoteTaskSerialIndex, key.bytes, raw.data()) == 0)
                held.push_back(a.serial);
        }
        s.set_close(note_def);
        s.set_close(task_def);
    }
    result.archived = int(held.size());
    if (settings.delete_archived && !held.empty()) {
        // A negative result means failure. `archived` is already set by then, so the caller can
        // still tell how much the archive holds.
        const int deleted = remove_recoverably(ctx, held, RemovalKind::Archive);
        if (deleted < 0) {
            result.status = ArchiveResult::DeleteFailed;
            return result;
        }
        result.deleted = deleted;
    }
    return result;
}

DeleteResult delete_range(const ActivityContext& ctx, const RangeSettings& settings,
                          const std::function<void(int count)>& progress) {
    DeleteResult result;
    Collected collected;
    // Here progress counts the Activities collected, before any question is asked.
    if (!collect_range(ctx, settings, collected, progress)) {
        result.ok = false;
        return result;
    }
    result.series_kept = collected.series_kept;
    std::vector<uint32_t> serials;
    for (const CollectedActivity& a : collected.activities) {
        if (settings.prompt) {
            ActivityDraft stored;
            if (!read_activity(ctx, a.serial, stored, false)) continue;  // gone meanwhile
            // An answer other than kDeleted keeps the record. Removal waits until all questions
            // are answered, so that a single call can take the whole list.
            if (confirm_deletion(ctx, stored.record) != kDeleted) {
                ++result.kept;
                continue;
            }
        }
        serials.push_back(a.serial);
    }
    if (serials.empty()) return result;
    const int deleted = remove_recoverably(ctx, serials, RemovalKind::RangeDelete);
    if (deleted < 0) {
        result.ok = false;
        return result;
    }
    result.deleted = deleted;
    return result;
}

}  // namespace varnola
