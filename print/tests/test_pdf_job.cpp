// The PDF job: a finished document replaces the target only after a good end; a cancelled or
// failed one leaves nothing behind and an older file of that name as it was.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QFile>
#include <filesystem>
#include <fstream>

#include "controls/tests/qt_test_support.h"
#include "print/print_target.h"
#include "print/tests/pdf_tools.h"

namespace varnola::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder with a target path in it. The tests plant files there, run a job
// through begin, draw and finish, and then compare the folder's whole contents, so a forgotten
// temporary file shows up.
class PdfJob : public ::testing::Test {
  protected:
    void SetUp() override {
        // Qt needs its application object before text can be drawn with a font.
        testing_support::app();
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/varnola-print-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        target = dir + "/May.pdf";
    }
    void TearDown() override { fs::remove_all(dir); }

    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the job starts.
    void plant_old_file() { std::ofstream(target) << "older document"; }
    std::string read(const std::string& path) {
        // A file that cannot be opened reads as an empty string, so a missing target fails a
        // comparison with the old text.
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Only the target (or nothing) is left in the folder.
    std::vector<std::string> folder() {
        // The order of a directory listing is unspecified; the tests expect at most one name or
        // compare just the count.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
        return names;
    }
    // Draws `pages` pages of text; stops when end_page says so. Returns the pages drawn.
    int draw(PrintTarget& t, int pages, int cancel_after, PdfPrintTarget* pdf = nullptr) {
        // cancel_after counts pages from 1, so -1 never matches. The cancel comes before end_page,
        // which then returns false: with cancel_after 1 the result is 1, however many pages were
        // asked for.
        for (int i = 0; i < pages; ++i) {
            QPainter& p = t.painter();
            p.setFont(QFont("Helvetica", 12));
            p.drawText(t.page_rect(), Qt::AlignCenter, QString("Page %1 ").arg(i + 1).repeated(40));
            if (pdf && i + 1 == cancel_after) pdf->cancel();
            if (!t.end_page()) return i + 1;
        }
        return pages;
    }

    std::string dir;
    std::string target;
};

// The last end_page has no page after it, so a target that opened the next page at once would give
// four here instead of three.
TEST_F(PdfJob, AGoodEndWritesEveryDrawnPageAndNoTrailingBlankOne) {
    if (!have_tool("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    plant_old_file();
    PdfPrintTarget job(target, QPageLayout::Landscape, QPageSize(QPageSize::A4));
    ASSERT_TRUE(job.begin());
    EXPECT_EQ(draw(job, 3, -1), 3);
    EXPECT_EQ(job.finish(), PdfPrintTarget::Outcome::Written);
    const auto info = pdf_info(QString::fromStdString(target));
    EXPECT_EQ(info.at("Title"), "VARNOLA");
    EXPECT_EQ(info.at("Pages"), "3");
    // A4 on its side is 297 mm wide, which is 297 / 25.4 x 72 = 841.89 points; both the cut and
    // the rounded figure are accepted.
    EXPECT_TRUE(info.at("Page size").startsWith("841.") || info.at("Page size").startsWith("842"))
        << info.at("Page size").toStdString();
    EXPECT_EQ(folder(), std::vector<std::string>{"May.pdf"});
}

TEST_F(PdfJob, CancelAfterTheFirstPageLeavesNoFileAndKeepsTheOlderOne) {
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "older file present" : "no older file");
        // Removing a missing file is no error, so both rounds start from an empty folder.
        fs::remove(target);
        if (older) plant_old_file();
        PdfPrintTarget job(target, QPageLayout::Portrait);
        ASSERT_TRUE(job.begin());
        EXPECT_FALSE(job.temporary_path().empty());
        // The temporary file exists from begin on, so the folder checks below show that finish
        // removed it.
        EXPECT_TRUE(fs::exists(job.temporary_path()));
        EXPECT_EQ(draw(job, 5, 1, &job), 1);  // the layout stops at the page end
        EXPECT_EQ(job.finish(), PdfPrintTarget::Outcome::Cancelled);
        if (older) {
            EXPECT_EQ(read(target), "older document");
            EXPECT_EQ(folder(), std::vector<std::string>{"May.pdf"});
        } else {
            EXPECT_TRUE(folder().empty());
        }
    }
}

// Makes writing fail through the process's file size limit and checks that the job reports it and
// leaves the older file alone.
TEST_F(PdfJob, AWriteFailureNeverReplacesTheOlderFile) {
    plant_old_file();
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    PdfPrintTarget job(target, QPageLayout::Portrait);
    ASSERT_TRUE(job.begin());  // also keeps the size limit from ending the test program
    struct rlimit small = saved;
    // Just the soft limit is lowered, so the process may raise it again without special rights.
    // Writing past it raises SIGXFSZ, which by default ends the process.
    small.rlim_cur = 2000;  // far less than one page of text
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The page count is not checked: the failure may show while drawing or at the end, and the
    // outcome of finish is what counts.
    draw(job, 4, -1);
    std::string why;
    const auto outcome = job.finish(&why);
    // The limit holds for the whole process, so it is restored before the outcome is checked and
    // anything else writes a file.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    EXPECT_EQ(outcome, PdfPrintTarget::Outcome::Failed);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(read(target), "older document");
    EXPECT_EQ(folder(), std::vector<std::string>{"May.pdf"});
}

TEST_F(PdfJob, TargetsThatAreNoPlaceForADocumentAreRefusedAtTheStart) {
    fs::create_directory(dir + "/folder");
    // A blocking open of a pipe for writing waits for a reader, and there is none, so a job that
    // tried it would hang here.
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    for (const std::string& path :
         {dir + "/folder", dir + "/pipe", dir + "/missing/May.pdf", dir + "/"}) {
        SCOPED_TRACE(path);
        PdfPrintTarget job(path, QPageLayout::Portrait);
        std::string why;
        EXPECT_FALSE(job.begin(&why));
        EXPECT_FALSE(why.empty());
    }
    EXPECT_EQ(folder().size(), 2u);  // nothing was added beside the folder and the pipe
}

// The target is a link to another file. Writing through it would change that file; the finished
// document has to take the place of the link itself.
TEST_F(PdfJob, APlantedSymlinkIsReplacedNotWrittenThrough) {
    const std::string victim = dir + "/victim";
    std::ofstream(victim) << "keep me";
    fs::create_symlink(victim, target);
    PdfPrintTarget job(target, QPageLayout::Portrait);
    ASSERT_TRUE(job.begin());
    draw(job, 1, -1);
    EXPECT_EQ(job.finish(), PdfPrintTarget::Outcome::Written);
    EXPECT_EQ(read(victim), "keep me");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(read(target).substr(0, 5), "%PDF-");
}

// Between begin and finish no painter is asked for, so there is no page; this outcome is neither a
// cancel nor a failure, but it too keeps the older file.
TEST_F(PdfJob, AJobThatDrewNothingWritesNoFile) {
    plant_old_file();
    PdfPrintTarget job(target, QPageLayout::Portrait);
    ASSERT_TRUE(job.begin());
    EXPECT_EQ(job.finish(), PdfPrintTarget::Outcome::Empty);
    EXPECT_EQ(read(target), "older document");
    EXPECT_EQ(folder(), std::vector<std::string>{"May.pdf"});
}

TEST(PageFrame, RectangleAndOriginFromThePrintableArea) {
    // Letter at 300 dpi with the PDF entry's quarter-inch offset.
    const PageFrame f = page_frame(QPoint(75, 75), QSize(2550 - 150, 3300 - 150));
    // In numbers the rectangle is 2400 - 195 = 2205 wide and 3150 - 195 = 2955 high, and the
    // origin lies 40 beyond the offset of 75.
    EXPECT_EQ(f.rect, QRect(0, 0, 2400 - 75 - 120, 3150 - 75 - 120));
    EXPECT_EQ(f.origin, QPoint(115, 115));
    // No begin is needed: the page rectangle is known from the paper and orientation, and without
    // a paper argument it matches Letter.
    PdfPrintTarget letter("/tmp/unused.pdf", QPageLayout::Portrait);
    EXPECT_EQ(letter.page_rect(), f.rect);
}

}  // namespace
}  // namespace varnola::testing
