#pragma once
// The program's numbered texts: messages, captions, list entries and status help known by
// their string number. Texts are UTF-8 and hold C escapes already resolved ("\n" is a line
// break, "\t" a tab); many are printf formats that their callers fill.

#include <cstddef>
#include <string>

namespace varnola {

struct StringEntry {
    int id;
    const char* text;
};

// The text of string number id, or an empty string when the table has no such number.
std::string load_string(int id);
// Whether the table holds string number id.
bool has_string(int id);

// The whole table, sorted by number (for tools and tests).
const StringEntry* string_table_begin();
const StringEntry* string_table_end();
std::size_t string_table_size();

// String numbers used by the layers below the shell.
namespace str {
constexpr int kInitFailed = 537;          // "Varnola initialization failed !."
constexpr int kPrivateHidden = 616;       // shown for another user's private description
constexpr int kInsufficientMemory = 786;  // "Insufficient memory !"
constexpr int kFirstFontElement = 881;    // + element 0..7
constexpr int kFirstColourElement = 952;  // + element 0..12
}  // namespace str

}  // namespace varnola
