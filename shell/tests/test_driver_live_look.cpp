// What the preference dialogs change shows at once, end to end: colours and fonts in the Month
// view without a restart, the default priority of the next new ToDo, the working week of the
// Month grid; and the view shown is the one the window, the container and VIEW report.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

#include "platform/profile.h"
#include "platform/store_files.h"
#include "shell/tests/driver_support.h"
#include "shell/tests/store_dump.h"
#include "store/activity_store.h"
#include "store/resources.h"
#include "store/store_ops.h"
#include "store/task_record.h"
#include "store/tests/task_builders.h"

namespace varnola {
namespace {

// Used by add_todo both as the acting user and as the only id in the list handed to add_activity.
constexpr uint32_t kUser = 0x40000005;

// Each test prepares a fresh home directory from inside the test process, through the store and
// the settings file, and then starts the real program on that home. What the program did is read
// back from its output, its screenshots, the settings file and the stored records.
class DriverLiveLook : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        // The Month view first.
        Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
        // The program reads this key when it starts, so the scripts can photograph window 230
        // without first switching the view.
        ASSERT_EQ(ini.write_int("VIEW", "VIEW", 3), 0);
    }
    // Returns nothing because ASSERT_TRUE can only be used in a void function. Call it before run,
    // so that the program finds the record when it opens the calendar.
    void add_todo(CalDate day, const char* text) {
        ActivityContext ctx;
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        ActivityDraft d{testing::task(TaskRecord::kKindToDo, day, day, text), {}};
        ASSERT_TRUE(add_activity(ctx, d, {kUser}));
    }
    testing::ScriptRun run(const QString& script) {
        return testing::run_script(script, home, {}, "1993-05-12T09:44:59");
    }
    QString shot(const char* name) const { return home.path() + "/" + name; }
    // A file that cannot be opened gives an empty text, so a check that an entry is there then
    // fails instead of crashing.
    QString ini_text() const {
        QFile f(testing::settings_dir(home) + "/VARNOLA.INI");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Declared before store and so destroyed after it: the directory is removed only once the
    // store that works in it is gone.
    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
};

// Pixels of a colour, or of small text drawn in it, whose edges blend with the background.
using Near = bool (*)(QColor);
// The limits let half-blended edges through on a white or a yellow ground: magenta mixed evenly
// with white is about (255, 128, 255), with yellow about (255, 128, 128). Plain yellow fails on
// its green of 255, so the coloured cells are not counted as text.
bool magentaish(QColor c) { return c.red() > 200 && c.green() < 140 && c.blue() > 120; }
// An even mix of green and white, about (128, 255, 128), still passes. Yellow does not, as its red
// is 255.
bool greenish(QColor c) { return c.green() > 200 && c.red() < 140 && c.blue() < 140; }
// Exact, unlike the two above: it measures flat filled cells, and edge pixels mixed with text must
// not count.
bool yellow(QColor c) { return c == QColor(255, 255, 0); }
bool grey(QColor c) { return c == QColor(128, 128, 128); }

// A null image has no width or height and gives 0, so a missing screenshot would pass a check for
// "none". That is why the tests assert that the first image was loaded.
int count_pixels(const QImage& image, Near near) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y))) ++n;
    return n;
}

// The rows holding at least one such pixel.
int rows_with(const QImage& image, Near near) {
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixelColor(x, y))) {
                ++rows;
                // One hit is enough; without the break a row would count once for each matching
                // pixel.
                break;
            }
        }
    }
    return rows;
}

TEST_F(DriverLiveLook, ColoursAndFontsShowInTheMonthViewAtOnce) {
    add_todo(CalDate{14, 5, 1993}, "Quarterly report");
    const testing::ScriptRun r =
        run(QStringLiteral("resize VARNOLA 800 600\n"
                           "state 230\n"
                           "screenshot 230 %1\n"
                           "run 1556\n"
                           "wait-open 2053\n"
                           "select 1541 ToDo\n"
                           "key Ctrl+A 706\ntype 706 255\nkey Ctrl+A 707\ntype 707 0\nkey Ctrl+A "
                           "708\ntype 708 255\n"
                           "click 1542\n"
                           "select 1541 Month - Background\n"
                           "key Ctrl+A 706\ntype 706 255\nkey Ctrl+A 707\ntype 707 255\nkey Ctrl+A "
                           "708\ntype 708 0\n"
                           "click 2053/1\n"
                           "wait-closed 2053\n"
                           "screenshot 230 %2\n"
                           "run 1555\n"
                           "wait-open 2051\n"
                           "select 1530 Month - Activities\n"
                           "select 1138 28\n"
                           "click 2051/1\n"
                           "wait-closed 2051\n"
                           "screenshot 230 %3\n"
                           "quit\n")
                .arg(shot("before.png"), shot("coloured.png"), shot("bigger.png")));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("visibleTexts=14: Quarterly report")) << r.out.toStdString();
    const QImage before(shot("before.png")), coloured(shot("coloured.png")),
        bigger(shot("bigger.png"));
    ASSERT_FALSE(before.isNull());
    // The counts can only be compared between pictures of one size. This also catches a missing
    // second picture, whose size would be 0 by 0; a missing third one gives 0 rows and fails the
    // font check.
    ASSERT_EQ(before.size(), coloured.size());
    EXPECT_GT(count_pixels(before, greenish), 20) << "the ToDo in its built-in colour";
    // With none of either colour at the start, what is counted later must come from the dialog.
    EXPECT_EQ(count_pixels(before, magentaish), 0);
    EXPECT_EQ(count_pixels(before, yellow), 0);
    // Without a restart: the ToDo's text in magenta, the cells on yellow.
    EXPECT_GT(count_pixels(coloured, magentaish), 20);
    EXPECT_LT(count_pixels(coloured, greenish), count_pixels(before, greenish));
    // Multiplied before dividing, so little is lost to rounding: a picture of 600 by 300 must hold
    // more than 60000 yellow pixels. Day numbers, texts and lines may take the rest.
    EXPECT_GT(count_pixels(coloured, yellow), coloured.width() * coloured.height() / 3);
    // A larger Activity font: the magenta text takes more rows of the cell.
    EXPECT_GT(rows_with(bigger, magentaish), rows_with(coloured, magentaish) * 3 / 2)
        << rows_with(coloured, magentaish) << " rows before";
    // What the exit writes is what was shown.
    const QString ini = ini_text();
    EXPECT_TRUE(ini.contains("Color0=16711935\n")) << ini.toStdString();
    // Colours are stored as red + 256 * green + 65536 * blue. Yellow is 255 + 65280 = 65535 and
    // magenta 255 + 16711680 = 16711935. Only yellow pins the byte order, since magenta reads the
    // same from both ends.
    EXPECT_TRUE(ini.contains("Color6=65535\n")) << ini.toStdString();
    // The leading line break ties the match to the start of a line, and the first field may hold
    // anything without a comma. The second must be exactly 28, the size chosen in 1138.
    EXPECT_TRUE(ini.contains(QRegularExpression("\nFont2=[^,\n]*,28,"))) << ini.toStdString();
}

TEST_F(DriverLiveLook, PreferencesReachTheNextNewActivityAndTheGridAtOnce) {
    // Priority C (even with Cancel, as the dialog's radio buttons store at once), then Ctrl+T.
    const testing::ScriptRun r =
        run(QStringLiteral("resize VARNOLA 800 600\n"
                           "screenshot 230 %1\n"
                           "run 1528\n"
                           "wait-open 5000\n"
                           "click 1306\n"
                           "click 1317\n"  // Monday is no longer a working day
                           "click 5000/1\n"
                           "wait-closed 5000\n"
                           "screenshot 230 %2\n"
                           "key Ctrl+T VARNOLA\n"
                           "sleep 200\n"
                           "state CalendarsWnd\n"
                           "key Escape\n"
                           "quit\n")
                .arg(shot("worked.png"), shot("monday_off.png")));
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const QRegularExpression prepared("preparedRecord=([0-9a-f]+)");
    const auto m = prepared.match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    const QByteArray record = QByteArray::fromHex(m.captured(1).toLatin1());
    // Must hold before the offsets below are used, as a shorter record would be read past its end.
    ASSERT_EQ(record.size(), int(TaskRecord::kSize));
    EXPECT_EQ(record[TaskRecord::kOffsetPriority], 'C');
    // QByteArray holds plain char, which may be signed; the cast keeps a value of 0x80 or more
    // from turning negative in the comparison.
    EXPECT_EQ(uint8_t(record[TaskRecord::kOffsetKind]), TaskRecord::kKindToDo);
    // The grid greys the Mondays at once: the grey of non-working day numbers grows.
    const QImage worked(shot("worked.png")), monday_off(shot("monday_off.png"));
    ASSERT_FALSE(worked.isNull());
    // Compared with the first picture instead of a fixed number, since days that were already
    // non-working may be grey there too.
    EXPECT_GT(count_pixels(monday_off, grey), count_pixels(worked, grey));
}

// Unticking 1325 takes dialogDefaults from 3 to 2, so it clears the bit worth 1 and leaves the one
// worth 2. Both new activities must then open with their private box unticked, and only the
// Schedule gets it ticked by hand.
TEST_F(DriverLiveLook, PrivacyIsShownAndSetInTheDialogs) {
    const testing::ScriptRun r =
        run("expect UserConfig dialogDefaults 3\n"
            "run 1528\n"
            "wait-open 5000\n"
            "expect 1325 checked true\n"
            "click 1325\n"
            "click 5000/1\n"
            "wait-closed 5000\n"
            "expect UserConfig dialogDefaults 2\n"
            // The next new Schedule opens public; the box makes it private.
            "key Ctrl+S VARNOLA\n"
            "wait-open 2025\n"
            "expect 2025/996 checked false\n"
            "type 2025/965 Appraisal\n"
            "click 2025/996\n"
            "click 2025/1\n"
            "wait-closed 2025\n"
            "key Ctrl+T VARNOLA\n"
            "wait-open 2009\n"
            "expect 2009/1041 checked false\n"
            "type 2009/1020 Public errand\n"
            "key Return 2009/1020\n"
            "wait-closed 2009\n"
            "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    const std::vector<QByteArray> tasks =
        testing::dump_records(QString::fromStdString(dir), "tasks");
    // The fixture stores no activity itself, so the two records are the ones saved in the dialogs,
    // Schedule first. The count is asserted because both are indexed below.
    ASSERT_EQ(tasks.size(), 2u) << r.out.toStdString();
    EXPECT_EQ(uint8_t(tasks[0][TaskRecord::kOffsetKind]), TaskRecord::kKindSchedule);
    // The literal 0x08 pins the bit as it is stored on disk, so giving the constant another value
    // fails here.
    EXPECT_EQ(uint8_t(tasks[0][TaskRecord::kOffsetFlags]) & TaskRecord::kFlagPrivate, 0x08);
    EXPECT_EQ(uint8_t(tasks[1][TaskRecord::kOffsetFlags]) & TaskRecord::kFlagPrivate, 0);
}

// Help is opened while the font dialog is still up and must show that dialog's own context. The
// password dialog is cancelled, so nothing is changed, and the last part looks for the command
// among those a function key can be given.
TEST_F(DriverLiveLook, PasswordIsOfferedAndTheFontDialogHasItsOwnHelp) {
    const testing::ScriptRun r =
        run("run 1555\n"
            "wait-open 2051\n"
            "expect VARNOLA helpContext 2051\n"
            "click 2051/1038\n"
            "wait-open HelpViewer\n"
            "expect HelpViewer context 2051\n"
            "click 2051/2\n"
            "wait-closed 2051\n"
            "popup 3007\n"
            "expect 1529 text &Password...\n"
            "menu 1529\n"
            "wait-open 2020\n"
            "click 2020/2\n"
            "wait-closed 2020\n"
            "run 1557\n"
            "wait-open 2056\n"
            "texts 2056/1191\n"
            "click 2056/2\n"
            "wait-closed 2056\n"
            "quit\n");
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString();
    // The line break ends the match right after the word, so the menu's form of the text, with its
    // dots, would not pass.
    EXPECT_TRUE(r.out.contains("1191:   Password\n")) << r.out.toStdString();
}

TEST_F(DriverLiveLook, TheViewShownIsTheOneReportedAndWritten) {
    struct Case {
        const char* stored;  // VIEW of section VIEW; nullptr: no key
    };
    // 1 to 6 stand for themselves, a missing key gives 2, and both 0 and 9 fall back to 1. All
    // cases share one home, so each pass must set or delete the key that the last exit wrote.
    const Case cases[] = {{nullptr}, {"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"0"}, {"9"}};
    for (const Case& c : cases) {
        Profile ini(system_file_io(), (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
        if (c.stored) {
            ASSERT_EQ(ini.write_string("VIEW", "VIEW", c.stored), 0);
        } else {
            ini.delete_key("VIEW", "VIEW");
            // Proves the key is gone before the program starts. The section's own heading does not
            // match, as it has no equals sign.
            ASSERT_FALSE(ini_text().contains("VIEW=")) << ini_text().toStdString();
        }
        // "0" becomes 1 here, while "9" stays 9 and is turned into 1 by the next line.
        const int asked = !c.stored ? 2 : std::max(1, std::atoi(c.stored));
        const int shown = asked <= 6 ? asked : 1;
        const testing::ScriptRun r = run(QStringLiteral("expect VARNOLA viewMode %1\n"
                                                        "expect CalendarsWnd viewMode %1\n"
                                                        "quit\n")
                                             .arg(shown));
        EXPECT_EQ(r.exit_code, 0) << (c.stored ? c.stored : "none") << r.out.toStdString();
        // The exit writes the view that was shown, not the value found: a stored 9 must come back
        // as VIEW=1. A SHOW line may stand between the heading and the key.
        EXPECT_TRUE(ini_text().contains(
            QRegularExpression(QStringLiteral("\\[VIEW\\]\n(SHOW=\\d\n)?VIEW=%1\n").arg(shown))))
            << (c.stored ? c.stored : "none") << "\n"
            << ini_text().toStdString();
    }
}

}  // namespace
}  // namespace varnola
