// The Year view when memory runs out: its grids cannot be made, or its marks find no room.
// This program's allocator fails one allocation of a chosen size, once, to get there.

#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <cstdlib>
#include <new>

#include "views/month/calendar_wnd.h"
#include "views/tests/view_fixture.h"
#include "views/view_container.h"
#include "views/year/year_view.h"

namespace {
// The size of the allocation to fail; 0 means none is due.
std::atomic<std::size_t> g_fail_size{0};
}  // namespace

// Replaces the allocator for the whole program. When the size equals the armed one, the exchange
// resets it to 0 and throws, so exactly one request fails even with several threads. Requests for
// 0 bytes skip the comparison, since they would match the idle value 0.
void* operator new(std::size_t n) {
    std::size_t want = n;
    if (n != 0 && g_fail_size.compare_exchange_strong(want, 0)) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so both forms of delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace varnola {
namespace {

using testing::D;
using testing::kUser;
using testing::task;

class YearMemory : public testing::ViewFixture {
  protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // The set exists but is empty, so the Year view's only pass is the user's.
        ASSERT_EQ(store.set_create(calendar_file_def(kResFile, dir)), 0);  // no one in it
    }
    std::unique_ptr<ViewContainer> open_view() {
        auto v = std::make_unique<ViewContainer>(state);
        v->resize(1000, 600);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        return v;
    }
};

TEST_F(YearMemory, GridsThatCannotBeMadeLeaveTheYearViewEmptyAfterTwoBoxes) {
    auto view = open_view();
    // Armed just before the switch, so that making the YearView object is the request that fails.
    // The check for 0 below confirms that the failure was used up.
    g_fail_size = sizeof(YearView);
    view->switch_view(int(ViewMode::Year));
    ASSERT_EQ(g_fail_size.load(), 0u) << "the view was made without the failing allocation";
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].prompt.text, "Could not create Year mode calendars !");
    EXPECT_EQ(prompts.shown()[0].prompt.title, "Error");
    EXPECT_EQ(prompts.shown()[1].prompt.text, "Year mode initialization failed!");
    EXPECT_EQ(prompts.shown()[1].prompt.title, "VARNOLA - Error");
    EXPECT_EQ(view->view_mode(), 5);
    EXPECT_EQ(view->year_view(), nullptr);
    EXPECT_EQ(view->findChild<CalendarWnd*>("400"), nullptr);
    view->command(1591);  // navigation and reloads find no grids and do no harm
    post_message(view.get(), msg::kReloadAll);
    QCoreApplication::processEvents();
    // The next entry tries again.
    view->switch_view(int(ViewMode::Month));
    // The failure is spent by now, so this entry succeeds.
    view->switch_view(int(ViewMode::Year));
    EXPECT_NE(view->findChild<CalendarWnd*>("400"), nullptr);
}

TEST_F(YearMemory, MarksWithoutRoomShowTheTextOnTwoLinesAndNoMarks) {
    // Lies in the year after the one first shown, so it is due only after the step to 1994.
    add(task(TaskRecord::kKindSchedule, D(3, 2, 1994), D(3, 2, 1994), "Next year"), {kUser});
    auto view = open_view();
    view->switch_view(int(ViewMode::Year));
    ASSERT_TRUE(prompts.shown().empty());
    // The block collect_marks needs for its vector of twelve months. Changing how that vector is
    // built would leave this failure unused.
    g_fail_size = 12 * sizeof(DayMarks);
    view->command(1591);
    ASSERT_EQ(g_fail_size.load(), 0u);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text,
              "Insufficient memory to load Activities in Year calendar.\n"
              "Activities will not be shown.");
    EXPECT_EQ(prompts.last().prompt.title, "VARNOLA - Error");
    auto* feb = view->findChild<CalendarWnd*>("401");
    // The grids still move to the new year; only their marks are missing.
    EXPECT_EQ(feb->year(), 1994);
    EXPECT_EQ(feb->marks_text(), "");
    post_message(view.get(), msg::kReloadAll);  // with memory again the marks come
    QCoreApplication::processEvents();
    EXPECT_EQ(feb->marks_text(), "3:1");
}

}  // namespace
}  // namespace varnola
