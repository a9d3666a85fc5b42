// Each printout through the running program: the Print dialog opened from the menu, the type
// chosen, its options set in its options dialog, the paper set in Printer Setup, the job
// printed to PDF; the PDF read back by word position against the Activities `varnola-store
// dump` lists for the calendar.

#include <gtest/gtest.h>

#include <QDate>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "platform/profile.h"
#include "platform/store_files.h"
#include "platform/tests/child_process.h"
#include "print/tests/pdf_checks.h"
#include "print/tests/private_cupsd.h"
#include "print/tests/small_calendar.h"
#include "shell/tests/driver_support.h"
#include "store/activity_store.h"
#include "store/resource_record.h"
#include "store/resources.h"
#include "store/store_ops.h"

namespace varnola {
namespace {

using testing::PdfWord;

// Fills a small calendar, prints it by script on Letter and on landscape A4, and compares the
// words and ink of the PDFs with the stored Activities. SetUp reads the calendar back through the
// dump tool into Stored entries, from which the tests build the texts they expect. print_both
// returns the two documents in the order of kPapers, so one index serves both, and check_document
// tests what the layouts have in common before a test turns to its own. The last test stands apart
// and checks the preview box for an envelope.
constexpr uint32_t kUser = 0x40000005;
constexpr uint32_t kBob = 0x40000006;

const QString kSquare = QString::fromUtf8("\u25A0");
const QString kCircle = QString::fromUtf8("\u25CF");
const QString kDiamond = QString::fromUtf8("\u25C6");

// ---- what the store holds, as `varnola-store dump` prints it ----

struct Stored {
    uint32_t resource = 0;
    QString kind;  // "Schedule", "ToDo", "Event"
    bool done = false, is_private = false, repeats = false;
    QString description;
    // repeat_first and repeat_last are filled from a "repeat" line and used when repeats is set;
    // otherwise start and stop give the days.
    QDate start, stop, repeat_first, repeat_last;
    QTime from, to;
    // The days it falls on: every day from start to stop, or each week of its repeat.
    std::vector<QDate> days() const {
        // Both ends count. A weekly repeat from 3 May to 31 May gives the 3rd, 10th, 17th, 24th
        // and 31st. Steps of seven days are all that is understood, so a calendar with another
        // kind of repeat needs more here.
        std::vector<QDate> out;
        if (repeats) {
            for (QDate d = repeat_first; d <= repeat_last; d = d.addDays(7)) out.push_back(d);
        } else {
            for (QDate d = start; d <= stop; d = d.addDays(1)) out.push_back(d);
        }
        return out;
    }
    // Goes by days(), so a repeating Activity is matched by its repeat and not by its start and
    // stop.
    bool on(QDate d) const {
        for (QDate x : days())
            if (x == d) return true;
        return false;
    }
};

// The day comes first. Text without exactly three parts gives a null date.
QDate dump_date(const QString& s) {  // "3.5.1993"
    const QStringList p = s.split('.');
    return p.size() == 3 ? QDate(p[2].toInt(), p[1].toInt(), p[0].toInt()) : QDate();
}

// The dump runs as a separate process on the calendar's files, so the expectations do not come
// from the store object the test wrote with. Its exit code is not looked at; SetUp checks the
// number of records instead.
std::vector<Stored> stored_tasks(const std::string& dir) {
    const testing::ChildRun dumped =
        testing::run_child({VARNOLA_BUILD_DIR "/tools/varnola-store", "dump", dir, "tasks"});
    std::vector<Stored> out;
    // Two blanks, a name of one or two words, at least two blanks and the value. The words of a
    // name are parted by a single blank, so the wider gap marks its end.
    static const QRegularExpression field(R"(^  (\S+(?: \S+)?)\s{2,}(.*)$)");
    for (const QString& line : QString::fromStdString(dumped.out).split('\n')) {
        // Opens a new entry, which the field lines fill until the next such line.
        if (line.startsWith("tasks record ")) {
            out.emplace_back();
            continue;
        }
        const auto m = field.match(line);
        // Field lines before the first record belong to nothing, and back() must not be called on
        // an empty vector.
        if (out.empty() || !m.hasMatch()) continue;
        Stored& s = out.back();
        const QString name = m.captured(1), value = m.captured(2);
        if (name == "resource") {
            s.resource = value.toUInt(nullptr, 16);
        } else if (name == "kind") {
            // The kind is the second word of the value, freed of a comma that may follow it;
            // "done" is looked for in the whole value.
            s.kind = value.section(' ', 1, 1).remove(',');
            s.done = value.contains("done");
        } else if (name == "description") {
            // Takes off the first and the last character, which enclose the text in the dump.
            s.description = value.mid(1, value.size() - 2);
        } else if (name == "start" || name == "stop") {
            // Both lines hold a date, a blank and a time, so one piece of code reads them and the
            // name selects the fields to set.
            const QDate d = dump_date(value.section(' ', 0, 0));
            const QTime t = QTime::fromString(value.section(' ', 1, 1), "HH:mm:ss");
            (name == "start" ? s.start : s.stop) = d;
            (name == "start" ? s.from : s.to) = t;
        } else if (name == "flags") {
            s.repeats = value.contains("repeats");
            s.is_private = value.contains("private");
        } else if (name == "repeat") {
            // "kind 1, parameter 2, 3.5.1993 to 31.5.1993": weekly from the first date.
            static const QRegularExpression range(R"((\d+\.\d+\.\d+) to (\d+\.\d+\.\d+))");
            // Without a match the captures are empty and both dates become null.
            const auto r = range.match(value);
            s.repeat_first = dump_date(r.captured(1));
            s.repeat_last = dump_date(r.captured(2));
        }
    }
    return out;
}

// "9:00AM", or with `pad` "9:00AM" as " 9:00AM" (the compact column form).
QString clock(QTime t, bool pad = false) {
    // Hours 0 and 12 both show as 12: 0:05 is 12:05AM and 13:30 is 1:30PM. With pad the hour takes
    // two places, filled with a blank.
    const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2%3")
        .arg(h, pad ? 2 : 1, 10, QChar(' '))
        .arg(t.minute(), 2, 10, QChar('0'))
        .arg(t.hour() < 12 ? "AM" : "PM");
}
// The C locale gives English names whatever the machine's language.
QString long_day(QDate d) {  // "Monday, May 3, 1993"
    return QLocale::c().toString(d, "dddd, MMMM d, yyyy");
}

// ---- the program's run ----

struct PaperRun {
    // Goes into failure messages and into the names of the kept PDFs and images.
    const char* name;
    const char* setup;  // the Printer Setup steps inside 2031, none for the start printer
    // 300 units to the inch: Letter is 612 points, 612 / 72 * 300 = 2550, and the long side of A4
    // is 842 points, about 3508.
    double width;       // printer units
    // A prefix is enough, since pdfinfo puts a unit after the numbers.
    const char* size;   // pdfinfo's "Page size" start, in points
};
// The order is relied on: print_both takes the setup of entry 1 for its second job, and tests
// treat index 0 as the portrait page.
const PaperRun kPapers[] = {
    {"letter", "", 2550, "612 x 792"},
    {"a4_landscape",
     "click 262\nwait-open 2004\nclick 381\nwait-open PageSetup\nselect 382 A4\nclick 384\n"
     "click PageSetup/1\nwait-closed PageSetup\nclick 2004/1\nwait-closed 2004\n",
     3508, "842 x 595"},
};

struct Printed {
    // One list of words per page; the number of lists is compared with the page count expected.
    std::vector<std::vector<PdfWord>> pages;
    std::map<QString, QString> info;
    QString path;
};

class DriverPrintLayouts : public ::testing::Test {
  protected:
    // The order matters: the Resources must exist before Activities are filed under them, and the
    // dump comes last so that it holds everything.
    void SetUp() override {
        qputenv("CUPS_SERVER", (home.path() + "/no-cups.sock").toLocal8Bit());
        ASSERT_TRUE(home.isValid());
        dir = (home.path() + "/cal").toStdString();
        ASSERT_TRUE(testing::make_calendar(home, dir, "Ann Smith"));
        ASSERT_EQ(store.store_init(34, 34, 4), 0);
        ctx.store = &store;
        ctx.calendar_dir = dir;
        ctx.user = kUser;
        // The id is assigned by add_resource, so the tests use the member room and no constant.
        ASSERT_EQ(add_resource(CalendarDb{store, dir}, "Room 4", kUser, &room),
                  ResourceResult::Done);
        // Another User of the calendar.
        ASSERT_EQ(store.set_open(calendar_file_def(kResFile, dir)), 0);
        ResourceRecord bob;
        bob.id = kBob;
        bob.description = "Bob Jones";
        // Written as a plain record to give this User the fixed id kBob. The file is open just for
        // this one addition and closed again before the Activities are added.
        ASSERT_EQ(store.rec_add(kResFile, encode_resource(bob).data()), 0);
        store.set_close(calendar_file_def(kResFile, dir));
        testing::add_small_calendar(
            [this](const TaskRecord& r, const std::vector<uint32_t>& ids, uint32_t as) {
                // A copy, so that an Activity can be added on behalf of another user while ctx
                // itself stays with kUser. Who adds it matters for the private ones.
                ActivityContext c = ctx;
                c.user = as;
                ActivityDraft d{r, {}};
                EXPECT_TRUE(add_activity(c, d, ids));
            },
            kUser, room, kBob);
        Profile profile(system_file_io(),
                        (testing::settings_dir(home) + "/VARNOLA.INI").toStdString());
        ASSERT_EQ(profile.write_int("VIEW", "VIEW", 3), 0);  // the Month view
        stored = stored_tasks(dir);
        // Guards the parser: if the dump's form changed and nothing were read, the expected texts
        // would be empty too.
        ASSERT_EQ(stored.size(), 5u);
    }

    // Opens Print from the menu with the user, the Room and Bob selected, chooses `type`,
    // sets its options and prints on Letter with Ctrl held (the dialog stays), then sets A4
    // landscape up, which gives the type its defaults again (`expect_defaults`), sets the
    // options once more and prints; both PDFs read back.
    std::vector<Printed> print_both(const QString& type, const QString& options,
                                    const QString& expect_after_options,
                                    const QString& expect_defaults = {}) {
        // Two names, so that the second job does not replace the first PDF before it is read.
        const QString letter = home.path() + "/letter.pdf", a4 = home.path() + "/a4.pdf";
        // The ids are padded with zeros to eight hexadecimal digits.
        QString script = QStringLiteral("select-resources 0x%1,0x%2\n")
                             .arg(room, 8, 16, QChar('0'))
                             .arg(kBob, 8, 16, QChar('0'));
        // Each answer-file step names the PDF before the click on 431 that starts the job. The
        // options and their check appear twice, because the change of paper has reset them in
        // between.
        script += "menu 1516\nwait-open 2031\nselect 430 " + type + "\n" + options +
                  expect_after_options + "answer-file " + letter +
                  "\nkey-down Ctrl 2031/431\nclick 431\nkey-up Ctrl 2031/431\n"
                  // The job runs with the dialog disabled; Ctrl kept it open after.
                  "wait-state 2031 enabled true 30000\nexpect 2031 visible true\n" +
                  kPapers[1].setup + "expect Printer paper A4\n" + expect_defaults + options +
                  expect_after_options + "answer-file " + a4 +
                  "\nclick 431\nwait-closed 2031 30000\nquit\n";
        const testing::ScriptRun r = testing::run_script(script, home, {}, "1993-05-12T09:44:59");
        // EXPECT, as this function returns a value. After a failed run the PDFs are still read, so
        // callers must check the page count before they index.
        EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
        std::vector<Printed> out;
        for (const QString& path : {letter, a4}) {
            Printed p;
            p.path = path;
            p.info = testing::pdf_info(path);
            p.pages = testing::pdf_words(path);
            out.push_back(std::move(p));
        }
        // The name is made from type and paper: "Multiple Resource" on Letter becomes
        // driver_multipleresource_letter.pdf.
        for (size_t i = 0; i < out.size(); ++i)
            testing::keep_print_artifact(out[i].path, "driver_" + type.toLower().remove(' ') + "_" +
                                                          kPapers[i].name + ".pdf");
        return out;
    }

    // Title, page count and paper size; the stamp at the bottom right of every page; no
    // other user's private description anywhere.
    void check_document(const Printed& p, const PaperRun& paper, size_t pages) {
        SCOPED_TRACE(paper.name);
        // info is const here, so operator[] is not available; a missing key counts as an empty
        // text and fails the comparison instead of throwing.
        EXPECT_EQ(p.info.count("Title") ? p.info.at("Title") : "", "VARNOLA");
        EXPECT_EQ(p.info.count("Pages") ? p.info.at("Pages") : "", QString::number(pages));
        const QString size = p.info.count("Page size") ? p.info.at("Page size") : "";
        EXPECT_TRUE(size.startsWith(paper.size)) << size.toStdString();
        // Every font is embedded (the text is the document's own, selectable anywhere).
        const QStringList fonts = testing::run_tool("pdffonts", {p.path}).split('\n');
        // Counts the fonts really examined. The loop skips the two heading lines of pdffonts and
        // takes the embedding column from the end, fifth from last before sub, uni and the two
        // numbers of the object ID, because a font type may itself contain blanks.
        int listed = 0;
        for (int i = 2; i < fonts.size(); ++i) {
            const QStringList cols = fonts[i].split(' ', Qt::SkipEmptyParts);
            if (cols.size() < 6) continue;
            ++listed;
            EXPECT_EQ(cols[cols.size() - 5], "yes") << fonts[i].toStdString();
        }
        // Without this an empty answer from pdffonts would pass.
        EXPECT_GT(listed, 0);
        // Leaves just this helper when it fails, which is why the tests compare the page count
        // again before they read a page.
        ASSERT_EQ(p.pages.size(), pages);
        for (const auto& words : p.pages) {
            const QString all = testing::joined(words);
            EXPECT_TRUE(all.contains("Printed on 05/12/1993 at")) << all.toStdString();
            const PdfWord* stamp = testing::find_word(words, "Printed");
            ASSERT_NE(stamp, nullptr);
            // y grows downwards. Words whose top is within 2 units of the stamp's belong to its
            // line and give its right end; the others give the lowest edge of the remaining page.
            double lowest = 0, right = 0;
            for (const PdfWord& w : words) {
                if (std::abs(w.y0 - stamp->y0) < 2)
                    right = std::max(right, w.x1);
                else
                    lowest = std::max(lowest, w.y1);
            }
            // Below everything else, its right end near the page frame's (width - 230).
            EXPECT_GT(stamp->y0, lowest);
            // On Letter the frame ends at 2550 - 230 = 2320, so the stamp must end above 2260 and
            // no further than 2322.
            EXPECT_LE(right, paper.width - 230 + 2);
            EXPECT_GT(right, paper.width - 230 - 60);
            EXPECT_FALSE(all.contains("Secret")) << all.toStdString();
        }
    }

    // The stored Activities of a Resource on a day.
    std::vector<const Stored*> on(uint32_t resource, QDate d) const {
        // The pointers lead into stored, which must not change while they are in use; after SetUp
        // nothing alters it.
        std::vector<const Stored*> out;
        for (const Stored& s : stored)
            if (s.resource == resource && s.on(d)) out.push_back(&s);
        return out;
    }

    QTemporaryDir home;
    std::string dir;
    RecordStore store{system_file_io(), StoreOptions{10000, false}};
    ActivityContext ctx;
    uint32_t room = 0;
    std::vector<Stored> stored;
};

// An options dialog's date field set to a day of 1993: month and day typed over.
QString set_date(int dialog, int field, int month, int day) {
    // Ctrl+A selects the old text so that typing replaces it. Field 300 takes the month and 301
    // the day. The year is not touched and stays at what the dialog shows.
    return QStringLiteral(
               "key Ctrl+A %1/%2/300\ntype %1/%2/300 %3\nkey Ctrl+A %1/%2/301\n"
               "type %1/%2/301 %4\n")
        .arg(dialog)
        .arg(field)
        .arg(month)
        .arg(day);
}
// The options dialog opened, its steps done (a screenshot of it then) and OK.
QString options(int dialog, const QString& steps) {
    // The steps are joined on outside the arg calls, so a percent sign in them would not be taken
    // for a marker.
    return QStringLiteral("click 263\nwait-open %1\n").arg(dialog) + steps +
           QStringLiteral("screenshot %1 print_options_%1_set.png\nclick %1/1\nwait-closed %1\n")
               .arg(dialog);
}

TEST_F(DriverPrintLayouts, MonthCellsHoldTheUsersStoredEntriesOfTheirDays) {
    if (!testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    // Events left out: the Event's days stay empty and the header says so.
    const auto printed = print_both("Month", options(2034, "click 2034/420\n"),
                                    "expect 2031 activityKinds Schedules,To-Dos\n",
                                    "expect 2031 activityKinds Schedules,To-Dos,Events\n");
    for (size_t paper = 0; paper < 2; ++paper) {
        const PaperRun& pr = kPapers[paper];
        SCOPED_TRACE(pr.name);
        check_document(printed[paper], pr, 1);
        // The page count is tested again here, because the failed ASSERT in check_document does
        // not end this test.
        if (printed[paper].pages.size() != 1) continue;
        const auto& words = printed[paper].pages[0];
        const QString all = testing::joined(words);
        EXPECT_TRUE(all.contains("May 1993")) << all.toStdString();
        EXPECT_TRUE(all.contains("Ann Smith - Schedules,To-Dos")) << all.toStdString();
        EXPECT_FALSE(all.contains("Events"));
        EXPECT_FALSE(all.contains("Trade fair"));
        // Days without an entry get no key, so a cell with unexpected text shows up as an extra
        // one.
        std::map<int, QString> want;
        for (QDate d(1993, 5, 1); d.month() == 5; d = d.addDays(1))
            for (const Stored* s : on(kUser, d)) {
                // Must come before want is indexed, as that alone would create an empty entry for
                // the day.
                if (s->kind == "Event") continue;
                QString& t = want[d.day()];
                // Mark, blank, description; a further entry of the same day follows after one
                // blank, in the order of the dump.
                t += (t.isEmpty() ? "" : " ") + (s->kind == "ToDo" ? kCircle : kSquare) + " " +
                     s->description;
            }
        EXPECT_EQ(testing::month_cell_texts(words), want);
    }
}

TEST_F(DriverPrintLayouts, WeekBoxesHoldTheUsersStoredEntriesOfTheirDays) {
    if (!testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    // From Sunday 2 May to 23 May: the weeks of 26 April, 3, 10 and 17 May.
    const auto printed =
        print_both("Week", options(2037, set_date(2037, 402, 5, 2) + set_date(2037, 403, 5, 23)),
                   "expect 2031 startDate 5/2/1993\nexpect 2031 stopDate 5/23/1993\n",
                   "expect 2031 startDate 4/26/1993\nexpect 2031 stopDate 6/6/1993\n");
    for (size_t paper = 0; paper < 2; ++paper) {
        const PaperRun& pr = kPapers[paper];
        SCOPED_TRACE(pr.name);
        check_document(printed[paper], pr, 4);
        if (printed[paper].pages.size() != 4) continue;
        for (int week = 0; week < 4; ++week) {
            // Page 0 begins on 26 April and page 3 on 17 May. The range starts on Sunday 2 May,
            // but its week is printed from the Monday.
            const QDate monday = QDate(1993, 4, 26).addDays(7 * week);
            const auto& words = printed[paper].pages[size_t(week)];
            const QString header = testing::week_header_text(words, pr.width);
            EXPECT_EQ(header, "Week Beginning " + QLocale::c().toString(monday, "MMMM d,yyyy") +
                                  " Ann Smith Schedules,To-Dos,Events");
            const auto boxes = testing::week_day_boxes(words, pr.width);
            ASSERT_EQ(boxes.size(), 7u);
            for (int i = 0; i < 7; ++i) {
                const QDate d = monday.addDays(i);
                QStringList want;
                for (const Stored* s : on(kUser, d)) {
                    if (s->kind == "Schedule")
                        want << kSquare + " " + clock(s->from) + " - " + clock(s->to) + " " +
                                    s->description;
                    else
                        want << (s->kind == "ToDo" ? kCircle : kDiamond) + " " + s->description;
                }
                // The box's key is its heading, with no blank between the comma and the year,
                // unlike long_day.
                const std::string heading =
                    QLocale::c().toString(d, "dddd, MMMM d,yyyy").toStdString();
                ASSERT_TRUE(boxes.count(heading)) << heading;
                // For a day without Activities the joined list is an empty text, so the box has to
                // be empty as well.
                EXPECT_EQ(boxes.at(heading), want.join(' ').toStdString()) << heading;
            }
        }
    }
}

TEST_F(DriverPrintLayouts, YearPagesMarkOnlyTheUsersDays) {
    if (!testing::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
    // Through December 1994: two pages.
    const auto printed =
        print_both("Year", options(2040, "key Ctrl+A 2040/403/302\ntype 2040/403/302 94\n"),
                   "expect 2031 startDate 1/1/1993\nexpect 2031 stopDate 12/31/1994\n",
                   "expect 2031 stopDate 12/31/1993\n");
    for (size_t paper = 0; paper < 2; ++paper) {
        const PaperRun& pr = kPapers[paper];
        SCOPED_TRACE(pr.name);
        check_document(printed[paper], pr, 2);
        if (printed[paper].pages.size() != 2) continue;
        // Page 0 is 1993 and page 1 is 1994.
        for (int y = 0; y < 2; ++y)
            EXPECT_TRUE(
                testing::joined(printed[paper].pages[size_t(y)])
                    .contains(
                        QStringLiteral("%1 Schedules,To-Dos,Events for Ann Smith").arg(1993 + y)));
        const auto& words = printed[paper].pages[0];
        const PdfWord* may = testing::find_word(words, "May");
        ASSERT_NE(may, nullptr);
        // The months stand three abreast on the portrait page and four on the landscape one; the
        // helper needs the number to tell May's days from its neighbours'.
        const int columns = paper == 0 ? 3 : 4;
        const auto days = testing::year_month_days(words, *may, pr.width, columns);
        ASSERT_EQ(days.size(), 31u);
        const QString png = home.path() + "/year";
        // At 300 dots to the inch a Letter page is 2550 pixels wide, the same scale as
        // PaperRun::width, so word positions can be used as pixel positions. With -singlefile the
        // image gets the plain name year.png, without a page number.
        testing::run_tool("pdftoppm", {"-r", "300", "-png", "-singlefile", "-f", "1", "-l", "1",
                                       printed[paper].path, png});
        const QImage page(png + ".png");
        ASSERT_FALSE(page.isNull());
        testing::keep_print_artifact(png + ".png",
                                     QStringLiteral("driver_year_%1.png").arg(pr.name));
        for (const auto& [n, word] : days) {
            // Events count here too, since the kinds were left at their default of all three.
            const bool mine = !on(kUser, QDate(1993, 5, n)).empty();
            const int ink = testing::ring_ink(page, word, 14);
            // Above 10 for a marked day and exactly 0 for a free one, so a faint stray mark on a
            // free day fails as well.
            if (mine)
                EXPECT_GT(ink, 10) << "May " << n;
            else
                EXPECT_EQ(ink, 0) << "May " << n;
        }
    }
}

TEST_F(DriverPrintLayouts, TriFoldPanelsListTheUsersToDosAndSchedulesWithoutTheName) {
    if (!testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    // Resource Name off: the panel titles lose " for Ann Smith".
    const auto printed =
        print_both("TriFold", options(2035, "click 2035/410\n"),
                   "expect 2031 startDate 5/1/1993\nexpect 2031 stopDate 5/31/1993\n",
                   "expect 2031 formatFlags 0x0F\n");
    QString todos = "To-Do List", schedules = "Schedules";
    for (QDate d(1993, 5, 1); d.month() == 5; d = d.addDays(1))
        for (const Stored* s : on(kUser, d)) {
            if (s->kind == "ToDo")
                todos += " " + long_day(d) + " " + clock(s->from) + " : " + s->description;
            if (s->kind == "Schedule")
                schedules += " " + long_day(d) + " " + clock(s->from) + " : " + clock(s->to) + " " +
                             s->description;
        }
    for (size_t paper = 0; paper < 2; ++paper) {
        const PaperRun& pr = kPapers[paper];
        SCOPED_TRACE(pr.name);
        check_document(printed[paper], pr, 1);
        if (printed[paper].pages.size() != 1) continue;
        const auto& words = printed[paper].pages[0];
        EXPECT_EQ(testing::trifold_panel(words, pr.width, 0), todos + " Notes");
        EXPECT_EQ(testing::trifold_panel(words, pr.width, 2), schedules + " Notes");
        // Six calendars from May on a portrait page, three on a landscape one.
        const QString middle = testing::trifold_panel(words, pr.width, 1);
        QStringList months;
        // Looks as far as November, one month beyond the six expected, so that a seventh calendar
        // would be noticed.
        for (int m = 5; m <= 11; ++m)
            if (middle.contains(QLocale::c().monthName(m) + " 1993")) months << QString::number(m);
        EXPECT_EQ(months.join(','), paper == 0 ? "5,6,7,8,9,10" : "5,6,7");
    }
}

TEST_F(DriverPrintLayouts, ChartRowsFollowTheSelectedListAndShowBusyTimeWithoutDescriptions) {
    if (!testing::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
    // 4 and 5 May, eight to six: the Room's cleaning and Bob's private Schedule.
    const auto printed =
        print_both("Chart", options(2033, set_date(2033, 402, 5, 4) + set_date(2033, 403, 5, 5)),
                   "expect 2031 startDate 5/4/1993\nexpect 2031 stopDate 5/5/1993\n"
                   "expect 2031 chartStart 08:00\nexpect 2031 chartStop 18:00\n",
                   "expect 2031 startDate 5/1/1993\nexpect 2031 stopDate 5/31/1993\n");
    for (size_t paper = 0; paper < 2; ++paper) {
        const PaperRun& pr = kPapers[paper];
        SCOPED_TRACE(pr.name);
        check_document(printed[paper], pr, 1);
        if (printed[paper].pages.size() != 1) continue;
        const auto& w = printed[paper].pages[0];
        EXPECT_TRUE(testing::joined(w).startsWith("Multiple Resource Usage Chart"));
        // In the order expected down the page: the three Resources as selected, then the words
        // Free and Notes.
        const PdfWord* names[] = {testing::find_word(w, "Ann"), testing::find_word(w, "Room"),
                                  testing::find_word(w, "Bob"), testing::find_word(w, "Free"),
                                  testing::find_word(w, "Notes")};
        for (const PdfWord* n : names) ASSERT_NE(n, nullptr);
        // Each word must begin below the end of the one before, which proves the order of the rows
        // and that they do not overlap.
        for (int i = 1; i < 5; ++i) EXPECT_GT(names[i]->y0, names[i - 1]->y1) << i;
        const QString png = home.path() + "/chart";
        testing::run_tool("pdftoppm",
                          {"-r", "300", "-png", "-singlefile", printed[paper].path, png});
        const QImage page(png + ".png");
        ASSERT_FALSE(page.isNull());
        testing::keep_print_artifact(png + ".png",
                                     QStringLiteral("driver_chart_%1.png").arg(pr.name));
        // Ink in each row right of the names: the grid alone in the user's, bars in the others.
        auto row_ink = [&](const PdfWord* n) {
            // Counts pixels darker than 200 of 255 in a band 5 pixels taller than the name on each
            // side. The left edge comes from names[0] for all rows, so the bands are equally wide
            // and hold about the same ink of the grid.
            int ink = 0;
            for (int y = int(n->y0) - 5; y < int(n->y1) + 5; ++y)
                for (int x = int(names[0]->x1) + 200; x < int(testing::body_right(pr.width)); ++x)
                    if (qGray(page.pixel(x, y)) < 200) ++ink;
            return ink;
        };
        // The user has nothing on these two days, so this row serves as the measure of the bare
        // grid.
        const int ann = row_ink(names[0]);
        EXPECT_GT(row_ink(names[1]), ann + 2000);
        EXPECT_GT(row_ink(names[2]), ann + 2000);
    }
}

TEST_F(DriverPrintLayouts,
       MultipleResourceColumnsListEachResourcesEntriesAndHideOthersPrivateOnes) {
    if (!testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    // Four columns allowed, three Resources selected: three columns.
    const auto printed = print_both("Multiple Resource", options(2032, "click 2032/2089\n"),
                                    "expect 2031 columnsPerPage 4\n");
    // The second value is the first word of the Resource's name, by which the columns are found on
    // the page.
    const std::pair<uint32_t, const char*> columns[] = {
        {kUser, "Ann"}, {room, "Room"}, {kBob, "Bob"}};
    std::map<std::string, QString> want;
    for (const auto& [id, first] : columns) {
        // Creates the key even for a Resource without entries, so that its column is still looked
        // for and must be empty.
        QString& t = want[first];
        for (QDate d(1993, 5, 1); d.month() == 5; d = d.addDays(1))
            for (const Stored* s : on(id, d)) {
                // An Activity is listed under its first day.
                if (!s->repeats && s->start != d) continue;
                // A repeating Activity gets an entry on each of its days, one that lasts several
                // days just one. Another Resource's private Schedule keeps its times but loses its
                // description, as the program runs for kUser.
                QString entry;
                if (s->kind == "ToDo")
                    entry = "<To-Do> " + s->description;
                else if (s->kind == "Event")
                    entry = "<Event> " + s->description;
                else
                    entry = clock(s->from) + ":" + clock(s->to, true) + " : " +
                            (s->is_private && id != kUser ? "Private Schedule. Description hidden."
                                                          : s->description);
                t += " " + long_day(d) + " " + entry;
            }
        // Takes off the leading blank and reduces the double ones that a padded stop time causes;
        // the printed text is treated alike before the comparison.
        t = t.simplified();
    }
    for (size_t paper = 0; paper < 2; ++paper) {
        const PaperRun& pr = kPapers[paper];
        SCOPED_TRACE(pr.name);
        check_document(printed[paper], pr, 1);
        if (printed[paper].pages.size() != 1) continue;
        const auto& w = printed[paper].pages[0];
        EXPECT_TRUE(testing::joined(w).startsWith("Multiple Resource Schedule"));
        const auto got = testing::resource_columns(w, {"Ann", "Room", "Bob"}, pr.width);
        for (const auto& [first, text] : want) {
            // ASSERT, since at() would throw for a column that was not found.
            ASSERT_TRUE(got.count(first)) << first;
            EXPECT_EQ(got.at(first).simplified(), text) << first;
        }
    }
}

// A page twice as long as it is wide, from a queue of a private CUPS server: the preview box
// takes its shape, and keeps it when the type changes.
TEST(DriverPrintPage, ATwoToOnePagesPreviewIsAsWideAsTheBoxAndHalfAsHigh) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Lives to the end of the test, so the server is there while the script runs. Declared after
    // home, it is destroyed before the directory its files are in.
    testing::PrivateCupsd cupsd;
    const std::string why = cupsd.start((home.path() + "/cups").toStdString());
    if (!why.empty()) GTEST_SKIP() << "no private CUPS server: " << why;
    ASSERT_TRUE(testing::make_calendar(home, (home.path() + "/cal").toStdString()));
    // The preview fits a box of 150 x 150 and is centred in it. Letter gives 150 * 8.5 / 11 = 115
    // wide, with 17 to the left. Envelope DL, 110 x 220 mm, gives 150 x 75 when turned to
    // landscape, with 37 above.
    const testing::ScriptRun r = testing::run_script(
        "menu 1516\nwait-open 2031\n"
        "expect 2031 printer Test Printer on VarnolaTest\n"
        "expect 2031 previewRect 17,0 115x150\n"  // Letter portrait first
        "click 262\nwait-open 2004\nexpect 380 current Test Printer on VarnolaTest\n"
        "click 381\nwait-open PageSetup\ntexts PageSetup/382\nselect 382 Envelope DL\n"
        "click 384\nclick PageSetup/1\nwait-closed PageSetup\nclick 2004/1\n"
        "wait-closed 2004\nexpect Printer orientation landscape\n"
        "expect 2031 previewRect 0,37 150x75\n"
        "screenshot 2031 print_2031_two_to_one.png\n"
        "select 430 Year\nexpect 2031 previewRect 0,37 150x75\n"
        "click 2031/2\nwait-closed 2031\nquit\n",
        home);
    EXPECT_EQ(r.exit_code, 0) << r.out.toStdString();
}

}  // namespace
}  // namespace varnola
