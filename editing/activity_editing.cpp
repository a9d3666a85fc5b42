#include "editing/activity_editing.h"

#include <memory>

#include "store/resources.h"

namespace varnola {
namespace {

std::unique_ptr<ActivityDialog> make_dialog(const ActivityDraft& draft,
                                            std::vector<uint32_t> assignment, bool existing,
                                            const ActivityEditing& e) {
    const uint8_t kind = draft.record.kind;
    if (kind & TaskRecord::kKindSchedule)
        return std::make_unique<ScheduleDialog>(draft, std::move(assignment), existing, e.env,
                                                e.parent);
    if (kind & TaskRecord::kKindToDo)
        return std::make_unique<ToDoDialog>(draft, std::move(assignment), existing, e.env,
                                            e.parent);
    if (kind & TaskRecord::kKindEvent)
        return std::make_unique<EventDialog>(draft, std::move(assignment), existing, e.env,
                                             e.parent);
    return nullptr;
}

int run(ActivityDialog& d, const ActivityEditing& e) {
    const int number = d.objectName().toInt();
    return e.env.run_modal ? e.env.run_modal(d, number) : d.exec();
}

SaveHooks hooks_with_question(ActivityEditing& e) {
    SaveHooks h = e.hooks;
    if (!h.confirm_resource_change)
        h.confirm_resource_change = [&e](const TaskRecord& rec,
                                         const std::vector<uint32_t>& old_ids,
                                         const std::vector<uint32_t>& new_ids) {
            return confirm_resource_change(e.parent, rec, old_ids, new_ids, e.env, e.user_name);
        };
    return h;
}

}  // namespace

int add_new_activity(ActivityEditing& e, const PreparedActivity& prepared) {
    ActivityDraft draft{prepared.record, std::string()};
    std::unique_ptr<ActivityDialog> dialog = make_dialog(draft, prepared.resources, false, e);
    if (!dialog) return 0;
    // Stored while the dialog is open: a save the store refused (its message shown) leaves
    // the dialog open with what the user typed, to try again or cancel; a Cancel of the
    // conflict check closes it as before, storing nothing.
    bool stored = false;
    dialog->set_save([&](const ActivityDialog& d) {
        ActivityDraft confirmed = d.draft();
        bool refused = false;
        stored = store_new_activity(e.ctx, confirmed, d.assignment(), e.hooks, &refused);
        return !refused;
    });
    if (run(*dialog, e) != QDialog::Accepted) return 0;
    return stored ? 1 : 0;
}

int open_activity_for_editing(ActivityEditing& e, const TaskRecord& occurrence, int mode) {
    ActivityDraft stored;
    uint32_t faults = 0;
    // The stored record, not the occurrence a view shows: a save changes only what the
    // dialog changed. A damaged one still opens when its bytes could be read.
    // The note is read whatever the mode: a group update writes the draft's note to every copy.
    if (!read_activity(e.ctx, occurrence.serial, stored, true, &faults)) return 0;
    if (!is_known_kind(stored.record.kind)) return 0;
    std::vector<uint32_t> old_ids;
    if (mode & kEditKeepResources) old_ids = group_resources(e.ctx, stored.record);
    if (old_ids.empty()) old_ids = {stored.record.resource};

    std::unique_ptr<ActivityDialog> dialog = make_dialog(stored, old_ids, true, e);
    if (!dialog) return 0;
    // Written while the dialog is open, as a new Activity is stored: a write the store
    // refused (its message shown) leaves the dialog open with the user's changes. A rewrite
    // and a group update are each one transaction, so a refused one stored nothing and a
    // retry cannot duplicate a copy. A Cancel of the conflict check or of the Resource change
    // question, a copy the user may not change and one deleted meanwhile close it unwritten.
    bool written = false;
    const SaveHooks hooks = hooks_with_question(e);
    if (mode & kEditWrite)
        dialog->set_save([&](const ActivityDialog& d) {
            ChangedActivity change{d.draft(), old_ids, d.assignment(), d.notes_changed()};
            bool refused = false;
            written = store_changed_activity(e.ctx, change, hooks, &refused);
            return !refused;
        });
    if (run(*dialog, e) != QDialog::Accepted) return 0;
    return written ? 1 : 0;
}

bool edit_unstored_activity(ActivityEditing& e, TaskRecord& record,
                            std::vector<uint32_t>& resources) {
    const ActivityDraft draft{record, std::string()};
    std::unique_ptr<ActivityDialog> dialog = make_dialog(draft, resources, true, e);
    if (!dialog || run(*dialog, e) != QDialog::Accepted) return false;
    record = dialog->draft().record;
    if (!dialog->assignment().empty()) resources = dialog->assignment();
    return true;
}

}  // namespace varnola
