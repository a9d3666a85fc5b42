#pragma once
// Creating and changing Activities: runs the dialog of the Activity's type on a working copy
// and saves what it confirmed (sched/activity_edit.h). The Create commands, the icon drops and
// every list that edits an Activity come through here.

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "editing/activity_dialogs.h"
#include "sched/activity_edit.h"
#include "store/task_record.h"

namespace varnola {

// What creating and editing need: the calendar, the dialogs' settings and the save hooks.
struct ActivityEditing {
    ActivityContext ctx;
    DialogEnv env;
    SaveHooks hooks;
    std::string user_name;  // the user's own entry in the Resource change dialog
    QPointer<QWidget> parent;
};

// The Activity kinds the icons and the Create commands prepare.
enum class NewKind : uint8_t { ToDo = 1, Schedule = 2, Event = 4 };

// A new Activity ready for its dialog: the record and the Resources it is proposed for.
struct PreparedActivity {
    TaskRecord record;
    std::vector<uint32_t> resources;
};

// Runs the dialog of the prepared Activity's kind on it (a new Activity) and stores it for
// every Resource of the dialog's assignment. 1 when stored, else 0.
int add_new_activity(ActivityEditing& editing, const PreparedActivity& prepared);

// Open-for-editing modes (callers use all three).
constexpr int kEditKeepResources = 1;  // the group's Resources are the old and the new list
constexpr int kEditKeepNote = 2;       // the note text goes into the dialog (always, so far)
constexpr int kEditWrite = 4;          // a confirmed change is written

// Opens the stored Activity of an occurrence for editing: re-reads it by serial (a damaged
// record opens with what can be shown), runs the dialog of its type, and with kEditWrite saves
// the change. 1 when the Activity was changed and written, else 0.
int open_activity_for_editing(ActivityEditing& editing, const TaskRecord& occurrence, int mode);

// The edit operation without its mode bits, on an Activity that is not stored (an imported
// line): the dialog of its kind opens as for a stored one, with no note and `resources` as its
// assignment; nothing is written. True after Ok, with record and resources as confirmed.
bool edit_unstored_activity(ActivityEditing& editing, TaskRecord& record,
                            std::vector<uint32_t>& resources);

}  // namespace varnola
