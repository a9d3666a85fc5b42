#pragma once
// The Activity clipboard block on the desktop's clipboard: the block's bytes under a MIME
// type of their own, so that other copies of the program (and nothing else) take them as an
// Activity. Needs a QGuiApplication.

#include <cstdint>
#include <optional>
#include <vector>

namespace varnola {

// The MIME type carrying the "VELMO_TASKREC" block.
inline constexpr char kActivityMimeType[] = "application/x-velmo-taskrec";

// Replaces the clipboard's contents with the block. False for an empty block or without a
// QGuiApplication.
bool put_activity_block(const std::vector<uint8_t>& block);
// True while the clipboard holds an Activity block (for enabling Paste).
bool clipboard_has_activity();
// The bytes of the clipboard's Activity block, none when it holds none. The bytes are
// outside input: decode them with decode_clipboard_block before use.
std::optional<std::vector<uint8_t>> take_activity_block();

}  // namespace varnola
