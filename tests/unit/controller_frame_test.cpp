/*
 * Checks the controller's accessors, its tolerance of outlets set to null, its
 * application-delegate answers, and the two shared texts that place the site name between fixed
 * fragments.
 */
#include <gtest/gtest.h>

#include "controller_harness.h"

namespace quillora {
namespace {

using testing::ControllerHarness;

// Each setter stores exactly the pointer it is given, null included. window() returns the
// harness's "window" control, and log_status starts out null.
TEST(ControllerFrame, AccessorsStoreExactlyTheGivenReference) {
    ControllerHarness h;
    TableView* table = h.controller.tableView();
    ASSERT_NE(table, nullptr);
    h.controller.setTableView(nullptr);
    EXPECT_EQ(h.controller.tableView(), nullptr);
    h.controller.setTableView(table);
    EXPECT_EQ(h.controller.tableView(), table);

    Window* window = h.controller.window();
    EXPECT_EQ(window, h.window.control("window"));

    TextArray array;
    EXPECT_EQ(h.controller.log_status(), nullptr);
    h.controller.setLog_status(&array);
    EXPECT_EQ(h.controller.log_status(), &array);
}

// With the busy indicator, country button and web view set to null, set-up and launch still
// complete, no page is loaded, and the table reports zero rows when asked with a null table view.
TEST(ControllerFrame, UnconnectedOutletsAreIgnored) {
    ControllerHarness h;
    h.controller.setBusyIndicator(nullptr);
    h.controller.setSf_countryBtn(nullptr);
    h.controller.setWebView(nullptr);
    h.controller.awakeFromNib();
    h.controller.applicationDidFinishLaunching();
    EXPECT_TRUE(h.window.loadedPages().empty());
    EXPECT_EQ(h.controller.numberOfRowsInTableView(nullptr), 0);
}

// Launch finishing is what enables the country pop-up.
TEST(ControllerFrame, TheApplicationQuitsWithItsWindowAndEnablesTheCountries) {
    ControllerHarness h;
    EXPECT_TRUE(h.controller.applicationShouldTerminateAfterLastWindowClosed());
    h.controller.applicationDidFinishLaunching();
    EXPECT_EQ(h.window.enabled("sf_countryBtn"), true);
}

TEST(ControllerFrame, SharedTextsNameTheSiteBetweenTheirFragments) {
    ControllerHarness h;
    EXPECT_EQ(h.controller.introductionText(),
              "The Mac Quillora app is available for www.quillora.test customers to use for "
              "faxing documents\n\nIf you are not a www.quillora.test customer\nClick the 'Fax "
              "Packages' icon to register for a fax package");
    EXPECT_EQ(h.controller.communicationProblemText(),
              "There was a problem communicating with www.quillora.test \n\nPlease try again.");
}

}  // namespace
}  // namespace quillora
