#pragma once
// Connects Print (1516, Ctrl+P, the print tool) to the main window: the Print dialog over the
// calendar the views show.

#include <functional>
#include <string>

namespace varnola {

class MainWindow;
class ViewContainer;

// REQUIRES: the window and the container outlive the window's command handlers.
void install_print_commands(MainWindow& window, ViewContainer& container,
                            std::function<std::string()> user_name);

}  // namespace varnola
