// Archive and range delete over a small calendar: what the archive holds (each stored record
// once, as stored, with its note), what leaves the calendar, the series that run past the
// range, the questions of a prompted delete, and an archive that cannot be made.

#include <filesystem>
#include <fstream>
#include <map>

#include "exchange/range_removal.h"
#include "store/record_codec.h"
#include "store/removal_undo.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

// Resource that the first test selects next to kUser. What is filed under it must still be in the
// calendar after the archive run.
constexpr uint32_t kRoom = 0x80000001;

// Adds an archive path and helpers to the calendar fixture. The helpers read an archive back raw,
// so a test can compare it byte for byte with what the calendar held before.
class RangeTest : public CalendarFixture {
  protected:
    void SetUp() override {
        CalendarFixture::SetUp();
        // The base SetUp has to run first because it provides dir. The archive lies beside the
        // calendar directory, not inside it, and only the path is set here; whether a directory or
        // a plain file comes to stand there is up to the test.
        archive = dir + "-archive";
    }
    void TearDown() override {
        // remove_all copes with a directory, a plain file or nothing at all, so it fits the test
        // that puts a file at this path too.
        std::filesystem::remove_all(archive);
        CalendarFixture::TearDown();
    }
    // Every record of the archive, raw, by serial, and the number of its notes.
    std::map<uint32_t, TaskRecord::Bytes> archived(int64_t* notes = nullptr) {
        // Opens the archive's task set in the same store as the calendar and walks the serial
        // index until a read returns non-zero. The records stay undecoded; the serial that keys
        // the map is taken from offset 2 of the raw bytes.
        std::map<uint32_t, TaskRecord::Bytes> out;
        const FileDef def = archive_task_def(archive);
        EXPECT_EQ(store.set_open(def), 0);
        TaskRecord::Bytes buf{};
        for (int rc = store.read_first(kRemoteTaskSerialIndex, buf.data()); rc == 0;
             rc = store.read_next(kRemoteTaskSerialIndex, buf.data()))
            out[rec::get_u32(buf, 2)] = buf;
        store.set_close(def);
        // The note set is opened only when a caller asks for the count, and after the task set has
        // been closed.
        if (notes) {
            const FileDef nd = archive_note_def(archive);
            EXPECT_EQ(store.set_open(nd), 0);
            *notes = store.record_count(kRemoteNoteFile);
            store.set_close(nd);
        }
        return out;
    }
    // Reads the record and encodes it again, so it needs the record to be in the calendar. Tests
    // take these bytes before an archive run that deletes, and again after an undo.
    TaskRecord::Bytes raw(uint32_t serial) {
        TaskRecord::Bytes b = encode_task(read(serial));
        return b;
    }
    // Series with a step of 7 days, each occurrence lasting one day. From 3 to 24 May it falls on
    // 3, 10, 17 and 24 May, which is four occurrences of one stored record.
    TaskRecord weekly(CalDate first, CalDate last) {
        TaskRecord r = make_task(TaskRecord::kKindSchedule, first, first, "Standup");
        r.flags = TaskRecord::kFlagRepeats;
        r.repeat_kind = 0;
        r.repeat_param = 7;
        r.repeat_first = first;
        r.repeat_last = last;
        return r;
    }
    // Range from 1 to 31 May 1993; D takes day, month, year. The prompt setting keeps its default,
    // which makes delete_range ask.
    RangeSettings may(bool delete_archived = true) {
        RangeSettings s;
        s.from = D(1, 5, 1993);
        s.to = D(31, 5, 1993);
        s.delete_archived = delete_archived;
        return s;
    }
    std::string archive;
};

TEST_F(RangeTest, ArchiveHoldsEachRecordOnceWithItsNoteAndTheCalendarNone) {
    const uint32_t a =
        add(make_task(TaskRecord::kKindToDo, D(3, 5, 1993), D(3, 5, 1993)), {kUser}, "first note");
    // Starts on 30 April and ends on 2 May. Overlapping the range is enough for an activity that
    // does not repeat.
    const uint32_t b =
        add(make_task(TaskRecord::kKindEvent, D(30, 4, 1993), D(2, 5, 1993)), {kUser});
    const uint32_t four = add(weekly(D(3, 5, 1993), D(24, 5, 1993)), {kUser}, "weekly note");
    // Falls on 24 and 31 May and on 7 and 14 June, so removing the record would also lose the two
    // June dates.
    const uint32_t past = add(weekly(D(24, 5, 1993), D(14, 6, 1993)), {kUser});
    // Falls on 19 and 26 April and on 3 and 10 May. The April dates lie before the range, so this
    // series stays as well.
    const uint32_t before = add(weekly(D(19, 4, 1993), D(10, 5, 1993)), {kUser});
    const uint32_t june =
        add(make_task(TaskRecord::kKindToDo, D(1, 6, 1993), D(1, 6, 1993)), {kUser});
    const uint32_t room =
        add(make_task(TaskRecord::kKindToDo, D(4, 5, 1993), D(4, 5, 1993)), {kRoom});
    ctx.selected_resources = {kUser, kRoom};
    ctx.show_assigned = true;  // what the user assigned to the Room stays the Room's
    // Taken before the run, because these three records can no longer be read from the calendar
    // afterwards.
    const std::map<uint32_t, TaskRecord::Bytes> stored = {
        {a, raw(a)}, {b, raw(b)}, {four, raw(four)}};
    const size_t notes_before = note_ids().size();

    std::vector<int> shown;
    ArchiveResult r = archive_range(ctx, may(), archive, [&](int n) { shown.push_back(n); });
    ASSERT_EQ(r.status, ArchiveResult::Done);
    // Counts records, not occurrences: the four dates of the weekly series add one.
    EXPECT_EQ(r.archived, 3);
    EXPECT_EQ(r.deleted, 3);
    EXPECT_EQ(r.series_kept, 2) << "one runs past the range, one began before it";
    int64_t notes = 0;
    EXPECT_EQ(archived(&notes), stored) << "as stored, four weekly occurrences one record";
    EXPECT_EQ(notes, 2);
    for (uint32_t s : {a, b, four}) EXPECT_FALSE(exists(s)) << s;
    for (uint32_t s : {past, before, june, room}) EXPECT_TRUE(exists(s)) << s;
    EXPECT_EQ(note_ids().size(), notes_before - 2) << "the archived notes left the calendar";
    EXPECT_EQ(shown, (std::vector<int>{2}));
    EXPECT_TRUE(prompts.shown().empty());
}

TEST_F(RangeTest, UndoOfAnArchiveRestoresTheCalendarAndLeavesTheArchive) {
    const uint32_t a =
        add(make_task(TaskRecord::kKindToDo, D(3, 5, 1993), D(3, 5, 1993)), {kUser}, "kept note");
    const uint32_t b =
        add(make_task(TaskRecord::kKindEvent, D(9, 5, 1993), D(9, 5, 1993)), {kUser});
    const std::map<uint32_t, TaskRecord::Bytes> stored = {{a, raw(a)}, {b, raw(b)}};
    ASSERT_EQ(archive_range(ctx, may(), archive).status, ArchiveResult::Done);
    ASSERT_FALSE(exists(a));
    // Archiving with delete leaves a removal generation behind, marked with its kind, and
    // undo_removal works from it. Without delete_archived nothing would be removed and there would
    // be nothing to restore.
    const std::optional<RemovalGeneration> g = find_removal_generation(ctx);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->kind, RemovalKind::Archive);
    EXPECT_EQ(undo_removal(ctx).restored, 2);
    // The restored record must match in every byte and under its old serial, not merely look alike
    // once decoded.
    EXPECT_EQ(raw(a), stored.at(a));
    EXPECT_EQ(raw(b), stored.at(b));
    std::string note;
    read(a, &note);
    EXPECT_EQ(note, "kept note");
    int64_t notes = 0;
    EXPECT_EQ(archived(&notes), stored) << "the archive stays as it is";
    EXPECT_EQ(notes, 1);
}

TEST_F(RangeTest, ArchiveWithoutDeleteKeepsBothAndASecondReplacesTheFirst) {
    const uint32_t a =
        add(make_task(TaskRecord::kKindToDo, D(3, 5, 1993), D(3, 5, 1993)), {kUser}, "n");
    ArchiveResult r = archive_range(ctx, may(false), archive);
    ASSERT_EQ(r.status, ArchiveResult::Done);
    EXPECT_EQ(r.deleted, 0);
    EXPECT_TRUE(exists(a));
    EXPECT_EQ(archived().size(), 1u);
    EXPECT_TRUE(archive_exists(archive));

    const uint32_t b = add(make_task(TaskRecord::kKindToDo, D(9, 5, 1993), D(9, 5, 1993)), {kUser});
    // The second range is the single day 9 May, with both ends equal. The first activity, on 3
    // May, is still in the calendar but outside this range, so finding it in the archive would
    // mean the old contents had survived.
    RangeSettings only_b = may(false);
    only_b.from = only_b.to = D(9, 5, 1993);
    ASSERT_EQ(archive_range(ctx, only_b, archive).status, ArchiveResult::Done);
    const auto now = archived();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.begin()->first, b) << "the old archive was replaced, not added to";
}

TEST_F(RangeTest, AnArchivePathThatIsAFileLeavesTheCalendarAsItWas) {
    const uint32_t a = add(make_task(TaskRecord::kKindToDo, D(3, 5, 1993), D(3, 5, 1993)), {kUser});
    // The temporary stream closes at the end of the statement, so a plain file already stands
    // where archive_range needs its directory.
    std::ofstream(archive) << "not a directory";
    EXPECT_EQ(archive_range(ctx, may(), archive).status, ArchiveResult::CannotCreate);
    // The settings ask for deletion, yet a failed archive must not cost the calendar anything.
    EXPECT_TRUE(exists(a));
}

TEST_F(RangeTest, DeleteAsksForEachWhenPromptedAndKeepsWhatWasDeclined) {
    const uint32_t a =
        add(make_task(TaskRecord::kKindToDo, D(3, 5, 1993), D(3, 5, 1993), "one"), {kUser});
    const uint32_t b =
        add(make_task(TaskRecord::kKindToDo, D(5, 5, 1993), D(5, 5, 1993), "two"), {kUser});
    const uint32_t c =
        add(make_task(TaskRecord::kKindToDo, D(4, 5, 1993), D(4, 5, 1993), "three"), {kUser}, "n");
    const uint32_t past = add(weekly(D(24, 5, 1993), D(14, 6, 1993)), {kUser});
    // In start-date order: one (3 May), three (4 May), two (5 May); No to three.
    prompts.answer(mb::kAnswerYes);
    // Answers are used up in the order they are queued, so this No meets the second question.
    prompts.answer(mb::kAnswerNo);
    prompts.answer(mb::kAnswerYes);
    DeleteResult r = delete_range(ctx, may());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.deleted, 2);
    EXPECT_EQ(r.kept, 1);
    EXPECT_EQ(r.series_kept, 1);
    // Three questions for four activities: the series that runs past the range is kept without
    // being asked about.
    ASSERT_EQ(prompts.shown().size(), 3u);
    // The activity added last comes up second, which shows that the order follows the start date
    // and not the serial.
    EXPECT_NE(prompts.shown()[1].prompt.text.find("Description\t: three"), std::string::npos);
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_TRUE(exists(c));
    EXPECT_TRUE(exists(past));

    // Without Prompt nothing is asked.
    prompts.clear();
    RangeSettings quiet = may();
    quiet.prompt = false;
    // Only the declined activity and the long series are left by now, so one deletion is all this
    // run can make.
    r = delete_range(ctx, quiet);
    EXPECT_EQ(r.deleted, 1);
    EXPECT_FALSE(exists(c));
    EXPECT_TRUE(exists(past));
    EXPECT_TRUE(prompts.shown().empty());
    EXPECT_TRUE(note_ids().empty()) << "its note went with it";
}

}  // namespace
}  // namespace varnola::testing
