#pragma once
// The classic compressed-file format of the distribution media.
//
// Layout: signature "SZDD" 0x88 0xF0 0x27 0x33 (8 bytes), mode byte 'A' (1 byte), the
// original name's last character (1 byte, ignored), the expanded length (32 bits,
// little-endian), then LZSS data to the end of the file. The LZSS window is 4096 bytes,
// filled with blanks, written from position 0xFF0. Each flag byte governs the next eight
// items, least significant bit first: a set bit is one literal byte; a clear bit is two
// bytes b0 b1 naming window position b0 | (b1 & 0xF0) << 4 and length (b1 & 0x0F) + 3.

#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace varnola::setup {

inline constexpr int kHeaderSize = 14;

enum class ExpandResult {
    Ok,
    ReadError,   // unreadable, not the format, truncated, or longer than its header says
    WriteError,  // the destination could not take the data
};

// Expands the compressed file open on in_fd (read from offset 0) into out_fd (written
// from offset 0). Output is streamed; the header's length is only compared with what
// the data yields, never used to size a buffer.
ExpandResult szdd_expand(FileIO& io, int in_fd, int out_fd);

// Expands an in-memory compressed image; false when it is not a complete, valid one.
bool szdd_expand_string(const std::string& in, std::string& out);

// Compresses data. last_char is the original name's last character for the header.
std::string szdd_compress(const std::string& data, char last_char = '\0');

}  // namespace varnola::setup
