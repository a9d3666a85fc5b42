#pragma once
// Done and Delete for an occurrence a list shows (the Day view, the day list window, the ToDo
// list, the driver's `activity` verb): the questions, the repeat step of Done (dialog 2041)
// and the multi-Resource delete dialog (2021), over the store's mark_done, delete_activity,
// delete_group and delete_copy. Both entry points re-read the stored record by serial.
//
// Reloading: when something was written, both call editing.hooks.reload_views (the program
// sets it to post 1045 to the view container), so callers post nothing themselves.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "editing/activity_editing.h"

class QListWidget;

namespace varnola {

// "Varnola - Warning" for a repeating Activity marked Done: Mark First, Mark All or Cancel.
class DoneRepeatDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int { kMarkFirst = 1121, kMarkAll = 1122 };
    // Answers as ActivityContext::ask_done_repeat does.
    enum Answer : int { kCancelled = 0, kFirst = 1, kAll = 2 };
    explicit DoneRepeatDialog(const DialogEnv& env, QWidget* parent = nullptr);
    int answer() const { return answer_; }

  private:
    int answer_ = kCancelled;
};

// Runs dialog 2041 (through env.run_modal when set): 1 Mark First, 2 Mark All, 0 Cancel.
int ask_done_repeat(QWidget* parent, const DialogEnv& env);

// One Resource holding a copy of the Activity, as the delete dialog lists it.
struct CopyHolder {
    uint32_t id = 0;
    std::string name;
};

// "Varnola Warning": which copies of a multi-Resource Activity go. The rows keep their
// Resource's id, so two holders of one name are still told apart.
class MultiResourceDeleteDialog : public QDialog {
    Q_OBJECT
  public:
    enum Id : int { kText = 281, kList = 282, kDeleteAll = 283, kDeleteSelection = 284 };
    // What the dialog ended with (its result()): Cancel, Delete All, Delete Selection.
    enum Choice : int { kCancelled = 0, kAll = 1, kSelection = 2 };
    MultiResourceDeleteDialog(const std::string& type, const std::vector<CopyHolder>& holders,
                              const DialogEnv& env, QWidget* parent = nullptr);
    int choice() const { return choice_; }
    // After Delete Selection: the ids of every selected row, in list order.
    const std::vector<uint32_t>& selected_ids() const { return selected_; }

  private:
    QListWidget* list_;
    int choice_ = kCancelled;
    std::vector<uint32_t> selected_;
};

// Done for a listed occurrence (occurrence = the record as the list shows it: its serial and
// the occurrence's dates). 1 when something was written, else 0.
int done_listed_activity(ActivityEditing& editing, const TaskRecord& occurrence);
// Delete for a listed occurrence, with the questions and dialog 2021. 1 when something was
// deleted, else 0.
int delete_listed_activity(ActivityEditing& editing, const TaskRecord& occurrence);

}  // namespace varnola
