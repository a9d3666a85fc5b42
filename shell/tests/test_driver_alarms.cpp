// Alarms in the running program: the clock text, the alarm dialog and its tune written to a
// WAV file, snooze and dismissal, the new day, and the missed alarms at start.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/sound/sound.h"
#include "shell/alarms.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"

namespace varnola {
namespace {

using testing::make_calendar;
using testing::settings_dir;

// The built program runs as a child process, driven by a script, and is judged by its exit code,
// its printed output and the files it leaves. The fixture makes a calendar and a tune in a
// temporary home; add() can put activities in the calendar before run() starts the child with its
// settings, state and sound output all directed into that home. Script lines such as "clock set"
// move the program's time, so minutes and days pass at once, while "sleep" gives it real time to
// notice the change.
constexpr uint32_t kUser = 0x40000005;

CalDate D(int d, int m) { return CalDate{uint8_t(d), uint8_t(m), 1993}; }
ClockTime T(int h, int m) { return ClockTime{0, uint8_t(m), uint8_t(h), 0}; }

// Lead and unit set how long before the start the alarm rings: a 9:00 start with lead 15 and unit
// 1 rings at 8:45. The stop is an hour after the start, so start.hour must stay below 23.
TaskRecord schedule(CalDate day, ClockTime start, int lead, int unit, const std::string& text) {
    TaskRecord r;
    r.kind = TaskRecord::kKindSchedule;
    r.description = text;
    r.start_date = r.stop_date = day;
    r.start_time = start;
    r.stop_time = T(start.hour + 1, start.minute);
    r.repeat_kind = 1;
    r.priority = 'B';
    r.flags = TaskRecord::kFlagAlarm;
    r.set_alarm_lead(uint16_t(lead));
    r.alarm_unit = uint16_t(unit);
    r.set_tune("Bells");
    return r;
}

class DriverAlarms : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        dir = home.path() + "/cal";
        ASSERT_TRUE(make_calendar(home, dir.toStdString()));
        Profile ini(system_file_io(), (settings_dir(home) + "/VARNOLA.INI").toStdString());
        // Each pair is a note and a length that divides two seconds: 28/6 lasts 333 ms, 33/4 lasts
        // 500 ms and 0/8 is a rest of 250 ms. It has to be in the file before the program starts
        // and offers its tunes.
        ASSERT_EQ(ini.write_string("ALARMTUNES", "Bells", "28/6,33/4,0/8"), 0);
        wav = home.path() + "/tune.wav";
    }
    // The store is local to the call and is gone before run() starts the child on the same
    // calendar. The serial is read from the draft after add_activity() has worked on it.
    uint32_t add(TaskRecord r, std::vector<uint32_t> ids = {kUser}) {
        RecordStore store;
        EXPECT_EQ(store.store_init(34, 34, 4), 0);
        ActivityContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = dir.toStdString();
        ctx.user = kUser;
        ActivityDraft d{std::move(r), {}};
        EXPECT_TRUE(add_activity(ctx, d, ids));
        return d.record.serial;
    }
    testing::ScriptRun run(const QString& script, const QString& now,
                           const QStringList& extra_env = {}) {
        const QString path = home.path() + "/script.txt";
        QFile f(path);
        // Truncating lets one test run several scripts in turn without the tail of a longer one
        // remaining.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(script.toUtf8());
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the windows be driven and grabbed without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_STATE_HOME", home.path() + "/state");
        env.insert("VARNOLA_CONFIG_DIR", settings_dir(home));
        env.insert("HOME", home.path());
        env.insert("VARNOLA_NOW", now);
        env.insert("VARNOLA_SOUND_FILE", wav);
        // The child is not handed the session bus of whoever runs the tests, so a ringing alarm
        // does not reach their desktop through it.
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        // Applied last, so a caller can override the values above. The split is at the first "=":
        // "A=b=c" sets A to "b=c".
        for (const QString& kv : extra_env) env.insert(kv.section('=', 0, 0), kv.section('=', 1));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VARNOLA_BUILD_DIR "/shell/varnola"), QStringList{"--script", path});
        testing::ScriptRun r;
        // After a minute the child is killed, yet the output it had produced is still collected
        // below the "(timed out)" line to show how far the script came.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            r.out = "(timed out)\n";
        }
        r.out += QString::fromUtf8(p.readAllStandardOutput());
        // A crash or a kill has no useful exit code and becomes -1, which fails the callers' check
        // for 0.
        r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }
    // The samples of the WAV file written (after its 44-byte header).
    std::vector<int16_t> wav_samples() {
        // An absent file gives an empty list, which then fails the length check instead of
        // stopping here.
        QFile f(wav);
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray b = f.readAll();
        std::vector<int16_t> s;
        // Samples are 16-bit with the low byte first, so bytes 34 12 in hex become 0x1234. The
        // uint8_t casts prevent a byte of 0x80 or more from being sign-extended over the other
        // half, and an odd last byte is dropped.
        for (qsizetype i = 44; i + 1 < b.size(); i += 2)
            s.push_back(int16_t(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8));
        return s;
    }
    QTemporaryDir home;
    QString dir;
    QString wav;
};

// Positive-going zero crossings over the first 100 ms of sound.
double first_pitch(const std::vector<int16_t>& s) {
    // Skips silence and the faint onset, up to the first sample with an amplitude of 1000. If
    // there is none, a ends at the size, the next loop does not run and the result is 0.
    size_t a = 0;
    while (a < s.size() && std::abs(s[a]) < 1000) ++a;
    int n = 0;
    size_t first = 0, last = 0;
    // Starts at a + 1 because each step looks at the sample before it; min() keeps a short
    // recording in bounds.
    for (size_t i = a + 1; i < std::min(s.size(), a + kSampleRate / 10); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (n++ == 0) first = i;
            last = i;
        }
    }
    // n crossings enclose n - 1 whole periods: 6 crossings spread over 0.05 s give 5 / 0.05 = 100
    // Hz. With fewer than two there is no period to measure, and the division by zero is avoided.
    return n > 1 ? double(n - 1) * kSampleRate / double(last - first) : 0;
}

// The start at 10:00 less a lead of 15 minutes gives 09:45, one second after the clock's start.
// Closing the dialog at 09:50 with 304 ticked snoozes it to 09:55, so 09:54 must pass in silence;
// the second snooze is for one day.
TEST_F(DriverAlarms, ASavedScheduleRingsAtItsMinuteWithItsTune) {
    const testing::ScriptRun r =
        run("clock set 1993-05-10T09:44:59\n"
            "key Ctrl+S\n"
            "wait-open 2025\n"
            "key Ctrl+A 2025/961/200\n"
            "type 2025/961/200 10\n"
            "type 2025/965 Budget meeting\n"
            "click 2025/992\n"
            "wait-open 2022\n"
            "type 2022/1001 15\n"
            "select 2022/1003 Bells\n"
            "click 2022/1\n"
            "wait-closed 2022\n"
            "click 2025/1\n"
            "wait-closed 2025\n"
            "sleep 1100\n"
            "expect VARNOLA alarms 0 09:45 2\n"
            "state StatusWnd\n"
            "clock advance 1\n"
            "wait-open 2024\n"
            "texts 2024\n"
            "expect 2024/304 checked false\n"
            "sleep 800\n"
            "expect VARNOLA lastTune 28/6,33/4,0/8\n"
            "screenshot 2024 alarm_2024.png\n"
            "screenshot StatusWnd alarm_status.png\n"
            "click 2024/304\n"
            "clock set 1993-05-10T09:50:00\n"
            "click 2024/1\n"
            "wait-closed 2024\n"
            "expect VARNOLA alarms 0 09:55 2\n"
            "clock set 1993-05-10T09:54:00\n"
            "sleep 1500\n"
            "expect VARNOLA alarms 0 09:55 2\n"
            "clock set 1993-05-10T09:55:00\n"
            "wait-open 2024\n"
            "click 2024/304\n"
            "key Ctrl+A 2024/302\n"
            "type 2024/302 1\n"
            "select 2024/303 Days\n"
            "click 2024/1\n"
            "wait-closed 2024\n"
            "expect VARNOLA alarms 1 09:55 2\n"
            "quit\n",
            "1993-05-10T09:44:59");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("  306: Schedule\n  301: Budget meeting\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("clock= 9:44:59 AM \n")) << r.out.toStdString();
    // The tune rang twice (the snoozed ring plays it again); the file holds the last one:
    // 333 ms of note 28, 500 ms of note 33 and a 250 ms rest.
    const std::vector<int16_t> s = wav_samples();
    // Each piece is rounded down to whole samples separately, as a single rounding of the 1083 ms
    // total could differ by a sample. A file holding both rings would be twice as long.
    EXPECT_EQ(s.size(), size_t(kSampleRate * 333 / 1000 + kSampleRate / 2 + kSampleRate / 4));
    // The measured 100 ms lie well inside the 333 ms of the first note, so note 33 cannot disturb
    // the pitch; 2 percent allows for crossings being placed on whole samples.
    EXPECT_NEAR(first_pitch(s), note_frequency(28), note_frequency(28) * 0.02);
}

// The last check is Friday 17:00 and the start Monday 09:00; alarms between them are missed. That
// takes in Friday 17:30 and Monday 8:45 (9:00 less 15 minutes), but not Friday 16:30, already
// checked, nor Monday 9:30, which rings later in the run.
TEST_F(DriverAlarms, MissedAlarmsAtStartThenTodayAndTheNewDay) {
    add(schedule(D(7, 5), T(17, 30), 0, 1, "Friday review"));
    add(schedule(D(7, 5), T(16, 30), 0, 1, "Checked already"));
    add(schedule(D(10, 5), T(9, 0), 15, 1, "Monday standup"));
    add(schedule(D(10, 5), T(9, 30), 0, 1, "Still to come"));
    TaskRecord weekly = schedule(D(1, 5), T(11, 0), 0, 1, "Saturday run");
    weekly.flags |= TaskRecord::kFlagRepeats;
    // Weekday 7 is Saturday, counting from Sunday as 1. Of the series, 1 May lies before the last
    // check and 15 May after the start, so just 8 May is missed.
    weekly.repeat_param = 7;
    weekly.repeat_first = D(1, 5);
    weekly.repeat_last = D(31, 12);
    add(weekly);
    add(schedule(D(11, 5), T(0, 5), 0, 1, "Just after midnight"));
    // The moment is kept per calendar directory and user, in the state directory that run() gives
    // the child, so path, directory and user must all match the program's own.
    ASSERT_TRUE(write_last_check((home.path() + "/state/varnola/alarms.ini").toStdString(),
                                 dir.toStdString(), kUser, LocalMoment{1993, 5, 7, 17, 0, 0, 6}));
    const testing::ScriptRun r =
        run("clock set 1993-05-10T09:00:00\n"
            "wait-open 2600\n"
            "texts 2600/2601\n"
            "screenshot 2600 missed_2600.png\n"
            "click 2600/2\n"
            "wait-closed 2600\n"
            "clock set 1993-05-10T09:30:00\n"
            "wait-open 2024\n"
            "expect 2024/301 text Still to come\n"
            "expect VARNOLA helpContext 2024\n"
            "key Escape 2024\n"
            "wait-closed 2024\n"
            "expect VARNOLA alarms 1 09:30 5\n"
            "clock set 1993-05-10T23:59:59\n"
            "sleep 1100\n"
            "clock set 1993-05-11T00:00:00\n"
            "sleep 1100\n"
            "expect CalendarsWnd currentDate 5/11/1993\n"
            "expect CalendarsWnd selection 5/11/1993-5/11/1993\n"
            "expect VARNOLA alarms 0 00:05 7\n"
            "clock set 1993-05-11T00:05:00\n"
            "wait-open 2024\n"
            "expect 2024/301 text Just after midnight\n"
            "click 2024/1\n"
            "quit\n",
            "1993-05-10T09:00:00");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The markers [3] and [4] of the neighbouring script steps enclose the text, so these three
    // rows, in order of time, are proved to be the whole list.
    EXPECT_TRUE(
        r.out.contains("[3] texts 2600/2601\n"
                       "  2601: *  05/07/1993   5:30PM  Schedule  Friday review\n"
                       "  2601:    05/08/1993  11:00AM  Schedule  Saturday run\n"
                       "  2601:    05/10/1993   8:45AM  Schedule  Monday standup\n"
                       "[4]"))
        << r.out.toStdString();
    // The moment of the last check was written at exit.
    LocalMoment last;
    ASSERT_TRUE(read_last_check((home.path() + "/state/varnola/alarms.ini").toStdString(),
                                dir.toStdString(), kUser, last));
    // The value stored before the run was day 7; 11 shows that the program replaced it, using its
    // own clock after midnight.
    EXPECT_EQ(last.day, 11);
}

}  // namespace
}  // namespace varnola
