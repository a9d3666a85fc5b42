#pragma once
// "&Undo Delete" / "&Undo Archive" / "&Undo Purge" (command 1730, first in the Edit menu):
// puts back what the user's last range delete, archive with delete or purge removed
// (store/removal_undo.h). The item names the removal and is disabled while there is none.

namespace varnola {

class ActivityCommands;
class MainWindow;
class ViewContainer;

// REQUIRES: all three outlive the main window's command handlers.
void install_removal_undo(MainWindow& window, ViewContainer& container,
                          ActivityCommands& activities);

}  // namespace varnola
