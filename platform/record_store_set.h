#pragma once
// One open file set: its two files, their locks, the transaction in progress and the
// current record and scan positions (all by key).

#include "platform/record_store_p.h"

namespace varnola::store_internal {

// What an operation needs besides the set: the I/O layer, the options, and where the
// detail number of a failure goes.
struct Ctx {
    FileIO& io;
    const StoreOptions& opt;
    int d2 = 0;
    // Reading without the lock: only pages already in memory may be used; any other
    // page makes the read give up with kNeedLock (and go again under the lock).
    bool cache_only = false;
    int err(int code, int detail) {
        d2 = detail;
        return code;
    }
};

enum class JournalFinding {
    None,        // no journal, or one never completely written
    Hot,         // the journal of an unfinished commit of these files
    Complete,    // the journal of a commit whose pages all reached the files (its end lost)
    Foreign,     // of another set (another set id, or not a journal of ours)
    OtherState,  // of this set, but written for another state of its files
    Unusable,    // a directory, a link, a special file, or unreadable
};

struct Entry {
    std::string key;
    uint32_t loc = 0;
};

std::string dir_of(const std::string& path);

struct Set {
    enum class Held { None, Shared, Exclusive };

    FileDef def;
    std::vector<KeyInfo> keys;
    uint32_t slots_per_page = 0;
    PageFile dat, idx;
    std::string jnl_path;
    Held held = Held::None;
    // Inside read_hold without the lock: the header was found unchanged at soft_at, and the
    // bracket's reads are served from memory as of then (the lock is taken for the rest of
    // the bracket once they need more, or once that was longer ago than kLockFreeWindow).
    bool soft_held = false;
    std::chrono::steady_clock::time_point soft_at{};
    uint32_t soft_reads = 0;    // reads since, for a look at the clock every few of them
    bool pending_held = false;  // the pending byte of the DAT, held by a writer
    bool txn = false;
    bool idx_suspect = false;  // an index page or entry disagreed with the data file
    bool cache_valid = false;
    // When the set was last taken up to date under its lock (revalidate): the paths still
    // named these files, no journal was hot, both headers agreed.
    std::chrono::steady_clock::time_point validated_at{};
    uint64_t cached_counter = 0;
    std::array<uint8_t, kSetIdSize> cached_set_id{};
    bool committed = false;  // a commit since the set was opened
    // A journal was removed or set aside since the set was opened: the directory is synced
    // at its close.
    bool names_changed = false;
    // The journal file whose name this set made durable (a directory sync after it existed).
    bool jnl_durable = false;
    uint64_t jnl_dev = 0, jnl_ino = 0;
    // The journal, open from the exclusive lock's revalidation to the commit (-1: not open).
    int jnl_fd = -1;
    // Whether the files lie on a network share (FileIO::remote; -1: not asked yet).
    int remote = -1;
    bool on_share(Ctx& c) {
        if (remote < 0) remote = c.io.remote(dat.fd) ? 1 : 0;
        return remote == 1;
    }

    // Current record (by primary key) and scan positions (by entry key) of each index.
    bool has_cur = false;
    std::string cur_pk;
    std::vector<uint8_t> cur_rec;  // the whole record as last read or written
    std::vector<uint8_t> spare;    // a record buffer that takes turns with cur_rec
    std::vector<std::string> cursor;
    std::vector<bool> cursor_valid;
    std::vector<std::string> set_prefix;
    struct {
        bool has;
        std::string pk;
        std::vector<uint8_t> rec;
    } saved_cur;

    // Records of a scan read ahead under one shared lock, served by the next read_next or
    // read_set_next calls of the same scan without taking the lock again. They stand for
    // reads made under that lock, so they are served only for a moment after it was taken,
    // and dropped by any write of this process and by lock_on.
    struct ReadAhead {
        bool active = false;
        size_t ix = 0;
        bool set_scan = false;
        std::string prefix;  // the set's leading key bytes (set scans only)
        std::string after;   // entry key of the last record served (or read) from here
        std::vector<std::pair<std::string, std::vector<uint8_t>>> items;
        size_t pos = 0;
        bool at_end = false;  // under the lock no further entry matched
        std::chrono::steady_clock::time_point taken;
        size_t batch = 0;  // size of the last batch read
    } ahead;
    void drop_read_ahead() {
        ahead.active = false;
        ahead.items.clear();
        ahead.pos = 0;
    }

    int init(const FileDef& d);
    std::string entry_key(size_t ix, const uint8_t* rec) const;
    std::string primary_key(const uint8_t* rec) const;

    int open_files(Ctx& c, bool allow_write);
    void close_files(Ctx& c);

    int take_locks(Ctx& c, bool excl);
    void release_locks(Ctx& c);
    void downgrade(Ctx& c);
    // Takes the lock and brings the set up to date: replaced files reopened, a hot journal
    // rolled back, a disagreeing index rebuilt, the cache dropped when another process
    // committed. Holds the lock on success only.
    int acquire(Ctx& c, bool excl);
    int revalidate(Ctx& c, bool excl);
    // A read without the lock (see lock_free_window) may go ahead: the files' reads are
    // coherent, the set was validated lately, nothing is held or pending, and the data
    // file's header, read now, is still the one the pages in memory belong to.
    bool may_read_unlocked() const;
    bool header_unchanged(Ctx& c);

    void drop_cache();
    // Gives up the least recently used clean pages of both files until they hold at most
    // `keep` pages. The header pages stay, and so do pages changed by the transaction.
    void evict_pages(size_t keep);
    int read_raw(Ctx& c, PageFile& f, uint32_t no, Page& out);
    // Tells the I/O layer that the pages `nos` of f not cached here are about to be read
    // (FileIO::prefetch, one range per run of adjacent pages), so that on a network share
    // they travel together. A hint: what is read afterwards is checked as always.
    void ask_pages(Ctx& c, PageFile& f, std::vector<uint32_t> nos);
    int get_page(Ctx& c, PageFile& f, uint32_t no, Page** out);
    int mut_page(Ctx& c, PageFile& f, uint32_t no, Page** out);
    int new_page(Ctx& c, PageFile& f, uint32_t* no, Page** out);

    void begin_txn();
    void begin_op();
    void undo_op();
    void abandon();
    int commit(Ctx& c);
    int write_pages(Ctx& c, PageFile& f);
    // Rolls a hot journal back and removes a journal that was never completely written; a
    // journal of another set or of another state of these files is set aside (renamed
    // NAME.JNL.stray), never applied. A journal whose listed pages all hold their new
    // contents is of a commit that finished: the files are synced and the journal
    // invalidated, unless roll_back (a commit whose own sync failed) asks for the rollback
    // anyway. With apply false nothing is changed: *found only tells what lies there. A
    // journal that is not a regular file or cannot be read is an error.
    int recover_journal(Ctx& c, JournalFinding* found = nullptr, bool apply = true,
                        bool roll_back = false);
    int set_aside_journal(Ctx& c, std::string* moved_to = nullptr);

    // Data file.
    // kNeedRebuild when loc holds no live record (an index entry that disagrees).
    int read_record(Ctx& c, uint32_t loc, std::vector<uint8_t>& out);
    int store_new(Ctx& c, const uint8_t* rec, uint32_t len, uint32_t* loc);
    int overwrite(Ctx& c, uint32_t loc, const uint8_t* rec, uint32_t len);
    int release_location(Ctx& c, uint32_t loc);
    int alloc_data_page(Ctx& c, uint32_t* no, Page** p);
    int free_data_page(Ctx& c, uint32_t no);
    int write_var_chain(Ctx& c, uint32_t head, const uint8_t* rec, uint32_t len, bool fresh);

    // Indexes (btree.cpp). Keys are full entry keys of keys[ix].entry_len bytes.
    int bt_seek(Ctx& c, size_t ix, const std::string& key, bool strict, Entry* out);
    int bt_last(Ctx& c, size_t ix, Entry* out);
    // Up to max entries from the first one >= key (> key when strict), in order; fewer when
    // the index ends, or (with `last`) at the first entry whose leading last->size() bytes
    // sort after *last; that entry then goes to *beyond (when given; its key is left empty
    // when the run ended otherwise).
    int bt_seek_run(Ctx& c, size_t ix, const std::string& key, bool strict, size_t max,
                    std::vector<Entry>* out, const std::string* last = nullptr,
                    Entry* beyond = nullptr);
    // Brings in, level by level from the root, the pages of index ix that seeks into the
    // entry key ranges [first, second] will read, each level's missing pages asked for at once
    // (ask_pages) and then read and checked as usual; *leaves receives the leaves reached. At
    // most kPrefetchPages pages a level are asked for; the rest are read when needed.
    int bt_prefetch(Ctx& c, size_t ix,
                    const std::vector<std::pair<std::string, std::string>>& ranges,
                    std::vector<uint32_t>* leaves);
    int bt_insert(Ctx& c, size_t ix, const std::string& key, uint32_t loc);
    int bt_erase(Ctx& c, size_t ix, const std::string& key);
    // Calls fn for every entry in order until it returns false.
    template <class F>
    int bt_walk(Ctx& c, size_t ix, F fn);
    int bt_leftmost(Ctx& c, size_t ix, uint32_t* leaf);
    // Rebuilds the index file from the data file. REQUIRES: exclusive lock, no transaction.
    int rebuild(Ctx& c);
};

// The pages of a closed set, for its next opening in this process. They are taken up only
// for the same files (device and inode) and used only while the data file's header still
// shows the same change counter and set id as when they were read under the lock.
//
// The descriptors stay open with them (-1 once taken or closed): a set opened again over the
// same files (checked by path) is not opened nor locked again, which on a network share saves
// the open, the close and a whole lock with its revalidation each time; every later lock
// revalidates it as usual.
struct RetainedCache {
    std::string path;
    uint64_t dat_dev = 0, dat_ino = 0, idx_dev = 0, idx_ino = 0;
    int dat_fd = -1, idx_fd = -1;
    bool dat_read_only = false, idx_read_only = false;
    Header dat_hdr, idx_hdr;
    uint64_t counter = 0;
    std::array<uint8_t, kSetIdSize> set_id{};
    bool dat_coherent = false, idx_coherent = false;
    std::chrono::steady_clock::time_point validated_at{};
    PageCache dat_pages, idx_pages;
    std::vector<uint64_t> dat_used, idx_used;
    size_t pages() const { return dat_pages.size() + idx_pages.size(); }
};

// Lays out sorted entries as a fresh tree for index slot ix, pages numbered from *next_page;
// returns the root page.
uint32_t build_tree(std::vector<Page>& pages, uint32_t* next_page, const std::vector<Entry>& sorted,
                    size_t klen, uint16_t ix);

template <class F>
int Set::bt_walk(Ctx& c, size_t ix, F fn) {
    uint32_t leaf;
    int rc = bt_leftmost(c, ix, &leaf);
    if (rc) return rc;
    size_t klen = keys[ix].entry_len, width = klen + 4;
    for (uint32_t hops = 0; leaf != 0; ++hops) {
        if (hops > idx.hdr.page_count) return kNeedRebuild;
        Page* p;
        rc = get_page(c, idx, leaf, &p);
        if (rc) return rc;
        // fn may read pages enough to push this leaf out of the cache: walk a copy.
        Page here = *p;
        const uint8_t* d = here.data();
        if (d[0] != kLeaf || get16(d + 8) != ix) return kNeedRebuild;
        uint16_t n = get16(d + 2);
        if (n * width > kPageData - kPageHeader) return kNeedRebuild;
        for (uint16_t i = 0; i < n; ++i) {
            const uint8_t* e = d + kPageHeader + i * width;
            Entry en{std::string(reinterpret_cast<const char*>(e), klen), get32(e + klen)};
            if (!fn(en)) return 0;
        }
        leaf = get32(d + 4);
    }
    return 0;
}

}  // namespace varnola::store_internal
