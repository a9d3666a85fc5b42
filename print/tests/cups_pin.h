#pragma once
// Tests never see the machine's printers: CUPS is pointed at a socket that does not exist,
// unless a test has started its own server and pointed CUPS there first.

#include <stdlib.h>

namespace varnola::testing {

inline const bool kCupsPinned = [] {
    ::setenv("CUPS_SERVER", "/nonexistent/varnola-test/cups.sock", 0);
    return true;
}();

}  // namespace varnola::testing
