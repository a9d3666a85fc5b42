#pragma once
// A line for the program's status line from a view (skipped records of a load, say). The
// shell installs where it goes; without one (tests of a view alone) the line is dropped.

#include <functional>
#include <string>

namespace varnola {

void set_status_notice(std::function<void(const std::string&)> show);
void show_status_notice(const std::string& text);

}  // namespace varnola
