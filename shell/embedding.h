#pragma once
// An embedded run: `varnola -Embedding FILE` (or `/Embedding FILE`), which the desktop starts
// for a view file (".vel"). The file's native data names the calendar, the date and the view
// to show; File > Update Object (1523) writes the data back with the picture beside it.
// Without a file nobody could ever show the window, so `-Embedding` alone is a normal start.

#include <optional>
#include <string>

#include "ole/view_object.h"

namespace varnola {

struct EmbeddedStart {
    std::string file;  // the view file, absolute
    // The data the file holds; none for an empty file (a new object: the program's own
    // calendar and state, written at the first update).
    std::optional<ViewObjectData> data;
};

// The embedded start the command line asks for: none for a normal start (no option, another
// option, or "-Embedding" without a file). `error` is set (and nothing returned) for a file
// that cannot be used: missing, not a regular file, of the wrong size or contents, or naming
// a folder that is no calendar.
std::optional<EmbeddedStart> read_embedded_start(const std::string& command_line,
                                                 std::string& error);

// The main window's title in an embedded run: "VarnolaCalendar - client:document", the
// client being the program that started this one.
std::string embedded_window_title(const EmbeddedStart& start);

// 1523: the object's data and picture written to the view file and FILE.svg. False after its
// message (a calendar path too long for the data, a write that failed).
bool update_embedded_object(const EmbeddedStart& start, const ViewState& state, int view,
                            const std::string& user_name);

}  // namespace varnola
