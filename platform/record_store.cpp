#include "platform/record_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <thread>

#include "platform/record_store_p.h"
#include "platform/record_store_set.h"

namespace varnola {

using namespace store_internal;

namespace store_internal {

void encode_header(const Header& h, const char* magic, uint8_t* p) {
    std::memset(p, 0, kPageSize);
    std::memcpy(p, magic, 8);
    put32(p + 8, std::memcmp(magic, kIdxMagic, 8) == 0 ? kIdxVersion : kVersion);
    put32(p + 12, kPageSize);
    std::memcpy(p + 16, h.set_id.data(), kSetIdSize);
    put16(p + 32, static_cast<uint16_t>(h.file_number));
    put16(p + 34, h.record_length);
    put16(p + 36, h.mode);
    put16(p + 38, h.index_count);
    for (int i = 0; i < kMaxIndexes; ++i) std::memcpy(p + 40 + 6 * i, h.index_defs[i].data(), 6);
    put32(p + 72, h.page_count);
    put64(p + 76, h.counter);
    put32(p + 84, h.record_count);
    put32(p + 88, h.free_a);
    put32(p + 92, h.free_b);
    for (int i = 0; i < kMaxIndexes + 1; ++i) put32(p + 96 + 4 * i, h.roots[i]);
    put16(p + 120, h.derived_length);
    seal_page(p);
}

int decode_header(const uint8_t* p, const char* magic, Header& h) {
    uint32_t version = std::memcmp(magic, kIdxMagic, 8) == 0 ? kIdxVersion : kVersion;
    if (std::memcmp(p, magic, 8) != 0 || get32(p + 8) != version || get32(p + 12) != kPageSize)
        return kErrBadFormat;
    if (!page_crc_ok(p)) return kErrDamaged;
    std::memcpy(h.set_id.data(), p + 16, kSetIdSize);
    h.file_number = static_cast<int16_t>(get16(p + 32));
    h.record_length = get16(p + 34);
    h.mode = get16(p + 36);
    h.index_count = get16(p + 38);
    for (int i = 0; i < kMaxIndexes; ++i) std::memcpy(h.index_defs[i].data(), p + 40 + 6 * i, 6);
    h.page_count = get32(p + 72);
    h.counter = get64(p + 76);
    h.record_count = get32(p + 84);
    h.free_a = get32(p + 88);
    h.free_b = get32(p + 92);
    for (int i = 0; i < kMaxIndexes + 1; ++i) h.roots[i] = get32(p + 96 + 4 * i);
    h.derived_length = std::memcmp(magic, kIdxMagic, 8) == 0 ? get16(p + 120) : 0;
    if (h.page_count == 0 || h.index_count == 0 || h.index_count > kMaxIndexes) return kErrDamaged;
    return 0;
}

Header header_for(const FileDef& def) {
    Header h;
    h.file_number = def.number;
    h.record_length = def.record_length;
    h.mode = static_cast<uint16_t>(def.mode);
    h.index_count = static_cast<uint16_t>(def.indexes.size());
    for (size_t i = 0; i < def.indexes.size() && i < kMaxIndexes; ++i) {
        auto& d = h.index_defs[i];
        put16(d.data(), def.indexes[i].segment.offset);
        put16(d.data() + 2, def.indexes[i].segment.length);
        d[4] = static_cast<uint8_t>(def.indexes[i].segment.order);
        d[5] = def.indexes[i].duplicates ? 1 : 0;
    }
    return h;
}

bool header_matches(const Header& h, const FileDef& def, bool index_file) {
    Header w = header_for(def);
    uint16_t derived = def.derived_key ? def.derived_length : 0;
    if (index_file && h.derived_length != derived) return false;
    return h.file_number == w.file_number && h.record_length == w.record_length &&
           h.mode == w.mode && h.index_count == w.index_count && h.index_defs == w.index_defs;
}

// ---- Page buffers ----------------------------------------------------------------------------

namespace {
constexpr size_t kPagePool = 1024;  // 4 MiB
thread_local std::vector<std::unique_ptr<Page>> page_pool;
}  // namespace

std::unique_ptr<Page> page_buffer() {
    if (page_pool.empty()) return std::unique_ptr<Page>(new Page);
    auto p = std::move(page_pool.back());
    page_pool.pop_back();
    return p;
}

uint64_t page_tick() {
    static thread_local uint64_t tick = 0;
    return ++tick;
}

void recycle_pages(PageCache& cache) {
    cache.for_each([](uint32_t, PageCache::Slot& p) {
        if (p && page_pool.size() < kPagePool) page_pool.push_back(std::move(p));
    });
    cache.clear();
}

void recycle_page(std::unique_ptr<Page> p) {
    if (p && page_pool.size() < kPagePool) page_pool.push_back(std::move(p));
}

// ---- Set setup -------------------------------------------------------------------------------

int Set::init(const FileDef& d) {
    def = d;
    if (d.indexes.empty() || d.indexes.size() > kMaxIndexes || d.record_length < 1)
        return kErrBadArgument;
    size_t pk_len = d.indexes[0].segment.length;
    for (size_t i = 0; i < d.indexes.size(); ++i) {
        const auto& s = d.indexes[i].segment;
        if (s.length < 1 || s.length > 8 || s.offset + s.length > d.record_length)
            return kErrBadArgument;
        KeyInfo k{s.offset, s.length, s.order, d.indexes[i].duplicates,
                  i == 0 ? s.length : s.length + pk_len};
        keys.push_back(k);
    }
    if (d.indexes[0].duplicates) return kErrBadArgument;
    if (d.derived_key) {
        if (d.derived_length < 1 || d.derived_length > 32) return kErrBadArgument;
        KeyInfo k{0, d.derived_length, KeyOrder::Bytes, true, d.derived_length + pk_len, true};
        keys.push_back(k);
    }
    dat.path = d.path + ".DAT";
    idx.path = d.path + ".IDX";
    jnl_path = d.path + ".JNL";
    cursor.assign(keys.size(), std::string());
    cursor_valid.assign(keys.size(), false);
    set_prefix.assign(keys.size(), std::string());
    if (d.mode == DataMode::Fixed) slots_per_page = (kPageData - kPageHeader) / (d.record_length + 1u);
    if (d.mode == DataMode::Fixed && (slots_per_page < 1 || slots_per_page > 1023))
        return kErrBadArgument;
    return 0;
}

std::string Set::entry_key(size_t ix, const uint8_t* rec) const {
    std::string k(keys[ix].entry_len, '\0');
    auto* out = reinterpret_cast<uint8_t*>(k.data());
    if (keys[ix].derived)
        def.derived_key(rec, out);
    else
        to_sort(rec + keys[ix].offset, keys[ix].length, keys[ix].order, out);
    if (ix != 0) to_sort(rec + keys[0].offset, keys[0].length, keys[0].order, out + keys[ix].length);
    return k;
}

std::string Set::primary_key(const uint8_t* rec) const { return entry_key(0, rec); }

int open_file(Ctx& c, PageFile& f, bool allow_write) {
    // The calendar folder is shared: whatever lies at the path may be a link, a FIFO or a
    // device planted there, which is refused rather than followed or waited on.
    int fd = allow_write ? open_regular(c.io, f.path, O_RDWR | O_NOFOLLOW) : -EACCES;
    f.read_only = false;
    if (fd == -EACCES || fd == -EROFS || fd == -EPERM) {
        fd = open_regular(c.io, f.path, O_RDONLY | O_NOFOLLOW);
        f.read_only = true;
    }
    if (fd < 0) return c.err(kErrIO, -fd);
    f.fd = fd;
    f.coherent = c.io.coherent_reads(fd);
    int rc = c.io.file_id(fd, &f.dev, &f.ino);
    if (rc < 0) return c.err(kErrIO, -rc);
    return 0;
}

void close_file(Ctx& c, PageFile& f) {
    if (f.fd >= 0) c.io.close(f.fd);
    f.fd = -1;
    recycle_pages(f.cache);
    f.used.clear();
    f.before.clear();
    f.dirty.clear();
    f.op_undo.clear();
}

int Set::open_files(Ctx& c, bool allow_write) {
    int rc = open_file(c, dat, allow_write);
    if (rc) return rc;
    rc = open_file(c, idx, allow_write);
    if (rc) {
        close_file(c, dat);
        return rc;
    }
    cache_valid = false;
    return 0;
}

void Set::close_files(Ctx& c) {
    if (jnl_fd >= 0) {
        c.io.close(jnl_fd);
        jnl_fd = -1;
    }
    close_file(c, idx);
    close_file(c, dat);
    held = Held::None;
    soft_held = false;
    cache_valid = false;
}

// ---- Locks -----------------------------------------------------------------------------------

namespace {

using SteadyClock = std::chrono::steady_clock;

int lock_byte(Ctx& c, int fd, LockKind kind, int64_t at, SteadyClock::time_point deadline) {
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        int rc = c.io.lock(fd, kind, at, 1, false);
        if (rc == 0) return 0;
        if (rc != -EAGAIN && rc != -EACCES && rc != -EINTR) return c.err(kErrIO, -rc);
        if (SteadyClock::now() >= deadline) return c.err(kErrLockTimeout, EAGAIN);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

}  // namespace

int Set::take_locks(Ctx& c, bool excl) {
    auto deadline = SteadyClock::now() + std::chrono::milliseconds(c.opt.lock_timeout_ms);
    LockKind k = excl ? LockKind::Exclusive : LockKind::Shared;
    // A writer first holds the pending byte, which keeps new readers out while it waits for
    // the readers already in to leave; readers pass through it only on their way in. When
    // nobody is in the way both bytes are taken by one call (each lock is a round trip to
    // the server on a network share); otherwise one after the other, waiting.
    int rc = c.io.lock(dat.fd, k, kLockPending, 2, false);
    if (rc == 0) {
        pending_held = true;
    } else {
        if (rc != -EAGAIN && rc != -EACCES && rc != -EINTR) return c.err(kErrIO, -rc);
        rc = lock_byte(c, dat.fd, k, kLockPending, deadline);
        if (rc) return rc;
        pending_held = true;
        rc = lock_byte(c, dat.fd, k, kLockShared, deadline);
    }
    if (rc == 0) rc = lock_byte(c, idx.fd, k, kLockShared, deadline);
    if (!excl) {
        c.io.lock(dat.fd, LockKind::Unlock, kLockPending, 1, false);
        pending_held = false;
    }
    if (rc) {
        release_locks(c);
        return rc;
    }
    held = excl ? Held::Exclusive : Held::Shared;
    return 0;
}

void Set::release_locks(Ctx& c) {
    if (jnl_fd >= 0) {
        c.io.close(jnl_fd);
        jnl_fd = -1;
    }
    if (idx.fd >= 0) c.io.lock(idx.fd, LockKind::Unlock, kLockShared, 1, false);
    // One call gives up the shared byte and, for a writer, the pending byte beside it.
    if (dat.fd >= 0)
        c.io.lock(dat.fd, LockKind::Unlock, pending_held ? kLockPending : kLockShared,
                  pending_held ? 2 : 1, false);
    pending_held = false;
    held = Held::None;
}

void Set::downgrade(Ctx& c) {
    c.io.lock(dat.fd, LockKind::Shared, kLockShared, 1, false);
    c.io.lock(idx.fd, LockKind::Shared, kLockShared, 1, false);
    c.io.lock(dat.fd, LockKind::Unlock, kLockPending, 1, false);
    pending_held = false;
    held = Held::Shared;
}

// ---- Pages -----------------------------------------------------------------------------------

void Set::drop_cache() {
    recycle_pages(dat.cache);
    recycle_pages(idx.cache);
    cache_valid = false;
}

int Set::read_raw(Ctx& c, PageFile& f, uint32_t no, Page& out) {
    ssize_t n = c.io.pread(f.fd, out.data(), kPageSize, static_cast<off_t>(no) * kPageSize);
    if (n < 0) return c.err(kErrIO, static_cast<int>(-n));
    if (static_cast<size_t>(n) != kPageSize) return c.err(kErrDamaged, static_cast<int>(no));
    return 0;
}

void Set::ask_pages(Ctx& c, PageFile& f, std::vector<uint32_t> nos) {
    nos.erase(std::remove_if(nos.begin(), nos.end(),
                             [&](uint32_t no) {
                                 return no == 0 || no >= f.hdr.page_count || f.cache.count(no);
                             }),
              nos.end());
    if (nos.empty()) return;
    std::sort(nos.begin(), nos.end());
    nos.erase(std::unique(nos.begin(), nos.end()), nos.end());
    if (nos.size() > kPrefetchPages) nos.resize(kPrefetchPages);
    std::vector<ByteRange> ranges;
    for (uint32_t no : nos) {
        const off_t at = static_cast<off_t>(no) * kPageSize;
        if (!ranges.empty() &&
            ranges.back().offset + static_cast<off_t>(ranges.back().length) == at)
            ranges.back().length += kPageSize;
        else
            ranges.push_back({at, kPageSize});
    }
    c.io.prefetch(f.fd, ranges);  // a hint: a failure shows again in the reads that follow
}

void Set::evict_pages(size_t keep) {
    size_t have = dat.cache.size() + idx.cache.size();
    if (have <= keep) return;
    struct Victim {
        uint64_t used;
        PageFile* f;
        uint32_t no;
    };
    std::vector<Victim> v;
    v.reserve(have);
    for (PageFile* f : {&dat, &idx}) {
        f->cache.for_each([&](uint32_t no, PageCache::Slot&) {
            if (no == 0 || f->dirty.count(no)) return;
            v.push_back({no < f->used.size() ? f->used[no] : 0, f, no});
        });
    }
    size_t drop = std::min(v.size(), have - keep);
    std::nth_element(v.begin(), v.begin() + static_cast<long>(drop), v.end(),
                     [](const Victim& a, const Victim& b) { return a.used < b.used; });
    for (size_t i = 0; i < drop; ++i) recycle_page(v[i].f->cache.release(v[i].no));
}

int Set::get_page(Ctx& c, PageFile& f, uint32_t no, Page** out) {
    if (Page* held = f.cache.find(no)) {
        touch_page(f, no);
        *out = held;
        return 0;
    }
    if (c.cache_only) return kNeedLock;
    bool is_idx = &f == &idx;
    if (no >= f.hdr.page_count) return is_idx ? kNeedRebuild : c.err(kErrDamaged, static_cast<int>(no));
    // Past the budget an eighth of it goes at once, so that the choice of what to drop is
    // paid for once every many reads. The page just used is always the newest. Pages a
    // transaction changed stay until its commit, so a large one can fill the budget with
    // them: the clean pages are then let grow to an eighth of the budget beside them before
    // the next choice, or every read would look through the whole cache to drop one page.
    const size_t cached = dat.cache.size() + idx.cache.size();
    const size_t eighth = std::max<size_t>(1, c.opt.cache_pages / 8);
    if (cached >= c.opt.cache_pages && cached - (dat.dirty.size() + idx.dirty.size()) >= eighth)
        evict_pages(std::max(c.opt.cache_pages - eighth,
                             dat.dirty.size() + idx.dirty.size()));
    std::unique_ptr<Page> page = page_buffer();
    int rc = read_raw(c, f, no, *page);
    if (rc == kErrDamaged || (rc == 0 && !page_crc_ok(page->data())))
        return is_idx ? kNeedRebuild : c.err(kErrDamaged, static_cast<int>(no));
    if (rc) return rc;
    *out = page.get();
    f.cache[no] = std::move(page);
    touch_page(f, no);
    return 0;
}

int Set::mut_page(Ctx& c, PageFile& f, uint32_t no, Page** out) {
    int rc = get_page(c, f, no, out);
    if (rc) return rc;
    if (!f.op_undo.count(no)) f.op_undo.emplace(no, std::make_unique<Page>(**out));
    if (!f.dirty.count(no)) {
        if (no < f.orig_pages) f.before.emplace(no, std::make_unique<Page>(**out));
        f.dirty[no] = true;
    }
    return 0;
}

int Set::new_page(Ctx&, PageFile& f, uint32_t* no, Page** out) {
    *no = f.hdr.page_count++;
    auto page = std::make_unique<Page>();
    page->fill(0);
    *out = page.get();
    f.cache[*no] = std::move(page);
    f.dirty[*no] = true;
    f.op_undo[*no] = nullptr;
    return 0;
}

void Set::begin_txn() {
    txn = true;
    for (PageFile* f : {&dat, &idx}) {
        f->orig_pages = f->hdr.page_count;
        f->before.clear();
        f->dirty.clear();
    }
}

void Set::begin_op() {
    for (PageFile* f : {&dat, &idx}) {
        f->op_undo.clear();
        f->op_hdr = f->hdr;
    }
    saved_cur = {has_cur, cur_pk, cur_rec};
}

void Set::undo_op() {
    for (PageFile* f : {&dat, &idx}) {
        for (auto& [no, img] : f->op_undo) {
            if (img) {
                *f->cache[no] = *img;
            } else {
                f->cache.erase(no);
                f->dirty.erase(no);
            }
        }
        f->op_undo.clear();
        f->hdr = f->op_hdr;
    }
    has_cur = saved_cur.has;
    cur_pk = saved_cur.pk;
    cur_rec = saved_cur.rec;
}

void Set::abandon() {
    txn = false;
    for (PageFile* f : {&dat, &idx}) {
        f->before.clear();
        f->dirty.clear();
        f->op_undo.clear();
    }
    drop_cache();
}

// ---- Journal ---------------------------------------------------------------------------------

int Set::write_pages(Ctx& c, PageFile& f) {
    // Runs of consecutive pages go out in one write.
    std::vector<uint8_t> run;
    uint32_t run_start = 0, prev = 0;
    auto flush = [&]() -> int {
        if (run.empty()) return 0;
        ssize_t n = c.io.pwrite(f.fd, run.data(), run.size(), static_cast<off_t>(run_start) * kPageSize);
        run.clear();
        if (n < 0) return c.err(kErrIO, static_cast<int>(-n));
        return 0;
    };
    for (auto& [no, d] : f.dirty) {
        (void)d;
        Page* p = f.cache[no].get();  // sealed by commit
        if (!run.empty() && no != prev + 1) {
            int rc = flush();
            if (rc) return rc;
        }
        if (run.empty()) run_start = no;
        run.insert(run.end(), p->begin(), p->end());
        prev = no;
        if (run.size() >= 256 * kPageSize) {
            int rc = flush();
            if (rc) return rc;
        }
    }
    return flush();
}

namespace {

// A journal longer than the one being written by more than this is cut back.
constexpr size_t kJournalKeep = size_t{1} << 20;

uint32_t journal_nonce() {
    static std::mt19937 rng{std::random_device{}()};
    uint32_t v;
    do v = static_cast<uint32_t>(rng());
    while (v == 0);  // 0 is what journals of older writers carry
    return v;
}

}  // namespace

int Set::commit(Ctx& c) {
    if (dat.dirty.empty() && idx.dirty.empty()) {
        txn = false;
        return 0;
    }
    Page* p0;
    int rc = mut_page(c, dat, 0, &p0);
    if (rc == 0) {
        Page* q0;
        rc = mut_page(c, idx, 0, &q0);
        if (rc == 0) {
            // One past the data file's counter, which the journal records as the state it
            // was written for (an index that disagreed was rebuilt to it beforehand).
            uint64_t counter = dat.hdr.counter + 1;
            dat.hdr.counter = idx.hdr.counter = counter;
            idx.hdr.record_count = dat.hdr.record_count;
            encode_header(dat.hdr, kDatMagic, p0->data());
            encode_header(idx.hdr, kIdxMagic, q0->data());
        }
    }
    if (rc) {
        abandon();
        return rc == kNeedRebuild ? c.err(kErrDamaged, 0) : rc;
    }

    // Every page the commit writes is sealed now: the journal lists the checksum of each
    // one's new contents, by which recovery tells a commit that finished from one that did
    // not.
    std::vector<std::pair<uint32_t, uint32_t>> written[2];
    for (int which = 0; which < 2; ++which) {
        PageFile& f = which == 0 ? dat : idx;
        for (auto& [no, d] : f.dirty) {
            (void)d;
            uint8_t* page = f.cache[no]->data();
            seal_page(page);
            written[which].emplace_back(no, get32(page + kPageData));
        }
    }
    const size_t listed = written[0].size() + written[1].size();

    // The journal: header page, the before-image of every page that existed, the page list.
    size_t entries = dat.before.size() + idx.before.size();
    const size_t list_at = kPageSize + entries * kJournalEntry;
    std::vector<uint8_t> j(list_at + listed * kJournalListEntry, 0);
    std::memcpy(j.data(), kJnlMagic, 8);
    put32(j.data() + 8, kJnlVersion);
    put32(j.data() + 12, kPageSize);
    std::memcpy(j.data() + 16, dat.hdr.set_id.data(), kSetIdSize);
    put32(j.data() + 32, dat.orig_pages);
    put32(j.data() + 36, idx.orig_pages);
    put32(j.data() + 40, static_cast<uint32_t>(entries));
    uint32_t nonce = journal_nonce();
    put32(j.data() + kJournalNonce, nonce);
    put64(j.data() + 48, get64(dat.before.count(0) ? dat.before[0]->data() + 76 : p0->data() + 76));
    size_t at = kPageSize;
    for (int which = 0; which < 2; ++which) {
        for (auto& [no, img] : (which == 0 ? dat.before : idx.before)) {
            put32(j.data() + at, static_cast<uint32_t>(which));
            put32(j.data() + at + 4, no);
            put32(j.data() + at + 8, crc32c(img->data(), kPageSize));
            put32(j.data() + at + 12, nonce);
            std::memcpy(j.data() + at + 16, img->data(), kPageSize);
            at += kJournalEntry;
        }
    }
    for (int which = 0; which < 2; ++which) {
        for (auto [no, crc] : written[which]) {
            put32(j.data() + at, static_cast<uint32_t>(which));
            put32(j.data() + at + 4, no);
            put32(j.data() + at + 8, crc);
            at += kJournalListEntry;
        }
    }
    put32(j.data() + kJournalListCount, static_cast<uint32_t>(listed));
    put32(j.data() + kJournalListCrc, crc32c(j.data() + list_at, listed * kJournalListEntry));
    seal_page(j.data());
    // The journal file stays after a commit, its magic zeroed, and is rewritten in place:
    // that saves the directory sync a new name needs before the set's pages may be written,
    // and the flush of a file that changes size. Under the exclusive lock an existing
    // journal holds no hot journal (revalidate rolled any back).
    // The journal opened when the exclusive lock was taken (revalidate looked into it then)
    // is used as it is: nobody else can have touched it since. Opening it counts as the
    // revalidation of what a network client cached of it.
    int jfd = jnl_fd;
    jnl_fd = -1;
    bool fresh = false;
    if (jfd < 0) {
        jfd = open_regular(c.io, jnl_path, O_RDWR | O_NOFOLLOW);
        fresh = jfd == -ENOENT;
        if (fresh) jfd = c.io.open(jnl_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
    }
    if (jfd < 0) {
        abandon();
        return c.err(kErrIO, -jfd);
    }
    // The length the last journal had, from its header (which the look for a hot journal
    // has just read, so it is normally cached); only a header of another layout costs an
    // fstat. Read before it is overwritten.
    int64_t had = -1;
    if (!fresh) {
        uint8_t old[64];
        ssize_t m = c.io.pread(jfd, old, sizeof old, 0);
        if (m == static_cast<ssize_t>(sizeof old) && get32(old + 12) == kPageSize) {
            const uint64_t body = kPageSize + uint64_t{get32(old + 40)} * kJournalEntry;
            if (get32(old + 8) == kJnlVersionNoList) had = static_cast<int64_t>(body);
            if (get32(old + 8) == kJnlVersion)
                had = static_cast<int64_t>(body + uint64_t{get32(old + kJournalListCount)} *
                                                      kJournalListEntry);
        }
    }
    ssize_t n = c.io.pwrite(jfd, j.data(), j.size(), 0);
    rc = n < 0 ? c.err(kErrIO, static_cast<int>(-n)) : 0;
    if (rc == 0 && !fresh) {
        // What a large transaction left behind is given back once it is far longer.
        if (had < 0) had = c.io.size(jfd);
        if (had > static_cast<int64_t>(j.size() + kJournalKeep)) {
            int t = c.io.ftruncate(jfd, static_cast<off_t>(j.size()));
            if (t < 0) rc = c.err(kErrIO, -t);
        }
    }
    uint64_t jdev = 0, jino = 0;
    if (rc == 0 && c.opt.sync) {
        int s = c.io.fsync(jfd);
        // The name must be durable too, or a power loss could leave written pages without
        // their journal. Once this set made it so for this file, it stays so until someone
        // removes the file (a new one has another inode).
        if (s == 0) s = c.io.file_id(jfd, &jdev, &jino);
        if (s == 0 && (fresh || !jnl_durable || jdev != jnl_dev || jino != jnl_ino)) {
            s = c.io.sync_dir(dir_of(jnl_path));
            if (s == 0) {
                jnl_durable = true;
                jnl_dev = jdev;
                jnl_ino = jino;
            }
        }
        if (s < 0) rc = c.err(kErrIO, -s);
    }
    if (rc) {
        // Nothing of the set was touched yet.
        c.io.close(jfd);
        c.io.unlink(jnl_path);
        jnl_durable = false;
        abandon();
        return rc;
    }

    rc = write_pages(c, dat);
    if (rc == 0) rc = write_pages(c, idx);
    if (rc == 0 && c.opt.sync) {
        int s = c.io.fsync(dat.fd);
        if (s == 0) s = c.io.fsync(idx.fd);
        if (s < 0) rc = c.err(kErrIO, -s);
    }
    // The commit point is passed once both files are synced: every page the journal lists
    // holds its new contents on the disk, and recovery keeps the change. Zeroing the magic
    // only spares the next opener that check (and readers the exclusive lock it needs), so
    // it needs no sync: should a power loss undo it, the journal is found complete. Eight
    // bytes inside the first sector are written whole or not at all. Should the write fail,
    // the change still stands, and the next opener tells so from the page list.
    if (rc == 0) {
        static const uint8_t zero[8] = {};
        c.io.pwrite(jfd, zero, sizeof zero, 0);
    }
    c.io.close(jfd);
    txn = false;
    for (PageFile* f : {&dat, &idx}) {
        f->before.clear();
        f->dirty.clear();
        f->op_undo.clear();
    }
    if (rc) {
        // Put the set back from the journal now if we can; otherwise the journal stays hot
        // and the next opener rolls it back. The pages may all have been written, and even
        // read back as new, when a sync failed: the change is not known to be on the disk,
        // so it is rolled back, as the failure says.
        int saved1 = c.d2;
        drop_cache();
        recover_journal(c, nullptr, true, true);
        c.d2 = saved1;
        return rc;
    }
    cached_counter = dat.hdr.counter;
    cache_valid = true;
    committed = true;
    return 0;
}

std::string dir_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool journal_present(FileIO& io, const std::string& path) {
    // Opened afresh each time: an NFS client revalidates what it cached of a file at open.
    int fd = open_regular(io, path, O_RDONLY | O_NOFOLLOW);
    if (fd == -ENOENT) return false;
    if (fd < 0) return true;
    uint8_t magic[8];
    ssize_t n = io.pread(fd, magic, sizeof magic, 0);
    io.close(fd);
    return n != 0 && (n != 8 || std::memcmp(magic, "\0\0\0\0\0\0\0\0", 8) != 0);
}

namespace {

// True when a page read from a file holds the contents a journal's page list gives by their
// checksum: the page's own seal (the checksum of its first 4092 bytes) must be that checksum
// and must check out.
bool holds_listed(const uint8_t* page, uint32_t crc) {
    return get32(page + kPageData) == crc && crc32c(page, kPageData) == crc;
}

}  // namespace

int Set::recover_journal(Ctx& c, JournalFinding* found, bool apply, bool roll_back) {
    JournalFinding dummy;
    JournalFinding& what = found ? *found : dummy;
    what = JournalFinding::None;
    int jfd = open_regular(c.io, jnl_path, (apply ? O_RDWR : O_RDONLY) | O_NOFOLLOW);
    if (jfd == -ENOENT) return 0;
    if (jfd < 0) {
        what = JournalFinding::Unusable;
        return c.err(kErrIO, -jfd);
    }
    if (apply) c.io.lock(jfd, LockKind::Exclusive, kLockShared, 1, false);
    Page h;
    h.fill(0);
    ssize_t n = c.io.pread(jfd, h.data(), kPageSize, 0);
    auto discard = [&]() {
        c.io.close(jfd);
        if (!apply) return 0;
        int u = c.io.unlink(jnl_path);
        // The removal reaches the disk with the directory sync at the set's close.
        names_changed = true;
        jnl_durable = false;
        return u < 0 && u != -ENOENT ? c.err(kErrIO, -u) : 0;
    };
    auto stray = [&](JournalFinding why) {
        c.io.close(jfd);
        what = why;
        return apply ? set_aside_journal(c) : 0;
    };
    if (n < 0) {
        c.io.close(jfd);
        what = JournalFinding::Unusable;
        return c.err(kErrIO, static_cast<int>(-n));
    }
    // A journal whose header or images do not check out was never completely written, so
    // the set's own files were not touched yet: it is simply removed.
    if (static_cast<size_t>(n) < kPageSize || std::memcmp(h.data(), kJnlMagic, 8) != 0) {
        if (static_cast<size_t>(n) >= 8 && std::memcmp(h.data(), kJnlMagic, 8) != 0 &&
            std::memcmp(h.data(), "\0\0\0\0\0\0\0\0", 8) != 0)
            return stray(JournalFinding::Foreign);
        return discard();
    }
    // The set id lies in the first sector, so a torn header still tells whose journal it is.
    Page dh;
    int rc = read_raw(c, dat, 0, dh);
    if (rc) {
        c.io.close(jfd);
        return rc;
    }
    if (std::memcmp(h.data() + 16, dh.data() + 16, kSetIdSize) != 0 ||
        std::memcmp(dh.data(), kDatMagic, 8) != 0)
        return stray(JournalFinding::Foreign);
    if (!page_crc_ok(h.data())) return discard();
    uint32_t dat_pages = get32(h.data() + 32), idx_pages = get32(h.data() + 36);
    uint32_t entries = get32(h.data() + 40);
    // A transaction only grows the files, so their old sizes cannot exceed the present ones.
    if (uint64_t{dat_pages} * kPageSize > static_cast<uint64_t>(std::max<int64_t>(0, c.io.size(dat.fd))) ||
        uint64_t{idx_pages} * kPageSize > static_cast<uint64_t>(std::max<int64_t>(0, c.io.size(idx.fd))) ||
        dat_pages == 0 || idx_pages == 0)
        return discard();
    const uint32_t version = get32(h.data() + 8);
    if (version != kJnlVersion && version != kJnlVersionNoList)
        return stray(JournalFinding::OtherState);  // a later layout: never applied blindly
    const bool has_list = version == kJnlVersion;
    const uint32_t listed = has_list ? get32(h.data() + kJournalListCount) : 0;
    const uint64_t list_at = kPageSize + uint64_t{entries} * kJournalEntry;
    int64_t jsize = c.io.size(jfd);
    if (jsize < 0 || static_cast<uint64_t>(jsize) < list_at + uint64_t{listed} * kJournalListEntry)
        return discard();
    // The entries and the page list, read at once.
    std::vector<uint8_t> body(static_cast<size_t>(list_at - kPageSize) +
                              size_t{listed} * kJournalListEntry);
    if (!body.empty()) {
        n = c.io.pread(jfd, body.data(), body.size(), kPageSize);
        if (n < 0) {
            c.io.close(jfd);
            what = JournalFinding::Unusable;
            return c.err(kErrIO, static_cast<int>(-n));
        }
        if (static_cast<size_t>(n) != body.size()) return discard();
    }
    // Each file's header counter as it was before the journal's commit: the journal's own
    // field, or the file's before-image when the journal holds one (a rebuild marks the
    // index with counter 0 before its commit).
    const uint64_t before = get64(h.data() + 48);
    uint64_t file_before[2] = {before, before};
    const uint8_t* header_before[2] = {nullptr, nullptr};
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = body.data() + static_cast<size_t>(i) * kJournalEntry;
        // Before-images exist only for pages the files had, so a page number past the old
        // size (a damaged entry) makes the journal unusable.
        uint32_t limit = get32(e) == 0 ? dat_pages : idx_pages;
        if (get32(e) > 1 || get32(e + 4) >= limit || crc32c(e + 16, kPageSize) != get32(e + 8) ||
            get32(e + 12) != get32(h.data() + kJournalNonce))
            return discard();
        if (get32(e + 4) == 0 && page_crc_ok(e + 16)) file_before[get32(e)] = get64(e + 16 + 76);
        if (get32(e + 4) == 0) header_before[get32(e)] = e + 16;
    }
    // The page list: a list that fails its checksum was cut by a power loss before the
    // journal's sync returned (the files were not touched yet), or was being overwritten by
    // the next commit's journal (this one's commit had finished): either way nothing is to
    // be put back.
    const uint8_t* list = body.data() + (list_at - kPageSize);
    uint32_t header_after_crc[2] = {0, 0};
    bool header_after[2] = {false, false};
    if (has_list) {
        if (crc32c(list, size_t{listed} * kJournalListEntry) != get32(h.data() + kJournalListCrc))
            return discard();
        for (uint32_t i = 0; i < listed; ++i) {
            const uint8_t* e = list + size_t{i} * kJournalListEntry;
            if (get32(e) > 1) return discard();
            if (get32(e + 4) == 0) {
                header_after[get32(e)] = true;
                header_after_crc[get32(e)] = get32(e + 8);
            }
        }
        // Every commit writes both header pages over images it keeps.
        if (!header_before[0] || !header_before[1] || !header_after[0] || !header_after[1])
            return stray(JournalFinding::OtherState);
    }
    // A commit writes both header pages (counter + 1) before it zeroes the journal's magic,
    // so while its journal is hot each file is still at the counter before, already at the
    // one after, or has a header page torn in the writing. Any other counter in an intact
    // header means the journal was written for another state of these files (one copied in
    // from a copy of the calendar, which shares the set id): replaying it would put back
    // pages over changes made since. With the page list the test is exact: an intact header
    // page is the journal's before-image or the page it lists.
    Page ih;
    ih.fill(0);
    if (read_raw(c, idx, 0, ih) != 0) ih.fill(0);
    bool headers_new = true;
    for (int which = 0; which < 2; ++which) {
        const uint8_t* hp = which == 0 ? dh.data() : ih.data();
        if (!page_crc_ok(hp)) {
            headers_new = false;
            continue;
        }
        if (has_list) {
            if (holds_listed(hp, header_after_crc[which])) continue;
            headers_new = false;
            if (std::memcmp(hp, header_before[which], kPageSize) != 0)
                return stray(JournalFinding::OtherState);
            continue;
        }
        uint64_t now = get64(hp + 76);
        if (now != before && now != before + 1 && now != file_before[which])
            return stray(JournalFinding::OtherState);
    }
    // Both headers new and every other listed page too: the commit finished, only its
    // invalidation was lost (or its writer died after its last page was written, before
    // its syncs: they are made here).
    bool complete = has_list && headers_new && !roll_back;
    for (uint32_t i = 0; complete && i < listed; ++i) {
        const uint8_t* e = list + size_t{i} * kJournalListEntry;
        if (get32(e + 4) == 0) continue;
        Page pg;
        int r = read_raw(c, get32(e) == 0 ? dat : idx, get32(e + 4), pg);
        if (r == kErrIO) {
            c.io.close(jfd);
            return r;
        }
        complete = r == 0 && holds_listed(pg.data(), get32(e + 8));
    }
    what = complete ? JournalFinding::Complete : JournalFinding::Hot;
    if (!apply) {
        c.io.close(jfd);
        return 0;
    }
    if (dat.read_only || idx.read_only) {
        c.io.close(jfd);
        return c.err(kErrReadOnly, EROFS);
    }
    if (complete) {
        int s = c.opt.sync ? c.io.fsync(dat.fd) : 0;
        if (s == 0 && c.opt.sync) s = c.io.fsync(idx.fd);
        // Invalidated as a commit does; the file stays for the next commit.
        static const uint8_t zero[8] = {};
        if (s == 0) {
            ssize_t u = c.io.pwrite(jfd, zero, sizeof zero, 0);
            if (u < 0) s = static_cast<int>(u);
        }
        c.io.close(jfd);
        if (s < 0) return c.err(kErrIO, -s);
        drop_cache();
        return 0;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = body.data() + static_cast<size_t>(i) * kJournalEntry;
        PageFile& f = get32(e) == 0 ? dat : idx;
        n = c.io.pwrite(f.fd, e + 16, kPageSize, static_cast<off_t>(get32(e + 4)) * kPageSize);
        if (n < 0) {
            c.io.close(jfd);
            return c.err(kErrIO, static_cast<int>(-n));
        }
    }
    int s = c.io.ftruncate(dat.fd, static_cast<off_t>(dat_pages) * kPageSize);
    if (s == 0) s = c.io.ftruncate(idx.fd, static_cast<off_t>(idx_pages) * kPageSize);
    if (s == 0 && c.opt.sync) s = c.io.fsync(dat.fd);
    if (s == 0 && c.opt.sync) s = c.io.fsync(idx.fd);
    if (s < 0) {
        c.io.close(jfd);
        return c.err(kErrIO, -s);
    }
    drop_cache();
    return discard();
}

int Set::set_aside_journal(Ctx& c, std::string* moved_to) {
    // Another set's journal (a file copied in, an old calendar's leftover) is never applied:
    // it is kept under a name no opener looks at.
    std::string to = jnl_path + ".stray";
    for (int i = 1; i < 1000; ++i) {
        uint64_t d, ino;
        if (c.io.path_id(to, &d, &ino) == -ENOENT) break;
        to = jnl_path + ".stray" + std::to_string(i);
    }
    int rc = c.io.rename(jnl_path, to);
    if (rc == 0 && moved_to) *moved_to = to;
    names_changed = true;
    jnl_durable = false;
    return rc < 0 ? c.err(kErrIO, -rc) : 0;
}

// ---- Validation after a lock -----------------------------------------------------------------

constexpr int kReopen = -1002;

int Set::revalidate(Ctx& c, bool excl) {
    for (PageFile* f : {&dat, &idx}) {
        uint64_t d, ino;
        int rc = c.io.path_id(f->path, &d, &ino);
        if (rc < 0) return c.err(kErrIO, -rc);
        if (d != f->dev || ino != f->ino) return kReopen;
    }
    if (jnl_fd >= 0) {
        c.io.close(jnl_fd);
        jnl_fd = -1;
    }
    // A writer keeps the journal it looked into open for its commit: one open instead of two.
    int jfd = -1;
    bool hot = false;
    if (excl && !dat.read_only && !idx.read_only) {
        jfd = open_regular(c.io, jnl_path, O_RDWR | O_NOFOLLOW);
        if (jfd >= 0) {
            uint8_t magic[8];
            ssize_t n = c.io.pread(jfd, magic, sizeof magic, 0);
            hot = n != 0 && (n != 8 || std::memcmp(magic, "\0\0\0\0\0\0\0\0", 8) != 0);
            if (hot) {
                c.io.close(jfd);
                jfd = -1;
            }
        } else if (jfd != -ENOENT) {
            hot = journal_present(c.io, jnl_path);
            jfd = -1;
        }
    } else {
        hot = journal_present(c.io, jnl_path);
    }
    if (hot) {
        if (!excl) return kNeedExclusive;
        int rc = recover_journal(c);
        if (rc) return rc;
    }
    if (jfd >= 0) jnl_fd = jfd;
    Page p;
    int rc = read_raw(c, dat, 0, p);
    if (rc) return rc;
    Header h;
    rc = decode_header(p.data(), kDatMagic, h);
    if (rc) return c.err(rc, 0);
    if (!header_matches(h, def)) return c.err(kErrBadFormat, 0);
    const bool unchanged = cache_valid && h.counter == cached_counter && h.set_id == cached_set_id;
    if (!unchanged) drop_cache();
    dat.hdr = h;
    dat.cache[0] = std::make_unique<Page>(p);
    // A short read (an index cut to less than its header, or emptied) leaves the rest of
    // the page zero, which reads as damage, never as what the buffer held before.
    Page q;
    q.fill(0);
    int qrc = read_raw(c, idx, 0, q);
    if (qrc == kErrIO) return qrc;
    bool idx_ok = qrc == 0;
    Header ih;
    if (idx_ok) idx_ok = decode_header(q.data(), kIdxMagic, ih) == 0;
    if (!idx_ok && std::memcmp(q.data(), kIdxMagic, 8) != 0 &&
        std::memcmp(q.data(), kIdxMagicFormat1, 8) != 0 && q[0] != 0) {
        // Not an index file of ours at all: refuse rather than overwrite it.
        return c.err(kErrBadFormat, 0);
    }
    idx_ok = idx_ok && !idx_suspect && ih.set_id == h.set_id && ih.counter == h.counter &&
             ih.record_count == h.record_count && header_matches(ih, def, true);
    if (idx_ok && !unchanged) {
        // An index cut short after its header (a copy that stopped, a full disk) has an
        // intact header that still counts the lost pages. Checked again only when someone
        // committed since it was last found whole (the fstat is a round trip on a share).
        int64_t have = c.io.size(idx.fd);
        if (have < 0) return c.err(kErrIO, static_cast<int>(-have));
        idx_ok = static_cast<uint64_t>(have) >= uint64_t{ih.page_count} * kPageSize;
    }
    if (!idx_ok) {
        if (!excl) return kNeedExclusive;
        rc = rebuild(c);
        if (rc) return rc;
        return 0;
    }
    idx.hdr = ih;
    idx.cache[0] = std::make_unique<Page>(q);
    cached_counter = h.counter;
    cached_set_id = h.set_id;
    cache_valid = true;
    return 0;
}

bool Set::may_read_unlocked() const {
    if (held != Held::None || soft_held || txn || !cache_valid || idx_suspect || !dat.coherent ||
        !idx.coherent || dat.fd < 0 || idx.fd < 0 || !dat.cache.count(0))
        return false;
    auto age = SteadyClock::now() - validated_at;
    return age >= SteadyClock::duration::zero() && age < kLockFreeWindow;
}

bool Set::header_unchanged(Ctx& c) {
    // The header fields up to the free lists: the change counter and set id among them. A
    // writer puts the new counter into this page before any commit point, so while these
    // bytes read as before, what the pages in memory hold is still the latest commit.
    constexpr size_t kLead = 96;
    uint8_t now[kLead];
    ssize_t n = c.io.pread(dat.fd, now, kLead, 0);
    return n == static_cast<ssize_t>(kLead) &&
           std::memcmp(now, dat.cache.at(0)->data(), kLead) == 0;
}

int Set::acquire(Ctx& c, bool excl) {
    bool want = excl;
    for (int round = 0; round < 6; ++round) {
        int rc = take_locks(c, want);
        if (rc) return rc;
        rc = revalidate(c, want);
        if (rc == 0) {
            validated_at = SteadyClock::now();
            if (want && !excl) downgrade(c);
            return 0;
        }
        release_locks(c);
        if (rc == kReopen) {
            // The file at the path was replaced (a calendar set up again over this one)
            // while we waited: our descriptor names an unlinked file.
            close_files(c);
            rc = open_files(c, true);
            if (rc) return rc;
            continue;
        }
        if (rc == kNeedExclusive && !want) {
            want = true;
            continue;
        }
        return rc;
    }
    return c.err(kErrIO, EAGAIN);
}

// ---- Data file -------------------------------------------------------------------------------

int Set::read_record(Ctx& c, uint32_t loc, std::vector<uint8_t>& out) {
    uint32_t pg = loc >> 10, slot = loc & 1023;
    Page* p;
    if (pg == 0 || pg >= dat.hdr.page_count) return kNeedRebuild;
    int rc = get_page(c, dat, pg, &p);
    if (rc == kErrDamaged) return c.err(kErrRecordDamaged, static_cast<int>(pg));
    if (rc) return rc;
    uint8_t* d = p->data();
    if (def.mode == DataMode::Fixed) {
        if (d[0] != kFixedPage || slot >= slots_per_page) return kNeedRebuild;
        uint8_t* s = d + kPageHeader + slot * (def.record_length + 1u);
        if (s[0] != 1) return kNeedRebuild;
        out.assign(s + 1, s + 1 + def.record_length);
        return 0;
    }
    if (d[0] != kVarHead || slot != 0) return kNeedRebuild;
    uint32_t total = get32(d + 8);
    if (total < def.record_length || total > (64u << 20) ||
        total > uint64_t{dat.hdr.page_count} * kVarCapacity)
        return c.err(kErrRecordDamaged, static_cast<int>(pg));
    out.clear();
    out.reserve(total);
    uint32_t cur = pg;
    for (uint32_t hops = 0;; ++hops) {
        size_t take = std::min<size_t>(kVarCapacity, total - out.size());
        out.insert(out.end(), d + kPageHeader, d + kPageHeader + take);
        if (out.size() == total) break;
        uint32_t next = get32(d + 4);
        if (next == 0 || next >= dat.hdr.page_count || hops > dat.hdr.page_count)
            return c.err(kErrRecordDamaged, static_cast<int>(cur));
        rc = get_page(c, dat, next, &p);
        if (rc == kErrDamaged) return c.err(kErrRecordDamaged, static_cast<int>(next));
        if (rc) return rc;
        d = p->data();
        if (d[0] != kVarCont) return c.err(kErrRecordDamaged, static_cast<int>(next));
        cur = next;
    }
    return 0;
}

int Set::alloc_data_page(Ctx& c, uint32_t* no, Page** p) {
    if (dat.hdr.free_b != 0) {
        *no = dat.hdr.free_b;
        int rc = mut_page(c, dat, *no, p);
        if (rc) return rc;
        if ((**p)[0] != kDatFree) return c.err(kErrDamaged, static_cast<int>(*no));
        dat.hdr.free_b = get32((*p)->data() + 4);
        (*p)->fill(0);
        return 0;
    }
    return new_page(c, dat, no, p);
}

int Set::free_data_page(Ctx& c, uint32_t no) {
    Page* p;
    int rc = mut_page(c, dat, no, &p);
    if (rc) return rc;
    p->fill(0);
    (*p)[0] = kDatFree;
    put32(p->data() + 4, dat.hdr.free_b);
    dat.hdr.free_b = no;
    return 0;
}

int Set::write_var_chain(Ctx& c, uint32_t head, const uint8_t* rec, uint32_t len, bool fresh) {
    // Reuses the pages of the record's existing chain, takes more or frees the rest.
    std::vector<uint32_t> old;
    if (!fresh) {
        uint32_t cur = head;
        for (uint32_t hops = 0; cur != 0 && hops <= dat.hdr.page_count; ++hops) {
            old.push_back(cur);
            Page* p;
            int rc = get_page(c, dat, cur, &p);
            if (rc) return rc == kErrDamaged ? c.err(kErrRecordDamaged, static_cast<int>(cur)) : rc;
            cur = get32(p->data() + 4);
        }
    } else {
        old.push_back(head);
    }
    size_t need = std::max<size_t>(1, (len + kVarCapacity - 1) / kVarCapacity);
    std::vector<uint32_t> pages(old.begin(), old.begin() + std::min(need, old.size()));
    while (pages.size() < need) {
        uint32_t no;
        Page* p;
        int rc = alloc_data_page(c, &no, &p);
        if (rc) return rc;
        pages.push_back(no);
    }
    for (size_t i = need; i < old.size(); ++i) {
        int rc = free_data_page(c, old[i]);
        if (rc) return rc;
    }
    size_t at = 0;
    for (size_t i = 0; i < pages.size(); ++i) {
        Page* p;
        int rc = mut_page(c, dat, pages[i], &p);
        if (rc) return rc;
        p->fill(0);
        (*p)[0] = i == 0 ? kVarHead : kVarCont;
        put32(p->data() + 4, i + 1 < pages.size() ? pages[i + 1] : 0);
        if (i == 0) put32(p->data() + 8, len);
        size_t take = std::min<size_t>(kVarCapacity, len - at);
        std::memcpy(p->data() + kPageHeader, rec + at, take);
        at += take;
    }
    return 0;
}

int Set::store_new(Ctx& c, const uint8_t* rec, uint32_t len, uint32_t* loc) {
    if (def.mode == DataMode::Variable) {
        uint32_t no;
        Page* p;
        int rc = alloc_data_page(c, &no, &p);
        if (rc) return rc;
        *loc = no << 10;
        return write_var_chain(c, no, rec, len, true);
    }
    uint32_t no = dat.hdr.free_a;
    Page* p;
    if (no == 0) {
        int rc = new_page(c, dat, &no, &p);
        if (rc) return rc;
        (*p)[0] = kFixedPage;
        (*p)[8] = 1;
        dat.hdr.free_a = no;
    } else {
        int rc = mut_page(c, dat, no, &p);
        if (rc) return rc == kErrDamaged ? c.err(kErrDamaged, static_cast<int>(no)) : rc;
        if ((*p)[0] != kFixedPage) return c.err(kErrDamaged, static_cast<int>(no));
    }
    uint8_t* d = p->data();
    size_t width = def.record_length + 1u;
    uint32_t slot = 0;
    while (slot < slots_per_page && d[kPageHeader + slot * width] != 0) ++slot;
    if (slot == slots_per_page) return c.err(kErrDamaged, static_cast<int>(no));
    uint8_t* s = d + kPageHeader + slot * width;
    s[0] = 1;
    std::memcpy(s + 1, rec, def.record_length);
    uint16_t live = static_cast<uint16_t>(get16(d + 2) + 1);
    put16(d + 2, live);
    if (live >= slots_per_page) {
        dat.hdr.free_a = get32(d + 4);
        put32(d + 4, 0);
        d[8] = 0;
    }
    *loc = no << 10 | slot;
    return 0;
}

int Set::overwrite(Ctx& c, uint32_t loc, const uint8_t* rec, uint32_t len) {
    if (def.mode == DataMode::Variable) return write_var_chain(c, loc >> 10, rec, len, false);
    Page* p;
    int rc = mut_page(c, dat, loc >> 10, &p);
    if (rc) return rc;
    std::memcpy(p->data() + kPageHeader + (loc & 1023) * (def.record_length + 1u) + 1, rec,
                def.record_length);
    return 0;
}

int Set::release_location(Ctx& c, uint32_t loc) {
    if (def.mode == DataMode::Variable) {
        uint32_t cur = loc >> 10;
        std::vector<uint32_t> chain;
        for (uint32_t hops = 0; cur != 0 && hops <= dat.hdr.page_count; ++hops) {
            chain.push_back(cur);
            Page* p;
            int rc = get_page(c, dat, cur, &p);
            if (rc) return rc;
            cur = get32(p->data() + 4);
        }
        for (uint32_t no : chain) {
            int rc = free_data_page(c, no);
            if (rc) return rc;
        }
        return 0;
    }
    Page* p;
    uint32_t no = loc >> 10;
    int rc = mut_page(c, dat, no, &p);
    if (rc) return rc;
    uint8_t* d = p->data();
    d[kPageHeader + (loc & 1023) * (def.record_length + 1u)] = 0;
    put16(d + 2, static_cast<uint16_t>(get16(d + 2) - 1));
    if (d[8] == 0) {
        d[8] = 1;
        put32(d + 4, dat.hdr.free_a);
        dat.hdr.free_a = no;
    }
    return 0;
}

}  // namespace store_internal
}  // namespace varnola
