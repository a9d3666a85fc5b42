// Every dialog that sets a help context while it is open has a page for it.

#include <gtest/gtest.h>

#include "shell/help_viewer.h"

namespace varnola {
namespace {

TEST(QaHelp, EveryDialogContextHasAPage) {
    // No Calendar, QuickSetup, the two Use Calendar dialogs, Search Drives, Password, the
    // function keys, the configuration, colour and about dialogs.
    for (int context : {2058, 2007, 2046, 2018, 2049, 2020, 2056, 5000, 2053, 2023})
        EXPECT_TRUE(HelpViewer::has_page(context)) << context;
}

}  // namespace
}  // namespace varnola
