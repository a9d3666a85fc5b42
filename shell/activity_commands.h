#pragma once
// Connects creating and editing Activities to the main window: what the view container
// prepares for a Create command (1511 ToDo, 1512 Schedule, 1513 Event) or an icon drop
// opens the Activity dialog of its kind, and so does the edit choice of the Month view's day
// list popup for a stored one; Done and Delete of a listed occurrence; a change posts 1045
// to the view container.

#include <functional>
#include <memory>

#include "editing/activity_editing.h"
#include "sched/search.h"
#include "sched/series_conflicts.h"

namespace varnola {

class AlarmService;
class MainWindow;
class Profile;
class ProfileFile;
class ViewContainer;

// Owns what the wiring needs for the life of the main window.
class ActivityCommands {
  public:
    // REQUIRES: window and container outlive this object.
    ActivityCommands(MainWindow& window, ViewContainer& container);
    ~ActivityCommands();

    // The settings file's parts the dialogs read ("ALARMTUNES" names).
    void read_settings(const ProfileFile& varnola_ini);
    // The state-dependent part, taken afresh before each dialog.
    ActivityEditing& editing();
    // What a Create command or drop does once the container prepared the record.
    int open_prepared(const PreparedActivity& prepared);
    // The edit operation for an occurrence shown by a view or list (modes 7).
    int edit(const TaskRecord& occurrence);
    // Saves register their alarms there and the Test buttons play its tunes.
    void attach_alarms(AlarmService& alarms);
    // Opens the work slate of the stored copy with this serial (making one when it has none).
    bool open_slate_of(uint32_t serial);
    // Done and Delete for a listed occurrence (editing/activity_actions.h).
    int done(const TaskRecord& occurrence);
    int remove(const TaskRecord& occurrence);
    // The Search command (1527): the dialogs keep the last text, kinds and fields.
    int search();
    // Archive (1560, mode 1) and range Delete (1561, mode 2): dialog 2057 and the operation.
    int archive_or_delete(int mode);
    // Exit's offer to purge done Activities (shell/purge_dialog.h).
    void offer_purge(Profile& varnola_ini, bool shift);
    // "Series Conflicts" (dialog 2630) over a report, modeless.
    void open_series_report(const SeriesReport& report);

    // Called after a range delete or an archive removed Activities (Undo can restore them).
    std::function<void()> removal_made;

  private:
    MainWindow& window_;
    ViewContainer& container_;
    ActivityEditing editing_;
    SearchSettings search_;
    std::string archive_path_;  // the last archive path confirmed
};

}  // namespace varnola
