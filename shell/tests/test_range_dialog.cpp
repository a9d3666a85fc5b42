// Dialog 2057 on its own: the Resources list is offered only to a user whose id carries type
// bit 0x20, and then every selected row's id is taken, however many; otherwise the user
// alone. The range never runs backwards, and the check box means what its mode says.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "controls/date_wnd.h"
#include "controls/tests/qt_test_support.h"
#include "shell/range_dialog.h"

namespace varnola {
namespace {

using testing_support::app;

struct Ran {
    int runs = 0;
    RangeSettings settings;
};

// The user is the first row and the others follow with ids from 0x80000001 up, so with 60 others
// the list has 61 rows.
RangeDialog::Env env_for(uint32_t user, int others, Ran& ran) {
    RangeDialog::Env env;
    env.calendar_dir = "/nonexistent-calendar";
    env.user = user;
    env.everyone.push_back({user, "Me", 0, 0});
    // Two of them share a name: the rows keep their ids.
    for (int i = 0; i < others; ++i)
        env.everyone.push_back(
            {0x80000001u + uint32_t(i), i < 2 ? "Room" : "R" + std::to_string(i), 0, 0});
    env.run = [&ran](const RangeSettings& s, const std::string&, QLabel*) {
        ++ran.runs;
        ran.settings = s;
        // True tells the dialog that the run succeeded.
        return true;
    };
    return env;
}

TEST(RangeDialog, EverySelectedResourceOnlyForAUserWithBit20) {
    app();
    RangeSettings initial;
    initial.from = CalDate{1, 5, 1993};
    initial.to = CalDate{31, 5, 1993};
    {
        Ran ran;
        // The type is the id's top byte: 0x60 contains bit 0x20, while the 0x40 of the second
        // block does not.
        RangeDialog d(RangeDialog::kDelete, initial, env_for(0x60000007, 60, ran));
        auto* list = d.findChild<QListWidget*>("1623");
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->isHidden());
        ASSERT_EQ(list->count(), 61);
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(true);
        // One row is left out, so the expected 60 shows that the selection is used and not the
        // whole list.
        list->item(5)->setSelected(false);
        d.findChild<QPushButton*>("1")->click();
        ASSERT_EQ(ran.runs, 1);
        ASSERT_EQ(ran.settings.resources.size(), 60u) << "more than 50 are all taken";
        // The ids come in row order, with the user first.
        EXPECT_EQ(ran.settings.resources[0], 0x60000007u);
        EXPECT_EQ(ran.settings.resources[1], 0x80000001u);
        EXPECT_EQ(ran.settings.resources[2], 0x80000002u) << "the second \"Room\" by its id";
        EXPECT_TRUE(ran.settings.prompt);
    }
    {
        Ran ran;
        RangeDialog d(RangeDialog::kDelete, initial, env_for(0x40000005, 3, ran));
        auto* list = d.findChild<QListWidget*>("1623");
        EXPECT_TRUE(list->isHidden());
        // Rows are selected although the list is hidden, to show that the selection is ignored for
        // this user.
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(true);
        // In delete mode box 1622 sets prompt, so clearing it must leave delete_archived at its
        // default of true.
        d.findChild<QCheckBox*>("1622")->setChecked(false);
        d.findChild<QPushButton*>("1")->click();
        ASSERT_EQ(ran.runs, 1);
        EXPECT_EQ(ran.settings.resources, std::vector<uint32_t>{0x40000005u}) << "the user alone";
        EXPECT_FALSE(ran.settings.prompt);
        EXPECT_TRUE(ran.settings.delete_archived) << "the archive's setting is untouched";
    }
}

TEST(RangeDialog, TheOtherDateFollows) {
    app();
    Ran ran;
    RangeSettings initial;
    initial.from = CalDate{10, 5, 1993};
    initial.to = CalDate{20, 5, 1993};
    RangeDialog d(RangeDialog::kArchive, initial, env_for(0x40000005, 0, ran));
    auto* from = d.findChild<DateWnd*>("1624");
    auto* to = d.findChild<DateWnd*>("1625");
    from->set_date(CalDate{25, 5, 1993});
    // The signal is emitted by hand, as a user's change would do, so the test does not rely on
    // set_date sending it.
    emit from->date_changed(from->date());
    // From moved to the 25th, past the old end on the 20th, so the end is pulled along. Below, an
    // end on the 1st pulls the start back in the same way.
    EXPECT_EQ(to->date(), (CalDate{25, 5, 1993}));
    to->set_date(CalDate{1, 5, 1993});
    emit to->date_changed(to->date());
    EXPECT_EQ(from->date(), (CalDate{1, 5, 1993}));
}

}  // namespace
}  // namespace varnola
