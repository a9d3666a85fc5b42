#pragma once
// Connects Export (1540), Import (1541), Export iCalendar (1740) and Import iCalendar (1741)
// to the main window; each works on the calendar the views show when it starts.

namespace varnola {

class ActivityCommands;
class MainWindow;
class ViewContainer;

// REQUIRES: all three outlive the main window's command handlers.
void install_exchange_commands(MainWindow& window, ViewContainer& container,
                               ActivityCommands& activities);

}  // namespace varnola
