// The Day view and the Week view through the driver on a calendar set up as the program does
// it: the user, two Resources and another user.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include "dates/caldate.h"
#include "platform/store_files.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/tests/task_builders.h"

namespace varnola {
namespace {

constexpr uint32_t kUser = 0x40000005;
constexpr uint32_t kOther = 0x40000077;

using testing::D;
using testing::task;

class DriverDayWeek : public ::testing::Test {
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
        UserConfigRecord config;
        ASSERT_TRUE(read_config(db, kUser, config));
        config.dialog_defaults = 2;
        ASSERT_TRUE(write_config(db, config));
        ASSERT_EQ(add_resource(db, "Board Room", kUser, &room), ResourceResult::Done);
        ASSERT_EQ(add_resource(db, "Projector", kUser, &projector), ResourceResult::Done);
        QFile ini(testing::settings_dir(home) + "/VARNOLA.INI");
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[TIMEGRANULARITY]\nTIMEGRANULARITY=15\n");
    }
    uint32_t add(TaskRecord r, std::vector<uint32_t> ids) {
        ActivityDraft d{std::move(r), {}};
        EXPECT_TRUE(add_activity(ctx, d, ids));
        return d.record.serial;
    }
    testing::ScriptRun run(const QString& script, const QString& now = "1993-04-04T10:00:00") {
        return testing::run_script(script, home, {}, now);
    }
    QString ids() const {
        return QStringLiteral("0x%1,0x%2,0x%3")
            .arg(room, 8, 16, QChar('0'))
            .arg(projector, 8, 16, QChar('0'))
            .arg(kOther, 8, 16, QChar('0'));
    }

    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
    uint32_t room = 0;
    uint32_t projector = 0;
};

TEST_F(DriverDayWeek, Explore) {
    add(task(TaskRecord::kKindSchedule, D(4, 4, 1993), D(4, 4, 1993), "Budget review"),
        {kUser, room});
    add(task(TaskRecord::kKindToDo, D(4, 4, 1993), D(4, 4, 1993), "File taxes"), {kUser});
    add(task(TaskRecord::kKindEvent, D(4, 4, 1993), D(4, 4, 1993), "Open day"), {kUser});
    const auto r = run("resize VARNOLA 800 600\nselect-resources " + ids() +
                       "\nrun 1505\nstate DAYSVIEWCLASS\nscreenshot VARNOLA /tmp/day800.png\n"
                       "run 1506\nstate 200\nscreenshot VARNOLA /tmp/week800.png\n");
    std::cout << r.out.toStdString();
}

}  // namespace
}  // namespace varnola
