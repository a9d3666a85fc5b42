// varnola: the calendar program. `varnola --script FILE` runs the test driver on the
// offscreen platform (unless QT_QPA_PLATFORM says otherwise); `varnola --render-view ...`
// writes a picture of a view and ends.

#include "shell/render_view.h"
#include "shell/session.h"

int main(int argc, char** argv) {
    if (varnola::is_render_command_line(argc, argv)) return varnola::run_render_view(argc, argv);
    return varnola::run_varnola(argc, argv);
}
