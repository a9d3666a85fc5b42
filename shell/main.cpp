// varnola: the calendar program. `varnola --script FILE` runs the test driver on the
// offscreen platform (unless QT_QPA_PLATFORM says otherwise).

#include "shell/session.h"

int main(int argc, char** argv) { return varnola::run_varnola(argc, argv); }
