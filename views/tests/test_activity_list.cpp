// The Activity list on a small calendar: what the loader brings for a request, which records
// become rows, the limit and its one message, the drop hit test and the header's columns.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include "controls/tab_set_wnd.h"
#include "dates/caldate.h"
#include "platform/string_table.h"
#include "views/activity_list.h"
#include "views/activity_list_box.h"
#include "views/tests/view_fixture.h"

namespace varnola {
namespace {

using testing::D;
using testing::kBob;
using testing::kRoom;
using testing::kUser;
using testing::task;

constexpr uint8_t kToDo = TaskRecord::kKindToDo;
constexpr uint8_t kSchedule = TaskRecord::kKindSchedule;
constexpr uint8_t kEvent = TaskRecord::kKindEvent;
constexpr uint8_t kDone = TaskRecord::kKindDone;

class ActivityList : public testing::ViewFixture {
  protected:
    void SetUp() override {
        // The base set-up goes first, since creating the set below uses the inherited store and
        // directory.
        ViewFixture::SetUp();
        // The Resource names come from the res set.
        ASSERT_EQ(store.set_create(calendar_file_def(kResFile, dir)), 0);
    }
    // A request for the user's list. The default filter 0x17 is the three kinds, 0x01, 0x02 and
    // 0x04, plus the assigned bit 0x10. The sides keep ListRequest's defaults until a test calls
    // set_request_sides.
    ListRequest request(CalDate from, CalDate to, uint8_t filter = 0x17) {
        ListRequest r;
        r.resource = kUser;
        r.from = from;
        r.to = to;
        r.type_filter = filter;
        return r;
    }
    // "description@resource" of every row, in order.
    std::vector<std::string> rows(ListRequest req) {
        // Runs the two stages a list goes through: load_list fills the records, then list_rows
        // picks the indices of those that become rows. The request is taken by value, so what the
        // load writes into it, such as count, does not reach the caller.
        ListLoad load;
        load_list(state, req, load);
        std::vector<std::string> out;
        for (int i : list_rows(load, req))
            out.push_back(load.records[i].description + "@" +
                          std::to_string(load.records[i].resource & 0xFF));
        return out;
    }
    using Rows = std::vector<std::string>;
};

// One Schedule given to two Resources is two copies, told apart by the low byte of the resource: 5
// for the user, 1 for the Room. Each side of the filter must drop just the other's copy, and with
// neither side nothing is left.
TEST_F(ActivityList, ASharedScheduleGivesOneRowPerCopyShown) {
    add(task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "Review"), {kUser, kRoom});
    state.selected_resources = {kUser, kRoom};
    const struct {
        uint8_t resource_filter;
        Rows want;
    } cases[] = {
        {show::kAll, {"Review@5", "Review@1"}},
        {show::kOwn, {"Review@5"}},
        {show::kOthers, {"Review@1"}},
        {0, {}},
    };
    // Each case starts from a fresh request, because set_request_sides changes the one it is
    // given.
    for (const auto& c : cases) {
        ListRequest req = request(D(4, 4, 1993), D(4, 4, 1993));
        set_request_sides(req, c.resource_filter);
        EXPECT_EQ(rows(req), c.want) << int(c.resource_filter);
    }
}

// The requests ask for the user's own side, yet the delegated Schedule belongs to the Room alone.
// It may therefore appear only through the assigned pass, and only if its kind is asked for too:
// 0x12 brings it, 0x02 does not, and 0x10 by itself names no kind and brings nothing.
TEST_F(ActivityList, TheTypeFilterScansTypesAndItsAssignedBitOnlyAddsTheAssignedPass) {
    add(task(kSchedule | kDone, D(4, 4, 1993), D(4, 4, 1993), "Done meeting"), {kUser});
    add(task(kEvent | kDone, D(4, 4, 1993), D(4, 4, 1993), "Done fair"), {kUser});
    add(task(kToDo, D(4, 4, 1993), D(4, 4, 1993), "Letter"), {kUser});
    // Assigned by the user to the Room alone: flag 0x10.
    TaskRecord delegated = task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "Set up room", 11);
    delegated.flags |= TaskRecord::kFlagAssignerNotResource;
    add(delegated, {kRoom});
    state.selected_resources = {kUser, kRoom};
    const struct {
        uint8_t filter;
        Rows want;
    } cases[] = {
        // ToDo and the assigned bit: no done Schedule or Event comes with it.
        {0x11, {"Letter@5"}},
        {0x01, {"Letter@5"}},
        // Schedules, done or not; the assigned one only with 0x10.
        {0x02, {"Done meeting@5"}},
        // On one day the order goes by kind byte, the Done bit with it.
        {0x12, {"Set up room@1", "Done meeting@5"}},
        {0x17, {"Letter@5", "Set up room@1", "Done meeting@5", "Done fair@5"}},
        {0x00, {}},
        {0x10, {}},
    };
    for (const auto& c : cases) {
        ListRequest req = request(D(4, 4, 1993), D(4, 4, 1993), c.filter);
        set_request_sides(req, show::kOwn);
        EXPECT_EQ(rows(req), c.want) << std::hex << int(c.filter);
    }
}

// Being a selected Resource is not enough to read a private text. The user sees both Interview
// copies, one as holder and one as assigner, while Bob's two Doctor copies still take up rows but
// show the placeholder.
TEST_F(ActivityList, APrivateDescriptionShowsOnlyToItsHolderAndItsAssigner) {
    TaskRecord secret = task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "Interview", 8);
    secret.flags |= TaskRecord::kFlagPrivate;
    add(secret, {kUser, kRoom});  // the user assigned both copies
    // A copy of the context with another user makes Bob the one who adds the next Activity; the
    // fixture's own context stays with the user.
    ActivityContext bob = ctx;
    bob.user = kBob;
    ActivityDraft d{task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "Doctor", 11), {}};
    d.record.flags |= TaskRecord::kFlagPrivate;
    ASSERT_TRUE(add_activity(bob, d, {kBob, kRoom}));  // Bob's, assigned by Bob
    state.selected_resources = {kUser, kRoom, kBob};
    EXPECT_EQ(rows(request(D(4, 4, 1993), D(4, 4, 1993))),
              (Rows{"Interview@5", "Interview@1", "Private Schedule. Description hidden.@1",
                    "Private Schedule. Description hidden.@6"}));
}

// The record is stored once per Resource but runs from the 1st to the 30th of April. The request
// for the 5th to the 7th must give three dates times two copies, six records, each carrying the
// date of its occurrence and not that of the stored record.
TEST_F(ActivityList, ARepeatIsListedOncePerOccurrenceAndInvalidDatesNowhere) {
    TaskRecord daily = task(kToDo, D(1, 4, 1993), D(1, 4, 1993), "Stand-up");
    // Assigned, not or-ed in, so the repeat flag is the only one set.
    daily.flags = TaskRecord::kFlagRepeats;
    daily.repeat_kind = 0;  // every so many days
    daily.repeat_param = 1;
    daily.repeat_first = D(1, 4, 1993);
    daily.repeat_last = D(30, 4, 1993);
    add(daily, {kUser, kRoom});
    state.selected_resources = {kUser, kRoom};
    ListRequest req = request(D(5, 4, 1993), D(7, 4, 1993));
    ListLoad load;
    load_list(state, req, load);
    std::vector<std::pair<int, int>> got;
    for (const TaskRecord& r : load.records)
        got.push_back({r.start_date.day, int(r.resource & 0xFF)});
    // Pairs of day and resource: the dates ascend, and on each date the user's copy comes before
    // the Room's.
    const std::vector<std::pair<int, int>> want{{5, 5}, {5, 1}, {6, 5}, {6, 1}, {7, 5}, {7, 1}};
    EXPECT_EQ(got, want);
    // load_list writes the number of loaded records back into the request.
    EXPECT_EQ(req.count, 6);
}

TEST_F(ActivityList, AFullRangeStopsAt287WithOneMessagePerLoad) {
    std::vector<ActivityDraft> drafts;
    for (int i = 0; i < 150; ++i)
        add(task(kToDo, D(1 + i % 28, 3, 1993), D(1 + i % 28, 3, 1993), "Task"), {kUser, kRoom});
    state.selected_resources = {kUser, kRoom, kBob};
    add(task(kToDo, D(2, 3, 1993), D(2, 3, 1993), "Bob's"), {kBob});
    ActivityListBox box(state, &UserConfigRecord::day_view_columns);
    // The range covers all the records, so only the limit can cut the load short.
    ListRequest req = request(D(1, 1, 1900), D(31, 12, 2100));
    box.load(req);
    EXPECT_EQ(box.loaded().records.size(), size_t(kListMaxRecords));
    EXPECT_EQ(box.request().count, kListMaxRecords);
    EXPECT_EQ(box.request().capacity, 288);
    ASSERT_EQ(prompts.shown().size(), 1u) << "one message although two scans met the limit";
    EXPECT_NE(prompts.shown()[0].prompt.text.find("at most 287 Activities"), std::string::npos)
        << prompts.shown()[0].prompt.text;
    // Loading again must report again: the message is held back within one load, not for the life
    // of the box.
    box.load(req);
    EXPECT_EQ(prompts.shown().size(), 2u);
}

// A row is on the own side if the user holds it, or assigned it and flag 0x10 is set; it is on the
// others' side if someone else holds it. So a delegated record is on both, while a copy assigned
// without the flag is only on the others' side. Actions go to holder and assigner alike, with
// fewer for an Event or a done record, and none for a record the user neither holds nor assigned.
TEST_F(ActivityList, TheRowRuleAndTheActionsARowAllows) {
    TaskRecord r = task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "x");
    struct Case {
        const char* what;
        uint32_t resource, assigner;
        uint8_t kind, flags;
        bool own_listed, others_listed;
        RowActions actions;
    };
    const Case cases[] = {
        {"own", kUser, kUser, kSchedule, 0, true, false, {true, true, true}},
        {"own event", kUser, kUser, kEvent, 0, true, false, {true, false, true}},
        {"own done", kUser, kUser, kToDo | kDone, 0, true, false, {false, false, true}},
        {"given to me", kUser, kBob, kToDo, 0, true, false, {true, true, true}},
        {"assigned by me", kRoom, kUser, kSchedule, 0x10, true, true, {true, true, true}},
        {"a copy I assigned", kRoom, kUser, kSchedule, 0, false, true, {true, true, true}},
        {"someone else's", kRoom, kBob, kSchedule, 0x10, false, true, {false, false, false}},
    };
    // One record serves all cases, so the four fields that the rules are tested on are set anew
    // each time.
    for (const Case& c : cases) {
        r.resource = c.resource;
        r.assigner = c.assigner;
        r.kind = c.kind;
        r.flags = c.flags;
        ListRequest own = request(D(4, 4, 1993), D(4, 4, 1993));
        set_request_sides(own, show::kOwn);
        // Starts as a copy of own, so the test also relies on set_request_sides replacing the
        // sides and not adding to them.
        ListRequest others = own;
        set_request_sides(others, show::kOthers);
        EXPECT_EQ(is_listed(r, own), c.own_listed) << c.what;
        EXPECT_EQ(is_listed(r, others), c.others_listed) << c.what;
        const RowActions a = row_actions(r, kUser);
        EXPECT_EQ(a.edit, c.actions.edit) << c.what;
        EXPECT_EQ(a.done, c.actions.done) << c.what;
        EXPECT_EQ(a.remove, c.actions.remove) << c.what;
    }
}

TEST_F(ActivityList, TheDropHitTestGivesTheRowsDateOrTheFirstDate) {
    for (int d = 1; d <= 5; ++d) add(task(kToDo, D(d, 4, 1993), D(d, 4, 1993), "T"), {kUser});
    ActivityListBox box(state, &UserConfigRecord::day_view_columns);
    box.resize(300, 200);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.load(request(D(1, 4, 1993), D(30, 4, 1993)));
    const int h = list_row_height(box.row_look().font);
    // drop_block takes points in the box's coordinates, while rows are counted from the top of the
    // viewport; the origin bridges the two.
    const QPoint origin = box.viewport()->mapTo(&box, QPoint(0, 0));
    const struct {
        int y;
        int day;
    } cases[] = {{0, 1}, {h - 1, 1}, {h, 2}, {4 * h + 1, 5}, {5 * h, 1}, {190, 1}};
    // h - 1 and h lie on either side of the first row border. 5 * h is the first pixel under the
    // fifth and last row, where the request's first date, 1 April, is given in place of a row's.
    for (const auto& c : cases) {
        const DateDropBlock b = box.drop_block(origin + QPoint(5, c.y));
        EXPECT_EQ(b.kind, DateDropBlock::kKindListRow);
        EXPECT_EQ(b.start_date, D(c.day, 4, 1993)) << c.y;
        EXPECT_EQ(b.stop_date, b.start_date);
    }
    // Scrolled by two rows, the first visible row is the third record.
    box.resize(300, 3 * h + 10);
    box.verticalScrollBar()->setValue(2);
    QCoreApplication::processEvents();
    const QPoint o2 = box.viewport()->mapTo(&box, QPoint(0, 0));
    EXPECT_EQ(box.drop_block(o2 + QPoint(5, 1)).start_date, D(3, 4, 1993));
}

TEST_F(ActivityList, HeaderPositionsAreStoredAndResetMendsDamagedOnes) {
    add(task(kToDo, D(4, 4, 1993), D(4, 4, 1993), "A long description & more\tand\nlines"),
        {kUser});
    // A damaged record: above 100 and decreasing.
    state.config.day_view_columns = {5, 180, 33, 20, 70};
    QWidget parent;
    parent.resize(500, 300);
    // The header and the box belong to parent, which deletes them, so neither is deleted here.
    auto* header = new TabSetWnd(&parent);
    header->setGeometry(0, 0, 500, 25);
    auto* box = new ActivityListBox(state, &UserConfigRecord::day_view_columns, &parent);
    box->setGeometry(0, 25, 500, 200);
    box->attach_header(header);
    box->load(request(D(4, 4, 1993), D(4, 4, 1993)));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Drawing the damaged columns clips and does not fail.
    QImage shot = parent.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // Emitting the signal directly plays the user's action; the checks that follow count on the
    // handler having run by the time emit returns.
    emit header->notify(TabSetWnd::kResetRequested);
    EXPECT_EQ(state.config.day_view_columns, kDefaultColumns);
    EXPECT_EQ(header->divider(1).percent, 18);
    // Moving a divider in the header is followed by its own notification, after which the new
    // percentage must stand in the configuration.
    header->set_percent(2, 40);
    emit header->notify(TabSetWnd::kDividersMoved);
    EXPECT_EQ(state.config.day_view_columns[2], 40);
    // Fields of a row line are separated by tabs, so a tab left in the description would push its
    // end into a further field. Tab and line feed become blanks, and the ampersand stays as it is.
    EXPECT_EQ(box->row_lines().value(0).split('\t').value(4),
              "A long description & more and lines");
}

TEST_F(ActivityList, TheListPictureFillsTheColumnsItNames) {
    add(task(kSchedule, D(4, 4, 1993), D(4, 4, 1993), "Review"), {kUser});
    state.start_at(D(4, 4, 1993));
    state.config.type_filter = 0x17;
    // At a width of 800 one percent is 8 pixels, which is what inked multiplies by.
    QImage image(800, 480, QImage::Format_RGB32);
    // A new QImage has undefined pixels; without the fill, inked could find colour nobody drew.
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read.
        QPainter p(&image);
        render_list_picture(p, image.rect(), state);
    }
    // Ink in every column of the record's row (row height 480 / 12 = 40, third row).
    auto inked = [&](int from_percent, int to_percent) {
        // The right end is exclusive, so adjoining columns share no pixel: 33 to 60 percent is x
        // 264 to 479. y starts at 81, one pixel into the row that begins at 80.
        for (int x = from_percent * 8; x < to_percent * 8; ++x)
            for (int y = 81; y < 120; ++y)
                if (image.pixelColor(x, y) != QColor(Qt::white)) return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 5)) << "type";
    EXPECT_TRUE(inked(5, 18)) << "resource";
    EXPECT_TRUE(inked(18, 33)) << "date";
    EXPECT_TRUE(inked(33, 60)) << "times";
    EXPECT_FALSE(inked(60, 70)) << "no priority for a Schedule";
    EXPECT_TRUE(inked(70, 100)) << "description";
}

}  // namespace
}  // namespace varnola
