#pragma once
// What the font and colour dialogs need from the program around them.

#include <QObject>
#include <functional>

namespace varnola {

class DisplayElements;

struct PreferencesContext {
    DisplayElements* elements = nullptr;  // the run's font and colour elements (required)
    QObject* view_container = nullptr;    // told of changes with 1224, 1225 and 1044; may be null
    std::function<int()> active_view;     // the view number shown (1 to 6); 0 when unknown
    std::function<void()> help;           // message 1124 to the main window
    std::function<void()> repaint_popup_lists;  // the ToDo list window repaints, if open
};

}  // namespace varnola
