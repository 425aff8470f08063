#include "app/QuitConfirmation.h"

#include <gtest/gtest.h>

#include "app/URLRouter.h"

namespace marlox::zidodev {
namespace {

TEST(QuitConfirmation, AsksOnlyWhileWorkWouldBeCutShort) {
    EXPECT_EQ(quitQuestion(0, {}, 0), std::nullopt);

    const auto both = quitQuestion(2, {"Card Check"}, 0);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->message, "Quit while transfers are running?");
    EXPECT_EQ(both->information,
              "2 transfers are still copying or waiting. Quitting now stops them mid-copy, and whatever they had not "
              "finished will have to be added again after relaunching.\n\nStill running: Card Check. Quitting now "
              "stops the work part-way, and a Card Check or Speed Test leaves its scratch data on the card until "
              "Marlox Vudoduz next sees the card.");
    EXPECT_EQ(both->keepRunning, "Keep Running");
    EXPECT_EQ(both->quitAnyway, "Quit Anyway");

    const auto tools = quitQuestion(0, {"Proxies", "Recovery"}, 0);
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->message, "Quit while a tool is running?");
    EXPECT_TRUE(tools->information.startsWith("Still running: Proxies, Recovery. "));
}

TEST(QuitConfirmation, ReportsStillBeingWrittenCountAsBusy) {
    const auto reports = quitQuestion(0, {}, 1);
    ASSERT_TRUE(reports) << "quitting now would leave records saying their details are pending";
    EXPECT_EQ(reports->message, "Quit while reports are being written?");
    EXPECT_EQ(reports->information, "Reports are still being written for 1 finished transfers. Quitting now leaves "
                                    "their records saying the clip details are pending.");
}

TEST(URLRouter, HoldsLinksUntilOpenWithAHandlerThenDeliversThemInOrder) {
    URLRouter router;
    std::vector<std::string> got;
    router.open("marlox-offload://open");
    router.open("marlox-offload://reset");
    router.setHandler([&](const std::string& link) { got.push_back(link); });
    router.flush();
    EXPECT_TRUE(got.empty()) << "closed while the agreement is not accepted";
    router.setOpen(true);
    router.flush();
    EXPECT_EQ(got, (std::vector<std::string>{"marlox-offload://open", "marlox-offload://reset"}));
    router.open("marlox-offload://quit");
    EXPECT_EQ(got.back(), "marlox-offload://quit");
    EXPECT_TRUE(router.pending().empty());
}

}  // namespace
}  // namespace marlox::zidodev
