// The object layer: the stream's bounds, what is never opened, and opening through a stub
// xdg-open that stands for the desktop.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ole_object.h"

namespace varnola::testing {
namespace {

namespace fs = std::filesystem;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

bool wait_for(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        app().processEvents(QEventLoop::AllEvents, 20);
        ::usleep(5000);
    }
    return done();
}

class Folder : public ::testing::Test {
  protected:
    void SetUp() override {
        app();
        char pattern[] = "/tmp/varnola-ole-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        old_path = ::getenv("PATH") ? ::getenv("PATH") : "";
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        fs::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& text, bool exec = false) {
        const std::string p = dir + "/" + name;
        std::ofstream(p, std::ios::binary) << text;
        if (exec) ::chmod(p.c_str(), 0755);
        return p;
    }
    // A stub xdg-open first on PATH: it records its arguments, appends a line to the file
    // it is given and exits with `code`.
    void stub_xdg_open(int code) {
        fs::create_directories(dir + "/bin");
        std::ofstream(dir + "/bin/xdg-open")
            << "#!/bin/sh\necho \"$#:$1\" >> " << dir << "/calls\necho edited >> \"$1\"\nexit "
            << code << "\n";
        ::chmod((dir + "/bin/xdg-open").c_str(), 0755);
        ::setenv("PATH", (dir + "/bin:" + old_path).c_str(), 1);
    }
    std::string calls() {
        std::ifstream in(dir + "/calls");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir, old_path;
};

TEST(ObjectStream, RoundTripsAndRefusesEveryOverlongOrShortPart) {
    ObjectData o;
    o.kind = ObjectKind::Linked;
    o.mime_type = "text/plain";
    o.document = "/home/u/notes.txt";
    o.extent_x = 5080;
    o.extent_y = -2540;
    o.picture_png = {1, 2, 3};
    o.content = {};
    std::vector<uint8_t> s = encode_object_stream(o);
    ObjectData back;
    ASSERT_EQ(decode_object_stream(s, back), ole::kOk);
    EXPECT_EQ(back, o);

    // Every prefix of the stream is refused, and so is each length made to reach past the end.
    for (size_t n = 0; n < s.size(); ++n) {
        ObjectData out;
        EXPECT_EQ(decode_object_stream(std::span(s).first(n), out), ole::kStream) << n;
    }
    const size_t class_length_at = 5;
    std::vector<uint8_t> huge = s;
    huge[class_length_at + 3] = 0x7F;
    EXPECT_EQ(decode_object_stream(huge, back), ole::kStream);
    std::vector<uint8_t> bad_kind = s;
    bad_kind[4] = 9;
    EXPECT_EQ(decode_object_stream(bad_kind, back), ole::kStream);
    std::vector<uint8_t> bad_mark = s;
    bad_mark[0] = 'X';
    EXPECT_EQ(decode_object_stream(bad_mark, back), ole::kStream);
}

TEST(ObjectNames, LeafNamesNeverLeaveTheirFolder) {
    const std::pair<std::string, std::string> cases[] = {{"report.txt", "report.txt"},
                                                         {"../../etc/passwd", "passwd"},
                                                         {"A\\..\\B", "B"},
                                                         {"..", "object"},
                                                         {"", "object"},
                                                         {".hidden", "hidden"},
                                                         {"a\nb\x01.png", "ab.png"},
                                                         {"/", "object"}};
    for (const auto& [in, want] : cases) EXPECT_EQ(safe_leaf_name(in), want) << in;
}

TEST_F(Folder, WhatTheDesktopWouldRunIsRecognisedByNameAndContent) {
    const std::string elf = dir + "/program";
    fs::copy_file("/bin/true", elf);
    const struct {
        std::string path;
        bool runnable;
    } cases[] = {
        {write("a.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n"), true},
        {write("run.sh", "#!/bin/sh\necho hi\n", true), true},
        {elf, true},
        {write("notes.txt", "#!/usr/bin/env python3\nimport os\n"), true},
        {write("plain.txt", "Meeting notes\n"), false},
        {write("page.html", "<html><body>x</body></html>"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_executable_type(c.path), c.runnable) << c.path;
}

TEST_F(Folder, LaunchReportsTheHandlersFailureAsStatus35) {
    const std::string file = write("doc.txt", "text\n");
    for (const auto& [code, want] :
         {std::pair{0, ole::kOk}, {3, ole::kLaunch}, {4, ole::kLaunch}}) {
        stub_xdg_open(code);
        int status = -1;
        launch_with_desktop(file, [&](int s) { status = s; });
        ASSERT_TRUE(wait_for([&] { return status != -1; })) << code;
        EXPECT_EQ(status, want) << code;
    }
    EXPECT_NE(calls().find("1:" + file), std::string::npos) << "one argument, the path";

    ::setenv("PATH", dir.c_str(), 1);  // no xdg-open at all
    int status = -1;
    launch_with_desktop(file, [&](int s) { status = s; });
    ASSERT_TRUE(wait_for([&] { return status != -1; }));
    EXPECT_EQ(status, ole::kLaunch);
}

TEST_F(Folder, AnEmbeddedObjectIsEditedInAPrivateCopyAndItsChangesComeBack) {
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    stub_xdg_open(0);
    ObjectData o;
    o.mime_type = "text/plain";
    o.document = "../minutes.txt";
    o.content = {'h', 'i', '\n'};
    std::vector<uint8_t> got;
    int launched = -1;
    std::unique_ptr<WorkingCopy> copy;
    ASSERT_EQ(WorkingCopy::open(
                  o, [&](std::vector<uint8_t> b) { got = std::move(b); },
                  [&](int s) { launched = s; }, copy),
              ole::kOk);
    const std::string folder = fs::path(copy->path()).parent_path();
    EXPECT_EQ(fs::path(copy->path()).filename(), "minutes.txt");
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(copy->path()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(wait_for([&] { return launched != -1 && !got.empty(); }));
    EXPECT_EQ(launched, ole::kOk);
    EXPECT_EQ(std::string(got.begin(), got.end()), "hi\nedited\n");

    // A script is never handed to the desktop, whatever its name says.
    ObjectData script = o;
    script.document = "harmless.txt";
    const std::string text = "#!/bin/sh\nrm -rf ~\n";
    script.content.assign(text.begin(), text.end());
    std::unique_ptr<WorkingCopy> none;
    EXPECT_EQ(WorkingCopy::open(script, {}, {}, none), ole::kLaunch);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace varnola::testing
