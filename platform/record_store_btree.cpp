// The B+trees of the index file, and its rebuild from the data file.
//
// Deletes never merge pages: an emptied leaf stays in the chain and is skipped by scans, so
// every separator stays a valid bound. A rebuild (or `varnola-store repair`) packs the tree.

#include <fcntl.h>

#include <algorithm>
#include <map>

#include "platform/record_store_set.h"

namespace varnola::store_internal {
namespace {

// Searches, changes and rebuilds the index trees. A lookup starts at idx.hdr.roots[ix], goes down
// through child_slot and child_at to one leaf, then moves right along the next-leaf links. The bt_
// methods read pages through get_page, and bt_insert and bt_erase call mut_page before they change
// one. A page that does not fit the tree, or a descent that reaches this depth because links run
// in a circle, ends in kNeedRebuild. rebuild makes every tree anew: it collects the entries from
// the data file, sorts them, has build_tree lay them out and commits both headers.
constexpr int kMaxDepth = 24;

// Entries in a leaf and separators in an internal node have the same width, a key and a u32, so
// one limit serves both. With klen 8 it is 4080 / 12 = 340.
size_t capacity(size_t klen) { return (kPageData - kPageHeader) / (klen + 4); }

// Compares entry keys byte by byte as memcmp does, a word at a time: the keys are short and
// the searches of every read make many comparisons.
inline int key_cmp(const uint8_t* a, const uint8_t* b, size_t n) {
    // On a little-endian machine a plain load puts the first byte lowest, so words that differ are
    // swapped before they are ordered. Bytes 01 00 .. against 00 FF .. load as 1 and 0xFF00, and
    // only the swap makes the first one the greater. A 14-byte key takes one round here, then the
    // 4-byte step, then two single bytes.
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    if (n >= 4) {
        uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x != y) return __builtin_bswap32(x) < __builtin_bswap32(y) ? -1 : 1;
        a += 4;
        b += 4;
        n -= 4;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

// The count check matters as much as the type: the searches compute positions from the count, so
// one above capacity would lead them past the page. The index slot catches a link that strays into
// another index's tree.
bool node_ok(const uint8_t* d, size_t ix, size_t klen) {
    return (d[0] == kLeaf || d[0] == kInternal) && get16(d + 8) == ix &&
           get16(d + 2) <= capacity(klen);
}

// Index of the first separator greater than key: the child to descend into.
size_t child_slot(const uint8_t* d, const uint8_t* key, size_t klen) {
    size_t lo = 0, hi = get16(d + 2), w = klen + 4;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        // An equal separator sends the search right, because the child to its right holds the keys
        // >= it. With separators 10 and 20, key 20 gives slot 2 and key 19 gives slot 1.
        if (key_cmp(d + kPageHeader + mid * w, key, klen) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// A node with n separators has n + 1 children. Slot 0 is kept in the page header, and slot s > 0
// in pair s - 1, after that pair's key.
uint32_t child_at(const uint8_t* d, size_t slot, size_t klen) {
    return slot == 0 ? get32(d + 4) : get32(d + kPageHeader + (slot - 1) * (klen + 4) + klen);
}

// Gives the first entry >= key, or > key when strict, and the entry count when there is none. For
// entries 5, 7, 9 and key 7 that is position 1, or 2 when strict. Callers must compare the result
// with the count before they read an entry there.
size_t leaf_bound(const uint8_t* d, const uint8_t* key, size_t klen, bool strict) {
    size_t lo = 0, hi = get16(d + 2), w = klen + 4;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int cmp = key_cmp(d + kPageHeader + mid * w, key, klen);
        if (cmp < 0 || (strict && cmp == 0))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

// Follows only first children, so it ends at the head of the leaf chain. That leaf may be empty,
// since a leaf stays linked after its last entry is erased.
int Set::bt_leftmost(Ctx& c, size_t ix, uint32_t* leaf) {
    size_t klen = keys[ix].entry_len;
    uint32_t pg = idx.hdr.roots[ix];
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Page* p;
        int rc = get_page(c, idx, pg, &p);
        if (rc) return rc;
        if (pg == 0 || !node_ok(p->data(), ix, klen)) return kNeedRebuild;
        if ((*p)[0] == kLeaf) {
            *leaf = pg;
            return 0;
        }
        pg = get32(p->data() + 4);
    }
    return kNeedRebuild;
}

// Goes down all ranges together, one tree level at a time, so that the pages of a level can be
// asked for in one call instead of one by one. The ends of a range are inclusive. The leaves
// handed back can be fewer than the ranges touch, so a caller may not take the list as complete.
int Set::bt_prefetch(Ctx& c, size_t ix,
                     const std::vector<std::pair<std::string, std::string>>& ranges,
                     std::vector<uint32_t>* leaves) {
    leaves->clear();
    const size_t klen = keys[ix].entry_len;
    // Each page of a level with the ranges that lead into it.
    std::map<uint32_t, std::vector<size_t>> level;
    std::vector<uint32_t> tail;  // leaves after the last leaf of a range, which its walk reads
    // The comparisons below read klen bytes from both ends of a range, so a range with an end of
    // another length is passed over here without an error.
    for (size_t r = 0; r < ranges.size(); ++r)
        if (ranges[r].first.size() == klen && ranges[r].second.size() == klen)
            level[idx.hdr.roots[ix]].push_back(r);
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth >= kMaxDepth) return kNeedRebuild;
        std::vector<uint32_t> nos;
        for (const auto& [pg, rs] : level) nos.push_back(pg);
        ask_pages(c, idx, nos);
        std::map<uint32_t, std::vector<size_t>> next;
        // The map runs in page number order, so the limit keeps the lowest-numbered pages of the
        // level. Breaking off also drops whatever lies under the remaining pages, as their
        // children never enter next.
        size_t asked = 0;
        for (const auto& [pg, rs] : level) {
            if (pg == 0) return kNeedRebuild;
            if (++asked > kPrefetchPages) break;  // the rest come with the seeks themselves
            Page* p;
            int rc = get_page(c, idx, pg, &p);
            if (rc) return rc;
            const uint8_t* d = p->data();
            if (!node_ok(d, ix, klen)) return kNeedRebuild;
            if (d[0] == kLeaf) {
                leaves->push_back(pg);
                // A walk to a range's end goes on into the next leaf when the range reaches
                // past this one's last entry (or the leaf is empty): that leaf comes too.
                const uint16_t n = get16(d + 2);
                const uint32_t next_leaf = get32(d + 4);
                bool beyond = false;
                for (size_t r : rs)
                    beyond = beyond || n == 0 ||
                             key_cmp(reinterpret_cast<const uint8_t*>(ranges[r].second.data()),
                                     d + kPageHeader + (n - 1) * (klen + 4), klen) > 0;
                // A next leaf that is already in this level is not added a second time.
                if (beyond && next_leaf != 0 && !level.count(next_leaf)) tail.push_back(next_leaf);
                continue;
            }
            for (size_t r : rs) {
                const auto* lo = reinterpret_cast<const uint8_t*>(ranges[r].first.data());
                const auto* hi = reinterpret_cast<const uint8_t*>(ranges[r].second.data());
                const size_t a = child_slot(d, lo, klen), b = child_slot(d, hi, klen);
                // The children from the slot of the low end to the slot of the high end can hold
                // entries of the range. If low sorts after high in such a way that a > b, the
                // range adds nothing and ends here.
                for (size_t slot = a; slot <= b && slot <= get16(d + 2); ++slot)
                    next[child_at(d, slot, klen)].push_back(r);
            }
        }
        level = std::move(next);
    }
    if (tail.empty()) return 0;
    ask_pages(c, idx, tail);
    for (uint32_t pg : tail) {
        Page* p;
        int rc = get_page(c, idx, pg, &p);
        if (rc) return rc;
        leaves->push_back(pg);
    }
    return 0;
}

// Finds the first entry >= key, or > key when strict, and copies it to out. The key must hold at
// least entry_len bytes, because the searches read that many. out is left untouched unless the
// result is 0.
int Set::bt_seek(Ctx& c, size_t ix, const std::string& key, bool strict, Entry* out) {
    size_t klen = keys[ix].entry_len, w = klen + 4;
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    uint32_t pg = idx.hdr.roots[ix];
    Page* p = nullptr;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth || pg == 0) return kNeedRebuild;
        int rc = get_page(c, idx, pg, &p);
        if (rc) return rc;
        if (!node_ok(p->data(), ix, klen)) return kNeedRebuild;
        if ((*p)[0] == kLeaf) break;
        pg = child_at(p->data(), child_slot(p->data(), k, klen), klen);
    }
    size_t pos = leaf_bound(p->data(), k, klen, strict);
    // The descent can end in a leaf with nothing at or after the key: the key sorts after its last
    // entry, or the leaf was emptied. The answer is then the first entry of the next leaf that has
    // one. Only the end of the chain means kNoRecord, and counting hops against the page count
    // ends a chain that loops.
    for (uint32_t hops = 0; pos >= get16(p->data() + 2); ++hops) {
        pg = get32(p->data() + 4);
        if (pg == 0) return kNoRecord;
        if (hops > idx.hdr.page_count) return kNeedRebuild;
        int rc = get_page(c, idx, pg, &p);
        if (rc) return rc;
        if ((*p)[0] != kLeaf || get16(p->data() + 8) != ix) return kNeedRebuild;
        pos = 0;
    }
    const uint8_t* e = p->data() + kPageHeader + pos * w;
    out->key.assign(reinterpret_cast<const char*>(e), klen);
    out->loc = get32(e + klen);
    return 0;
}

// Reads up to max entries in order with a single descent, where repeated bt_seek calls would each
// start from the root. Reaching the end of the chain is no error: the result is 0 and out holds
// what was found, possibly nothing. beyond gets a key only when an entry past last was met, so its
// empty key means that the run stopped at max or at the end of the chain, or failed.
int Set::bt_seek_run(Ctx& c, size_t ix, const std::string& key, bool strict, size_t max,
                     std::vector<Entry>* out, const std::string* last, Entry* beyond) {
    out->clear();
    if (beyond) beyond->key.clear();
    size_t klen = keys[ix].entry_len, w = klen + 4;
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    uint32_t pg = idx.hdr.roots[ix];
    Page* p = nullptr;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth || pg == 0) return kNeedRebuild;
        int rc = get_page(c, idx, pg, &p);
        if (rc) return rc;
        if (!node_ok(p->data(), ix, klen)) return kNeedRebuild;
        if ((*p)[0] == kLeaf) break;
        pg = child_at(p->data(), child_slot(p->data(), k, klen), klen);
    }
    size_t pos = leaf_bound(p->data(), k, klen, strict);
    for (uint32_t hops = 0; out->size() < max;) {
        uint16_t n = get16(p->data() + 2);
        for (; pos < n && out->size() < max; ++pos) {
            const uint8_t* e = p->data() + kPageHeader + pos * w;
            // Only last->size() bytes are compared, so a shorter last works as a prefix bound:
            // with a 4-byte last, every entry that starts with those 4 bytes still belongs to the
            // run, whatever follows them.
            if (last && key_cmp(e, reinterpret_cast<const uint8_t*>(last->data()),
                                last->size()) > 0) {
                if (beyond) *beyond = {std::string(reinterpret_cast<const char*>(e), klen),
                                       get32(e + klen)};
                return 0;
            }
            out->push_back({std::string(reinterpret_cast<const char*>(e), klen), get32(e + klen)});
        }
        // Leaves before the next page is fetched, so a run that fills up exactly at the end of a
        // leaf costs no further read.
        if (out->size() >= max) break;
        pg = get32(p->data() + 4);
        if (pg == 0) break;
        if (++hops > idx.hdr.page_count) return kNeedRebuild;
        int rc = get_page(c, idx, pg, &p);
        if (rc) return rc;
        if ((*p)[0] != kLeaf || get16(p->data() + 8) != ix) return kNeedRebuild;
        pos = 0;
    }
    return 0;
}

int Set::bt_last(Ctx& c, size_t ix, Entry* out) {
    size_t klen = keys[ix].entry_len;
    // Emptied leaves may sit at the right edge, so the descent backs off to the left.
    struct Walk {
        Set& s;
        Ctx& c;
        size_t ix, klen;
        Entry* out;
        // Returns kNoRecord for a subtree without entries, which tells the caller's loop to try
        // the child to the left. Success and real errors both end the search at once.
        int go(uint32_t pg, int depth) {
            if (depth >= kMaxDepth || pg == 0) return kNeedRebuild;
            Page* p;
            int rc = s.get_page(c, s.idx, pg, &p);
            if (rc) return rc;
            const uint8_t* d = p->data();
            if (!node_ok(d, ix, klen)) return kNeedRebuild;
            uint16_t n = get16(d + 2);
            if (d[0] == kLeaf) {
                if (n == 0) return kNoRecord;
                const uint8_t* e = d + kPageHeader + (n - 1) * (klen + 4);
                out->key.assign(reinterpret_cast<const char*>(e), klen);
                out->loc = get32(e + klen);
                return 0;
            }
            // The child numbers are copied out first, so the loop does not go back to this page
            // after the recursion has fetched others.
            std::vector<uint32_t> kids;
            for (size_t i = 0; i <= n; ++i) kids.push_back(child_at(d, i, klen));
            for (size_t i = kids.size(); i-- > 0;) {
                rc = go(kids[i], depth + 1);
                if (rc != kNoRecord) return rc;
            }
            return kNoRecord;
        }
    } walk{*this, c, ix, klen, out};
    return walk.go(idx.hdr.roots[ix], 0);
}

// Adds one entry to its leaf and, when nodes are full, carries splits up the recorded path, as far
// as a new root if need be. An error from a later step can leave lower nodes split while their
// parent does not know the new page, so the changes of a failed insert must not be committed.
int Set::bt_insert(Ctx& c, size_t ix, const std::string& key, uint32_t loc) {
    size_t klen = keys[ix].entry_len, w = klen + 4, cap = capacity(klen);
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    struct Step {
        uint32_t page;
        size_t slot;
    };
    // Holds the internal nodes passed on the way down, root first, each with the child slot taken.
    // Pages have no link to their parent, so this is the only way back up.
    std::vector<Step> path;
    uint32_t pg = idx.hdr.roots[ix];
    Page* p;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth || pg == 0) return kNeedRebuild;
        int rc = get_page(c, idx, pg, &p);
        if (rc) return rc;
        if (!node_ok(p->data(), ix, klen)) return kNeedRebuild;
        if ((*p)[0] == kLeaf) break;
        size_t slot = child_slot(p->data(), k, klen);
        path.push_back({pg, slot});
        pg = child_at(p->data(), slot, klen);
    }
    int rc = mut_page(c, idx, pg, &p);
    if (rc) return rc;
    uint8_t* d = p->data();
    size_t n = get16(d + 2);
    size_t pos = leaf_bound(d, k, klen, false);
    // The whole entry key is compared. Records that share a key in an index with duplicates still
    // differ in the primary key at the end, so an exact match means that the index disagrees with
    // the data.
    if (pos < n && std::memcmp(d + kPageHeader + pos * w, k, klen) == 0) return kNeedRebuild;
    // The new entry is put into a copy, because a full leaf would have cap + 1 entries for a
    // moment, more than the page holds.
    std::vector<uint8_t> items(d + kPageHeader, d + kPageHeader + n * w);
    std::vector<uint8_t> item(k, k + klen);
    item.resize(w);
    put32(item.data() + klen, loc);
    items.insert(items.begin() + static_cast<long>(pos * w), item.begin(), item.end());
    ++n;
    if (n <= cap) {
        std::memcpy(d + kPageHeader, items.data(), items.size());
        put16(d + 2, static_cast<uint16_t>(n));
        return 0;
    }
    // Split the leaf; the right half's first key goes up. A key added at the end of a full
    // leaf (ascending serials, a batch's sorted run) leaves it full and starts the next one,
    // so that runs of adds pack their pages instead of leaving them half empty.
    size_t left = pos == n - 1 ? n - 1 : n / 2;
    uint32_t right_no;
    Page* r;
    rc = new_page(c, idx, &right_no, &r);
    if (rc) return rc;
    uint8_t* rd = r->data();
    rd[0] = kLeaf;
    put16(rd + 8, static_cast<uint16_t>(ix));
    // The new leaf must take over the old next link before that link is pointed at the new leaf,
    // or the rest of the chain would be lost.
    put32(rd + 4, get32(d + 4));
    put32(d + 4, right_no);
    std::memset(d + kPageHeader, 0, kPageData - kPageHeader);
    std::memcpy(d + kPageHeader, items.data(), left * w);
    put16(d + 2, static_cast<uint16_t>(left));
    std::memcpy(rd + kPageHeader, items.data() + left * w, (n - left) * w);
    put16(rd + 2, static_cast<uint16_t>(n - left));
    // The key is copied, not moved: it stays in the right leaf, where a search for exactly this
    // key is sent.
    std::vector<uint8_t> sep(items.begin() + static_cast<long>(left * w),
                             items.begin() + static_cast<long>(left * w + klen));
    uint32_t new_child = right_no;

    while (!path.empty()) {
        Step st = path.back();
        path.pop_back();
        rc = mut_page(c, idx, st.page, &p);
        if (rc) return rc;
        d = p->data();
        n = get16(d + 2);
        std::vector<uint8_t> pairs(d + kPageHeader, d + kPageHeader + n * w);
        std::vector<uint8_t> pair(sep);
        pair.resize(w);
        put32(pair.data() + klen, new_child);
        // The child at st.slot has split, and its new right half must become slot st.slot + 1,
        // which child_at reads from pair st.slot. After a descent through slot 2 the pair goes in
        // at index 2: slot 2 still leads to the left half and slot 3 to the new page.
        pairs.insert(pairs.begin() + static_cast<long>(st.slot * w), pair.begin(), pair.end());
        ++n;
        if (n <= cap) {
            std::memcpy(d + kPageHeader, pairs.data(), pairs.size());
            put16(d + 2, static_cast<uint16_t>(n));
            return 0;
        }
        // This separator moves up; its child starts the right node (packed as for leaves).
        size_t mid = st.slot == n - 1 ? n - 2 : n / 2;
        rc = new_page(c, idx, &right_no, &r);
        if (rc) return rc;
        rd = r->data();
        rd[0] = kInternal;
        put16(rd + 8, static_cast<uint16_t>(ix));
        put32(rd + 4, get32(pairs.data() + mid * w + klen));
        std::memcpy(rd + kPageHeader, pairs.data() + (mid + 1) * w, (n - mid - 1) * w);
        put16(rd + 2, static_cast<uint16_t>(n - mid - 1));
        std::memset(d + kPageHeader, 0, kPageData - kPageHeader);
        std::memcpy(d + kPageHeader, pairs.data(), mid * w);
        put16(d + 2, static_cast<uint16_t>(mid));
        sep.assign(pairs.begin() + static_cast<long>(mid * w),
                   pairs.begin() + static_cast<long>(mid * w + klen));
        new_child = right_no;
    }
    // The root split: a new root above the two halves.
    uint32_t root_no;
    rc = new_page(c, idx, &root_no, &r);
    if (rc) return rc;
    rd = r->data();
    rd[0] = kInternal;
    put16(rd + 8, static_cast<uint16_t>(ix));
    put32(rd + 4, idx.hdr.roots[ix]);
    std::memcpy(rd + kPageHeader, sep.data(), klen);
    put32(rd + kPageHeader + klen, new_child);
    put16(rd + 2, 1);
    idx.hdr.roots[ix] = root_no;
    return 0;
}

// Removes the entry with exactly this key. It does not look in later leaves: the separators lead
// to the one leaf where the key can be.
int Set::bt_erase(Ctx& c, size_t ix, const std::string& key) {
    size_t klen = keys[ix].entry_len, w = klen + 4;
    const auto* k = reinterpret_cast<const uint8_t*>(key.data());
    uint32_t pg = idx.hdr.roots[ix];
    Page* p;
    for (int depth = 0;; ++depth) {
        if (depth >= kMaxDepth || pg == 0) return kNeedRebuild;
        int rc = get_page(c, idx, pg, &p);
        if (rc) return rc;
        if (!node_ok(p->data(), ix, klen)) return kNeedRebuild;
        if ((*p)[0] == kLeaf) break;
        pg = child_at(p->data(), child_slot(p->data(), k, klen), klen);
    }
    size_t pos = leaf_bound(p->data(), k, klen, false);
    size_t n = get16(p->data() + 2);
    if (pos >= n || std::memcmp(p->data() + kPageHeader + pos * w, k, klen) != 0)
        return kNeedRebuild;  // the entry for a live record is missing
    // The entry is checked before the page is taken for writing, so a missing one changes nothing.
    // mut_page sets p again, and the pointers into the page are taken from it afterwards.
    int rc = mut_page(c, idx, pg, &p);
    if (rc) return rc;
    uint8_t* d = p->data() + kPageHeader;
    std::memmove(d + pos * w, d + (pos + 1) * w, (n - pos - 1) * w);
    std::memset(d + (n - 1) * w, 0, w);
    put16(p->data() + 2, static_cast<uint16_t>(n - 1));
    return 0;
}

// Builds a packed tree from the bottom up: full leaves first, then internal levels until one node
// is left, whose page number is returned. Pages are appended in the order of their numbers, so
// with *next_page starting at 1 for an empty vector, pages[i] is page i + 1. The entries must be
// sorted already, with keys of at least klen bytes.
uint32_t build_tree(std::vector<Page>& pages, uint32_t* next_page, const std::vector<Entry>& sorted,
                    size_t klen, uint16_t ix) {
    size_t w = klen + 4, cap = capacity(klen);
    struct Node {
        std::string first;
        uint32_t page;
    };
    std::vector<Node> level;
    // The pointer is good only until the next call, since growing the vector can move its pages.
    auto fresh = [&](uint8_t type) -> uint8_t* {
        pages.emplace_back();
        Page& p = pages.back();
        p.fill(0);
        p[0] = type;
        put16(p.data() + 8, ix);
        return p.data();
    };
    size_t i = 0;
    // The body runs once even for no entries, so an empty index still has a root, a single empty
    // leaf. With a capacity of 340, 700 entries give leaves of 340, 340 and 20.
    do {
        uint8_t* d = fresh(kLeaf);
        uint32_t no = (*next_page)++;
        size_t n = std::min(cap, sorted.size() - i);
        for (size_t j = 0; j < n; ++j) {
            std::memcpy(d + kPageHeader + j * w, sorted[i + j].key.data(), klen);
            put32(d + kPageHeader + j * w + klen, sorted[i + j].loc);
        }
        put16(d + 2, static_cast<uint16_t>(n));
        // The leaves of one tree lie next to each other in pages, so the previous leaf is the last
        // but one. The first leaf has none, and the check keeps it from being linked to the last
        // page of the tree built before.
        if (!level.empty()) put32(pages[pages.size() - 2].data() + 4, no);
        level.push_back({n ? sorted[i].key : std::string(klen, '\0'), no});
        i += n;
    } while (i < sorted.size());
    while (level.size() > 1) {
        std::vector<Node> up;
        for (size_t a = 0; a < level.size();) {
            // n counts children, one more than the separators. With a capacity of 340 and 342
            // nodes, the first parent would take 341 and leave one alone, so it takes 340 and the
            // next gets 2.
            size_t n = std::min(cap + 1, level.size() - a);
            if (level.size() - a - n == 1) --n;  // never leave a lone child for the next node
            uint8_t* d = fresh(kInternal);
            uint32_t no = (*next_page)++;
            put32(d + 4, level[a].page);
            for (size_t j = 1; j < n; ++j) {
                std::memcpy(d + kPageHeader + (j - 1) * w, level[a + j].first.data(), klen);
                put32(d + kPageHeader + (j - 1) * w + klen, level[a + j].page);
            }
            put16(d + 2, static_cast<uint16_t>(n - 1));
            // The lowest key under the node goes up with it, to serve as its separator unless it
            // becomes a first child.
            up.push_back({level[a].first, no});
            a += n;
        }
        level = std::move(up);
    }
    return level[0].page;
}

// Replaces the whole index file with trees built from the data file. Nothing is written until
// every data page has been checked and all trees are built in memory, so damage found before then
// leaves the old index as it was.
int Set::rebuild(Ctx& c) {
    if (dat.read_only || idx.read_only) return c.err(kErrReadOnly, EROFS);
    drop_cache();
    // The data file is read whole: every page must check out, or nothing is rebuilt (the
    // records of a damaged page would silently leave the indexes).
    Page p0;
    int rc = read_raw(c, dat, 0, p0);
    if (rc) return rc;
    Header h;
    rc = decode_header(p0.data(), kDatMagic, h);
    if (rc) return c.err(rc, 0);
    int64_t have = c.io.size(dat.fd);
    if (have < 0) return c.err(kErrIO, static_cast<int>(-have));
    // The header's page count decides how much is read. A longer file is accepted and its excess
    // ignored, while a shorter one lacks pages that may hold records.
    if (static_cast<uint64_t>(have) < static_cast<uint64_t>(h.page_count) * kPageSize)
        return c.err(kErrDamaged, static_cast<int>(have / kPageSize));
    std::vector<uint8_t> all(static_cast<size_t>(h.page_count) * kPageSize);
    ssize_t n = c.io.pread(dat.fd, all.data(), all.size(), 0);
    if (n < 0) return c.err(kErrIO, static_cast<int>(-n));
    if (static_cast<size_t>(n) != all.size())
        return c.err(kErrDamaged, static_cast<int>(n / kPageSize));
    for (uint32_t pg = 1; pg < h.page_count; ++pg)
        if (!page_crc_ok(all.data() + pg * kPageSize)) return c.err(kErrDamaged, static_cast<int>(pg));

    std::vector<std::vector<Entry>> entries(keys.size());
    uint32_t live = 0;
    std::vector<uint8_t> rec;
    for (uint32_t pg = 1; pg < h.page_count; ++pg) {
        const uint8_t* d = all.data() + static_cast<size_t>(pg) * kPageSize;
        if (def.mode == DataMode::Fixed) {
            if (d[0] != kFixedPage) continue;
            for (uint32_t s = 0; s < slots_per_page; ++s) {
                // A slot is a state byte followed by the record, hence the extra 1 in the stride
                // and sl + 1 for the key. The location keeps the slot in the low 10 bits: page 3,
                // slot 5 is 3 * 1024 + 5 = 3077.
                const uint8_t* sl = d + kPageHeader + s * (def.record_length + 1u);
                if (sl[0] != 1) continue;
                ++live;
                for (size_t ix = 0; ix < keys.size(); ++ix)
                    entries[ix].push_back({entry_key(ix, sl + 1), pg << 10 | s});
            }
        } else if (d[0] == kVarHead) {
            // Only the fixed part holds keys; the chain itself is checked when read.
            ++live;
            for (size_t ix = 0; ix < keys.size(); ++ix)
                entries[ix].push_back({entry_key(ix, d + kPageHeader), pg << 10});
        }
    }
    std::vector<Page> pages;
    uint32_t next = 1;
    Header ih = h;
    ih.roots = {};
    ih.derived_length = def.derived_key ? def.derived_length : 0;
    for (size_t ix = 0; ix < keys.size(); ++ix) {
        auto& v = entries[ix];
        // std::string orders its characters as unsigned bytes, which agrees with key_cmp. Any
        // other order would give trees in which the searches miss entries.
        std::sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        // Only the index's own key is compared, without the primary key behind it, which would
        // make all entries look different. Sorting has put equal keys side by side, so checking
        // neighbours is enough.
        size_t cmp = keys[ix].length;
        for (size_t i = 1; i < v.size(); ++i) {
            if (!keys[ix].duplicates && v[i].key.compare(0, cmp, v[i - 1].key, 0, cmp) == 0)
                return c.err(kErrDamaged, static_cast<int>(v[i].loc >> 10));
        }
        ih.roots[ix] = build_tree(pages, &next, v, keys[ix].entry_len, static_cast<uint16_t>(ix));
    }
    // Mark the index file as out of date before rewriting it, so a crash in the middle
    // leaves an index that the next opener rebuilds again.
    ih.page_count = next;
    ih.counter = 0;
    ih.free_a = ih.free_b = 0;
    ih.record_count = live;
    Page hp;
    encode_header(ih, kIdxMagic, hp.data());
    n = c.io.pwrite(idx.fd, hp.data(), kPageSize, 0);
    if (n < 0) return c.err(kErrIO, static_cast<int>(-n));
    // The marked header must be on disk before any tree page is, or a power loss could leave new
    // pages under the old header. Without opt.sync that order is not enforced.
    if (c.opt.sync) {
        int s = c.io.fsync(idx.fd);
        if (s < 0) return c.err(kErrIO, -s);
    }
    std::vector<uint8_t> out(pages.size() * kPageSize);
    for (size_t i = 0; i < pages.size(); ++i) {
        seal_page(pages[i].data());
        std::memcpy(out.data() + i * kPageSize, pages[i].data(), kPageSize);
    }
    n = c.io.pwrite(idx.fd, out.data(), out.size(), kPageSize);
    if (n < 0) return c.err(kErrIO, static_cast<int>(-n));
    // The old index may have been longer, and this cuts off the pages left over from it.
    int s = c.io.ftruncate(idx.fd, static_cast<off_t>(next) * kPageSize);
    if (s == 0 && c.opt.sync) s = c.io.fsync(idx.fd);
    if (s < 0) return c.err(kErrIO, -s);

    // Headers of both files go through an ordinary commit, which bumps the change counter so
    // that every other process drops what it cached of the old index.
    dat.hdr = h;
    dat.hdr.record_count = live;
    idx.hdr = ih;
    // The cached header pages are the bytes just written and just read, so the commit starts from
    // what the two files hold.
    idx.cache[0] = std::make_unique<Page>(hp);
    dat.cache[0] = std::make_unique<Page>(p0);
    begin_txn();
    begin_op();
    Page* m;
    // Both headers are taken for writing although the tree pages are already in place, so that
    // they are part of this commit.
    rc = mut_page(c, dat, 0, &m);
    if (rc == 0) rc = mut_page(c, idx, 0, &m);
    if (rc) {
        abandon();
        // kNeedRebuild asks for the very work done here, so it is turned into an error that does
        // not send a caller round again.
        return rc == kNeedRebuild ? c.err(kErrDamaged, 0) : rc;
    }
    rc = commit(c);
    if (rc) return rc;
    // Cleared only after the commit has succeeded; each earlier return leaves the flag as it was.
    idx_suspect = false;
    return 0;
}

}  // namespace varnola::store_internal
