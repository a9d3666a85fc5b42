#pragma once
// `varnola --render-view N --calendar DIR --date Y-M-D [--size W,H] --out FILE.svg|FILE.png`:
// the picture of view N of a calendar at a date, written to FILE and nothing else (no
// settings, no window). Exit 0, or 1 after a message on standard error (the Chart view: 845).

namespace varnola {

// True when the command line asks for the render mode.
bool is_render_command_line(int argc, char** argv);
// Runs it; the exit code.
int run_render_view(int argc, char** argv);

}  // namespace varnola
