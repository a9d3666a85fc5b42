#pragma once
// "Start with Windows" on Linux: the desktop's autostart entry
// $XDG_CONFIG_HOME/autostart/varnola.desktop, and the program's name in WIN.INI's run list.

#include <QString>

namespace varnola {

// $XDG_CONFIG_HOME/autostart/varnola.desktop ($HOME/.config when XDG_CONFIG_HOME is unset).
QString autostart_entry_path();

// Creates (atomically) or removes the autostart entry starting `program`. Returns false with
// a reason when the entry could not be written or removed; removing a missing entry succeeds.
bool set_autostart_entry(bool on, const QString& program, QString* error);

// The run list after the user's answer: Yes adds "VARNOLA" when no name equals it (without
// regard to case), after a "," when the list is not empty; No removes every such name and
// joins the rest with ","; otherwise the list is returned as it was.
QString updated_run_list(const QString& list, bool start_with_windows);

}  // namespace varnola
