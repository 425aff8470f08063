#include "model/PostDeliveryBadge.h"

#include <gtest/gtest.h>

#include "ScopedStrings.h"
#include "text/LocalizationTable.h"

using marlox::PostDeliveryBadge;
namespace PostDelivery = marlox::PostDelivery;

TEST(PostDeliveryBadge, StoredNamesLabelsAndExplanations) {
    marlox::test::ScopedStrings strings(marlox::test::ScopedStrings::Tables{{"en", {}}});
    const PostDeliveryBadge none = PostDeliveryBadge::none, working = PostDeliveryBadge::working,
                            complete = PostDeliveryBadge::complete, failed = PostDeliveryBadge::failed;
    EXPECT_EQ(PostDeliveryBadge::allCases(), (std::array{none, working, complete, failed}));
    for (PostDeliveryBadge b : PostDeliveryBadge::allCases()) {
        EXPECT_EQ(PostDeliveryBadge::fromRawValue(b.rawValue()), b);
        EXPECT_EQ(PostDeliveryBadge::fromJson(b.toJson()), b);
    }
    EXPECT_EQ(working.toJson(), nlohmann::json("working"));
    EXPECT_FALSE(PostDeliveryBadge::fromRawValue("Working"));
    EXPECT_FALSE(PostDeliveryBadge::fromJson(nlohmann::json(1)));

    EXPECT_FALSE(none.label());
    EXPECT_FALSE(none.explanation());
    EXPECT_EQ(working.label(), "Generating Reports");
    EXPECT_EQ(complete.label(), "Reports Generated");
    EXPECT_EQ(failed.label(), "Reports Incomplete");
    EXPECT_EQ(working.explanation(),
              "The copy is finished and verified. The clip details and this transfer's record are still being written.");
    EXPECT_EQ(complete.explanation(),
              "The clip details and this transfer's record are written. Nothing further is expected for this delivery.");
    EXPECT_EQ(failed.explanation(),
              "The copy is finished and verified, and the footage is delivered. The clip details or the record could "
              "not be completed, so this transfer's paperwork is thinner than it should be.");
    EXPECT_TRUE(working.isWorking());
    EXPECT_FALSE(complete.isWorking());
    EXPECT_FALSE(failed.isWorking());
    EXPECT_FALSE(none.isWorking());
}

TEST(PostDeliveryBadge, LabelsFollowTheInterfaceLanguage) {
    marlox::test::ScopedStrings strings(marlox::test::ScopedStrings::Tables{{"en", {}}, {"fr", {{"Reports Generated", "Rapports générés"}}}}, "fr");
    if (marlox::EngineLocalization::appLanguage() != marlox::Language::fr)
        GTEST_SKIP() << "the application language could not be set to French here";
    EXPECT_EQ(PostDeliveryBadge(PostDeliveryBadge::complete).label(), "Rapports générés");
}

TEST(PostDelivery, NextBadge) {
    using B = PostDeliveryBadge;
    struct Case {
        B from;
        bool held, canLand, unwritten;
        B expected;
    };
    const Case cases[] = {
        {B::none, true, true, false, B::working},
        {B::none, false, false, false, B::none},  // a transfer that never held a record shows nothing
        {B::none, false, false, true, B::failed},
        {B::none, true, false, false, B::failed},
        {B::working, false, true, false, B::complete},
        {B::working, false, false, true, B::failed},
        {B::working, true, false, false, B::failed},
        {B::working, true, true, false, B::working},
        // While held, an unwritten record does not matter.
        {B::working, true, true, true, B::working},
        {B::none, true, true, true, B::working},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PostDelivery::next(c.from, c.held, c.canLand, c.unwritten), c.expected)
            << c.from.rawValue() << " " << c.held << c.canLand << c.unwritten;

    // Final badges never move, whatever the flags.
    for (B final : {B(B::complete), B(B::failed)})
        for (int flags = 0; flags < 8; ++flags)
            EXPECT_EQ(PostDelivery::next(final, flags & 1, flags & 2, flags & 4), final);
}
