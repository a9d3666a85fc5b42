// The calendar view as an object: its native data and link text, the flavours Copy puts on
// the clipboard, the picture's size, the view file's registration and the render mode.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/tests/qt_test_support.h"
#include "ole/view_object.h"
#include "ole/view_picture.h"
#include "ole/view_server.h"
#include "platform/prompter.h"
#include "store/record_codec.h"
#include "store/resources.h"
#include "store/tests/activity_fixture.h"
#include "views/month/month_paint.h"

namespace varnola::testing {
namespace {

namespace fs = std::filesystem;
using testing_support::app;

// Opens in binary so that PNG bytes come back unchanged. A file that can't be opened gives an
// empty string, not an error, so a missing file shows up in the caller's comparison.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The three dates differ from one another, so a field written at or read from another's offset
// can't pass the comparison unnoticed.
ViewObjectData march() {
    ViewObjectData d;
    d.calendar_dir = "/srv/cal";
    d.user_name = "Ann";
    d.current = {10, 3, 1993};
    d.first = {1, 3, 1993};
    d.last = {31, 3, 1993};
    d.view = 3;
    return d;
}

TEST(ViewObjectData, NativeDataSitsAtItsOffsetsAndIsCheckedWhenRead) {
    const auto bytes = encode_view_object(march());
    ASSERT_TRUE(bytes);
    const std::span<const uint8_t> b(*bytes);
    // Reading the field as a C string relies on the encoder's zero fill: the path takes 8 bytes of
    // its 128, and the byte after it must already be NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data())), "/srv/cal");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 128)), "Ann");
    // The current date is checked piece by piece to pin the layout: day, then month, then a
    // two-byte year. 1993 is 0x07C9, so little-endian storage puts C9 at 146 and 07 at 147.
    EXPECT_EQ(b[144], 10);
    EXPECT_EQ(b[145], 3);
    EXPECT_EQ(rec::get_u16(b, 146), 1993);
    EXPECT_EQ(rec::get_date(b, 148), (CalDate{1, 3, 1993}));
    EXPECT_EQ(rec::get_date(b, 152), (CalDate{31, 3, 1993}));
    EXPECT_EQ(rec::get_u16(b, 156), 3);
    ViewObjectData back;
    EXPECT_EQ(decode_view_object(b, back), "");
    EXPECT_EQ(back, march());

    // Each damaged sample starts from this accepted copy, so a refusal can be put down to the one
    // thing changed in it.
    std::vector<uint8_t> good(b.begin(), b.end());
    auto with = [&](size_t off, uint8_t v) {
        std::vector<uint8_t> x = good;
        x[off] = v;
        return x;
    };
    std::vector<uint8_t> no_nul = good;
    // Fills the whole path field but leaves the user field alone. A reader that looked for the NUL
    // past byte 127 would run on into "Ann" and accept the text, so this also shows that the
    // search stops at the field's end.
    std::fill_n(no_nul.begin(), 128, uint8_t('a'));
    std::vector<uint8_t> long_user = good;
    std::fill_n(long_user.begin() + 128, 16, uint8_t('u'));
    // The single-byte changes hit chosen places: 145 is the current month, 152 the day of the last
    // date, and 156 the low byte of the view. The view's high byte stays 0, so a 9 written there
    // is read back as 9.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> bad = {
        {"157 bytes", {good.begin(), good.end() - 1}},
        {"159 bytes",
         [&] {
             auto x = good;
             x.push_back(0);
             return x;
         }()},
        {"path without NUL", no_nul},
        {"user without NUL", long_user},
        {"month 13", with(145, 13)},
        {"view 0", with(156, 0)},
        {"view 9", with(156, 9)},
        {"last before first", with(152, 0) /* day 0 */},
    };
    // An empty text means success, so the check is for some message and leaves its wording free.
    for (const auto& [what, bytes2] : bad) {
        ViewObjectData out;
        EXPECT_NE(decode_view_object(bytes2, out), "") << what;
    }

    ViewObjectData too_long = march();
    // One slash and 127 letters make 128 characters, exactly the field's width, which leaves no
    // room for the closing NUL. One character fewer would fit.
    too_long.calendar_dir = "/" + std::string(127, 'x');
    EXPECT_FALSE(encode_view_object(too_long)) << "a path that would be cut is never written";

    const std::vector<uint8_t> link = view_link_text(march());
    // The length is passed because a string built from the literal alone would stop at the first
    // NUL. It adds up as 13 + 1 for the class, 8 + 1 for the directory, 3 + 1 for the user and 1
    // for the final NUL: 28.
    const std::string want("VarnolaServer\0/srv/cal\0Ann\0\0", 28);
    EXPECT_EQ(std::string(link.begin(), link.end()), want);
}

// Adds a ViewState to the calendar fixture, set on 10 May 1993 with one user selected. The state
// holds a pointer to the fixture's store, so what a test adds to the store is what the pictures
// load.
class ViewCopyTest : public CalendarFixture {
  protected:
    // Qt's clipboard and text drawing need an application object, so app() comes before anything
    // else. The state is filled after the base SetUp, from the fixture's store and directory.
    void SetUp() override {
        app();
        CalendarFixture::SetUp();
        state.start_at({10, 5, 1993});
        state.store = &store;
        state.calendar_dir = dir;
        state.user = kUser;
        state.selected_resources = {kUser};
    }
    ViewState state;
};

TEST_F(ViewCopyTest, CopyPutsTheFlavoursInOrderWithAOneInchPicture) {
    add(make_task(TaskRecord::kKindSchedule, {12, 5, 1993}, {12, 5, 1993}, "Budget review"),
        {kUser});
    TaskRecord hidden =
        make_task(TaskRecord::kKindSchedule, {13, 5, 1993}, {13, 5, 1993}, "Secret");
    hidden.flags |= TaskRecord::kFlagPrivate;
    // The context's user is switched just for this add and put back straight after, while
    // state.user stays kUser. The copy is therefore made by someone other than the private
    // Activity's owner.
    ctx.user = 0x40000006;  // another user's own private Schedule
    add(hidden, {0x40000006});
    ctx.user = kUser;
    // With both Resources selected the private Schedule belongs to the picture, so the absence of
    // "Secret" below comes from masking the text and not from leaving the Activity out.
    state.selected_resources = {kUser, 0x40000006};
    ASSERT_TRUE(copy_view_object(state, 3, "Ann"));
    const QMimeData* m = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(m);
    const QStringList want = {kNativeMimeType, kOwnerLinkMimeType, "image/svg+xml",
                              kObjectLinkMimeType, "image/png"};
    // Compares the first five formats, so that one added behind them doesn't matter. Their order
    // is part of the test, as a program that pastes may take the first format it knows.
    EXPECT_EQ(m->formats().mid(0, 5), want);
    EXPECT_EQ(m->data(kNativeMimeType).size(), 158);
    const QString svg = QString::fromUtf8(m->data("image/svg+xml"));
    // The extent of 2540 units gets one unit of margin on each side, hence 2542. At 0.01 mm a unit
    // that is the 25.42 mm of the width.
    EXPECT_TRUE(svg.contains("viewBox=\"0 0 2542 2542\"")) << svg.left(400).toStdString();
    EXPECT_TRUE(svg.contains("width=\"25.42mm\"")) << svg.left(400).toStdString();
    // Cells wrap their lines a word at a time.
    EXPECT_TRUE(svg.contains(">Budget</text>"));
    EXPECT_FALSE(svg.contains("Secret")) << "another user's private description";
    EXPECT_TRUE(svg.contains(">Private</text>"));

    // The Chart view has no picture: its message, and the data with an empty picture.
    RecordingPrompter boxes;
    // Must be in place before the refused copy, so that its message box is recorded in `boxes` and
    // can be counted.
    ScopedPrompter scoped(&boxes);
    EXPECT_FALSE(copy_view_object(state, 6, "Ann"));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.last().prompt.text, "OLE support not available for CHARTMODE");
    // The earlier copy did put a PNG on the clipboard. Its absence now shows that the second copy
    // replaced the whole content and did not add to it.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat("image/png"));
}

TEST_F(ViewCopyTest, TheMethodTablesAnswerWithTheirStatusesAndBounds) {
    std::string title;
    // These locals are captured by reference in the server's callbacks, so they are declared
    // before the server and outlive it.
    std::optional<ViewObjectData> applied;
    bool ended = false, shown = false;
    // The callbacks stand for the program around the server: they supply the state, the view
    // number 3 and the user name, and note what the server asks for. An empty `applied` or a false
    // flag means that the callback was not called.
    ViewServer server({[&]() -> const ViewState& { return state; }, [] { return 3; },
                       [] { return std::string("Ann"); },
                       [&](const ViewObjectData& d) { applied = d; },
                       [&](const std::string& t) { title = t; }, [&](bool) { shown = true; },
                       [&] { ended = true; }});
    std::vector<uint8_t> out;
    // The calls run while the table is being filled, in the order of its rows, and the loop
    // afterwards just compares the results. The checks after the loop therefore cover all the rows
    // together: neither the 157 damaged bytes nor the verb without show may have reached a
    // callback.
    const struct {
        const char* what;
        int status;
        int want;
    } statuses[] = {
        {"Open", server.open("x"), 0},
        {"Create", server.create("VarnolaServer", "doc"), 0},
        {"Execute", server.execute("[x]"), 38},
        {"document Execute", server.execute_document("[x]"), 38},
        {"document SetColorScheme", server.set_document_color_scheme(), 23},
        {"object SetColorScheme", server.set_object_color_scheme(), 23},
        {"GetData OwnerLink", server.get_data(ViewFormat::OwnerLink, out), 4},
        {"GetData ObjectLink", server.get_data(ViewFormat::ObjectLink, out), 4},
        {"SetData Metafile", server.set_data(ViewFormat::Metafile, {1, 2}), 12},
        {"SetData damaged Native", server.set_data(ViewFormat::Native, std::vector<uint8_t>(157)),
         13},
        {"DoVerb without show", server.do_verb(0, false, false), 0},
    };
    for (const auto& s : statuses) EXPECT_EQ(s.status, s.want) << s.what;
    EXPECT_FALSE(shown);
    EXPECT_FALSE(applied);

    // The formats in their order, and nothing after the object link.
    std::vector<ViewFormat> order;
    // The format returned last is passed in to get the next one. None serves both as the start
    // value and as the end mark, which is what stops the loop.
    for (ViewFormat f = ViewServer::enum_formats(ViewFormat::None); f != ViewFormat::None;
         f = ViewServer::enum_formats(f))
        order.push_back(f);
    EXPECT_EQ(order, (std::vector<ViewFormat>{ViewFormat::Native, ViewFormat::OwnerLink,
                                              ViewFormat::Metafile, ViewFormat::Bitmap,
                                              ViewFormat::ObjectLink}));
    EXPECT_EQ(ViewServer::enum_formats(ViewFormat::ObjectLink), ViewFormat::None);

    // Bounds: one inch while unset, negative sides taken positive.
    EXPECT_EQ(server.extent(), QSize(2540, 2540));
    // The height is negative, as in coordinates that grow upwards. The extent must come out as
    // 5080 by 2540, and the picture's box below as 5082 by 2542 with the margin.
    server.set_bounds({0, 0, 5080, -2540});
    EXPECT_EQ(server.extent(), QSize(5080, 2540));
    ASSERT_EQ(server.get_data(ViewFormat::Metafile, out), 0);
    EXPECT_NE(std::string(out.begin(), out.end()).find("viewBox=\"0 0 5082 2542\""),
              std::string::npos);
    ASSERT_EQ(server.get_data(ViewFormat::Bitmap, out), 0) << "the bitmap is the picture";
    // A PNG file begins with the byte 0x89 followed by the letters PNG, so the comparison starts
    // at the second byte.
    EXPECT_EQ(std::string(out.begin() + 1, out.begin() + 4), "PNG");
    ASSERT_EQ(server.get_data(ViewFormat::Native, out), 0);
    ASSERT_EQ(out.size(), 158u);
    // Feeds the server's own native data back to it. Acceptance and the call to `applied` show
    // that both directions agree on the layout.
    EXPECT_EQ(server.set_data(ViewFormat::Native, out), 0);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->current, (CalDate{10, 5, 1993}));

    server.set_host_names("Writer", "letter.odt");
    EXPECT_EQ(title, "VarnolaCalendar - Writer:letter.odt");
    // The same verb as in the table, now with its flags true, so the difference in `shown` comes
    // from the flags alone.
    EXPECT_EQ(server.do_verb(0, true, true), 0);
    EXPECT_TRUE(shown);
    server.release_server();
    EXPECT_TRUE(ended);
}

// The data home is pointed into the fixture's directory, so the test doesn't touch the real user's
// registrations. The value has to be absolute, as data_home() passes over one that doesn't begin
// with a slash.
TEST_F(ViewCopyTest, TheViewFileTypeIsRegisteredOnceAndValidates) {
    ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
    // The space in the directory name makes the quoting matter: unquoted, the Exec line would be
    // split into two arguments.
    const std::string program = "/opt/var nola/bin/varnola";
    ASSERT_TRUE(register_view_file_type(program));
    const std::string entry = dir + "/data/applications/varnola-varnola-view.desktop";
    EXPECT_NE(slurp(entry).find("Exec=\"/opt/var nola/bin/varnola\" -Embedding %f\n"),
              std::string::npos);
    // The shell's `command -v` exits with 0 if the tool is installed. Where it isn't, the
    // validation is skipped and the test goes on.
    if (QProcess::execute("sh", {"-c", "command -v desktop-file-validate >/dev/null"}) == 0) {
        EXPECT_EQ(QProcess::execute("desktop-file-validate", {QString::fromStdString(entry)}), 0);
    }
    // globs2 is produced by update-mime-database from the package XML, so its presence shows that
    // the tool ran, and the glob line that it took in the new type.
    if (fs::exists(dir + "/data/mime/globs2"))
        EXPECT_NE(slurp(dir + "/data/mime/globs2").find("application/x-varnola-view:*.vel"),
                  std::string::npos);
    else
        ADD_FAILURE() << "update-mime-database did not run (shared-mime-info missing?)";
    // Registering the same program again finds equal text and returns before writing, which leaves
    // the modification time as it was.
    const auto before = fs::last_write_time(entry);
    ASSERT_TRUE(register_view_file_type(program));
    EXPECT_EQ(fs::last_write_time(entry), before) << "a second start leaves it";
    ASSERT_TRUE(register_view_file_type("/usr/bin/varnola"));
    EXPECT_NE(slurp(entry).find("Exec=\"/usr/bin/varnola\""), std::string::npos)
        << "an entry naming another program is written again";
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(ViewCopyTest, TheYearPictureMarksWhatTheYearViewMarks) {
    // Everyone's Activities, and those that began in the year before.
    uint32_t hall = 0;
    ASSERT_EQ(add_resource(CalendarDb{store, dir}, "Hall", kUser, &hall), ResourceResult::Done);
    // Assigned to the Resource "Hall" alone, while the state selects just kUser. The mark can
    // appear only if the year's passes take in everyone.
    add(make_task(TaskRecord::kKindSchedule, {9, 7, 1993}, {9, 7, 1993}, "Hall"), {hall});
    // Runs from 28 December to 3 January, so 2 January must be marked and 4 January not, although
    // the Activity begins outside the year shown.
    add(make_task(TaskRecord::kKindSchedule, {28, 12, 1992}, {3, 1, 1993}, "Over New Year"),
        {kUser});
    QImage image(1200, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before any pixel of the image is read.
        QPainter p(&image);
        ASSERT_TRUE(paint_view_picture(p, image.rect(), state, 5));
    }
    auto filled = [&](int month, int day) {
        // Repeats paint_year's layout: 1200 by 900 in four columns and three rows gives 300 by 300
        // a month. July is index 6, so column 2 and row 1, with its corner at (600, 300). A change
        // to the layout there must be made here too.
        const QRect grid((month - 1) % 4 * 300, (month - 1) / 4 * 300, 300, 300);
        const QRect cell =
            day_cell(grid_geometry(grid, grid_style::kPage), day, first_weekday_of(month, 1993));
        // Samples a point 3 pixels in from the left and bottom edges of the day's cell, which has
        // the Schedule colour when the day is marked.
        return image.pixelColor(cell.left() + 3, cell.bottom() - 3) == state.look.schedule_colour;
    };
    EXPECT_TRUE(filled(7, 9)) << "a Resource nobody selected";
    EXPECT_TRUE(filled(1, 2));
    EXPECT_FALSE(filled(7, 10));
    EXPECT_FALSE(filled(1, 4));
}

TEST_F(ViewCopyTest, TheQuarterPictureMarksAllThreeMonths) {
    // May 1993: April and June on the left, May on the right, each with its Schedule.
    add(make_task(TaskRecord::kKindSchedule, {20, 4, 1993}, {20, 4, 1993}, "April"), {kUser});
    add(make_task(TaskRecord::kKindSchedule, {11, 5, 1993}, {11, 5, 1993}, "May"), {kUser});
    add(make_task(TaskRecord::kKindSchedule, {8, 6, 1993}, {8, 6, 1993}, "June"), {kUser});
    QImage image(1000, 800, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        ASSERT_TRUE(paint_view_picture(p, image.rect(), state, 4));
    }
    // The rectangles repeat paint_quarter's split of 1000 by 800: 40 percent of the width is 400
    // for the left column, halved in height, and 600 remain for the main month. Each month is
    // tried on its marked day and on the day after, so a mark shifted by one day fails twice.
    const struct {
        QRect grid;
        uint16_t style;
        int month, day;
        bool marked;
    } cases[] = {
        {QRect(0, 0, 400, 400), grid_style::kSmall, 4, 20, true},
        {QRect(0, 0, 400, 400), grid_style::kSmall, 4, 21, false},
        {QRect(0, 400, 400, 400), grid_style::kSmall, 6, 8, true},
        {QRect(0, 400, 400, 400), grid_style::kSmall, 6, 9, false},
        {QRect(400, 0, 600, 800), grid_style::kQuarterMain | grid_style::kHighlight, 5, 11, true},
        {QRect(400, 0, 600, 800), grid_style::kQuarterMain | grid_style::kHighlight, 5, 12, false},
    };
    for (const auto& c : cases) {
        const QRect cell =
            day_cell(grid_geometry(c.grid, c.style), c.day, first_weekday_of(c.month, 1993));
        EXPECT_EQ(
            image.pixelColor(cell.left() + 3, cell.bottom() - 3) == state.look.schedule_colour,
            c.marked)
            << c.month << "/" << c.day;
    }
    // The directory comes from the environment if set, otherwise from the build tree. The picture
    // is saved for people to look at, and the test doesn't depend on the save.
    QByteArray artifacts = qgetenv("VARNOLA_ARTIFACTS");
    if (artifacts.isEmpty()) artifacts = QByteArray(VARNOLA_BUILD_DIR) + "/artifacts";
    fs::create_directories(artifacts.toStdString());
    image.save(QString::fromLocal8Bit(artifacts) + "/quarter_picture.png");
}

TEST_F(ViewCopyTest, TheRenderModeWritesThePictureAndRefusesTheChart) {
    add(make_task(TaskRecord::kKindSchedule, {12, 5, 1993}, {12, 5, 1993}, "Budget review"),
        {kUser});
    // The render mode needs a whole calendar: the fixture has only the Activity sets.
    for (int f : kCalendarSetOrder) store.set_create(calendar_file_def(f, dir));
    // Runs the built program as a process of its own, waits up to 30 seconds and returns its exit
    // code. Error output is handed over only if the caller passes a string for it.
    auto render = [&](int view, const std::string& out, QString* err = nullptr) {
        QProcess p;
        p.start(VARNOLA_BUILD_DIR "/shell/varnola",
                {"--render-view", QString::number(view), "--calendar", QString::fromStdString(dir),
                 "--date", "1993-5-10", "--size", "600,400", "--out", QString::fromStdString(out)});
        p.waitForFinished(30000);
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    const std::string svg = dir + "/month.svg";
    ASSERT_EQ(render(3, svg), 0);
    // The description is written into the SVG as text, so it can be searched for in the file.
    EXPECT_NE(slurp(svg).find("Budget review"), std::string::npos);
    // Month has been rendered above and Chart is refused below, so these four complete the views.
    for (int view : {1, 2, 4, 5}) {
        // Kept with the screenshots, so the pictures can be looked at.
        QByteArray artifacts = qgetenv("VARNOLA_ARTIFACTS");
        if (artifacts.isEmpty()) artifacts = QByteArray(VARNOLA_BUILD_DIR) + "/artifacts";
        fs::create_directories(artifacts.toStdString());
        const std::string png =
            artifacts.toStdString() + "/render_view" + std::to_string(view) + ".png";
        ASSERT_EQ(render(view, png), 0) << view;
        EXPECT_EQ(slurp(png).substr(1, 3), "PNG");
    }
    QString err;
    // A refusal has to show in three ways: exit code 1, the message on standard error, and no
    // output file left behind.
    EXPECT_EQ(render(6, dir + "/chart.svg", &err), 1);
    EXPECT_TRUE(err.contains("OLE support not available for CHARTMODE"));
    EXPECT_FALSE(fs::exists(dir + "/chart.svg"));
}

}  // namespace
}  // namespace varnola::testing
