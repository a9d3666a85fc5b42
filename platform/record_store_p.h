#pragma once
// Internals of the record store shared by record_store.cpp and record_store_tools.cpp.

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/record_store.h"
#include "platform/record_store_format.h"

namespace varnola::store_internal {

using namespace store_format;
using Page = std::array<uint8_t, kPageSize>;

// Internal results, never returned to callers.
constexpr int kNeedExclusive = -1000;  // the fix (rollback, rebuild) needs the exclusive lock
constexpr int kNeedRebuild = -1001;    // the index file disagrees with the data file
constexpr int kNeedLock = -1003;       // a read without the lock needs a page not in memory

// How long after a set was validated under its lock reads may go without it (see
// RecordStore's notes on locking). Every such read still looks at the data file's change
// counter, so it sees every commit; what waits for the next lock is only the look for a
// replaced file or a journal planted by hand. Far below anything a user could notice.
constexpr auto kLockFreeWindow = std::chrono::milliseconds(10);

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline uint64_t get64(const uint8_t* p) { return get32(p) | uint64_t{get32(p + 4)} << 32; }
inline void put16(uint8_t* p, uint16_t v) { p[0] = v & 0xff; p[1] = v >> 8; }
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(uint8_t* p, uint64_t v) {
    put32(p, static_cast<uint32_t>(v));
    put32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline bool page_crc_ok(const uint8_t* p) { return crc32c(p, kPageData) == get32(p + kPageData); }
inline void seal_page(uint8_t* p) { put32(p + kPageData, crc32c(p, kPageData)); }

// The header of a DAT or IDX file as kept in memory.
struct Header {
    std::array<uint8_t, kSetIdSize> set_id{};
    int16_t file_number = 0;
    uint16_t record_length = 0;
    uint16_t mode = 1;
    uint16_t index_count = 0;
    std::array<std::array<uint8_t, 6>, kMaxIndexes> index_defs{};
    uint32_t page_count = 1;
    uint64_t counter = 0;
    uint32_t record_count = 0;
    uint32_t free_a = 0;                            // DAT: page with a free slot; IDX: free page
    uint32_t free_b = 0;                            // DAT: free page
    std::array<uint32_t, kMaxIndexes + 1> roots{};  // the defined indexes, then the derived
    uint16_t derived_length = 0;                    // IDX only: 0 without a derived index
};

void encode_header(const Header& h, const char* magic, uint8_t* page);
// 0, kErrBadFormat (magic/version) or kErrDamaged (checksum).
int decode_header(const uint8_t* page, const char* magic, Header& h);
Header header_for(const FileDef& def);
// True when the header's definition fields match def (for an IDX header, also its derived
// index).
bool header_matches(const Header& h, const FileDef& def, bool index_file = false);

// The pages of one file held in memory, by page number. A read finds its page by indexing,
// not by hashing: every read of a record goes through here, several times. Used as a map
// (operator[] takes a slot, which the caller then fills).
class PageCache {
  public:
    using Slot = std::unique_ptr<Page>;
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    size_t count(uint32_t no) const { return no < present_.size() && present_[no]; }
    // The page held for `no`, or nullptr.
    Page* find(uint32_t no) const { return count(no) ? slots_[no].get() : nullptr; }
    Slot& at(uint32_t no) {
        if (!count(no)) throw std::out_of_range("page not cached");
        return slots_[no];
    }
    Slot& operator[](uint32_t no) {
        take(no);
        return slots_[no];
    }
    // Like a map's emplace: a page already held stays.
    void emplace(uint32_t no, Slot page) {
        if (count(no)) return;
        take(no);
        slots_[no] = std::move(page);
    }
    size_t erase(uint32_t no) {
        if (!count(no)) return 0;
        present_[no] = 0;
        slots_[no].reset();
        --count_;
        return 1;
    }
    // Takes the page out (nullptr when none was held).
    Slot release(uint32_t no) {
        if (!count(no)) return nullptr;
        Slot p = std::move(slots_[no]);
        erase(no);
        return p;
    }
    void clear() {
        slots_.clear();
        present_.clear();
        count_ = 0;
    }
    // Calls fn(page number, slot) for every page held, in page order.
    template <class F>
    void for_each(F fn) {
        for (uint32_t no = 0; no < present_.size(); ++no)
            if (present_[no]) fn(no, slots_[no]);
    }

  private:
    void take(uint32_t no) {
        if (no >= present_.size()) {
            size_t n = std::max<size_t>(size_t{no} + 1, present_.size() * 2);
            present_.resize(n, 0);
            slots_.resize(n);
        }
        if (!present_[no]) {
            present_[no] = 1;
            ++count_;
        }
    }
    std::vector<Slot> slots_;
    std::vector<uint8_t> present_;
    size_t count_ = 0;
};

// The most pages one level of a prefetch asks for (4 MiB, a quarter of the default cache).
constexpr size_t kPrefetchPages = 1024;

// Page buffers of dropped caches are kept for the next reads: a scan after each open would
// otherwise fault in fresh memory for every page it reads. The contents are left as they were.
std::unique_ptr<Page> page_buffer();
void recycle_pages(PageCache& cache);
void recycle_page(std::unique_ptr<Page> page);

// One file of a set, with its page cache. Pages are read through the cache; a page changed
// inside a transaction is dirty until commit and its first image kept for the journal.
struct PageFile {
    std::string path;
    int fd = -1;
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool read_only = false;
    // Reads of the file always show the last completed write of anyone (FileIO::coherent_reads).
    bool coherent = false;
    Header hdr;
    PageCache cache;
    // When each cached page was last used (a store-wide tick, by page number; 0: never), so
    // that a full cache gives up its least recently used pages.
    std::vector<uint64_t> used;
    std::map<uint32_t, std::unique_ptr<Page>> before;  // in transaction: images at begin
    std::map<uint32_t, bool> dirty;
    uint32_t orig_pages = 0;  // page count at transaction begin
    // Undo of the operation in progress inside a transaction.
    std::map<uint32_t, std::unique_ptr<Page>> op_undo;  // page -> image at op begin (or null)
    Header op_hdr;
};

uint64_t page_tick();
inline void touch_page(PageFile& f, uint32_t no) {
    if (no >= f.used.size()) f.used.resize(std::max<size_t>(no + 1, f.used.size() * 2), 0);
    f.used[no] = page_tick();
}

// True when a journal that may be hot lies at path (a readable one whose magic is not zeroed,
// or anything recovery must look at and report: a symlink, a file that cannot be read).
bool journal_present(FileIO& io, const std::string& path);

struct KeyInfo {
    uint16_t offset, length;
    KeyOrder order;
    bool duplicates;
    size_t entry_len;      // sort key (+ primary key for secondary indexes)
    bool derived = false;  // the key comes from FileDef::derived_key
};

// Converts raw key bytes into sort form.
inline void to_sort(const uint8_t* raw, uint16_t len, KeyOrder order, uint8_t* out) {
    if (order == KeyOrder::Number)
        for (uint16_t i = 0; i < len; ++i) out[i] = raw[len - 1 - i];
    else
        std::memcpy(out, raw, len);
}

}  // namespace varnola::store_internal
