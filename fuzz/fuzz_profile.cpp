// Any bytes in a settings file must parse, serialize back unchanged and survive a change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    varnola::ProfileFile f = varnola::ProfileFile::parse(text);
    if (f.serialize() != text) std::abort();
    for (const auto& [key, value] : f.entries("SETUPS"))
        if (f.get("SETUPS", key) != value) std::abort();
    (void)f.get_int("VIEW", "VIEW", 2);
    if (!f.set("SETUPS", "/fuzz dir", "x")) std::abort();
    if (f.get("SETUPS", "/fuzz dir") != std::string("x")) std::abort();
    f.remove_section("SETUPS");
    if (f.has_section("SETUPS")) std::abort();
    return 0;
}
