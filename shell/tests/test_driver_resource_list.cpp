// The Resource List through the driver on a calendar set up as the program does it: its rows
// choose whose Activities the Month view lists, and New... adds a Resource to the store.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>

#include "platform/store_files.h"
#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/tests/task_builders.h"

namespace varnola {
namespace {

constexpr uint32_t kUser = 0x40000005;

using testing::D;
using testing::task;

class DriverResourceList : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        const CalendarDb db{store, dir};
        ASSERT_EQ(add_resource(db, "Board Room", kUser, &room), ResourceResult::Done);
        ASSERT_EQ(add_resource(db, "Projector", kUser, &projector), ResourceResult::Done);
    }
    void add(TaskRecord r, std::vector<uint32_t> ids) {
        ActivityDraft d{std::move(r), {}};
        EXPECT_TRUE(add_activity(ctx, d, ids));
    }
    testing::ScriptRun run(const QString& script) {
        return testing::run_script(script, home, {}, "1993-01-10T10:00:00");
    }

    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
    uint32_t room = 0;
    uint32_t projector = 0;
};

TEST_F(DriverResourceList, SelectedRowsReachTheMonthViewAndNewAddsTheNextId) {
    add(task(TaskRecord::kKindSchedule, D(12, 1, 1993), D(12, 1, 1993), "Board meeting"), {room});
    add(task(TaskRecord::kKindSchedule, D(14, 1, 1993), D(14, 1, 1993), "Slides"), {projector});
    const auto r = run(
        "resize VARNOLA 800 600\nrun 1507\n"
        "run 1514\nwait-open ResourceList\nexpect 3007/1514 checked true\n"
        "expect CalendarsWnd selectedResources 0x40000005\n"
        "toggle ResourceList/100 Board Room\n"
        "toggle ResourceList/100 Projector\n"
        "expect CalendarsWnd selectedResources 0x40000005,0x81000006,0x81000007\n"
        "state 230\n"
        "toggle ResourceList/100 Projector\n"
        "expect CalendarsWnd selectedResources 0x40000005,0x81000006\n"
        "state 230\n"
        "screenshot ResourceList resource_list_window.png\n"
        "click ResourceList/14\nwait-open 2064\n"
        "screenshot 2064 resource_dialog.png\n"
        "answer ok\nclick 2064/1\n"
        "expect-message Invalid Resource name.\n"
        "type 2064/101 Room 1\nclick 2064/1\nwait-closed 2064\n"
        "click ResourceList/2\nwait-closed ResourceList\nexpect 3007/1514 checked false\nquit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QString out = r.out;
    const qsizetype first = out.indexOf("[10] state 230");
    const qsizetype second = out.indexOf("[13] state 230");
    ASSERT_TRUE(first > 0 && second > first) << out.toStdString();
    const QString both = out.mid(first, second - first);
    const QString one = out.mid(second);
    EXPECT_TRUE(both.contains("12: Board meeting") && both.contains("14: Slides"))
        << both.toStdString();
    EXPECT_TRUE(one.contains("12: Board meeting") && !one.contains("Slides")) << one.toStdString();
    EXPECT_EQ(find_by_name(CalendarDb{store, dir}, "Room 1", NameScope::ResourcesOnly),
              0x81000008u);
}

// The res set as `varnola-store dump` prints it: the short name of every id.
std::map<uint32_t, QString> res_names(const std::string& dir) {
    std::map<uint32_t, QString> out;
    for (const QByteArray& b : testing::dump_records(QString::fromStdString(dir), "res"))
        if (b.size() == int(ResourceRecord::kSize))
            out[testing::u32_at(b, ResourceRecord::kOffsetId)] =
                QString::fromLatin1(b.constData() + ResourceRecord::kOffsetDescription);
    return out;
}

TEST_F(DriverResourceList, BeyondThirtyTwoOnlyTheMessageAndTheIdsInRowOrder) {
    const CalendarDb db{store, dir};
    std::vector<uint32_t> rooms;
    for (int i = 1; i <= 31; ++i) {
        uint32_t id = 0;
        char name[16];
        std::snprintf(name, sizeof name, "Room %02d", i);
        ASSERT_EQ(add_resource(db, name, kUser, &id), ResourceResult::Done);
        rooms.push_back(id);
    }
    // The user and 31 more, chosen out of row order; the 33rd is refused with one message.
    QString script = "run 1514\nwait-open ResourceList\n";
    for (int i = 29; i >= 1; --i)
        script += QStringLiteral("toggle ResourceList/100 Room %1\n").arg(i, 2, 10, QChar('0'));
    script += "toggle ResourceList/100 Projector\ntoggle ResourceList/100 Board Room\n";
    QStringList ids{"0x40000005", "0x81000006", "0x81000007"};
    for (int i = 0; i < 29; ++i)
        ids << QStringLiteral("0x%1").arg(rooms[size_t(i)], 8, 16, QChar('0'));
    script += "expect CalendarsWnd selectedResources " + ids.join(',') + "\n";
    script +=
        "answer ok\ntoggle ResourceList/100 Room 30\n"
        "expect-message Maximum 32 resources can be selected at any time.\\nExtra selections "
        "ignored.\n"
        "expect CalendarsWnd selectedResources " +
        ids.join(',') +
        "\n"
        "state ResourceList/100\nquit\n";
    const auto r = run(script);
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_EQ(r.out.count("message \""), 1) << r.out.toStdString();
    // The refused row is not left selected.
    const QString selected = r.out.section("selected=", -1).section('\n', 0, 0);
    EXPECT_FALSE(selected.contains("Room 30")) << selected.toStdString();
}

TEST_F(DriverResourceList, NewEditAndDeleteChangeTheFocusedRowsRecordBesideAUserOfTheSameName) {
    // A User named like the Board Room, listed before it.
    {
        const CalendarDb db{store, dir};
        ResourceRecord user;
        user.id = 0x40000006;
        user.description = "Board Room";
        user.value142 = 2;
        OpenSets sets(db, {kResFile});
        ASSERT_TRUE(sets.ok());
        const ResourceRecord::Bytes bytes = encode_resource(user);
        ASSERT_EQ(locked_write(store, [&] { return store.rec_add(kResFile, bytes.data()); }), 0);
    }
    add(task(TaskRecord::kKindSchedule, D(12, 1, 1993), D(12, 1, 1993), "Board meeting"), {room});
    const auto before = res_names(dir);
    const auto r =
        run("resize VARNOLA 800 600\nrun 1507\n"
            "run 1514\nwait-open ResourceList\n"
            // New...: the next free id.
            "click ResourceList/14\nwait-open 2064\n"
            "type 2064/101 Room 1\nclick 2064/1\nwait-closed 2064\n"
            // The User's row (the first "Board Room") offers neither Edit nor Delete.
            "select ResourceList/100 Board Room\n"
            "expect ResourceList/15 enabled false\nexpect ResourceList/16 enabled false\n"
            "toggle ResourceList/100 Board Room\n"
            "expect CalendarsWnd selectedResources 0x40000005\n"
            // The Resource's row, next below: Edit renames that record.
            "key Down ResourceList/100\n"
            "expect ResourceList/15 enabled true\n"
            "click ResourceList/15\nwait-open 2064\n"
            "key Ctrl+A 2064/101\ntype 2064/101 Hall\nclick 2064/1\nwait-closed 2064\n"
            "toggle ResourceList/100 Hall\n"
            "expect CalendarsWnd selectedResources 0x40000005,0x81000006\n"
            "state 230\n"
            // Delete of the selected Resource: gone from the list and from the Month view.
            "answer yes\nclick ResourceList/16\n"
            "expect CalendarsWnd selectedResources 0x40000005\n"
            "state 230\n"
            "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QStringList months = r.out.split("state 230");
    ASSERT_EQ(months.size(), 3) << r.out.toStdString();
    EXPECT_TRUE(months[1].contains("12: Board meeting")) << months[1].toStdString();
    EXPECT_FALSE(months[2].contains("Board meeting")) << months[2].toStdString();
    auto want = before;
    want.erase(room);
    want[0x81000008] = "Room 1";
    EXPECT_EQ(res_names(dir), want) << r.out.toStdString();
    EXPECT_EQ(res_names(dir).at(0x40000006), "Board Room");
}

}  // namespace
}  // namespace varnola
