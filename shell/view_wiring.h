#pragma once
// Puts the view container into the main window: its navigation bar as the control bar, the
// drag behaviour of the three Activity icons, and the commands the container carries out.

namespace varnola {

class MainWindow;
class ViewContainer;

// The window takes ownership of the container. Views the container does not offer are left
// out of the menu.
void attach_view_container(MainWindow& main, ViewContainer* container);

}  // namespace varnola
