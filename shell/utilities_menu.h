#pragma once
// The utilities popup of command 1517: the data, remote, font and colour commands, and
// "Update OLE Object" while the program serves an embedded view. It drops below the
// utilities button, or below the overflow button when that button stands in for it.

#include <functional>

#include "controls/text_menu.h"

namespace varnola {

class MainWindow;

// The popup's items. Group 1 holds "&Data" and "&Remote" (sub-menus: groups 2 and 3), then
// "&Fonts..." and "&Colors...", then "Update OLE Object" when embedded. A command the
// program cannot run (`runs` false) is grey, and so is a sub-menu all of whose items are.
TextMenu utilities_menu(const std::function<bool(int command)>& runs, bool embedded);

// Shows the popup for the main window and runs the command chosen.
void show_utilities_menu(MainWindow& window, bool embedded);

}  // namespace varnola
