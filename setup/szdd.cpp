/*
 * Expands and writes the distribution media's compressed format, both from one open file to
 * another and between strings. One LZSS loop does the expanding for both forms: each hands it a
 * function that supplies input bytes and one that takes output bytes, so the format rules exist
 * once. The header is parsed first, and its length is then held against what the data yields. The
 * compressor builds the same layout and counts window positions from the same start, so the
 * constants below bind both directions and can't be changed for one alone.
 */
#include "setup/szdd.h"

#include <array>
#include <cstring>
#include <vector>

namespace varnola::setup {
namespace {

constexpr unsigned char kSignature[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr unsigned kWindowSize = 4096;
constexpr unsigned kWindowMask = kWindowSize - 1;
// Both sides must agree on this, as a match names an absolute window position and not a distance:
// the first output byte lies at 0xFF0, the seventeenth wraps to 0.
constexpr unsigned kStartPos = 0xFF0;
constexpr unsigned kMinMatch = 3;
// The length has four bits, 0 to 15, counted from kMinMatch, which gives 3 to 18.
constexpr unsigned kMaxMatch = 18;

// A byte source yields -1 at the end, -2 on a read error.
enum : int { kEnd = -1, kReadFailed = -2 };

// Reads h[0] to h[13], so the caller must have kHeaderSize bytes ready. length is set only on
// success. Example: length bytes 2C 01 00 00 give 0x012C, 300.
bool parse_header(const unsigned char* h, uint32_t& length) {
    if (std::memcmp(h, kSignature, sizeof kSignature) != 0 || h[8] != 'A') return false;
    length = uint32_t(h[10]) | uint32_t(h[11]) << 8 | uint32_t(h[12]) << 16 | uint32_t(h[13]) << 24;
    return true;
}

// Runs the LZSS data. next() gives the next input byte (or kEnd / kReadFailed), emit(b)
// takes one output byte and returns false when it cannot be written.
template <typename Next, typename Emit>
ExpandResult run_lzss(uint32_t expected, Next next, Emit emit) {
    std::array<unsigned char, kWindowSize> window;
    // A match may name positions not yet written, so the blanks are part of the format and not
    // mere initialisation.
    window.fill(' ');
    unsigned pos = kStartPos;
    uint64_t produced = 0;
    auto put = [&](unsigned char b) {
        // Checked before emit, so no byte beyond the header's length reaches the output.
        if (produced == expected) return ExpandResult::ReadError;  // runs past its length
        if (!emit(b)) return ExpandResult::WriteError;
        window[pos] = b;
        pos = (pos + 1) & kWindowMask;
        ++produced;
        return ExpandResult::Ok;
    };
    for (;;) {
        // Kept as an int, so that the byte 0xFF (255) stays distinct from kEnd (-1).
        int flags = next();
        if (flags == kReadFailed) return ExpandResult::ReadError;
        if (flags == kEnd) break;
        for (int bit = 0; bit < 8; ++bit) {
            int b0 = next();
            if (b0 == kReadFailed) return ExpandResult::ReadError;
            // The last flag byte may govern fewer than eight items, so an end between items is
            // normal; the length check at done decides whether the data was complete.
            if (b0 == kEnd) goto done;
            if (flags & (1 << bit)) {
                if (ExpandResult r = put(static_cast<unsigned char>(b0)); r != ExpandResult::Ok)
                    return r;
                continue;
            }
            int b1 = next();
            // Half a match is a cut-off file.
            if (b1 < 0) return ExpandResult::ReadError;
            // Example: b0 = 0x34, b1 = 0x52 give from = 0x34 | 0x500 = 0x534 and len = 2 + 3 = 5.
            unsigned from = unsigned(b0) | (unsigned(b1) & 0xF0) << 4;
            unsigned len = (unsigned(b1) & 0x0F) + kMinMatch;
            // One byte at a time, since a match may overlap its own output: with "a" just written,
            // a match of length 5 at that position reads each "a" the step before has put there. A
            // block copy would read stale window bytes.
            for (unsigned i = 0; i < len; ++i) {
                if (ExpandResult r = put(window[(from + i) & kWindowMask]); r != ExpandResult::Ok)
                    return r;
            }
        }
    }
done:
    return produced == expected ? ExpandResult::Ok : ExpandResult::ReadError;
}

}  // namespace

// On failure out_fd may already hold whole chunks of output, so the caller must not take its
// content for a finished file.
ExpandResult szdd_expand(FileIO& io, int in_fd, int out_fd) {
    unsigned char header[kHeaderSize];
    if (io.pread(in_fd, header, kHeaderSize, 0) != kHeaderSize) return ExpandResult::ReadError;
    uint32_t expected;
    if (!parse_header(header, expected)) return ExpandResult::ReadError;

    constexpr size_t kChunk = 1 << 16;
    std::vector<unsigned char> in(kChunk), out;
    out.reserve(kChunk);
    off_t in_off = kHeaderSize, out_off = 0;
    size_t in_len = 0, in_at = 0;
    bool write_failed = false;
    auto next = [&]() -> int {
        // in_len and in_at change only after a read that brought data, so the buffer is used up
        // completely before the next read and in_off always names the first byte not yet fetched.
        if (in_at == in_len) {
            ssize_t n = io.pread(in_fd, in.data(), kChunk, in_off);
            if (n < 0) return kReadFailed;
            if (n == 0) return kEnd;
            in_len = static_cast<size_t>(n);
            in_at = 0;
            in_off += n;
        }
        return in[in_at++];
    };
    auto flush = [&]() {
        if (out.empty()) return true;
        ssize_t n = io.pwrite(out_fd, out.data(), out.size(), out_off);
        // A short write counts as a failure, too; out_off moves on only when the whole buffer was
        // taken.
        if (n != static_cast<ssize_t>(out.size())) return false;
        out_off += n;
        out.clear();
        return true;
    };
    auto emit = [&](unsigned char b) {
        out.push_back(b);
        // Flushing at exactly kChunk keeps the buffer within the memory reserved for it.
        if (out.size() == kChunk && !flush()) {
            write_failed = true;
            return false;
        }
        return true;
    };
    ExpandResult r = run_lzss(expected, next, emit);
    if (r != ExpandResult::Ok) return write_failed ? ExpandResult::WriteError : r;
    // The last, partly filled chunk is written only now, once the length has proved right.
    return flush() ? ExpandResult::Ok : ExpandResult::WriteError;
}

bool szdd_expand_string(const std::string& in, std::string& out) {
    out.clear();
    if (in.size() < kHeaderSize) return false;
    uint32_t expected;
    if (!parse_header(reinterpret_cast<const unsigned char*>(in.data()), expected)) return false;
    size_t at = kHeaderSize;
    auto next = [&]() -> int {
        // Through unsigned char first: a plain char 0xFF could become -1 and pass for kEnd.
        return at < in.size() ? static_cast<int>(static_cast<unsigned char>(in[at++])) : int(kEnd);
    };
    auto emit = [&](unsigned char b) {
        out.push_back(static_cast<char>(b));
        return true;
    };
    return run_lzss(expected, next, emit) == ExpandResult::Ok;
}

std::string szdd_compress(const std::string& data, char last_char) {
    std::string out(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
    out.push_back('A');
    out.push_back(last_char);
    uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));

    // Greedy matching over hash chains of three-byte prefixes. Matches only reach back
    // into data already written (distance 1 to 4095), never into the initial blanks, so
    // each copied byte is still in the expander's window when it is read.
    constexpr unsigned kHashBits = 14;
    constexpr int kMaxChain = 64;
    constexpr size_t kMaxDistance = kWindowSize - 1;
    std::vector<int64_t> head(size_t(1) << kHashBits, -1);
    std::vector<int64_t> prev(data.size(), -1);
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    auto hash = [&](size_t i) {
        // Packs three bytes into 24 bits; the multiplication spreads them and the top 14 bits
        // index head. Different prefixes can share a slot, so the search below compares the real
        // bytes.
        uint32_t v = uint32_t(d[i]) << 16 | uint32_t(d[i + 1]) << 8 | d[i + 2];
        return (v * 2654435761u) >> (32 - kHashBits);
    };
    auto insert = [&](size_t i) {
        // The hash reads three bytes, so the last two positions never enter a chain.
        if (i + kMinMatch > data.size()) return;
        uint32_t h = hash(i);
        prev[i] = head[h];
        head[h] = static_cast<int64_t>(i);
    };

    size_t flag_at = 0;
    int bit = 8;
    size_t i = 0;
    while (i < data.size()) {
        if (bit == 8) {
            // An index and not a pointer, because out may reallocate before the flag byte is
            // complete.
            flag_at = out.size();
            out.push_back(0);
            bit = 0;
        }
        size_t best_len = 0, best_from = 0;
        if (i + kMinMatch <= data.size()) {
            size_t limit = std::min<size_t>(kMaxMatch, data.size() - i);
            int64_t cand = head[hash(i)];
            for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
                size_t c = static_cast<size_t>(cand);
                // Chains run from newest to oldest, so all further candidates lie even farther
                // back.
                if (i - c > kMaxDistance) break;
                size_t len = 0;
                while (len < limit && d[c + len] == d[i + len]) ++len;
                if (len > best_len) {
                    best_len = len;
                    best_from = c;
                    if (len == limit) break;
                }
                cand = prev[c];
            }
        }
        if (best_len >= kMinMatch) {
            // Example: "aaaaaa" gives a literal "a", then a match from 0 of length 5: wpos =
            // 0xFF0, bytes F0 F2.
            unsigned wpos = (kStartPos + best_from) & kWindowMask;
            out.push_back(static_cast<char>(wpos & 0xFF));
            out.push_back(static_cast<char>(((wpos >> 4) & 0xF0) | (best_len - kMinMatch)));
            // Every covered position is entered, not just the first, so later matches can start
            // inside this one.
            for (size_t k = 0; k < best_len; ++k) insert(i + k);
            i += best_len;
        } else {
            out[flag_at] = static_cast<char>(out[flag_at] | (1 << bit));
            out.push_back(static_cast<char>(d[i]));
            insert(i);
            ++i;
        }
        ++bit;
    }
    return out;
}

}  // namespace varnola::setup
