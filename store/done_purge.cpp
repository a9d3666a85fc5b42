/*
 * Walks the current user's copies through the Resource index, either to count the done ones or to
 * purge those dated before a limit. Both passes share each_own_copy, which opens the tasks set and
 * hands on the user's decoded records. The purge only gathers serials during its scan and removes
 * them afterwards, so no record goes while the scan is still reading.
 */
#include "store/done_purge.h"

#include <array>
#include <vector>

#include "platform/prompter.h"
#include "platform/store_files.h"
#include "store/record_codec.h"
#include "store/removal_undo.h"
#include "store/store_ops.h"

namespace varnola {
namespace {

using TaskBytes = std::array<uint8_t, TaskRecord::kSize>;

// Calls `each` for every readable copy of the current user. Returns the scan's result
// (101 when it ran to its end), or -1 when the tasks set could not be opened.
template <class Each>
int each_own_copy(const ActivityContext& ctx, Each each) {
    RecordStore& s = ctx.store ? *ctx.store : *current_instance();
    const CalendarDb db{s, ctx.calendar_dir};
    TasksSetUse use(db);
    if (!use.ok()) return -1;
    TaskBytes buf{};
    return scan_set(s, kTaskResourceIndex, ctx.user, buf.data(), [&] {
        TaskRecord r;
        // A record that does not decode, has an unknown kind or names another Resource is passed
        // over without ending the scan.
        if (decode_task(buf, r) && is_known_kind(r.kind) && r.resource == ctx.user) each(r);
        return true;
    });
}

}  // namespace

bool count_done_share(const ActivityContext& ctx, DoneShare& out) {
    out = DoneShare{};
    const int rc = each_own_copy(ctx, [&](const TaskRecord& r) {
        ++out.total;
        if (r.is_done()) ++out.done;
    });
    // Running out of records is the scan's normal end, so kNoRecord counts as success.
    return rc == kNoRecord || rc == 0;
}

CalDate purge_date_of(const TaskRecord& r) {
    return (r.kind & TaskRecord::kKindToDo) ? r.start_date : r.stop_date;
}

int purge_done(const ActivityContext& ctx, CalDate before) {
    const uint32_t limit = rec::date_number(before);
    std::vector<uint32_t> serials;
    const int rc = each_own_copy(ctx, [&](const TaskRecord& r) {
        // The comparison is strict: a copy dated on `before` itself stays.
        if (r.is_done() && rec::date_number(purge_date_of(r)) < limit) serials.push_back(r.serial);
    });
    if (rc != kNoRecord && rc != 0) {
        error_box_text("Error reading database file !.");
        return -1;
    }
    if (serials.empty()) return 0;
    const int deleted = remove_recoverably(ctx, serials, RemovalKind::Purge);
    if (deleted < 0) error_box_text("The done Activities could not all be purged.");
    return deleted;
}

}  // namespace varnola
