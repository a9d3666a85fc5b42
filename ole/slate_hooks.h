#pragma once
// How the rest of the program reaches the work slates: the WorkLink buttons and the day
// popup open an Activity's slate, a cancelled new Activity drops the one it made, a deleted
// Activity whose copy is on the clipboard keeps its slate in OBJ/CB, and the exit saves what
// is open and clears this run's clipboard files.

#include <QWidget>
#include <string>

#include "store/activity_store.h"
#include "store/task_record.h"

namespace varnola {

// Opens the slate of an Activity. A working record without one gets a new empty slate at
// once, named in `working`; when the Activity is stored (serial not 0) the name is written
// into every copy of its group at once too. False after its message.
bool open_activity_slate(const ActivityContext& ctx, TaskRecord& working, QWidget* parent);

// A new Activity was cancelled: the slate it made goes, with its objects and its window.
void discard_new_slate(const std::string& calendar_dir, const TaskRecord& working);

// Installs the program's slate discarder (store/slate_file.h): a slate whose Activity is on
// the clipboard moves to OBJ/CB and the clipboard's block is rewritten to name it there.
void install_slate_discarder();

// Program end for a calendar: open slates are saved and closed; this run's OBJ/CB files go,
// except the slate of the Activity on the clipboard.
void finish_slates(const std::string& calendar_dir);

}  // namespace varnola
