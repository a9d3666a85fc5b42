#pragma once
// The Remote submenu's commands on the main window: 1538 "&Create..." (check-out), 1539
// "&Update..." (merge, with its preview and error log) and 1750 "Check-&outs..." (the
// registry of transaction calendars).

#include <QString>
#include <QStringList>
#include <functional>

#include "sched/remote_calendar.h"

namespace varnola {

class MainWindow;

struct RemoteHooks {
    // The calendar in use and who works on it, taken afresh for every command.
    std::function<RemoteContext()> context;
    // Tells the views to reload (message 1045).
    std::function<void()> reload;
};

// The program that shows the error log, and its argument vector: the log's path alone.
inline constexpr char kLogViewer[] = "xdg-open";

void install_remote_commands(MainWindow& window, RemoteHooks hooks);

}  // namespace varnola
