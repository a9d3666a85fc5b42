// The scan over the range index against the scan of the Resource's whole set: random
// calendars with repeats of every kind, multi-day and damaged records give the same
// occurrences in the same order, with and without the assigned pass.

#include <fstream>
#include <random>
#include <set>

#include "dates/caldate.h"
#include "platform/fault_file_io.h"
#include "platform/record_store_format.h"
#include "store/store_ops.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

// Fills a calendar with generated Activities and asks the same question twice, of scan_whole_sets
// as the reference and of scan_activities, then compares the two lists element by element.
// store_raw puts records straight into the tasks set, and the index tests then edit the bytes of
// tasks.IDX and let the next open meet them. The last test has no calendar directory: it runs
// range_change on copies of an in-memory file set, failing a later file call each time, and looks
// at what a fresh store finds. The generators have fixed seeds, so a failing run can be repeated.
constexpr uint32_t kRoom = 0x80000001;
constexpr uint32_t kBeamer = 0x80000002;
constexpr uint32_t kCar = 0x80000003;
constexpr uint32_t kOther = 0x40000009;

struct Seen {
    uint32_t serial;
    CalDate start, stop;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << s.serial << ":" << int(s.start.day) << "." << int(s.start.month) << "."
             << s.start.year << "-" << int(s.stop.day) << "." << int(s.stop.month) << "."
             << s.stop.year;
}

CalDate random_date(std::mt19937& rng) {
    CalDate d = D(1, 1, 1992);
    add_days(d, static_cast<int32_t>(rng() % (3 * 366)));
    return d;
}

// One random Activity: mostly plain, some multi-day, a share repeating by every rule, a few
// damaged (stop before start, a repeat whose dates are not dates, an unknown kind).
TaskRecord random_task(std::mt19937& rng, uint32_t serial) {
    static const uint8_t kinds[] = {0x01, 0x02, 0x04, 0x11, 0x12, 0x14};
    static const uint32_t resources[] = {kUser, kRoom, kBeamer, kCar, kOther};
    TaskRecord r = make_task(kinds[rng() % 6], random_date(rng), {}, "t" + std::to_string(serial));
    r.serial = serial;
    r.group = serial;
    r.resource = resources[rng() % 5];
    r.assigner = rng() % 3 == 0 ? kUser : resources[rng() % 5];
    r.stop_date = r.start_date;
    // One draw of 20 settles the form: 0 to 3 may last up to 59 days longer, 4 and 5 are damaged,
    // 6 to 11 stay single days, 12 to 19 repeat.
    int shape = static_cast<int>(rng() % 20);
    if (shape < 4) add_days(r.stop_date, static_cast<int32_t>(rng() % 60));
    if (shape == 4) add_days(r.stop_date, -static_cast<int32_t>(1 + rng() % 5));  // damaged
    if (shape >= 12) {
        r.flags |= TaskRecord::kFlagRepeats;
        r.repeat_kind = static_cast<uint8_t>(rng() % 4);
        r.repeat_param = static_cast<uint16_t>(rng() % 80);
        r.repeat_first = r.start_date;
        // About a third of the rules begin up to 20 days before or 19 days after the stored start,
        // so the start date alone does not tell where the occurrences lie.
        if (rng() % 3 == 0) add_days(r.repeat_first, static_cast<int32_t>(rng() % 40) - 20);
        r.repeat_last = r.repeat_first;
        add_days(r.repeat_last, static_cast<int32_t>(rng() % 900));
        if (rng() % 2 == 0) add_days(r.stop_date, static_cast<int32_t>(rng() % 10));
        if (shape == 19) r.repeat_last = CalDate{31, 2, 1993};  // not a date
    }
    if (shape == 5) r.kind = 0x40;  // unknown kind
    return r;
}

class RangeScanTest : public CalendarFixture {
  protected:
    // Adds the records under one lock and closes the set again. A failed ASSERT_ leaves only this
    // helper, not the test that called it.
    void store_raw(const std::vector<TaskRecord>& recs) {
        FileDef def = calendar_file_def(kTasksFile, dir);
        ASSERT_NE(def.derived_key, nullptr) << "the tasks set has its range index";
        ASSERT_EQ(store.set_open(def), 0);
        ASSERT_EQ(store.lock_on(), 0);
        for (const TaskRecord& r : recs) {
            TaskRecord::Bytes b = encode_task(r);
            ASSERT_EQ(store.rec_add(kTasksFile, b.data()), 0);
        }
        ASSERT_EQ(store.lock_release(), 0);
        ASSERT_EQ(store.set_close(def), 0);
    }
    // Returns the occurrences in the order the callback got them. The callback answers 1 each
    // time, so nothing is cut short and the scan has to end with kNoRecord. With reopen, the tasks
    // set is closed and opened at each occurrence, and the scan must still find its place
    // afterwards.
    std::vector<Seen> scan(bool whole, uint32_t resource, uint8_t mask, CalDate from, CalDate to,
                           int* damaged = nullptr, bool reopen = false) {
        std::vector<Seen> out;
        ScanReport rep;
        auto cb = [&](const TaskRecord& r) {
            out.push_back({r.serial, r.start_date, r.stop_date});
            if (reopen) {
                // As a dialog shown from the callback would: the sets closed and reopened.
                CalendarDb db{store, dir};
                close_set(db, kTasksFile);
                open_set(db, kTasksFile);
            }
            return 1;
        };
        int rc = whole ? scan_whole_sets(ctx, resource, mask, from, to, cb, &rep)
                       : scan_activities(ctx, resource, mask, from, to, cb, &rep);
        EXPECT_EQ(rc, kNoRecord);
        if (damaged) *damaged = rep.damaged;
        return out;
    }
};

TEST_F(RangeScanTest, RandomCalendarsGiveTheOccurrencesOfTheWholeSetScan) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        TearDown();
        SetUp();
        std::mt19937 rng(seed);
        std::vector<TaskRecord> recs;
        for (uint32_t s = 2; s < 602; ++s) recs.push_back(random_task(rng, s));
        store_raw(recs);
        int compared = 0;
        for (int q = 0; q < 60; ++q) {
            CalDate from = random_date(rng), to = from;
            // The shape and the mask cycle by 4 and by 5, so 60 queries meet all 20 pairs three
            // times. Adding 30 days gives a range of 31, both ends counted. Shape 3 divides in
            // two: q = 3, 11, 19 and so on end before they start, while q = 7, 15, 23 and so on
            // stay a single day.
            int shape = q % 4;
            if (shape == 0) add_days(to, 30);                // a month
            if (shape == 1) add_days(to, 6);                 // a week
            if (shape == 2) add_days(to, 400);               // more than a year
            if (shape == 3 && q % 8 == 3) add_days(to, -3);  // an end before the start
            static const uint8_t masks[] = {0x17, 0x07, 0x01, 0x12, 0x10};
            uint8_t mask = masks[q % 5];
            for (uint32_t who : {kUser, kRoom, kCar}) {
                // Even q falls on shapes 0 and 2, so the assigned pass is switched on for the
                // month and the long ranges. The longer list names kRoom twice, and a Resource
                // selected twice must come out alike in both scans.
                ctx.show_assigned = q % 2 == 0;
                ctx.selected_resources = q % 3 == 0
                                             ? std::vector<uint32_t>{kUser}
                                             : std::vector<uint32_t>{kCar, kUser, kRoom, kRoom};
                int dw = 0, dr = 0;
                std::vector<Seen> want = scan(true, who, mask, from, to, &dw);
                std::vector<Seen> got = scan(false, who, mask, from, to, &dr, q % 7 == 0);
                ASSERT_EQ(got, want) << "seed " << seed << " query " << q << " resource " << who;
                compared += static_cast<int>(want.size());
            }
        }
        // Two empty lists are equal as well, so the comparisons prove something only if
        // occurrences were found. The sum runs over 180 comparisons, 60 queries for three
        // Resources.
        EXPECT_GT(compared, 500) << "the queries must find occurrences, seed " << seed;
    }
}

TEST_F(RangeScanTest, EdgesOfTheRange) {
    // begins before and ends on the first day; begins on the last day; ends the day before;
    // begins the day after; a repeat whose weekly rule starts before its stored start.
    std::vector<TaskRecord> recs;
    // Hides the fixture's add: the record only goes into recs, with serials counting up from 2.
    // The pointer returned is good until the next call, as growing the vector may move its
    // records; w and t are therefore filled in before anything more is added.
    auto add = [&](CalDate a, CalDate b) {
        TaskRecord r = make_task(TaskRecord::kKindSchedule, a, b);
        r.serial = static_cast<uint32_t>(recs.size() + 2);
        r.resource = kRoom;
        r.assigner = kUser;
        recs.push_back(r);
        return &recs.back();
    };
    add(D(20, 4, 1993), D(1, 5, 1993));
    add(D(31, 5, 1993), D(2, 6, 1993));
    add(D(25, 4, 1993), D(30, 4, 1993));
    add(D(1, 6, 1993), D(1, 6, 1993));
    // Serial 6. 1 and 15 May 1993 are Saturdays, so the rule gives the Sundays 2 and 9 May, two
    // occurrences, both before the stored 20 May.
    TaskRecord* w = add(D(20, 5, 1993), D(20, 5, 1993));
    w->flags |= TaskRecord::kFlagRepeats;
    w->repeat_kind = 1;
    w->repeat_param = 1;  // Sundays
    w->repeat_first = D(1, 5, 1993);
    w->repeat_last = D(15, 5, 1993);  // every occurrence before the stored start
    // Every fourth day up to 29 April, each occurrence four days long: the last one reaches
    // into May although the rule's last date does not.
    TaskRecord* t = add(D(1, 4, 1993), D(4, 4, 1993));
    // Serial 7. The rule gives 1, 5, 9 and so on to 29 April, and the length comes from the stored
    // 1 to 4 April: 25 to 28 April still misses the range, 29 April to 2 May reaches it.
    t->flags |= TaskRecord::kFlagRepeats;
    t->repeat_kind = 0;
    t->repeat_param = 4;
    t->repeat_first = D(1, 4, 1993);
    t->repeat_last = D(29, 4, 1993);
    store_raw(recs);
    std::vector<Seen> got = scan(false, kRoom, 0x17, D(1, 5, 1993), D(31, 5, 1993));
    EXPECT_EQ(got, scan(true, kRoom, 0x17, D(1, 5, 1993), D(31, 5, 1993)));
    std::vector<uint32_t> serials;
    for (const Seen& s : got) serials.push_back(s.serial);
    // Agreement alone would also hold if both scans were wrong, so the serials are stated
    // outright: 4 ends on 30 April and 5 begins on 1 June, and both stay out.
    EXPECT_EQ(serials, (std::vector<uint32_t>{2, 3, 6, 6, 7}));
}

TEST_F(RangeScanTest, TheAssignedPassBringsTheUsersCopyOnce) {
    // The user's own copy comes from the first pass; the Room's copy from the assigned pass.
    add(make_task(TaskRecord::kKindSchedule, D(3, 5, 1993), D(3, 5, 1993)), {kUser, kRoom});
    // Assigned by someone else to the Room: not the user's to see here.
    TaskRecord other = make_task(TaskRecord::kKindSchedule, D(4, 5, 1993), D(4, 5, 1993));
    other.serial = 50;
    other.resource = kRoom;
    other.assigner = kOther;
    store_raw({other});
    ctx.show_assigned = true;
    // The user is among the selected Resources, so the copy with serial 2 qualifies for both
    // passes; it has to come out once, followed by serial 3 of the Room.
    ctx.selected_resources = {kUser, kRoom};
    std::vector<Seen> got = scan(false, kUser, 0x17, D(1, 5, 1993), D(31, 5, 1993));
    EXPECT_EQ(got, (std::vector<Seen>{{2, D(3, 5, 1993), D(3, 5, 1993)},
                                      {3, D(3, 5, 1993), D(3, 5, 1993)}}));
    EXPECT_EQ(got, scan(true, kUser, 0x17, D(1, 5, 1993), D(31, 5, 1993)));
    ctx.selected_resources = {kUser};
    EXPECT_EQ(scan(false, kUser, 0x17, D(1, 5, 1993), D(31, 5, 1993)).size(), 1u);
}

// Records read ahead under one lock are passed after it: a callback that changes a later
// record (its own write) must see the change, never the copy read before it.
TEST_F(RangeScanTest, ACallbackThatChangesALaterRecordSeesItsChange) {
    std::vector<uint32_t> serials;
    for (int i = 0; i < 6; ++i) {
        TaskRecord r = make_task(TaskRecord::kKindSchedule, D(uint8_t(3 + i), 5, 1993),
                                 D(uint8_t(3 + i), 5, 1993), "before");
        serials.push_back(add(r, {kRoom}));
    }
    std::vector<std::string> seen;
    bool changed = false;
    auto cb = [&](const TaskRecord& r) {
        seen.push_back(std::to_string(r.serial) + " " + r.description);
        // Done once, while the first record is being passed: the third is deleted and the fifth
        // rewritten, both still ahead of the scan.
        if (!changed) {
            changed = true;
            EXPECT_EQ(delete_activity(ctx, serials[2], false), kDeleted);
            ActivityDraft d;
            EXPECT_TRUE(read_activity(ctx, serials[4], d, false));
            d.record.description = "after";
            EXPECT_TRUE(rewrite_activity(ctx, d, kRewriteKeepNote));
        }
        return 1;
    };
    EXPECT_EQ(scan_activities(ctx, kRoom, 0x17, D(1, 5, 1993), D(31, 5, 1993), cb), kNoRecord);
    auto name = [&](int i, const char* text) { return std::to_string(serials[i]) + " " + text; };
    EXPECT_EQ(seen,
              (std::vector<std::string>{name(0, "before"), name(1, "before"), name(3, "before"),
                                        name(4, "after"), name(5, "before")}));
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}
uint32_t le32(const std::string& b, size_t at) {
    const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
// Makes an edited page pass its checksum, which covers the first 4092 bytes and sits in the last
// four, lowest byte first; for page 2 that is bytes 8192 to 12283, stored from 12284. Without this
// call a test meets a checksum failure instead of the edit itself.
void seal(std::string& b, size_t page) {
    uint32_t crc = store_format::crc32c(b.data() + page * 4096, 4092);
    for (int i = 0; i < 4; ++i) b[page * 4096 + 4092 + i] = static_cast<char>(crc >> (8 * i));
}

// Starts from 1498 records and an answer taken while the index is still intact, so a test can
// change the file at idx_path and hold later scans against want.
class RangeIndexFileTest : public RangeScanTest {
  protected:
    void SetUp() override {
        RangeScanTest::SetUp();
        std::mt19937 rng(9);
        std::vector<TaskRecord> recs;
        for (uint32_t s = 2; s < 1500; ++s) recs.push_back(random_task(rng, s));
        store_raw(recs);
        want = scan(true, kRoom, 0x17, D(1, 3, 1993), D(31, 3, 1993));
        ASSERT_GT(want.size(), 5u);
        idx_path = dir + "/tasks.IDX";
    }
    std::vector<Seen> want;
    std::string idx_path;
};

TEST_F(RangeIndexFileTest, AnIndexOfTheOlderFormatIsRebuiltOnFirstOpen) {
    std::string idx = read_file(idx_path);
    idx.replace(0, 8, "VARNIDX1");
    idx[8] = 1;                                 // version 1
    idx.replace(116, 8, std::string(8, '\0'));  // no root or length of a range index
    // Without a valid checksum the header would count as damaged, and the test would not reach the
    // case of an older but intact index.
    seal(idx, 0);
    write_file(idx_path, idx);
    EXPECT_FALSE(check_set(system_file_io(), calendar_file_def(kTasksFile, dir)).clean);
    EXPECT_EQ(scan(false, kRoom, 0x17, D(1, 3, 1993), D(31, 3, 1993)), want);
    EXPECT_EQ(read_file(idx_path).substr(0, 8), "VARNIDX2");
    CheckResult cr = check_set(system_file_io(), calendar_file_def(kTasksFile, dir));
    EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);
}

TEST_F(RangeIndexFileTest, AnIndexOfANewerFormatIsRefusedNotOverwritten) {
    std::string idx = read_file(idx_path);
    idx.replace(0, 8, "VARNIDX3");
    seal(idx, 0);
    write_file(idx_path, idx);
    // The open must fail, and the file must stay byte for byte as written: an index of an unknown
    // format is not to be rebuilt over.
    EXPECT_NE(store.set_open(calendar_file_def(kTasksFile, dir)), 0);
    EXPECT_EQ(read_file(idx_path), idx);
}

TEST_F(RangeIndexFileTest, ADamagedRangeIndexPageIsRebuiltAndEveryRecordStillFound) {
    std::string idx = read_file(idx_path);
    uint32_t root = le32(idx, 116);
    ASSERT_NE(root, 0u);
    // The first leaf of the range index: down the leftmost children.
    uint32_t pg = root;
    while (idx[pg * 4096] == 6) pg = le32(idx, pg * 4096 + 4);
    idx[pg * 4096 + 40] ^= 0x5a;  // its checksum no longer holds
    write_file(idx_path, idx);
    CheckResult cr = check_set(system_file_io(), calendar_file_def(kTasksFile, dir));
    EXPECT_FALSE(cr.clean);
    EXPECT_EQ(scan(false, kRoom, 0x17, D(1, 3, 1993), D(31, 3, 1993)), want);
    for (uint32_t who : {kUser, kCar})
        EXPECT_EQ(scan(false, who, 0x17, D(1, 1, 1992), D(31, 12, 1994)),
                  scan(true, who, 0x17, D(1, 1, 1992), D(31, 12, 1994)));
    // Clean now, so the scans did not just step round the bad page: the index was rebuilt in the
    // file.
    cr = check_set(system_file_io(), calendar_file_def(kTasksFile, dir));
    EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);
}

TEST_F(RangeIndexFileTest, RepairRebuildsTheRangeIndex) {
    std::string idx = read_file(idx_path);
    uint32_t root = le32(idx, 116);
    // A wrong entry with a good checksum: the span of one record changed in place.
    uint32_t pg = root;
    while (idx[pg * 4096] == 6) pg = le32(idx, pg * 4096 + 4);
    idx[pg * 4096 + 12 + 8] ^= 0x01;
    // The checksum is made good again, so only a comparison of the entries with the records can
    // show the changed byte.
    seal(idx, pg);
    write_file(idx_path, idx);
    CheckResult cr = check_set(system_file_io(), calendar_file_def(kTasksFile, dir));
    ASSERT_FALSE(cr.clean);
    EXPECT_NE(cr.faults[0].find("derived index"), std::string::npos) << cr.faults[0];
    std::vector<std::string> log;
    EXPECT_EQ(repair_set(system_file_io(), calendar_file_def(kTasksFile, dir), log), 0);
    cr = check_set(system_file_io(), calendar_file_def(kTasksFile, dir));
    EXPECT_TRUE(cr.clean) << (cr.faults.empty() ? "" : cr.faults[0]);
    EXPECT_EQ(scan(false, kRoom, 0x17, D(1, 3, 1993), D(31, 3, 1993)), want);
}

// ---- Crash safety of the range index ---------------------------------------------------------

std::set<std::string> records_of(FileIO& io, const FileDef& def) {
    std::vector<std::string> recs;
    int damaged = 0;
    EXPECT_EQ(dump_set(io, def, recs, &damaged), 0);
    return {recs.begin(), recs.end()};
}

// The change: new Activities (repeating, multi-day), rewrites that move an Activity's days
// and so its range key (a repeat that runs longer, dates a year later), and deletes, in one
// transaction.
int range_change(RecordStore& st) {
    // An error from any step after the lock runs down to one place: the loops stop on rc, the lock
    // is abandoned and the first error returned. Zero comes only from lock_release, so a caller
    // that gets 0 may take the change as done.
    int rc = st.lock_on();
    if (rc) return rc;
    std::mt19937 rng(77);
    for (uint32_t s = 1000; s < 1040 && rc == 0; ++s) {
        TaskRecord::Bytes b = encode_task(random_task(rng, s));
        rc = st.rec_add(kTasksFile, b.data());
    }
    TaskRecord::Bytes buf;
    for (uint32_t s = 2; s < 60 && rc == 0; s += 2) {
        uint8_t k[4] = {uint8_t(s), uint8_t(s >> 8), 0, 0};
        st.key_to_order(kTaskSerialIndex, k);
        // rec_delete and rec_rewrite below take no key: they act on the record this read has
        // found, so it has to come right before them.
        rc = st.read_equal(kTaskSerialIndex, k, buf.data());
        if (rc) break;
        TaskRecord r;
        decode_task(buf, r);
        if (s % 3 == 0) {
            rc = st.rec_delete(kTasksFile);
            continue;
        }
        // A repeat gets a rule 400 days longer. A plain Activity moves one year on and becomes a
        // single day: 10 to 20 March 1993 turns into 10 March 1994.
        if (r.repeats())
            add_days(r.repeat_last, 400);
        else
            r.start_date.year = int16_t(r.start_date.year + 1), r.stop_date = r.start_date;
        buf = encode_task(r);
        rc = st.rec_rewrite(kTasksFile, buf.data());
    }
    if (rc) {
        st.lock_abandon();
        return rc;
    }
    return st.lock_release();
}

TEST(RangeIndexFaults, EveryFailingCallLeavesTheRangeIndexAgreeingWithTheRecords) {
    const std::string dir = "/cal";
    const FileDef def = calendar_file_def(kTasksFile, dir);
    ASSERT_NE(def.derived_key, nullptr);
    MemFileIO base;
    {
        RecordStore st(base, StoreOptions{2000, false});
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_create(def), 0);
        ASSERT_EQ(st.set_open(def), 0);
        std::mt19937 rng(5);
        ASSERT_EQ(st.lock_on(), 0);
        for (uint32_t s = 2; s < 400; ++s) {
            TaskRecord::Bytes b = encode_task(random_task(rng, s));
            ASSERT_EQ(st.rec_add(kTasksFile, b.data()), 0);
        }
        ASSERT_EQ(st.lock_release(), 0);
        ASSERT_EQ(st.set_close(def), 0);
    }
    const std::set<std::string> before = records_of(base, def);
    auto copy = [&](MemFileIO& to) {
        for (const auto& name : base.names()) to.put(name, base.contents(name));
    };
    std::set<std::string> after;
    {
        MemFileIO mem;
        copy(mem);
        RecordStore st(mem);
        st.store_init(34, 34, 4);
        ASSERT_EQ(st.set_open(def), 0);
        ASSERT_EQ(range_change(st), 0);
        st.set_close(def);
        after = records_of(mem, def);
    }
    ASSERT_NE(after, before);
    // Afterwards: the set opens, check finds the range index agreeing with every record,
    // the records are as before or after the change, and the range scan gives what the
    // scan of the whole sets gives.
    auto verify = [&](MemFileIO& mem, bool reported_done, const std::string& label) {
        // A new store on the bare files, as after a restart. The open comes first because it has
        // to finish or undo a change cut short; only then are the index and the records examined.
        RecordStore again(mem);
        again.store_init(34, 34, 4);
        ASSERT_EQ(again.set_open(def), 0) << label;
        again.set_close(def);
        CheckResult cr = check_set(mem, def);
        ASSERT_TRUE(cr.clean) << label << ": " << (cr.faults.empty() ? "" : cr.faults[0]);
        std::set<std::string> now = records_of(mem, def);
        // A change reported done must be there. A reported failure allows both states, since the
        // error can strike after the change is already complete on disk.
        if (reported_done)
            EXPECT_TRUE(now == after) << label << ": reported done but not there";
        else
            EXPECT_TRUE(now == before || now == after) << label << ": neither before nor after";
        ActivityContext ctx;
        ctx.store = &again;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        ctx.show_assigned = true;
        ctx.selected_resources = {kUser, kRoom, kCar};
        for (uint32_t who : {kUser, kRoom}) {
            std::vector<Seen> whole, ranged;
            auto into = [](std::vector<Seen>& v) {
                return [&v](const TaskRecord& r) {
                    v.push_back({r.serial, r.start_date, r.stop_date});
                    return 1;
                };
            };
            scan_whole_sets(ctx, who, 0x17, D(1, 3, 1993), D(30, 4, 1993), into(whole));
            scan_activities(ctx, who, 0x17, D(1, 3, 1993), D(30, 4, 1993), into(ranged));
            ASSERT_EQ(ranged, whole) << label << " resource " << who;
            ASSERT_FALSE(whole.empty()) << label << " resource " << who;
        }
    };
    struct Mode {
        unsigned kinds;
        int err;
        bool sticky;
        bool power_loss;
    } modes[] = {
        {FaultFileIO::kRead, EIO, false, false},
        {FaultFileIO::kWrite, EIO, false, true},
        {FaultFileIO::kSync, EIO, false, true},
        {FaultFileIO::kAll, EIO, true, false},  // killed at that call
        {FaultFileIO::kAll, EIO, true, true},   // the power goes at that call
    };
    for (const Mode& m : modes) {
        int n = 1;
        // Each n fails a later call, until n is past the last one and nothing fires; that final
        // run goes through undisturbed and is verified as well. The limit of 3000 ends the loop
        // should the fault never stop firing.
        for (bool fired = true; fired; ++n) {
            ASSERT_LT(n, 3000);
            MemFileIO mem;
            copy(mem);
            FaultFileIO faulty(mem);
            faulty.fail_nth(n, m.err, m.kinds, m.sticky);
            int rc;
            {
                RecordStore st(faulty);
                st.store_init(34, 34, 4);
                rc = st.set_open(def);
                if (rc == 0) {
                    rc = range_change(st);
                    // The set is closed even after a failed change, and an error of the close
                    // counts only if nothing failed before. So rc is 0 only when open, change and
                    // close all succeeded.
                    int c = st.set_close(def);
                    if (rc == 0) rc = c;
                }
            }
            fired = faulty.fired();
            std::mt19937 rng(static_cast<unsigned>(n));
            if (m.power_loss)
                mem.crash(rng);
            else
                mem.close_all();
            verify(mem, rc == 0,
                   "n=" + std::to_string(n) + " kinds=" + std::to_string(m.kinds) +
                       (m.sticky ? " sticky" : "") + (m.power_loss ? " power loss" : ""));
            // An ASSERT_ inside the verify lambda returns from the lambda only; this ends the test
            // at the first bad n.
            if (::testing::Test::HasFatalFailure()) return;
        }
        // n ends two above the number of calls hit: with four calls, n = 5 is the run without a
        // fault and the loop leaves n at 6, the least that passes.
        EXPECT_GT(n, 5) << "the change makes calls of every kind";
    }
}

}  // namespace
}  // namespace varnola::testing
