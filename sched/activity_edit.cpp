#include "sched/activity_edit.h"

#include <algorithm>
#include <cstdio>

#include "store/record_codec.h"

namespace varnola {

std::string fit_description(std::string_view text) {
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    return std::string(rec::utf8_prefix(text, kDescriptionMaxBytes));
}

std::string duration_text(int64_t minutes) {
    const long n = long(std::max<int64_t>(minutes, 0));
    char buf[96];
    if (n < 60) {
        std::snprintf(buf, sizeof buf, "%ld %s%s", n, "Minute", n > 1 ? "s" : "");
        return buf;
    }
    char m[24], h[24];
    std::snprintf(m, sizeof m, "%ld %s", n % 60, "M ");
    if (n < 1440) {
        std::snprintf(h, sizeof h, "%ld %s", n / 60, "H ");
        std::snprintf(buf, sizeof buf, "%s %s", h, m);
        return buf;
    }
    char d[32];
    std::snprintf(d, sizeof d, "%ld %s", n / 1440, "D ");
    std::snprintf(h, sizeof h, "%ld %s", n % 1440 / 60, "H ");
    std::snprintf(buf, sizeof buf, "%s %s %s", d, h, m);
    return buf;
}

std::vector<uint32_t> assignment_list(bool self, uint32_t user, std::vector<uint32_t> selected) {
    if (self) selected.push_back(user);
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    return selected;
}

std::string type_word(uint8_t kind) {
    if (kind & TaskRecord::kKindSchedule) return "Schedule";
    if (kind & TaskRecord::kKindToDo) return "To-Do";
    if (kind & TaskRecord::kKindEvent) return "Event";
    return "Activity";
}

ConflictAnswer allow_every_schedule(TaskRecord&, const std::vector<uint32_t>&) {
    return ConflictAnswer::Allow;
}

std::vector<uint32_t> ids_only_in(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    std::vector<uint32_t> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

bool wants_series_report(const TaskRecord& rec) {
    return (rec.kind & TaskRecord::kKindSchedule) && rec.repeats() &&
           !(rec.flags & TaskRecord::kFlagNoConflictCheck);
}

namespace {

// The check, when the record needs one. False when the user cancelled. A calendar the check
// could not read leaves the Schedule unchecked, and that failure is held in `reports`: when
// the save then fails too, the save's own message says it once; when it is stored, the
// caller shows why it went in unchecked.
bool passes_conflict_check(TaskRecord& rec, const std::vector<uint32_t>& resources,
                           const SaveHooks& hooks, HeldStoreReports& reports) {
    if (!needs_conflict_check(rec) || !hooks.check_conflicts) return true;
    const bool go_on = hooks.check_conflicts(rec, resources) != ConflictAnswer::Cancel;
    reports.stop_holding();
    return go_on;
}

void after_store(const TaskRecord& stored, const SaveHooks& hooks) {
    if (hooks.reload_views) hooks.reload_views();
    if (hooks.register_alarm) hooks.register_alarm(stored, false);
}

}  // namespace

bool store_new_activity(const ActivityContext& ctx, ActivityDraft& draft,
                        const std::vector<uint32_t>& resources, const SaveHooks& hooks,
                        bool* refused) {
    if (refused) *refused = false;
    if (resources.empty()) return false;
    draft.record.description = fit_description(draft.record.description);
    // A new Activity has no group yet, so the check skips none of the stored Schedules.
    draft.record.group = 0;
    HeldStoreReports check_reports;
    if (!passes_conflict_check(draft.record, resources, hooks, check_reports)) return false;
    check_reports.stop_holding();
    size_t copies = 0;
    const bool stored = add_activity(ctx, draft, resources, &copies);
    if (copies == 0) check_reports.discard();
    if (refused) *refused = copies == 0;
    // Copies that did reach the store are shown even when another one failed. A refused save
    // changed nothing to show, and its box has said why: a reload would only meet the same
    // failure and tell it again.
    if (copies > 0 && hooks.reload_views) hooks.reload_views();
    // The record left in the draft is the last copy stored, perhaps another Resource's. The
    // copies got consecutive serials in list order, so the user's own one is found from it.
    const auto own = std::find(resources.begin(), resources.end(), ctx.user);
    if (stored && own != resources.end() && (draft.record.flags & TaskRecord::kFlagAlarm) &&
        hooks.register_alarm) {
        TaskRecord mine = draft.record;
        mine.serial -= uint32_t(resources.end() - 1 - own);
        mine.resource = ctx.user;
        hooks.register_alarm(mine, true);
    }
    if (stored && hooks.series_stored && wants_series_report(draft.record))
        hooks.series_stored(draft.record, resources);
    return stored;
}

bool store_changed_activity(const ActivityContext& ctx, ChangedActivity& change,
                            const SaveHooks& hooks, bool* refused) {
    if (refused) *refused = false;
    bool failed = false;
    TaskRecord& rec = change.draft.record;
    // Only the copy's Resource or the Activity's assigner may change it.
    if (rec.resource != ctx.user && rec.assigner != ctx.user) return false;
    rec.description = fit_description(rec.description);
    HeldStoreReports check_reports;
    if (!passes_conflict_check(rec, change.new_ids, hooks, check_reports)) return false;
    check_reports.stop_holding();
    // A group update leaves the last copy it wrote in the record; the alarm is the edited
    // copy's (dropped when its Resource left the assignment).
    const uint32_t edited_serial = rec.serial;
    const uint32_t edited_resource = rec.resource;
    bool written = false;
    if (rec.assigner != ctx.user) {
        written = rewrite_activity(ctx, change.draft,
                                   change.note_changed ? kRewriteNote : kRewriteKeepNote, &failed);
    } else {
        if (change.old_ids != change.new_ids && hooks.confirm_resource_change &&
            !hooks.confirm_resource_change(rec, change.old_ids, change.new_ids))
            return false;
        written = update_group(ctx, change.draft, change.old_ids, change.new_ids);
        // Every failure of the group's one transaction is the store's, its message shown.
        failed = !written;
    }
    if (failed) check_reports.discard();
    if (refused) *refused = failed;
    if (written) {
        TaskRecord edited = rec;
        edited.serial = edited_serial;
        edited.resource = edited_resource;
        if (rec.assigner == ctx.user &&
            !std::binary_search(change.new_ids.begin(), change.new_ids.end(), edited_resource))
            edited.flags &= uint8_t(~TaskRecord::kFlagAlarm);
        after_store(edited, hooks);
        if (hooks.series_stored && wants_series_report(rec))
            hooks.series_stored(rec, change.new_ids);
    }
    return written;
}

}  // namespace varnola
