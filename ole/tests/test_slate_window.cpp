// The slate window over a real OBJ folder: damaged objects left out but kept, cut and save,
// opening objects through a stub xdg-open, never what the desktop would run, the Links
// dialog's rules, and a slate made for a stored group.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "controls/tests/qt_test_support.h"
#include "ole/ole_client.h"
#include "ole/slate_dialogs.h"
#include "ole/slate_hooks.h"
#include "ole/slate_window.h"
#include "platform/prompter.h"
#include "store/slate_file.h"
#include "store/tests/activity_fixture.h"

namespace varnola::testing {
namespace {

namespace fs = std::filesystem;
using testing_support::app;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector instead of
// an error, so a caller that needs the file to exist has to check that separately.
std::vector<uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Keeps the Qt event loop turning while it waits, since edits and target changes reach the objects
// through events; a plain sleep would hold them back. The condition is tested once more on return,
// so a change that lands in the last round before the limit still counts.
bool wait_for(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        ::usleep(5000);
    }
    return done();
}

class SlateWindowTest : public CalendarFixture {
  protected:
    // The application object has to exist before a test creates a widget. PATH is remembered here
    // because stub_xdg_open changes it for the whole process; an unset PATH is kept as an empty
    // string.
    void SetUp() override {
        app();
        CalendarFixture::SetUp();
        old_path = ::getenv("PATH") ? ::getenv("PATH") : "";
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        scoped = std::make_unique<ScopedPrompter>(&boxes);
    }
    // Slates are saved and closed first, while the recording prompter is still installed, so a
    // message raised by that last save lands in boxes. PATH is put back even when a test failed
    // halfway.
    void TearDown() override {
        SlateWindow::save_and_close_all();
        scoped.reset();
        ::setenv("PATH", old_path.c_str(), 1);
        CalendarFixture::TearDown();
    }
    // A slate in OBJ holding the objects as their files.
    std::string slate_of(const std::vector<ObjectData>& objects) {
        ObjFolder obj(dir, false);
        SlateBlock block;
        int x = 10;
        // Each object gets a file of its own under a fresh name, then an entry that points to it.
        // The entries keep the order of the argument, so the tests can address them by index.
        for (const ObjectData& o : objects) {
            SlateEntry e;
            EXPECT_EQ(obj.create_unique(e.object_file), 0);
            const std::vector<uint8_t> file =
                encode_object_file(o.kind == ObjectKind::Embedded ? kTagEmbedded : kTagLinked,
                                   encode_object_stream(o));
            EXPECT_EQ(obj.write(e.object_file, file), 0);
            // The recorded size leaves out four bytes of the file. It must not be 0 for a good
            // object, because size 0 marks an entry whose object was left out.
            e.size = uint32_t(file.size() - 4);
            // Objects stand in a row, each 120 wide and 100 high with a gap of 20: the first spans
            // 10 to 130, the second 150 to 270, the third 290 to 410.
            e.left = int16_t(x);
            e.top = 40;
            e.right = int16_t(x + 120);
            e.bottom = 140;
            x += 140;
            block.entries.push_back(e);
        }
        std::string name;
        EXPECT_EQ(obj.create_unique(name), 0);
        EXPECT_EQ(write_slate(obj, name, block), 0);
        return name;
    }
    static ObjectData text(const std::string& name, const std::string& body) {
        return embed_bytes(name, std::vector<uint8_t>(body.begin(), body.end()));
    }
    // Puts a script ahead of the real xdg-open in PATH. Each run leaves a trace in stub-ran and
    // appends the line "edited" to the file it was given, so a test can tell both that it ran and
    // that the change came back.
    void stub_xdg_open() {
        fs::create_directories(dir + "/bin");
        std::ofstream(dir + "/bin/xdg-open")
            << "#!/bin/sh\necho run >> " << dir << "/stub-ran\necho edited >> \"$1\"\nexit 0\n";
        ::chmod((dir + "/bin/xdg-open").c_str(), 0755);
        ::setenv("PATH", (dir + "/bin:" + old_path).c_str(), 1);
    }

    // Declared before scoped, which holds its address; members are destroyed in reverse order, so
    // the recorder outlives the object that points to it.
    RecordingPrompter boxes;
    std::unique_ptr<ScopedPrompter> scoped;
    std::string old_path;
};

TEST_F(SlateWindowTest, ATruncatedObjectIsLeftOutButItsEntryAndFileStay) {
    const std::string name = slate_of({text("a.txt", "alpha"), text("b.txt", "beta")});
    SlateBlock block;
    ASSERT_TRUE(read_slate(ObjFolder(dir, false), name, block));
    const std::string cut_file = dir + "/OBJ/" + block.entries[1].object_file;
    // Losing three bytes at the end is enough to make the second object unreadable, while its
    // entry in the slate stays intact.
    fs::resize_file(cut_file, fs::file_size(cut_file) - 3);
    // Taken after the truncation, so the comparison at the end shows that the save neither repairs
    // nor rewrites the damaged file.
    const std::vector<uint8_t> before = bytes_of(cut_file);

    SlateWindow* w = SlateWindow::open(dir, name, "Review");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objects().size(), 1u) << "the other object shows";
    EXPECT_EQ(w->windowTitle(), "Review");
    EXPECT_EQ(w->selected_index(), 0);
    ASSERT_TRUE(w->command(slate_cmd::kExit));
    ASSERT_TRUE(read_slate(ObjFolder(dir, false), name, block));
    ASSERT_EQ(block.entries.size(), 2u);
    // The entry keeps its place in the list and only its size drops to 0.
    EXPECT_EQ(block.entries[1].size, 0u);
    EXPECT_GT(block.entries[0].size, 0u);
    EXPECT_EQ(bytes_of(cut_file), before) << "the damaged object's file is left as it was";
}

TEST_F(SlateWindowTest, CutSelectsTheLastObjectAndItsFileGoesAtTheNextSave) {
    const std::string name = slate_of({text("a.txt", "a"), text("b.txt", "b"), text("c.txt", "c")});
    SlateWindow* w = SlateWindow::open(dir, name, "");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Object Work Slate");
    const std::string first_file = w->block().entries[0].object_file;
    // The first of three is chosen so that the selection has to move after the cut.
    w->select(w->objects()[0]);
    ASSERT_TRUE(w->command(slate_cmd::kCut));
    // No separate save is asked for: the cut itself writes the slate, and that save removes the
    // object's file.
    EXPECT_FALSE(fs::exists(dir + "/OBJ/" + first_file));
    ASSERT_EQ(w->objects().size(), 2u);
    EXPECT_EQ(w->selected_index(), 1) << "the last remaining object is selected";
    ASSERT_TRUE(clipboard_has_object());
    // What was cut pastes back as an object of its own.
    ASSERT_TRUE(w->command(slate_cmd::kPaste));
    ASSERT_EQ(w->objects().size(), 3u);
    EXPECT_EQ(
        std::string(w->objects()[2]->data().content.begin(), w->objects()[2]->data().content.end()),
        "a");
    // No select call is needed between the cuts. The pasted object is selected on arrival, and
    // after each cut the selection passes to the last one left, until none remains and the index
    // is -1.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(w->command(slate_cmd::kCut));
    EXPECT_EQ(w->selected_index(), -1);
    ASSERT_TRUE(w->command(slate_cmd::kExit));
    EXPECT_EQ(fs::file_size(dir + "/OBJ/" + name), 140u) << "an empty slate";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/OBJ"), {}), 2) << "the slate and CB";
}

TEST_F(SlateWindowTest, AnEditedObjectComesBackAndRunnableOnesAreNeverOpened) {
    stub_xdg_open();
    const std::string name = slate_of({text("notes.txt", "first line\n")});
    SlateWindow* w = SlateWindow::open(dir, name, "");
    ASSERT_NE(w, nullptr);
    w->objects()[0]->run_verb();
    // The verb returns before the edit is in the object, so the content is polled. "first line"
    // followed by the stub's "edited" is the expected result.
    ASSERT_TRUE(wait_for([&] {
        const auto& c = w->objects()[0]->data().content;
        return std::string(c.begin(), c.end()) == "first line\nedited\n";
    })) << "the stub's line comes back into the object";
    ASSERT_TRUE(w->command(slate_cmd::kExit));
    SlateBlock block;
    ASSERT_TRUE(read_slate(ObjFolder(dir, false), name, block));
    std::string tag;
    std::vector<uint8_t> stream;
    ASSERT_TRUE(
        decode_object_file(bytes_of(dir + "/OBJ/" + block.entries[0].object_file), tag, stream));
    ObjectData saved;
    ASSERT_EQ(decode_object_stream(stream, saved), 0);
    EXPECT_EQ(std::string(saved.content.begin(), saved.content.end()), "first line\nedited\n");

    // Removes the trace of the permitted run above; if the file exists at the end, one of the
    // runnable objects reached the stub.
    fs::remove(dir + "/stub-ran");
    std::vector<uint8_t> elf = bytes_of("/bin/true");
    // Covers four ways to be runnable: a desktop entry, a shell script, a program whose name has
    // no extension, and a script named .txt whose first line names an interpreter. The last shows
    // that a harmless extension is not enough.
    const std::vector<ObjectData> runnable = {
        text("app.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n"),
        text("run.sh", "#!/bin/sh\necho hi\n"), embed_bytes("tool", elf),
        text("readme.txt", "#!/usr/bin/env python3\nprint(1)\n")};
    for (const ObjectData& o : runnable) {
        const std::string n = slate_of({o});
        SlateWindow* s = SlateWindow::open(dir, n, "");
        ASSERT_NE(s, nullptr);
        // Emptied for each object, so the message checked below belongs to this one and not to the
        // one before.
        boxes.clear();
        s->objects()[0]->run_verb();
        ASSERT_FALSE(boxes.shown().empty()) << o.document;
        EXPECT_EQ(boxes.last().prompt.title, "OLE Client error");
        EXPECT_EQ(boxes.last().prompt.text, "OLE - Failed to launch server") << o.document;
        s->command(slate_cmd::kExit);
    }
    QApplication::processEvents();
    EXPECT_FALSE(fs::exists(dir + "/stub-ran")) << "the stub never ran";
}

TEST_F(SlateWindowTest, TheLinksDialogFollowsItsSelectionAndCancelPutsLinksBack) {
    const std::string target = dir + "/target.txt";
    std::ofstream(target) << "x";
    ObjectData link;
    ASSERT_EQ(link_file(target, link), 0);
    EXPECT_EQ(link.picture_png.size(), 0u) << "a link never copies its target into the slate";
    // The same link is stored twice beside an embedded object. The dialog should list two lines,
    // one for each link and none for the embedded object.
    const std::string name = slate_of({link, link, text("e.txt", "e")});
    SlateWindow* w = SlateWindow::open(dir, name, "");
    ASSERT_NE(w, nullptr);
    bool checked = false;
    // Queued before the command, because the modal dialog holds the command until it closes; the
    // lambda runs inside the dialog's own event loop. A failed ASSERT only leaves the lambda, so
    // checked records that it reached its end.
    QTimer::singleShot(0, [&] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_TRUE(d);
        auto* list = d->findChild<QListWidget*>("512");
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->item(0)->text().toStdString(), link_line(link));
        EXPECT_TRUE(list->item(0)->text().endsWith(" - target.txt -  - Automatic"));
        for (const char* b : {"517", "515", "520", "516", "518"})
            EXPECT_FALSE(d->findChild<QPushButton*>(b)->isEnabled()) << b;
        EXPECT_FALSE(d->findChild<QRadioButton*>("513")->isEnabled());
        list->item(0)->setSelected(true);
        EXPECT_TRUE(d->findChild<QPushButton*>("516")->isEnabled());
        EXPECT_TRUE(d->findChild<QRadioButton*>("513")->isChecked());
        d->findChild<QRadioButton*>("514")->click();
        EXPECT_TRUE(list->item(0)->text().endsWith("Manual"));
        d->findChild<QPushButton*>("516")->click();  // Cancel Link
        EXPECT_EQ(list->count(), 1);
        testing_support::save_grab(d, "slate_links_2012");
        d->findChild<QPushButton*>("2")->click();
        checked = true;
    });
    w->command(slate_cmd::kLinks);
    ASSERT_TRUE(checked);
    // Both changes were made to the first link, Manual and then Cancel Link, and both are undone:
    // it is a link again, with option 0, which is Automatic.
    EXPECT_EQ(w->objects()[0]->data().kind, ObjectKind::Linked);
    EXPECT_EQ(w->objects()[0]->data().update_option, 0);
}

TEST_F(SlateWindowTest, AnAutomaticLinkFollowsItsTargetAndAManualOneWaits) {
    // The names have no extension, so the type has to come from the content, which changes from
    // text to PNG below.
    const std::string auto_target = dir + "/automatic", manual_target = dir + "/manual";
    std::ofstream(auto_target) << "words\n";
    std::ofstream(manual_target) << "words\n";
    ObjectData a, m;
    ASSERT_EQ(link_file(auto_target, a), 0);
    ASSERT_EQ(link_file(manual_target, m), 0);
    SlateWindow* w = SlateWindow::open(dir, slate_of({a, m}), "");
    ASSERT_NE(w, nullptr);
    ObjectWindow* automatic = w->objects()[0];
    ObjectWindow* manual = w->objects()[1];
    manual->data().update_option = 2;
    // Setting the option alone does not change what the link does; update_link applies it, so that
    // the target is no longer followed.
    manual->update_link();
    EXPECT_EQ(automatic->data().mime_type, "text/plain");
    // The start of a PNG file, 16 bytes with zeros among them. The length is therefore taken from
    // the array, less its terminator, since a string length would stop at the first zero.
    const char png[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
    for (const std::string& t : {auto_target, manual_target})
        std::ofstream(t, std::ios::binary | std::ios::trunc).write(png, sizeof png - 1);
    EXPECT_TRUE(wait_for([&] { return automatic->data().mime_type == "image/png"; }, 5000));
    // Checked only after the Automatic link has changed, so the Manual one had the same time to
    // react.
    EXPECT_EQ(manual->data().mime_type, "text/plain") << "a Manual link waits for Update Now";
    manual->update_link();
    EXPECT_EQ(manual->data().mime_type, "image/png");
}

TEST_F(SlateWindowTest, InsertNewObjectOffersTheTemplatesByTypeAndNeverASpecialFile) {
    const std::string templates = dir + "/Templates";
    fs::create_directories(templates);
    std::ofstream(templates + "/Letter.html") << "<html><body>Dear</body></html>";
    // A named pipe with an ordinary extension: opening it to read would block until something
    // writes to it, so the dialog must pass over it without opening it.
    ASSERT_EQ(::mkfifo((templates + "/pipe.txt").c_str(), 0644), 0);
    std::ofstream(templates + "/setup.sh") << "#!/bin/sh\necho\n";
    ::setenv("XDG_TEMPLATES_DIR", templates.c_str(), 1);
    QStringList listed;
    QTimer::singleShot(0, [&] {
        QWidget* d = QApplication::activeModalWidget();
        ASSERT_TRUE(d);
        auto* list = d->findChild<QListWidget*>("521");
        for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
        testing_support::save_grab(d, "slate_insert_2014");
        list->setCurrentRow(0);
        d->findChild<QPushButton*>("1")->click();
    });
    std::optional<ObjectData> made = run_insert_object_dialog(nullptr);
    ::unsetenv("XDG_TEMPLATES_DIR");
    ASSERT_EQ(listed.size(), 2) << listed.join(",").toStdString();
    EXPECT_EQ(listed[0].toStdString(), readable_class_name("text/html"));
    EXPECT_EQ(listed[1].toStdString(), readable_class_name("text/plain"));
    ASSERT_TRUE(made);
    // Accepting row 0 embeds the HTML template under its own file name, with its content
    // unchanged.
    EXPECT_EQ(made->document, "Letter.html");
    EXPECT_EQ(std::string(made->content.begin(), made->content.end()),
              "<html><body>Dear</body></html>");
}

TEST_F(SlateWindowTest, ASlateMadeForAStoredActivityIsNamedInEveryCopyAtOnce) {
    // An activity for two users is stored as two records, and last is the number of the second, so
    // the other copy is last - 1.
    const uint32_t last =
        add(make_task(TaskRecord::kKindSchedule, {3, 5, 1993}, {3, 5, 1993}), {kUser, 0x81000001});
    TaskRecord working = read(last);
    // Only the working copy of one record is passed in, yet both stored records must name the new
    // slate afterwards.
    ASSERT_TRUE(open_activity_slate(ctx, working, nullptr));
    ASSERT_FALSE(working.object_file.empty());
    EXPECT_EQ(read(last).object_file, working.object_file);
    EXPECT_EQ(read(last - 1).object_file, working.object_file);
    EXPECT_EQ(fs::file_size(dir + "/OBJ/" + working.object_file), 140u) << "written at once";

    // Deleting one copy keeps the slate; the last takes it and its objects.
    SlateWindow::save_and_close_all();
    SlateWindow* w = SlateWindow::open(dir, working.object_file, "");
    ASSERT_TRUE(w->add_object(text("x.txt", "x")));
    const std::string object = w->block().entries[0].object_file;
    ASSERT_TRUE(w->command(slate_cmd::kExit));
    ASSERT_EQ(delete_activity(ctx, last, false), kDeleted);
    // The other record still names the slate, so its object file has to survive the first
    // deletion.
    EXPECT_TRUE(fs::exists(dir + "/OBJ/" + object));
    ASSERT_EQ(delete_activity(ctx, last - 1, false), kDeleted);
    EXPECT_FALSE(fs::exists(dir + "/OBJ/" + object));
    EXPECT_FALSE(fs::exists(dir + "/OBJ/" + working.object_file));
}

}  // namespace
}  // namespace varnola::testing
