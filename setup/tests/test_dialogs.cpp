/*
 * Drives the installer's windows through real Qt widgets and compares their texts, buttons and
 * results, saving pictures of them on request. The installation tests pack a small build into a
 * temporary folder, open the install dialog on it and click its button. That click returns only
 * when the installation has ended, so an Answerer must be set up beforehand to click in the
 * windows that open meanwhile. Afterwards the tests compare the clicks made, the dialog's outcome
 * and the files on disk.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/file_io.h"
#include "setup/dialogs.h"
#include "setup/pack.h"

namespace varnola::setup {
namespace {

namespace fs = std::filesystem;

// Qt allows one application object per process, so all tests share this one. QApplication keeps
// references to argc and argv, which is why they are static; the object is never deleted.
QApplication* app() {
    static int argc = 1;
    static char name[] = "test_dialogs";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return a;
}

// Clicks buttons in whatever installer window comes up: the window's object name maps
// to the number of the button to click. Each answer is used once, in order.
using Script = std::vector<std::pair<QString, QString>>;

// Must exist before the click that opens a modal window, as that click doesn't return until the
// window is closed.
class Answerer {
  public:
    explicit Answerer(Script script) : script_(std::move(script)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        // An interval of 0 fires whenever the event loop has nothing else to do, and that includes
        // the nested loop of a modal dialog.
        timer_.start(0);
    }
    // The clicks made, in order, as "window:button". Tests compare the whole list, so a missing or
    // additional answer shows.
    std::vector<QString> seen;

  private:
    void poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            // Takes the first entry left for this window, so several entries with one name answer
            // its successive appearances.
            auto it = std::find_if(script_.begin(), script_.end(),
                                   [&](const auto& e) { return e.first == w->objectName(); });
            if (it == script_.end()) continue;
            auto* button = w->findChild<QPushButton*>(it->second);
            // The entry stays in the script, and a later tick tries again once the button can be
            // clicked.
            if (!button || !button->isEnabled()) continue;
            seen.push_back(w->objectName() + ":" + it->second);
            // Removed before the click is delivered, otherwise the next tick could answer the same
            // window twice.
            script_.erase(it);
            // Queued, so that a modal loop the click opens does not run inside this timer's
            // own slot, where the timer could not fire again to answer it.
            QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
            return;
        }
    }
    // Entries whose window never appears simply remain here; they are no failure by themselves.
    Script script_;
    QTimer timer_;
};

class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        app();
        char tmpl[] = "/tmp/vsetup-dialogs-XXXXXX";
        root_ = ::mkdtemp(tmpl);
        // Both menu folders lie under root_, so an installation in a test leaves the user's own
        // menus alone.
        menu_ = {root_ / "data", root_ / "config"};
    }
    void TearDown() override { fs::remove_all(root_); }

    // Packs a minimal build and returns the folder of its only disk, with the trailing slash. The
    // optional parts of a build are left out.
    std::string media() {
        fs::path build = root_ / "build";
        fs::create_directories(build / "shell");
        fs::create_directories(build / "setup");
        write_file_atomic(system_file_io(), build / "shell/varnola", "#!/bin/sh\n");
        for (const char* f : {"setup/VARNOLA.INI", "setup/README.TXT"})
            fs::copy_file(fs::path(VARNOLA_BUILD_DIR) / f, build / f);
        write_file_atomic(system_file_io(), build / "setup/vsetup", "installer");
        std::vector<std::string> notes;
        std::string error;
        // Disk size 0 puts everything on DISK1, the one folder returned. EXPECT and not ASSERT, as
        // gtest's ASSERT macros can't be used in a function that returns a value.
        EXPECT_TRUE(pack_media({build, root_ / "media", build / "setup/vsetup", 0}, notes, error))
            << error;
        return (root_ / "media/DISK1/").string();
    }

    fs::path root_;
    MenuFolders menu_;
};

void save_shot(QWidget* w, const QString& name) {
    center_over(w, nullptr);
    w->show();
    // Lets the show and paint events run before the window is grabbed.
    QApplication::processEvents();
    // The picture is taken and compared on every run; VARNOLA_ARTIFACTS only decides whether it is
    // saved as well.
    QImage image = w->grab().toImage();
    EXPECT_FALSE(image.isNull()) << name.toStdString();
    // Light grey ground, as every installer window.
    EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(192, 192, 192)) << name.toStdString();
    const char* dir = std::getenv("VARNOLA_ARTIFACTS");
    if (!dir) return;
    QDir().mkpath(QString(dir) + "/setup");
    EXPECT_TRUE(image.save(QString(dir) + "/setup/" + name + ".png")) << name.toStdString();
}

TEST_F(Dialogs, EveryDialogHasItsNamesAndTextsAndIsPhotographed) {
    InstallDialog install("/media/", root_ / "cfg", menu_);
    EXPECT_EQ(install.objectName(), "VSETUP");
    EXPECT_EQ(install.windowTitle(), "Varnola Install");
    EXPECT_EQ(install.findChild<QLabel*>("105")->text(), "Varnola will be installed in directory:");
    auto* edit = install.findChild<QLineEdit*>("104");
    EXPECT_EQ(edit->text(), QDir::homePath() + "/varnola");
    // The whole default path is selected, so typing replaces it.
    EXPECT_EQ(edit->selectedText(), edit->text());
    EXPECT_EQ(edit->maxLength(), 128);
    EXPECT_EQ(install.findChild<QPushButton*>("1")->text(), "&Install");
    EXPECT_TRUE(install.findChild<QPushButton*>("1")->isDefault());
    EXPECT_EQ(install.findChild<QPushButton*>("2")->text(), "&Cancel");
    save_shot(&install, "VSETUP");

    ProgressDialog progress(nullptr);
    EXPECT_EQ(progress.windowTitle(), "Varnola -  Install");
    progress.set_lines("Expanding source file VARNOLA.CMP", "Copying to destination file varnola");
    EXPECT_EQ(progress.findChild<QPushButton*>("2")->text(), "Stop Installation");
    save_shot(&progress, "EXITMSG");

    InsertDiskDialog insert("README.CMP", "/media/usb/DISK1/", nullptr);
    EXPECT_EQ(insert.findChild<QLabel*>("310")->text(),
              "Could not find file README.CMP.\nPlease insert Varnola Install diskette in the "
              "following drive.");
    EXPECT_EQ(insert.findChild<QLineEdit*>("311")->text(), "/media/usb/DISK1/");
    save_shot(&insert, "INSERTDRIVE");

    ByeDialog bye(nullptr);
    EXPECT_EQ(bye.findChild<QPushButton*>("124")->text(), "&Ok");
    save_shot(&bye, "BYEMSG");

    // Each message with the name its picture is saved under.
    const std::pair<Msg, const char*> messages[] = {
        {Msg::PathExists, "2048-path-exists"}, {Msg::CannotCreate, "2048-198"},
        {Msg::IniExists, "2048-316"},          {Msg::NoDiskSpace, "2048-317"},
        {Msg::BadFormat, "2048-318"},          {Msg::ReallyQuit, "2048-319"},
    };
    for (const auto& [msg, name] : messages) {
        MessageText text = message_text(msg, "/home/ann/varnola");
        MessageDialog box(text, nullptr);
        EXPECT_EQ(box.objectName(), "2048");
        EXPECT_EQ(box.findChild<QLabel*>("1210")->text().toStdString(), text.text);
        EXPECT_EQ(box.findChild<QPushButton*>("1500")->text(), text.yes_no ? "&Yes" : "&Ok");
        save_shot(&box, name);
        // After save_shot, which shows the box: a child widget isn't visible while its window is
        // hidden, so an earlier check would find no button at all.
        EXPECT_EQ(box.findChild<QPushButton*>("1501")->isVisible(), text.yes_no) << name;
        EXPECT_FALSE(box.findChild<QPushButton*>("1502")->isVisible());
        // Room for the whole title (in bold, as title bars draw it) beside the frame's
        // buttons, however short the text.
        QFont bold = box.font();
        bold.setBold(true);
        EXPECT_GE(box.width(), QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 90)
            << name;
    }
}

TEST_F(Dialogs, TheProgressWindowIsDrawnBeforeTheFirstFile) {
    // No event is processed in this test, so the window counts as painted only if show_progress
    // itself saw to it.
    DialogInstallUi ui(nullptr);
    ui.show_progress();
    // Nothing else runs between this and the first file's copy.
    ProgressDialog* progress = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "EXITMSG" && w->isVisible()) progress = static_cast<ProgressDialog*>(w);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->painted());
    ui.close_progress();
}

TEST_F(Dialogs, NoToPathExistsLeavesTheDialogUsable) {
    fs::create_directories(root_ / "there");
    InstallDialog dialog(media(), root_ / "cfg", menu_);
    // The folder exists already, which brings up the question that the Answerer declines with
    // button 1501.
    dialog.findChild<QLineEdit*>("104")->setText(QString::fromStdString(root_ / "there"));
    dialog.show();
    Answerer answers(Script{{"2048", "1501"}});
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(answers.seen, std::vector<QString>{"2048:1501"});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("1")->isEnabled());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("2")->isEnabled());
    EXPECT_FALSE(fs::exists(root_ / "there/varnola"));
}

TEST_F(Dialogs, InstallRunsToTheGoodbye) {
    InstallDialog dialog(media(), root_ / "cfg", menu_);
    dialog.findChild<QLineEdit*>("104")->setText(QString::fromStdString(root_ / "new"));
    dialog.show();
    // The target is new, so no question comes up and the goodbye is the only window to answer.
    Answerer answers(Script{{"BYEMSG", "124"}});
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dialog.outcome(), InstallOutcome::Installed);
    EXPECT_EQ(answers.seen, std::vector<QString>{"BYEMSG:124"});
    EXPECT_TRUE(fs::exists(root_ / "new/varnola"));
    EXPECT_TRUE(fs::exists(root_ / "cfg/VARNOLA.INI"));
    EXPECT_TRUE(fs::exists(root_ / "data/applications/varnola-varnola.desktop"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(Dialogs, StopEndsWithoutGroupOrGoodbye) {
    InstallDialog dialog(media(), root_ / "cfg", menu_);
    dialog.findChild<QLineEdit*>("104")->setText(QString::fromStdString(root_ / "new"));
    dialog.show();
    // Stop, then Yes to the question whether to quit. The BYEMSG entry is there to be left over:
    // if the goodbye did appear, its click would show up in seen.
    Answerer answers(Script{{"EXITMSG", "2"}, {"2048", "1500"}, {"BYEMSG", "124"}});
    dialog.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(dialog.outcome(), InstallOutcome::Stopped);
    EXPECT_EQ(answers.seen, (std::vector<QString>{"EXITMSG:2", "2048:1500"}));
    EXPECT_FALSE(fs::exists(root_ / "data/applications/varnola-varnola.desktop"));
}

TEST_F(Dialogs, TheDisketteDialogMakesThePathAFolder) {
    ::setenv("HOME", root_.c_str(), 1);
    // "~" stands for HOME, set to root_ above; a missing final slash is added and an existing one
    // isn't doubled.
    for (const auto& [typed, expected] :
         std::vector<std::pair<QString, std::string>>{{"~/disk2", root_ / "disk2/"},
                                                      {"/media/usb", "/media/usb/"},
                                                      {"/media/usb/", "/media/usb/"}}) {
        InsertDiskDialog insert("README.CMP", "/old/", nullptr);
        insert.findChild<QLineEdit*>("311")->setText(typed);
        EXPECT_EQ(insert.source_path(), expected);
    }
}

}  // namespace
}  // namespace varnola::setup
