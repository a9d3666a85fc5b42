#pragma once
// "&Undo Delete" / "&Undo Archive" / "&Undo Purge" / "&Undo Clean Up" (command 1730, first in
// the Edit menu): puts back what the user's last range delete, archive with delete, purge or
// clean-up of done Activities (command 1717, installed here too) removed
// (store/removal_undo.h). The item names the removal and is disabled while there is none.

#include <functional>

namespace varnola {

class ActivityCommands;
class MainWindow;
class ViewContainer;

// cleanup_interval reads the clean-up's age in days ("Interval" of "Done Task Cleanup") when
// 1717 runs. REQUIRES: all three outlive the main window's command handlers.
void install_removal_undo(MainWindow& window, ViewContainer& container,
                          ActivityCommands& activities, std::function<int()> cleanup_interval = {});

}  // namespace varnola
