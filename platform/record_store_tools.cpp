// Inspection and repair of a set: check_set, repair_set, dump_set, hold_set_lock.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "platform/record_store.h"
#include "platform/record_store_set.h"

namespace varnola {

using namespace store_internal;

namespace {

// Releases a set's locks and closes its files when the tool's work on it ends, however it ends.
struct SetCloser {
    Set& s;
    Ctx& c;
    ~SetCloser() {
        s.release_locks(c);
        s.close_files(c);
    }
};

std::string base_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

struct Live {
    uint32_t loc;
    std::vector<uint8_t> rec;
};

// Reads every page of the DAT; faults are reported, unreadable slots collected.
struct Unreadable {
    uint32_t page, slot;
    std::string raw;  // the record's bytes as they lie
};

struct DatScan {
    std::vector<Live> live;
    std::vector<Unreadable> unreadable;
    std::vector<uint32_t> bad_pages;
    // Records on pages that fail their checksum which passed `check` one by one: they are in
    // `live` too.
    std::vector<uint32_t> salvaged;  // locations
    // The continuation pages of each variable-length record read, and the page its chain
    // starts at: a damaged continuation page counts for the record it belongs to.
    std::map<uint32_t, uint32_t> head_of;
    // Pages of salvaged variable-length records that fail their checksum (or whose type
    // byte was damaged): repair writes them back as they read, freshly sealed.
    std::vector<uint32_t> reseal;
};

// The page a record's location starts at.
uint32_t page_of(uint32_t loc) { return loc >> 10; }

// How many records that touch the damaged page `pg` passed their checks and how many did
// not: a fixed page's own slots, or the variable-length record whose chain holds the page.
std::pair<size_t, size_t> page_outcome(const DatScan& scan, uint32_t pg) {
    const auto head = scan.head_of.find(pg);
    auto touches = [&](uint32_t record_page) {
        return record_page == pg || (head != scan.head_of.end() && head->second == record_page);
    };
    size_t kept = 0, lost = 0;
    for (uint32_t loc : scan.salvaged) kept += touches(page_of(loc));
    for (const Unreadable& u : scan.unreadable) lost += touches(u.page);
    return {kept, lost};
}

// With `check`, the records on a page that fails its checksum are taken one by one: one byte
// flipped in a page must not cost every record on it. A fixed page is read slot by slot; a
// page of a variable-length record is read with the rest of its record's chain, and the
// whole record is checked.
void scan_dat(Set& s, const std::vector<uint8_t>& all, uint32_t pages, DatScan& out,
              std::vector<std::string>& faults, const RecordCheck& check = {}) {
    std::string name = base_of(s.dat.path);
    const size_t width = s.def.record_length + 1u;
    for (uint32_t pg = 1; pg < pages; ++pg) {
        const uint8_t* d = all.data() + static_cast<size_t>(pg) * kPageSize;
        bool ok = page_crc_ok(d);
        if (!ok) {
            faults.push_back(name + ": page " + std::to_string(pg) + " fails its checksum");
            out.bad_pages.push_back(pg);
        }
        if (s.def.mode == DataMode::Fixed) {
            // A damaged page of a fixed-length file is read slot by slot whatever its type
            // byte says: the damage may be the type byte itself.
            if (d[0] != kFixedPage && (ok || !check)) {
                if (ok && d[0] != 0)
                    faults.push_back(name + ": page " + std::to_string(pg) + " has type " +
                                     std::to_string(d[0]) + " in a fixed-length file");
                continue;
            }
            uint32_t count = 0;
            for (uint32_t sl = 0; sl < s.slots_per_page; ++sl) {
                const uint8_t* p = d + kPageHeader + sl * width;
                if (p[0] == 0) continue;
                if (!ok && p[0] == 1 && check && check(p + 1, s.def.record_length)) {
                    out.live.push_back({pg << 10 | sl, std::vector<uint8_t>(p + 1, p + width)});
                    out.salvaged.push_back(pg << 10 | sl);
                    continue;
                }
                if (!ok || p[0] != 1) {
                    out.unreadable.push_back({pg, sl, std::string(p + 1, p + width)});
                    if (ok)
                        faults.push_back(name + ": page " + std::to_string(pg) + " slot " +
                                         std::to_string(sl) + " has a bad state byte");
                    continue;
                }
                ++count;
                out.live.push_back({pg << 10 | sl, std::vector<uint8_t>(p + 1, p + width)});
            }
            if (ok && count != get16(d + 2))
                faults.push_back(name + ": page " + std::to_string(pg) + " counts " +
                                 std::to_string(get16(d + 2)) + " records but holds " +
                                 std::to_string(count));
        } else if (d[0] == kVarHead || (!ok && check && d[0] != kVarCont && d[0] != kDatFree)) {
            // A damaged page whose type byte names no other page kind may be a head whose
            // type byte is the damage: it is read as one, and kept only if its record passes.
            std::vector<uint8_t> rec;
            std::vector<uint32_t> chain{pg};
            const uint32_t total = get32(d + 8);
            // Structure first (a length the pages can hold, a chain of continuation pages
            // inside the file, no page twice), then the checksums.
            bool whole = total >= s.def.record_length &&
                         total <= static_cast<uint64_t>(pages) * kVarCapacity;
            bool sealed = ok;
            const uint8_t* q = d;
            while (whole) {
                size_t take = std::min<size_t>(kVarCapacity, total - rec.size());
                rec.insert(rec.end(), q + kPageHeader, q + kPageHeader + take);
                if (rec.size() == total) break;
                const uint32_t cur = get32(q + 4);
                if (cur == 0 || cur >= pages ||
                    std::find(chain.begin(), chain.end(), cur) != chain.end()) {
                    whole = false;
                    break;
                }
                q = all.data() + static_cast<size_t>(cur) * kPageSize;
                whole = q[0] == kVarCont;
                sealed = sealed && page_crc_ok(q);
                chain.push_back(cur);
            }
            if (whole)
                for (size_t i = 1; i < chain.size(); ++i) out.head_of[chain[i]] = pg;
            if (whole && sealed) {
                out.live.push_back({pg << 10, rec});
                continue;
            }
            if (whole && check && check(rec.data(), rec.size())) {
                out.live.push_back({pg << 10, rec});
                out.salvaged.push_back(pg << 10);
                for (uint32_t c : chain) {
                    const uint8_t* cp = all.data() + static_cast<size_t>(c) * kPageSize;
                    if (!page_crc_ok(cp) || (c == pg && d[0] != kVarHead)) out.reseal.push_back(c);
                }
                continue;
            }
            if (ok && !whole)
                faults.push_back(name + ": record at page " + std::to_string(pg) +
                                 " has a broken chain");
            out.unreadable.push_back({pg, 0,
                                      whole ? std::string(rec.begin(), rec.end())
                                            : std::string(d + kPageHeader, d + kPageData)});
        }
    }
}

// Walks one index's tree, checking page checksums, types, key order and bounds; appends the
// leaf entries in tree order.
void walk_tree(Set& s, const std::vector<uint8_t>& idx, uint32_t pages, size_t ix, uint32_t pg,
               const std::string* lo, const std::string* hi, int depth, int* leaf_depth,
               std::vector<Entry>& out, std::vector<std::string>& faults) {
    // The range index is derived from the record and has no definition of its own.
    std::string where = base_of(s.idx.path) +
                        (ix < s.def.indexes.size()
                             ? ": index " + std::to_string(s.def.indexes[ix].number)
                             : std::string(": derived index"));
    if (pg == 0 || pg >= pages || depth > 24) {
        faults.push_back(where + ": link to page " + std::to_string(pg) + " out of range");
        return;
    }
    const uint8_t* d = idx.data() + static_cast<size_t>(pg) * kPageSize;
    if (!page_crc_ok(d)) {
        faults.push_back(base_of(s.idx.path) + ": page " + std::to_string(pg) +
                         " fails its checksum");
        return;
    }
    size_t klen = s.keys[ix].entry_len, w = klen + 4;
    uint16_t n = get16(d + 2);
    if ((d[0] != kLeaf && d[0] != kInternal) || get16(d + 8) != ix ||
        n > (kPageData - kPageHeader) / w) {
        faults.push_back(where + ": page " + std::to_string(pg) + " is not a node of this index");
        return;
    }
    auto key_at = [&](size_t i) {
        return std::string(reinterpret_cast<const char*>(d + kPageHeader + i * w), klen);
    };
    for (size_t i = 0; i < n; ++i) {
        std::string k = key_at(i);
        if ((lo && k < *lo) || (hi && k >= *hi) || (i > 0 && k <= key_at(i - 1))) {
            faults.push_back(where + ": page " + std::to_string(pg) + " keys out of order");
            break;
        }
    }
    if (d[0] == kLeaf) {
        if (*leaf_depth < 0) *leaf_depth = depth;
        if (*leaf_depth != depth) faults.push_back(where + ": leaves at different depths");
        for (size_t i = 0; i < n; ++i)
            out.push_back({key_at(i), get32(d + kPageHeader + i * w + klen)});
        return;
    }
    for (size_t i = 0; i <= n; ++i) {
        uint32_t child = i == 0 ? get32(d + 4) : get32(d + kPageHeader + (i - 1) * w + klen);
        std::string clo = i == 0 ? (lo ? *lo : std::string()) : key_at(i - 1);
        std::string chi = i == n ? (hi ? *hi : std::string()) : key_at(i);
        walk_tree(s, idx, pages, ix, child, (i == 0 && !lo) ? nullptr : &clo,
                  (i == n && !hi) ? nullptr : &chi, depth + 1, leaf_depth, out, faults);
    }
}

int read_all(Ctx& c, PageFile& f, uint32_t pages, std::vector<uint8_t>& all) {
    // The header gives the size; the file's length only bounds what is worth allocating.
    int64_t have = c.io.size(f.fd);
    if (have < 0) return c.err(kErrIO, static_cast<int>(-have));
    if (static_cast<uint64_t>(have) < static_cast<uint64_t>(pages) * kPageSize)
        return c.err(kErrDamaged, static_cast<int>(have / kPageSize));
    all.assign(static_cast<size_t>(pages) * kPageSize, 0);
    ssize_t n = c.io.pread(f.fd, all.data(), all.size(), 0);
    if (n < 0) return c.err(kErrIO, static_cast<int>(-n));
    if (static_cast<size_t>(n) < all.size())
        return c.err(kErrDamaged, static_cast<int>(n / kPageSize));
    return 0;
}

}  // namespace

JournalState journal_state(FileIO& io, const FileDef& def, int lock_timeout_ms) {
    StoreOptions opt;
    opt.lock_timeout_ms = lock_timeout_ms;
    Ctx c{io, opt};
    Set s;
    if (s.init(def) || s.open_files(c, false)) return JournalState::Unreadable;
    SetCloser closer{s, c};
    if (s.take_locks(c, false)) return JournalState::Unreadable;
    if (!journal_present(io, s.jnl_path)) return JournalState::Clear;
    JournalFinding found = JournalFinding::None;
    int rc = s.recover_journal(c, &found, false);
    switch (found) {
        case JournalFinding::None:
            return rc ? JournalState::Unreadable : JournalState::Clear;
        case JournalFinding::Complete:
            return JournalState::Finished;
        case JournalFinding::Hot:
            return JournalState::Unfinished;
        case JournalFinding::Foreign:
        case JournalFinding::OtherState:
            return JournalState::SetAside;
        case JournalFinding::Unusable:
            break;
    }
    return JournalState::Unreadable;
}

CheckResult check_set(FileIO& io, const FileDef& def, int lock_timeout_ms,
                      const RecordCheck& check) {
    CheckResult r;
    StoreOptions opt;
    opt.lock_timeout_ms = lock_timeout_ms;
    Ctx c{io, opt};
    Set s;
    auto fault = [&](const std::string& f) {
        r.clean = false;
        r.faults.push_back(f);
    };
    std::string dname = base_of(def.path) + ".DAT", iname = base_of(def.path) + ".IDX";
    if (s.init(def)) {
        fault(dname + ": bad file definition");
        return r;
    }
    if (s.open_files(c, false)) {
        fault((s.dat.fd < 0 ? dname : iname) + ": cannot be opened (" + std::strerror(c.d2) + ")");
        return r;
    }
    SetCloser closer{s, c};
    if (s.take_locks(c, false)) {
        fault(dname + ": lock not obtained within the timeout");
        return r;
    }
    const std::string jname = base_of(def.path) + ".JNL";
    if (journal_present(io, s.jnl_path)) {
        JournalFinding found = JournalFinding::None;
        int jrc = s.recover_journal(c, &found, false);
        switch (found) {
            case JournalFinding::Hot:
                fault(jname +
                      ": a journal is present, of an unfinished change (the next open rolls it "
                      "back)");
                break;
            case JournalFinding::Complete:
                fault(jname +
                      ": a journal is present, of a change that finished (every page it lists "
                      "holds its new contents; the next open keeps the change and invalidates "
                      "the journal)");
                break;
            case JournalFinding::Foreign:
                fault(jname +
                      ": a journal is present, of another set; the next open sets it aside, never "
                      "applies it");
                break;
            case JournalFinding::OtherState:
                fault(jname +
                      ": a journal is present, written for another state of these files (from "
                      "a copy of the calendar?); the next open sets it aside, never applies it");
                break;
            case JournalFinding::Unusable:
                fault(jname + ": cannot be read as a journal (" + open_error_text(-c.d2) +
                      "); the set cannot be opened until repair sets it aside");
                break;
            case JournalFinding::None:
                if (jrc)
                    fault(jname + ": cannot be read (" + open_error_text(-c.d2) + ")");
                else
                    fault(jname +
                          ": a journal is present that was never completely written (its header "
                          "or pages fail their checks); the next open removes it");
                break;
        }
    }
    // Journals set aside earlier are kept for inspection; each is named once.
    for (int i = 0; i < 1000; ++i) {
        std::string aside = s.jnl_path + ".stray" + (i ? std::to_string(i) : std::string());
        uint64_t d, ino;
        if (io.path_id(aside, &d, &ino) != 0) break;
        r.set_aside.push_back(base_of(aside) +
                              ": a journal set aside and never applied (it belonged to another "
                              "set or to another state of these files); kept for inspection");
    }
    Page p;
    Header dh, ih;
    if (s.read_raw(c, s.dat, 0, p)) {
        fault(dname + ": header cannot be read");
        return r;
    }
    int rc = decode_header(p.data(), kDatMagic, dh);
    if (rc) {
        fault(dname + (rc == kErrBadFormat ? ": not a data file of this store"
                                           : ": header fails its checksum"));
        return r;
    }
    if (!header_matches(dh, def)) {
        fault(dname + ": record length or keys differ from the definition of file " +
              std::to_string(def.number));
        return r;
    }
    std::vector<uint8_t> all;
    if (read_all(c, s.dat, dh.page_count, all)) {
        fault(dname + ": shorter than its header's " + std::to_string(dh.page_count) + " pages");
        return r;
    }
    DatScan scan;
    std::vector<std::string> faults;
    scan_dat(s, all, dh.page_count, scan, faults, check);
    for (auto& f : faults) fault(f);
    if (check)
        for (uint32_t pg : scan.bad_pages) {
            const auto [kept, lost] = page_outcome(scan, pg);
            fault(dname + ": page " + std::to_string(pg) + ": " + std::to_string(kept) +
                  " record(s) on it pass the record checks (repair keeps them), " +
                  std::to_string(lost) + " do not (repair quarantines them)");
        }
    r.records = static_cast<int64_t>(scan.live.size());
    if (scan.unreadable.size())
        fault(dname + ": " + std::to_string(scan.unreadable.size()) + " unreadable record(s)");
    if (dh.record_count != scan.live.size() + scan.unreadable.size() && scan.unreadable.empty())
        fault(dname + ": header counts " + std::to_string(dh.record_count) +
              " records, file holds " + std::to_string(scan.live.size()));

    Page q;
    if (s.read_raw(c, s.idx, 0, q) || (rc = decode_header(q.data(), kIdxMagic, ih)) != 0) {
        fault(iname + ": header unreadable or damaged");
        return r;
    }
    if (ih.set_id != dh.set_id) fault(iname + ": belongs to another set than " + dname);
    if (ih.counter != dh.counter) fault(iname + ": out of date with " + dname);
    if (ih.record_count != dh.record_count) fault(iname + ": record count differs from " + dname);
    if (!header_matches(ih, def, true)) fault(iname + ": key definitions differ");
    std::vector<uint8_t> iall;
    if (read_all(c, s.idx, ih.page_count, iall)) {
        fault(iname + ": shorter than its header's " + std::to_string(ih.page_count) + " pages");
        return r;
    }
    s.dat.hdr = dh;
    for (size_t ix = 0; ix < s.keys.size(); ++ix) {
        std::string where =
            iname + (ix < def.indexes.size() ? ": index " + std::to_string(def.indexes[ix].number)
                                             : std::string(": derived index"));
        std::vector<Entry> got;
        int leaf_depth = -1;
        std::vector<std::string> tf;
        walk_tree(s, iall, ih.page_count, ix, ih.roots[ix], nullptr, nullptr, 0, &leaf_depth, got,
                  tf);
        for (auto& f : tf) fault(f);
        std::vector<Entry> want;
        for (auto& l : scan.live) want.push_back({s.entry_key(ix, l.rec.data()), l.loc});
        std::sort(want.begin(), want.end(),
                  [](const Entry& a, const Entry& b) { return a.key < b.key; });
        size_t i = 0, j = 0, reported = 0;
        auto report = [&](const std::string& f) {
            if (reported++ < 10) fault(f);
        };
        while (i < want.size() || j < got.size()) {
            if (j >= got.size() || (i < want.size() && want[i].key < got[j].key)) {
                report(where + ": record at page " + std::to_string(want[i].loc >> 10) +
                       " missing");
                ++i;
            } else if (i >= want.size() || got[j].key < want[i].key) {
                report(where + ": entry " +
                       hex(reinterpret_cast<const uint8_t*>(got[j].key.data()), got[j].key.size()) +
                       " names no record");
                ++j;
            } else {
                if (want[i].loc != got[j].loc)
                    report(where + ": entry for the record at page " +
                           std::to_string(want[i].loc >> 10) + " points elsewhere");
                ++i;
                ++j;
            }
        }
        if (reported > 10) fault(where + ": " + std::to_string(reported - 10) + " more faults");
        if (!s.keys[ix].duplicates) {
            size_t len = s.keys[ix].length;
            for (size_t k = 1; k < want.size(); ++k)
                if (want[k].key.compare(0, len, want[k - 1].key, 0, len) == 0)
                    fault(where + ": two records share the unique key " +
                          hex(reinterpret_cast<const uint8_t*>(want[k].key.data()), len));
        }
    }
    return r;
}

int repair_set(FileIO& io, const FileDef& def, std::vector<std::string>& log, int lock_timeout_ms,
               const RecordCheck& check, std::vector<std::string>* quarantined) {
    StoreOptions opt;
    opt.lock_timeout_ms = lock_timeout_ms;
    Ctx c{io, opt};
    Set s;
    int rc = s.init(def);
    if (rc) return rc;
    rc = s.open_files(c, true);
    if (rc) return rc;
    if (s.dat.read_only || s.idx.read_only) {
        s.close_files(c);
        return kErrReadOnly;
    }
    SetCloser closer{s, c};
    rc = s.take_locks(c, true);
    if (rc) return rc;
    // Back up first, byte for byte.
    for (const std::string& path : {s.dat.path, s.idx.path}) {
        std::string data;
        rc = read_file(io, path, data, O_NOFOLLOW);
        if (rc == 0) rc = write_file_atomic(io, path + ".bak", data);
        if (rc) return c.err(kErrIO, -rc);
        log.push_back("backed up " + base_of(path) + " to " + base_of(path) + ".bak");
    }
    JournalFinding found = JournalFinding::None;
    const std::string jname = base_of(s.jnl_path);
    rc = s.recover_journal(c, &found, true);
    if (found == JournalFinding::Unusable) {
        // A directory, a link or an unreadable file in the journal's place keeps every open
        // of the set failing; it is moved aside whole (a link as the link, its target
        // untouched), never read or deleted.
        const std::string why = open_error_text(-c.d2);
        std::string to;
        rc = s.set_aside_journal(c, &to);
        if (rc) {
            log.push_back(jname + ": cannot be used as a journal (" + why +
                          ") and cannot be set aside (" + open_error_text(-c.d2) + ")");
            return rc;
        }
        log.push_back(jname + ": cannot be used as a journal (" + why + "); set aside as " +
                      base_of(to));
    } else if (rc) {
        return rc;
    } else if (found == JournalFinding::Hot) {
        log.push_back(jname + ": an unfinished change was rolled back");
    } else if (found == JournalFinding::Complete) {
        log.push_back(jname + ": the journal of a change that finished was invalidated");
    } else if (found == JournalFinding::Foreign || found == JournalFinding::OtherState) {
        log.push_back(jname +
                      (found == JournalFinding::Foreign
                           ? ": a journal of another set"
                           : ": a journal written for another state of these files") +
                      "; set aside, not applied");
    }
    Page p;
    Header dh;
    rc = s.read_raw(c, s.dat, 0, p);
    if (rc) return rc;
    rc = decode_header(p.data(), kDatMagic, dh);
    bool header_rebuilt = false;
    if (rc == kErrDamaged) {
        // The header page fails its checksum (or holds impossible counts) while magic and
        // version are ours: everything in it is known elsewhere. The record length and keys
        // are the program's, the set id is the index's (or the journal's, or what the first
        // sector still holds), the page count is the file's length. The backup above keeps
        // the damaged page.
        dh = header_for(def);
        std::memcpy(dh.set_id.data(), p.data() + 16, kSetIdSize);
        uint64_t counter = get64(p.data() + 76);
        const char* id_from = "the data file's first sector";
        Page ip;
        ip.fill(0);
        Header ih;
        if (s.read_raw(c, s.idx, 0, ip) == 0 && decode_header(ip.data(), kIdxMagic, ih) == 0) {
            dh.set_id = ih.set_id;
            counter = ih.counter;
            id_from = "the index file";
        } else {
            int jfd = open_regular(io, s.jnl_path, O_RDONLY | O_NOFOLLOW);
            Page jp;
            jp.fill(0);
            if (jfd >= 0) {
                if (io.pread(jfd, jp.data(), kPageSize, 0) >= 32 &&
                    std::memcmp(jp.data(), kJnlMagic, 8) == 0) {
                    std::memcpy(dh.set_id.data(), jp.data() + 16, kSetIdSize);
                    id_from = "the journal";
                }
                io.close(jfd);
            }
        }
        const int64_t len = io.size(s.dat.fd);
        if (len < 0) return c.err(kErrIO, static_cast<int>(-len));
        dh.page_count = std::max<uint32_t>(1, static_cast<uint32_t>(len / kPageSize));
        dh.counter = counter;
        header_rebuilt = true;
        log.push_back(base_of(s.dat.path) + ": header page fails its checksum; rebuilt from the "
                      "file definition, " + std::string(id_from) + " (set id) and the file's length (" +
                      std::to_string(dh.page_count) + " pages)");
        rc = 0;
    }
    if (rc) {
        // A file that begins like one of our data files but whose header does not decode is
        // written by another version of the program: its records may still be there, so it
        // is never set aside and replaced by an empty set.
        if (rc == kErrBadFormat && std::memcmp(p.data(), kDatMagic, 8) != 0)
            return c.err(kErrBadFormat, 0);
        log.push_back(base_of(s.dat.path) + ": header damaged or of another version; not repaired");
        return c.err(kErrDamaged, 0);
    }
    if (!header_matches(dh, def)) return c.err(kErrBadFormat, 0);
    // A data file cut short (a copy that stopped, a full disk) has lost the pages past its
    // end; the pages left are kept and the header is made to agree with them.
    const int64_t have = io.size(s.dat.fd);
    if (have < 0) return c.err(kErrIO, static_cast<int>(-have));
    const bool cut = static_cast<uint64_t>(have) < uint64_t{dh.page_count} * kPageSize ||
                     header_rebuilt;
    if (cut && !header_rebuilt) {
        const uint32_t whole = std::max<uint32_t>(1, static_cast<uint32_t>(have / kPageSize));
        log.push_back(base_of(s.dat.path) + ": " + std::to_string(whole) + " of its header's " +
                      std::to_string(dh.page_count) + " pages present; records past them are lost");
        dh.page_count = whole;
    }
    s.dat.hdr = dh;
    std::vector<uint8_t> all;
    rc = read_all(c, s.dat, dh.page_count, all);
    if (rc) return rc;
    DatScan scan;
    std::vector<std::string> faults;
    scan_dat(s, all, dh.page_count, scan, faults, check);

    // Records the indexes cannot hold: unreadable ones and the later of two sharing a
    // unique key. They go to the side file, then their slots are freed.
    // Damaged pages of a salvaged variable-length record stay where they are (written back
    // sealed below); every other damaged page is emptied.
    std::vector<uint32_t> drop_pages;
    for (uint32_t pg : scan.bad_pages)
        if (std::find(scan.reseal.begin(), scan.reseal.end(), pg) == scan.reseal.end())
            drop_pages.push_back(pg);
    std::string side;
    for (const Unreadable& u : scan.unreadable) {
        side += base_of(s.dat.path) + " page " + std::to_string(u.page) + " slot " +
                std::to_string(u.slot) + ": " +
                hex(reinterpret_cast<const uint8_t*>(u.raw.data()), u.raw.size()) + "\n";
        if (quarantined) quarantined->push_back(u.raw);
    }
    for (uint32_t pg : scan.bad_pages) {
        const auto [kept, lost] = page_outcome(scan, pg);
        log.push_back(base_of(s.dat.path) + ": page " + std::to_string(pg) +
                      " fails its checksum: " + std::to_string(kept) +
                      " record(s) on it pass the record checks and are kept, " +
                      std::to_string(lost) + " quarantined");
    }
    std::vector<uint32_t> drop_locs;
    for (size_t ix = 0; ix < s.keys.size(); ++ix) {
        if (s.keys[ix].duplicates) continue;
        std::vector<std::pair<std::string, size_t>> keys;
        for (size_t i = 0; i < scan.live.size(); ++i)
            keys.push_back(
                {s.entry_key(ix, scan.live[i].rec.data()).substr(0, s.keys[ix].length), i});
        std::sort(keys.begin(), keys.end());
        for (size_t k = 1; k < keys.size(); ++k)
            if (keys[k].first == keys[k - 1].first) {
                auto& l = scan.live[keys[k].second];
                side += base_of(s.dat.path) + " page " + std::to_string(l.loc >> 10) + " slot " +
                        std::to_string(l.loc & 1023) +
                        " (duplicate key): " + hex(l.rec.data(), l.rec.size()) + "\n";
                drop_locs.push_back(l.loc);
                if (quarantined) quarantined->emplace_back(l.rec.begin(), l.rec.end());
            }
    }
    if (!side.empty()) {
        std::string old;
        read_file(io, def.path + ".quarantine", old);
        rc = write_file_atomic(io, def.path + ".quarantine", old + side);
        if (rc) return c.err(kErrIO, -rc);
        log.push_back("quarantined " + std::to_string(scan.unreadable.size() + drop_locs.size()) +
                      " record(s) to " + base_of(def.path) + ".quarantine (" +
                      std::to_string(scan.unreadable.size()) + " unreadable, " +
                      std::to_string(drop_locs.size()) + " sharing a unique key)");
    }
    uint32_t live = static_cast<uint32_t>(scan.live.size() - drop_locs.size());
    bool dat_change = !drop_pages.empty() || !drop_locs.empty() || dh.record_count != live ||
                      !scan.unreadable.empty() || !scan.reseal.empty() || cut;
    if (header_rebuilt) {
        // The free lists are rebuilt from the pages below; the old ones are unknown.
        dh.free_a = dh.free_b = 0;
        s.dat.hdr = dh;
    }
    if (dat_change) {
        s.begin_txn();
        s.begin_op();
        s.txn = true;
        if (cut && def.mode == DataMode::Variable) {
            // The free-page list may lead past the new end: it is rebuilt from the pages.
            s.dat.hdr.free_b = 0;
            for (uint32_t pg = dh.page_count; pg-- > 1;) {
                const uint8_t* d = all.data() + static_cast<size_t>(pg) * kPageSize;
                if (!page_crc_ok(d) || d[0] != kDatFree) continue;
                Page* m;
                rc = s.mut_page(c, s.dat, pg, &m);
                if (rc) return rc;
                put32(m->data() + 4, s.dat.hdr.free_b);
                s.dat.hdr.free_b = pg;
            }
        }
        for (uint32_t pg : drop_pages) {
            // A damaged page becomes an empty page of its kind, off every free list; in a
            // fixed-length file it keeps the records that passed their checks.
            Page img;
            img.fill(0);
            img[0] = def.mode == DataMode::Fixed ? kFixedPage : kDatFree;
            if (def.mode == DataMode::Fixed) {
                const size_t width = def.record_length + 1u;
                uint16_t kept = 0;
                for (uint32_t loc : scan.salvaged) {
                    if ((loc >> 10) != pg) continue;
                    const size_t at = kPageHeader + (loc & 1023) * width;
                    std::memcpy(img.data() + at, all.data() + static_cast<size_t>(pg) * kPageSize + at,
                                width);
                    ++kept;
                }
                put16(img.data() + 2, kept);
            }
            s.dat.cache[pg] = std::make_unique<Page>(img);
            s.dat.before.emplace(pg, std::make_unique<Page>());
            std::memcpy(s.dat.before[pg]->data(), all.data() + static_cast<size_t>(pg) * kPageSize,
                        kPageSize);
            s.dat.dirty[pg] = true;
            if (def.mode == DataMode::Variable) {
                put32(s.dat.cache[pg]->data() + 4, s.dat.hdr.free_b);
                s.dat.hdr.free_b = pg;
            }
        }
        for (uint32_t pg : scan.reseal) {
            // As read, sealed by the commit; a head whose type byte was the damage is one again.
            const uint8_t* was = all.data() + static_cast<size_t>(pg) * kPageSize;
            auto img = std::make_unique<Page>();
            std::memcpy(img->data(), was, kPageSize);
            if (scan.head_of.find(pg) == scan.head_of.end()) (*img)[0] = kVarHead;
            s.dat.cache[pg] = std::move(img);
            s.dat.before.emplace(pg, std::make_unique<Page>());
            std::memcpy(s.dat.before[pg]->data(), was, kPageSize);
            s.dat.dirty[pg] = true;
        }
        for (const Unreadable& u : scan.unreadable) {
            const uint32_t pg = u.page;
            if (std::find(drop_pages.begin(), drop_pages.end(), pg) != drop_pages.end()) continue;
            if (def.mode == DataMode::Variable) {
                rc = s.free_data_page(c, pg);
                if (rc) return rc;
            }
        }
        for (uint32_t loc : drop_locs) {
            rc = s.release_location(c, loc);
            if (rc) return rc;
        }
        // Fixed pages that had bad state bytes: rewrite their state bytes and counts.
        if (def.mode == DataMode::Fixed) {
            for (uint32_t pg = 1; pg < dh.page_count; ++pg) {
                if (std::find(drop_pages.begin(), drop_pages.end(), pg) != drop_pages.end())
                    continue;
                const uint8_t* d = all.data() + static_cast<size_t>(pg) * kPageSize;
                if (d[0] != kFixedPage) continue;
                Page* m;
                rc = s.mut_page(c, s.dat, pg, &m);
                if (rc) return rc;
                uint16_t count = 0;
                for (uint32_t sl = 0; sl < s.slots_per_page; ++sl) {
                    uint8_t& st = (*m)[kPageHeader + sl * (def.record_length + 1u)];
                    if (st > 1) st = 0;
                    count = static_cast<uint16_t>(count + st);
                }
                put16(m->data() + 2, count);
            }
            // The free-slot list is rebuilt from the pages themselves.
            s.dat.hdr.free_a = 0;
            for (uint32_t pg = dh.page_count; pg-- > 1;) {
                Page* m;
                rc = s.mut_page(c, s.dat, pg, &m);
                if (rc) return rc;
                if ((*m)[0] != kFixedPage) continue;
                bool has_free = get16(m->data() + 2) < s.slots_per_page;
                (*m)[8] = has_free ? 1 : 0;
                put32(m->data() + 4, has_free ? s.dat.hdr.free_a : 0);
                if (has_free) s.dat.hdr.free_a = pg;
            }
        }
        s.dat.hdr.record_count = live;
        // The index header is rewritten by the rebuild below; commit the data file alone.
        Page ip;
        s.read_raw(c, s.idx, 0, ip);
        Header ih;
        if (decode_header(ip.data(), kIdxMagic, ih) != 0) {
            ih = dh;
            ih.page_count = 1;
        }
        s.idx.hdr = ih;
        s.idx.hdr.set_id = dh.set_id;
        s.idx.cache[0] = std::make_unique<Page>(ip);
        s.idx.orig_pages = static_cast<uint32_t>(io.size(s.idx.fd) / kPageSize);
        s.dat.cache[0] = std::make_unique<Page>(p);
        s.idx.hdr.page_count = std::max<uint32_t>(1, s.idx.orig_pages);
        rc = s.commit(c);
        if (rc) return rc;
        log.push_back(base_of(s.dat.path) + ": " + std::to_string(live) + " records kept");
    }
    rc = s.rebuild(c);
    if (rc) return rc;
    log.push_back("rebuilt " + base_of(s.idx.path));
    return 0;
}

int dump_set(FileIO& io, const FileDef& def, std::vector<std::string>& records, int* damaged,
             int lock_timeout_ms) {
    StoreOptions opt;
    opt.lock_timeout_ms = lock_timeout_ms;
    Ctx c{io, opt};
    Set s;
    int rc = s.init(def);
    if (rc) return rc;
    rc = s.open_files(c, true);
    if (rc) return rc;
    *damaged = 0;
    rc = s.acquire(c, false);
    if (rc == 0) {
        std::vector<Entry> entries;
        rc = s.bt_walk(c, 0, [&](const Entry& e) {
            entries.push_back(e);
            return true;
        });
        for (size_t i = 0; rc == 0 && i < entries.size(); ++i) {
            std::vector<uint8_t> rec;
            int r = s.read_record(c, entries[i].loc, rec);
            if (r == 0)
                records.emplace_back(rec.begin(), rec.end());
            else
                ++*damaged;
        }
        s.release_locks(c);
    }
    s.close_files(c);
    return rc == kNeedRebuild ? kErrDamaged : rc;
}

int hold_set_lock(FileIO& io, const FileDef& def, int seconds, int lock_timeout_ms) {
    StoreOptions opt;
    opt.lock_timeout_ms = lock_timeout_ms;
    Ctx c{io, opt};
    Set s;
    int rc = s.init(def);
    if (rc == 0) rc = s.open_files(c, true);
    if (rc) return rc;
    rc = s.take_locks(c, true);
    if (rc == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        s.release_locks(c);
    }
    s.close_files(c);
    return rc;
}

}  // namespace varnola
