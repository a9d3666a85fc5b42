// Desktop notifications of a ringing alarm: a private session bus (dbus-daemon) with a fake
// notification server in the test, and the program's alarm service over a small calendar.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/clock.h"
#include "platform/record_store.h"
#include "shell/alarms.h"
#include "shell/desktop_notifier.h"
#include "shell/main_window.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "views/view_container.h"

namespace varnola {
namespace {

constexpr uint32_t kUser = 0x40000005;

// org.freedesktop.Notifications as far as the program uses it.
class FakeServer : public QDBusVirtualObject {
  public:
    // Set before the object is registered; it decides whether "body-markup" is announced, and so
    // whether the body is expected escaped.
    bool markup = false;
    // One entry is added per Notify, so the size of this list is also the count of notifications;
    // actions holds just the latest call's.
    QStringList bodies;
    QList<QVariantMap> hints;
    QStringList actions;
    QList<uint> closed;
    // Every Notify is answered with this same id, which the test then uses in its ActionInvoked
    // signal and expects back in CloseNotification.
    uint next_id = 7;

    QString introspect(const QString&) const override { return QString(); }
    // Calls are told apart by member name alone. Returning true means a reply has been sent; false
    // makes QtDBus answer the caller with an error.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        if (m.member() == "GetCapabilities") {
            QStringList caps{"actions", "body"};
            if (markup) caps << "body-markup";
            bus.send(m.createReply(QVariant(caps)));
            return true;
        }
        if (m.member() == "Notify") {
            // By position, 3 is the summary, 4 the body, 5 the actions and 6 the hints. value()
            // yields an invalid QVariant for an absent argument instead of reading past the end.
            const QList<QVariant> a = m.arguments();
            bodies << a.value(4).toString();
            actions = a.value(5).toStringList();
            // A nested a{sv} map arrives as a QDBusArgument, so it has to be demarshalled by
            // qdbus_cast.
            hints << qdbus_cast<QVariantMap>(a.value(6));
            EXPECT_EQ(a.value(3).toString(), "Varnola - Alarm");
            bus.send(m.createReply(QVariant(next_id)));
            return true;
        }
        if (m.member() == "CloseNotification") {
            closed << m.arguments().value(0).toUInt();
            bus.send(m.createReply());
            return true;
        }
        return false;
    }
};

// dbus-daemon --session of our own; its address, or empty when it cannot start.
class PrivateBus {
  public:
    PrivateBus() {
        // --nofork keeps the daemon as our direct child, so that terminate() reaches it; the
        // address is printed to descriptor 1, its standard output.
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        if (!daemon_.waitForStarted(5000)) return;
        QDeadlineTimer until(10000);
        while (!daemon_.canReadLine() && !until.hasExpired()) daemon_.waitForReadyRead(100);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // A polite stop gets three seconds before the kill; the last wait reaps the process before
    // QProcess is destroyed.
    ~PrivateBus() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) daemon_.kill();
        daemon_.waitForFinished(3000);
    }
    QString address() const { return address_; }

  private:
    QProcess daemon_;
    QString address_;
};

// The activity lasts one hour, so schedule(9, 45, ...) ends at 10:45; hour must stay below 23 for
// the end to fall on the same day.
TaskRecord schedule(int hour, int minute, const std::string& text) {
    TaskRecord r;
    r.kind = TaskRecord::kKindSchedule;
    r.description = text;
    r.start_date = r.stop_date = CalDate{10, 5, 1993};
    r.start_time = ClockTime{0, uint8_t(minute), uint8_t(hour), 0};
    r.stop_time = ClockTime{0, uint8_t(minute), uint8_t(hour + 1), 0};
    r.repeat_kind = 1;
    r.flags = TaskRecord::kFlagAlarm;
    r.alarm_unit = 1;
    return r;
}

// Returns as soon as done() holds, without processing events if it holds already. The last call of
// done() counts a change made in the final slice before the deadline.
bool wait_until(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer until(ms);
    while (!done() && !until.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// QApplication keeps references to argc and argv, so they live at namespace scope and outlast each
// application object.
int argc_ = 1;
char arg0_[] = "test_alarm_notifications";
char* argv_[] = {arg0_, nullptr};

// The program's alarm service over a calendar with two alarms (09:45 and 09:50).
struct Program {
    explicit Program(QTemporaryDir& home) : clock(LocalMoment{1993, 5, 10, 9, 44, 0, 2}, false) {
        const QString dir = home.path() + "/cal";
        EXPECT_TRUE(testing::make_calendar(home, dir.toStdString()));
        EXPECT_EQ(store.store_init(34, 34, 4), 0);
        ActivityContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = dir.toStdString();
        ctx.user = kUser;
        for (const TaskRecord& r : {schedule(9, 45, "<b>x</b> & co"), schedule(9, 50, "Second")}) {
            ActivityDraft d{r, {}};
            EXPECT_TRUE(add_activity(ctx, d, {kUser}));
        }
        // Installed before the view state and window are built, so that they start in 1993 at
        // 09:44, a minute before the first alarm.
        set_program_clock(&clock);
        ViewState state;
        state.start_at(CalDate{10, 5, 1993});
        state.store = &store;
        state.calendar_dir = ctx.calendar_dir;
        state.user = kUser;
        state.regional.iTime = 1;
        window = std::make_unique<MainWindow>(MainWindowContext{});
        container = new ViewContainer(state);
        window->set_view_container(container);
        alarms = new AlarmService(*window, *container, {});
    }
    ~Program() {
        // The window goes while the clock is still installed, so its teardown can still ask for
        // the time; the clock member itself is destroyed later.
        window.reset();
        set_program_clock(nullptr);
    }
    OffsetClock clock;
    RecordStore store;
    std::unique_ptr<MainWindow> window;
    ViewContainer* container = nullptr;
    AlarmService* alarms = nullptr;
};

class AlarmNotifications : public ::testing::TestWithParam<bool> {};

TEST_P(AlarmNotifications, OneNotifyWhileMinimisedNoneWhileShownClosedWithTheDialog) {
    PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "a private bus (dbus-daemon) could not start";
    // Must precede whatever connects to the session bus, or the program would talk to the real
    // desktop.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QTemporaryDir home;
    qputenv("XDG_STATE_HOME", (home.path() + "/state").toUtf8());
    QApplication app(argc_, argv_);
    FakeServer fake;
    fake.markup = GetParam();
    // A named connection of its own makes the server a separate peer on the bus from the program.
    QDBusConnection server = QDBusConnection::connectToBus(bus.address(), "fake-server");
    ASSERT_TRUE(server.isConnected());
    ASSERT_TRUE(server.registerVirtualObject("/org/freedesktop/Notifications", &fake));
    // The name is claimed last, so a caller that finds the service also finds its object.
    ASSERT_TRUE(server.registerService("org.freedesktop.Notifications"));

    Program p(home);
    p.window->showMinimized();
    p.alarms->start();
    p.clock.set(LocalMoment{1993, 5, 10, 9, 45, 0, 2});
    // Calling tick() directly makes the alarm due at 09:45 ring now, with no wait for a timer.
    p.alarms->tick();
    ASSERT_NE(p.alarms->dialog(), nullptr);
    ASSERT_TRUE(wait_until([&] { return !fake.bodies.isEmpty(); }));
    EXPECT_EQ(fake.bodies.front().toStdString(),
              GetParam() ? "Schedule, 9:45, &lt;b&gt;x&lt;/b&gt; &amp; co"
                         : "Schedule, 9:45, <b>x</b> & co");
    // Actions travel as pairs of key and label: "default" is the key that ActionInvoked returns,
    // "Open" the text shown.
    EXPECT_EQ(fake.actions, (QStringList{"default", "Open"}));
    // Urgency 2 is the critical level of the notification specification.
    EXPECT_EQ(fake.hints.front().value("urgency").toInt(), 2);
    EXPECT_EQ(fake.hints.front().value("desktop-entry").toString(), "varnola-varnola");
    // "Open" brings the window back with the dialog.
    QDBusMessage open = QDBusMessage::createSignal(
        "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    open << uint(7) << QString("default");
    ASSERT_TRUE(server.send(open));
    EXPECT_TRUE(wait_until([&] { return !p.window->isMinimized(); }));
    ASSERT_NE(p.alarms->dialog(), nullptr);
    p.alarms->dialog()->reject();
    ASSERT_TRUE(wait_until([&] { return !fake.closed.isEmpty(); }));
    EXPECT_EQ(fake.closed, QList<uint>{7});

    // Shown: the dialog alone.
    p.window->showNormal();
    p.clock.set(LocalMoment{1993, 5, 10, 9, 50, 0, 2});
    p.alarms->tick();
    ASSERT_NE(p.alarms->dialog(), nullptr);
    wait_until([] { return false; }, 1000);  // what would be sent has arrived by then
    // Still the single entry from 09:45: the 09:50 alarm opened its dialog without adding another.
    EXPECT_EQ(fake.bodies.size(), 1);
    p.alarms->dialog()->accept();
}

INSTANTIATE_TEST_SUITE_P(Markup, AlarmNotifications, ::testing::Bool());

// The socket path does not exist, so connecting fails; the test covers notify(), a close() with no
// notification accepted before it, and whatever events they leave queued.
TEST(AlarmNotificationsNoBus, NothingHappensAndNothingWaits) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnola/bus");
    QApplication app(argc_, argv_);
    DesktopNotifier n;
    n.notify("Varnola - Alarm", "Schedule, 09:45, x");
    n.close();
    QCoreApplication::processEvents();
}

}  // namespace
}  // namespace varnola
