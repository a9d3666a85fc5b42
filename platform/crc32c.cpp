#include <array>
#include <cstring>

#include "platform/record_store_format.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace varnola::store_format {
namespace {

std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        t[i] = c;
    }
    return t;
}

uint32_t crc_soft(const uint8_t* p, size_t n) {
    static const std::array<uint32_t, 256> table = make_table();
    uint32_t c = ~0u;
    while (n--) c = table[(c ^ *p++) & 0xff] ^ (c >> 8);
    return ~c;
}

#if defined(__x86_64__)
// The crc32 instruction takes three cycles but can start one every cycle, so a long buffer
// is cut into three lanes computed side by side and joined afterwards. The register update
// is linear: the state after a lane from state s equals shift(s) ^ (the lane's CRC from 0),
// where shift(s) is s run through kLane zero bytes, a linear map kept as four byte tables.
constexpr size_t kLane = 1360;  // three lanes cover a 4092-byte page but 12 bytes
static_assert(kLane % 8 == 0);

__attribute__((target("sse4.2"))) uint32_t crc_run(uint32_t c32, const uint8_t* p, size_t n) {
    uint64_t c = c32;
    while (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        c = _mm_crc32_u64(c, v);
        p += 8;
        n -= 8;
    }
    c32 = static_cast<uint32_t>(c);
    while (n--) c32 = _mm_crc32_u8(c32, *p++);
    return c32;
}

struct LaneShift {
    std::array<std::array<uint32_t, 256>, 4> t{};
    LaneShift() {
        static const uint8_t zeros[kLane] = {};
        std::array<uint32_t, 32> basis{};
        for (int b = 0; b < 32; ++b) basis[b] = crc_run(uint32_t{1} << b, zeros, kLane);
        for (int k = 0; k < 4; ++k)
            for (uint32_t v = 0; v < 256; ++v) {
                uint32_t r = 0;
                for (int i = 0; i < 8; ++i)
                    if (v >> i & 1) r ^= basis[8 * k + i];
                t[k][v] = r;
            }
    }
    uint32_t operator()(uint32_t c) const {
        return t[0][c & 0xff] ^ t[1][c >> 8 & 0xff] ^ t[2][c >> 16 & 0xff] ^ t[3][c >> 24];
    }
};

__attribute__((target("sse4.2"))) uint32_t crc_hw(const uint8_t* p, size_t n) {
    uint32_t c = ~0u;
    if (n >= 3 * kLane) {
        static const LaneShift shift;
        while (n >= 3 * kLane) {
            uint64_t a = c, b = 0, d = 0;
            for (size_t i = 0; i < kLane; i += 8) {
                uint64_t va, vb, vd;
                std::memcpy(&va, p + i, 8);
                std::memcpy(&vb, p + kLane + i, 8);
                std::memcpy(&vd, p + 2 * kLane + i, 8);
                a = _mm_crc32_u64(a, va);
                b = _mm_crc32_u64(b, vb);
                d = _mm_crc32_u64(d, vd);
            }
            c = shift(shift(static_cast<uint32_t>(a)) ^ static_cast<uint32_t>(b)) ^
                static_cast<uint32_t>(d);
            p += 3 * kLane;
            n -= 3 * kLane;
        }
    }
    return ~crc_run(c, p, n);
}
#endif

}  // namespace

uint32_t crc32c_by_table(const void* data, size_t len) {
    return crc_soft(static_cast<const uint8_t*>(data), len);
}

uint32_t crc32c(const void* data, size_t len) {
    const auto* p = static_cast<const uint8_t*>(data);
#if defined(__x86_64__)
    static const bool hw = __builtin_cpu_supports("sse4.2");
    if (hw) return crc_hw(p, len);
#endif
    return crc_soft(p, len);
}

}  // namespace varnola::store_format
