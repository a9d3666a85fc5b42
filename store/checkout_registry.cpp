/*
 * Keeps check-out entries as variable-length records: a fixed part, two texts and three counted
 * lists. Encoding and decoding work on bytes in memory, and the operations at the end wrap them in
 * opening the set, working on it and closing it again. The two write operations run inside
 * locked_write, so that finding the number or the record and writing it belong to one transaction.
 * The set is indexed by entry number alone, so finding an entry by its check-out id means reading
 * them all.
 */
#include "store/checkout_registry.h"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/file_io.h"

namespace varnola {

using namespace rec;

namespace {

// Bytes 0 and 1 belong to no field; the encoder leaves them zero.
constexpr size_t kOffNumber = 2;
constexpr size_t kOffId = 6;
constexpr size_t kOffUser = 22;
constexpr size_t kOffCheckoutOn = 26;
constexpr size_t kOffCheckoutAt = 30;
constexpr size_t kOffState = 34;
constexpr size_t kOffMerge = 35;
constexpr size_t kOffMergedOn = 36;
constexpr size_t kOffMergedAt = 40;
constexpr size_t kOffPlanOn = 44;
constexpr size_t kOffPlanAt = 48;
constexpr size_t kOffDirLength = 52;
constexpr size_t kOffHostLength = 54;
constexpr size_t kOffResourceCount = 56;
constexpr size_t kOffGroupCount = 60;
constexpr size_t kOffPendingCount = 64;
// The last field starts at 64 and takes 4 bytes, which must end exactly at the 68 where the
// variable part begins.
static_assert(kOffPendingCount + 4 == kCheckoutFixedPart);

// These come to 36, 45 and 80 bytes. The decoder divides by the last two to judge counts, so they
// must change together with what the encoder appends.
constexpr size_t kHashBytes = 4 * kGroupFieldCount;
constexpr size_t kGroupBytes = 4 + 4 + 1 + kHashBytes;
constexpr size_t kPendingBytes = 4 + 4 + 2 * kHashBytes;

void append_u32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first, so 0x01020304 becomes 04 03 02 01, the order in which the reader takes it
    // back.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void append_hashes(std::vector<uint8_t>& out, const GroupHashes& h) {
    for (uint32_t v : h) append_u32(out, v);
}

// Reads forward through the variable part; every read checks the bytes are there.
struct Reader {
    std::span<const uint8_t> b;
    // Must not exceed b.size(), or the subtraction in have() would wrap round to a huge number.
    size_t pos;
    // Stays false after the first failed read. Later reads then return zero or empty text and do
    // not move pos, so the decoder can read several fields and test this once.
    bool ok = true;
    bool have(size_t n) {
        // Compares n with what is left instead of adding it to pos, so a large n cannot overflow
        // the sum.
        if (!ok || b.size() - pos < n) ok = false;
        return ok;
    }
    uint32_t u32() {
        if (!have(4)) return 0;
        const uint32_t v = get_u32(b, pos);
        pos += 4;
        return v;
    }
    uint8_t u8() {
        if (!have(1)) return 0;
        return b[pos++];
    }
    std::string text(size_t n) {
        if (!have(n)) return {};
        std::string s(reinterpret_cast<const char*>(b.data() + pos), n);
        pos += n;
        return s;
    }
    GroupHashes hashes() {
        GroupHashes h{};
        for (uint32_t& v : h) v = u32();
        return h;
    }
};

// The registry is made under a temporary name and moved into place index first, data file
// last, the data file linked so that it never replaces one another copy of the program made
// meanwhile: a creation cut short leaves no half-made registry under the real name, and of
// two made at once one wins (the other's index, should it stay, disagrees with the data file
// and is rebuilt from it when the set is opened).
int create_registry(const CalendarDb& db, const FileDef& def) {
    FileDef temp = def;
    // The tag gives each creation its own temporary files, so two running at once do not write
    // into each other's.
    temp.path = def.path + ".new" + unique_temp_tag();
    const std::string tdat = temp.path + ".DAT", tidx = temp.path + ".IDX";
    int rc = db.store.set_create(temp);
    // rename replaces an index that is already there, unlike the link below, which leaves an
    // existing data file alone.
    if (rc == 0 && ::rename(tidx.c_str(), (def.path + ".IDX").c_str()) != 0) rc = kErrIO;
    // EEXIST counts as success: another creation got there first, and its data file is the one
    // that will be opened. When the link succeeds, removing the temporary name afterwards leaves
    // the data under the real one.
    if (rc == 0 && ::link(tdat.c_str(), (def.path + ".DAT").c_str()) != 0 && errno != EEXIST)
        rc = kErrIO;
    ::unlink(tdat.c_str());
    ::unlink(tidx.c_str());
    return rc;
}

int open_registry(const CalendarDb& db) {
    const FileDef def = checkout_registry_def(db.dir);
    struct stat st;
    // The data file alone decides whether a registry exists, because creation puts it in place
    // last. lstat does not follow links, so even a dangling link under that name counts as present
    // and nothing is created over it.
    if (::lstat((def.path + ".DAT").c_str(), &st) != 0) {
        const int c = create_registry(db, def);
        if (c != 0) return c;
    }
    return db.store.set_open(def);
}

void close_registry(const CalendarDb& db) {
    // A transaction still open at this point is abandoned before the set is closed.
    if (db.store.in_transaction()) db.store.lock_abandon();
    db.store.set_close(checkout_registry_def(db.dir));
}

// Reads the whole current record of the registry into bytes.
int read_current(RecordStore& store, std::vector<uint8_t>& bytes) {
    // Works on the record the store is positioned at, so it must follow a successful read of that
    // record.
    const uint32_t length = store.var_length(kCheckoutFile);
    bytes.assign(length, 0);
    return store.read_var(kCheckoutFile, bytes.data(), length);
}

}  // namespace

FileDef checkout_registry_def(const std::string& dir) {
    FileDef def;
    // "/cal" and "/cal/" both give "/cal/checkout", and an empty dir gives a relative "checkout".
    // The path carries no extension; ".DAT" and ".IDX" are added where the files are handled.
    def.path =
        dir.empty() || dir.back() == '/' ? dir + kCheckoutSetName : dir + "/" + kCheckoutSetName;
    def.number = kCheckoutFile;
    def.record_length = kCheckoutFixedPart;
    def.mode = DataMode::Variable;
    IndexDef ix;
    ix.number = kCheckoutEntryIndex;
    // The key is the 4-byte entry number, ordered as a number. Compared byte by byte, 256 (00 01
    // 00 00) would come before 2 (02 00 00 00).
    ix.segment = {static_cast<uint16_t>(kOffNumber), 4, KeyOrder::Number};
    def.indexes.push_back(ix);
    return def;
}

// A binary search, so groups must be ascending by remote_group; code that adds a group has to keep
// that order. The pointer is good only until the vector changes.
const CheckoutGroup* CheckoutEntry::group(uint32_t remote_group) const {
    auto it =
        std::lower_bound(groups.begin(), groups.end(), remote_group,
                         [](const CheckoutGroup& g, uint32_t v) { return g.remote_group < v; });
    // lower_bound gives the first group not below the number: with groups 3 and 7, asking for 5
    // lands on 7, which must not be returned.
    return it != groups.end() && it->remote_group == remote_group ? &*it : nullptr;
}

CheckoutGroup* CheckoutEntry::group(uint32_t remote_group) {
    // as_const picks the const overload, without which this would call itself. Casting const away
    // is allowed because the entry itself is not const here.
    return const_cast<CheckoutGroup*>(std::as_const(*this).group(remote_group));
}

const CheckoutResource* CheckoutEntry::resource(uint32_t id) const {
    // A linear search, since resources are kept in no promised order.
    for (const CheckoutResource& r : resources)
        if (r.id == id) return &r;
    return nullptr;
}

std::vector<uint8_t> encode_checkout_entry(const CheckoutEntry& e) {
    std::vector<uint8_t> out(kCheckoutFixedPart, 0);
    // This view covers only the fixed part and dies when out grows, since growing may move the
    // bytes. Every put_ call must therefore come before the first insert.
    std::span<uint8_t> b(out);
    // The length fields hold 16 bits, so longer texts are cut to 65535 bytes. Lengths and bytes
    // are both taken from the cut copies and so agree.
    const std::string dir = e.directory.substr(0, 0xFFFF);
    const std::string host = e.host.substr(0, 0xFFFF);
    put_u32(b, kOffNumber, e.number);
    std::copy(e.id.begin(), e.id.end(), out.begin() + kOffId);
    put_u32(b, kOffUser, e.user);
    put_date(b, kOffCheckoutOn, e.checkout_on);
    put_time(b, kOffCheckoutAt, e.checkout_at);
    put_u8(b, kOffState, static_cast<uint8_t>(e.state));
    put_u8(b, kOffMerge, static_cast<uint8_t>(e.merge));
    put_date(b, kOffMergedOn, e.merged_on);
    put_time(b, kOffMergedAt, e.merged_at);
    put_date(b, kOffPlanOn, e.plan_on);
    put_time(b, kOffPlanAt, e.plan_at);
    put_u16(b, kOffDirLength, static_cast<uint16_t>(dir.size()));
    put_u16(b, kOffHostLength, static_cast<uint16_t>(host.size()));
    put_u32(b, kOffResourceCount, static_cast<uint32_t>(e.resources.size()));
    put_u32(b, kOffGroupCount, static_cast<uint32_t>(e.groups.size()));
    put_u32(b, kOffPendingCount, static_cast<uint32_t>(e.pending.size()));
    // From here the order must match the decoder's reads, as nothing in the record marks where a
    // part begins. A 4-byte directory, a 2-byte host and one Resource named "A" give 68 + 4 + 2 +
    // 6 = 80 bytes.
    out.insert(out.end(), dir.begin(), dir.end());
    out.insert(out.end(), host.begin(), host.end());
    for (const CheckoutResource& r : e.resources) {
        // One byte holds the length, hence the limit of 255.
        const std::string name(utf8_prefix(r.name, 255));
        append_u32(out, r.id);
        out.push_back(static_cast<uint8_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
    }
    for (const CheckoutGroup& g : e.groups) {
        append_u32(out, g.remote_group);
        append_u32(out, g.local_group);
        out.push_back(static_cast<uint8_t>(g.origin));
        append_hashes(out, g.base);
    }
    for (const PendingWrite& p : e.pending) {
        append_u32(out, p.remote_group);
        append_u32(out, p.local_group);
        append_hashes(out, p.remote);
        append_hashes(out, p.expected);
    }
    return out;
}

DecodeResult decode_checkout_entry(std::span<const uint8_t> b, CheckoutEntry& out) {
    DecodeResult res;
    // The fixed fields below are read without further length checks, so a shorter record is
    // refused here.
    if (b.size() < kCheckoutFixedPart) {
        res.faults = kFaultLength;
        return res;
    }
    // Filled apart from out, which is left untouched when decoding fails.
    CheckoutEntry e;
    e.number = get_u32(b, kOffNumber);
    std::copy_n(b.begin() + kOffId, e.id.size(), e.id.begin());
    e.user = get_u32(b, kOffUser);
    e.checkout_on = get_date(b, kOffCheckoutOn);
    e.checkout_at = get_time(b, kOffCheckoutAt);
    e.state = static_cast<CheckoutState>(get_u8(b, kOffState));
    e.merge = static_cast<MergeState>(get_u8(b, kOffMerge));
    e.merged_on = get_date(b, kOffMergedOn);
    e.merged_at = get_time(b, kOffMergedAt);
    e.plan_on = get_date(b, kOffPlanOn);
    e.plan_at = get_time(b, kOffPlanAt);
    const size_t dir_length = get_u16(b, kOffDirLength);
    const size_t host_length = get_u16(b, kOffHostLength);
    const uint32_t resources = get_u32(b, kOffResourceCount);
    const uint32_t groups = get_u32(b, kOffGroupCount);
    const uint32_t pending = get_u32(b, kOffPendingCount);
    Reader r{b, kCheckoutFixedPart};
    e.directory = r.text(dir_length);
    e.host = r.text(host_length);
    // Each entry takes at least its fixed bytes, so a count is checked before anything is
    // reserved for it.
    const size_t rest = r.ok ? b.size() - r.pos : 0;
    // A Resource takes at least 5 bytes: 4 for the id and 1 for the length of an empty name. With
    // 90 bytes left, at most 18 Resources, 2 groups or 1 pending write pass. Each count is tested
    // against the whole rest by itself, so together they may still ask for too much; the loops
    // below then stop on r.ok.
    if (!r.ok || resources > rest / 5 || groups > rest / kGroupBytes ||
        pending > rest / kPendingBytes) {
        res.faults = kFaultCountTooLarge;
        return res;
    }
    e.resources.reserve(resources);
    for (uint32_t i = 0; i < resources && r.ok; ++i) {
        CheckoutResource c;
        c.id = r.u32();
        // The length byte is read before the text, as an argument is evaluated before the call.
        c.name = r.text(r.u8());
        e.resources.push_back(std::move(c));
    }
    e.groups.reserve(groups);
    for (uint32_t i = 0; i < groups && r.ok; ++i) {
        CheckoutGroup g;
        g.remote_group = r.u32();
        g.local_group = r.u32();
        g.origin = static_cast<GroupOrigin>(r.u8());
        g.base = r.hashes();
        e.groups.push_back(g);
    }
    e.pending.reserve(pending);
    for (uint32_t i = 0; i < pending && r.ok; ++i) {
        PendingWrite p;
        p.remote_group = r.u32();
        p.local_group = r.u32();
        p.remote = r.hashes();
        p.expected = r.hashes();
        e.pending.push_back(p);
    }
    // Catches a list that ran out of bytes midway, whose last element would be partly zeros.
    if (!r.ok) {
        res.faults = kFaultCountTooLarge;
        return res;
    }
    // group() searches by halves, so an entry stored out of order is sorted before it is handed
    // out.
    if (!std::is_sorted(e.groups.begin(), e.groups.end(),
                        [](const CheckoutGroup& x, const CheckoutGroup& y) {
                            return x.remote_group < y.remote_group;
                        }))
        std::sort(e.groups.begin(), e.groups.end(),
                  [](const CheckoutGroup& x, const CheckoutGroup& y) {
                      return x.remote_group < y.remote_group;
                  });
    // Leftover bytes are reported as a fault but do not reject the entry: ok still becomes true.
    if (r.pos != b.size()) res.faults |= kFaultTrailingBytes;
    out = std::move(e);
    res.ok = true;
    return res;
}

CalendarRecord::CheckoutId new_checkout_id() {
    CalendarRecord::CheckoutId id{};
    // sodium_init returns 1 when the library is already initialised, so only a negative result
    // means failure and calling it each time does no harm.
    if (sodium_init() < 0) return id;
    do {
        randombytes_buf(id.data(), id.size());
    } while (std::all_of(id.begin(), id.end(), [](uint8_t c) { return c == 0; }));
    return id;
}

int read_checkout_entries(const CalendarDb& db, std::vector<CheckoutEntry>& out, int* damaged) {
    out.clear();
    if (damaged) *damaged = 0;
    int r = open_registry(db);
    if (r != 0) return r;
    uint8_t fixed[kCheckoutFixedPart];
    std::vector<uint8_t> bytes;
    // fixed is just the buffer these calls fill; the full record is fetched separately by
    // read_current. The loop ends on the first nonzero result, be it the end of the index or an
    // error.
    for (r = db.store.read_first(kCheckoutEntryIndex, fixed); r == 0;
         r = db.store.read_next(kCheckoutEntryIndex, fixed)) {
        CheckoutEntry e;
        // A record that cannot be read counts as damaged, just like one that cannot be decoded,
        // and the walk goes on with the next.
        if (read_current(db.store, bytes) != 0 || !decode_checkout_entry(bytes, e)) {
            if (damaged) ++*damaged;
            continue;
        }
        out.push_back(std::move(e));
    }
    close_registry(db);
    // Running off the end is the normal finish. After another error, out still holds the entries
    // read before it.
    return r == kNoRecord ? 0 : r;
}

std::optional<CheckoutEntry> find_checkout(const CalendarDb& db,
                                           const CalendarRecord::CheckoutId& id) {
    std::vector<CheckoutEntry> all;
    // A caller cannot tell a registry that failed to open from one without this id.
    if (read_checkout_entries(db, all) != 0) return std::nullopt;
    for (CheckoutEntry& e : all)
        if (e.id == id) return std::move(e);
    return std::nullopt;
}

int add_checkout_entry(const CalendarDb& db, CheckoutEntry& e) {
    int r = open_registry(db);
    if (r != 0) return r;
    r = locked_write(db.store, [&] {
        // Starting from 1 makes 2 the first number in an empty registry; with 7 as the highest,
        // the new entry gets 8.
        uint32_t highest = 1;
        const int h = db.store.highest_key(kCheckoutEntryIndex, &highest);
        if (h != 0 && h != kNoRecord) return h;
        if (h == kNoRecord) highest = 1;
        // Set before the write, so e.number has changed even when the add then fails.
        e.number = highest + 1;
        const std::vector<uint8_t> bytes = encode_checkout_entry(e);
        return db.store.rec_add_var(kCheckoutFile, bytes.data(),
                                    static_cast<uint32_t>(bytes.size()));
    });
    close_registry(db);
    return r;
}

int rewrite_checkout_entry(const CalendarDb& db, const CheckoutEntry& e) {
    int r = open_registry(db);
    if (r != 0) return r;
    r = locked_write(db.store, [&] {
        uint8_t key[4];
        put_u32(std::span<uint8_t>(key), 0, e.number);
        // The index wants the number in its own key order, so the plain bytes are converted before
        // the search.
        int k = db.store.key_to_order(kCheckoutEntryIndex, key);
        if (k != 0) return k;
        uint8_t fixed[kCheckoutFixedPart];
        // Read for its position, not its content: it makes the old record current, which is the
        // one rec_rewrite_var replaces. When the number is not found, the result is returned and
        // nothing is written.
        k = db.store.read_equal(kCheckoutEntryIndex, key, fixed);
        if (k != 0) return k;
        const std::vector<uint8_t> bytes = encode_checkout_entry(e);
        return db.store.rec_rewrite_var(kCheckoutFile, bytes.data(),
                                        static_cast<uint32_t>(bytes.size()));
    });
    close_registry(db);
    return r;
}

}  // namespace varnola
