#include "model/SpacePreflight.h"

#include <gtest/gtest.h>

#include "text/Bidi.h"

using namespace marlox;
using Outcome = SpacePreflight::Verdict::Outcome;

namespace {

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t minMargin = SpacePreflight::minimumMarginBytes;
constexpr std::int64_t maxMargin = SpacePreflight::maximumMarginBytes;

}  // namespace

TEST(SpacePreflight, MarginIsOnePerCentBetweenItsBounds) {
    EXPECT_EQ(minMargin, 64 * MiB);
    EXPECT_EQ(maxMargin, 4096 * MiB);
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases{
        {0, 0},
        {-1, 0},
        {INT64_MIN, 0},
        {1, minMargin},
        {6710886399, minMargin},
        {6710886400, minMargin},
        {6710886401, 67108864},
        {6710886499, 67108864},
        {6710886500, 67108865},
        {10'000'000'000, 100'000'000},
        {429496729599, 4294967295},
        {429496729600, maxMargin},
        {429496729700, maxMargin},
        {INT64_MAX, maxMargin},
    };
    for (const auto& [need, margin] : cases) EXPECT_EQ(SpacePreflight::margin(need), margin) << need;
}

TEST(SpacePreflight, VerdictTable) {
    const auto free = [](std::int64_t n) { return DestinationCapacity::free(n); };
    const auto reason = DestinationCapacity::unknowable(EngineText("the volume did not answer", {}));
    struct Case {
        const char* name;
        std::int64_t need;
        std::int64_t present;
        DestinationCapacity capacity;
        Outcome outcome;
        std::int64_t neededBytes;
        std::int64_t margin;
        std::optional<std::int64_t> freeBytes;
        bool hasMessage;
    };
    const std::vector<Case> cases{
        {"nothing needed, nothing free", 0, 0, free(0), Outcome::fits, 0, 0, 0, false},
        {"negative need", -5, 0, free(10), Outcome::fits, 0, 0, 10, false},
        {"negative need, nothing free", -5, 0, free(0), Outcome::fits, 0, 0, 0, false},
        {"exactly need plus margin", 1000, 0, free(1000 + minMargin), Outcome::fits, 1000, minMargin, 1000 + minMargin,
         false},
        {"one byte short", 1000, 0, free(1000 + minMargin - 1), Outcome::insufficient, 1000, minMargin,
         1000 + minMargin - 1, true},
        {"at 100 times the minimum margin", 6710886400, 0, free(6710886400 + minMargin), Outcome::fits, 6710886400,
         minMargin, 6710886400 + minMargin, false},
        {"one per cent", 10'000'000'000, 0, free(10'100'000'000 - 1), Outcome::insufficient, 10'000'000'000,
         100'000'000, 10'100'000'000 - 1, true},
        {"largest margin", 500'000'000'000, 7, free(500'000'000'000 + maxMargin), Outcome::fits, 500'000'000'000,
         maxMargin, 500'000'000'000 + maxMargin, false},
        {"need near the 64-bit limit", INT64_MAX, 0, free(INT64_MAX), Outcome::insufficient, INT64_MAX, maxMargin,
         INT64_MAX, true},
        {"negative free figure", 0, 0, free(-1), Outcome::insufficient, 0, 0, -1, true},
        {"never probed", 5'000'000'000, 3, DestinationCapacity(), Outcome::notChecked, 5'000'000'000, 0, std::nullopt,
         false},
        {"never probed, negative need", -1, -2, DestinationCapacity::unprobed(), Outcome::notChecked, 0, 0,
         std::nullopt, false},
        {"unknowable, nothing needed", 0, 0, reason, Outcome::unknowable, 0, 0, std::nullopt, false},
        {"unknowable, negative need", -10, 0, reason, Outcome::unknowable, 0, 0, std::nullopt, false},
        {"unknowable with a need", 5'000'000'000, 0, reason, Outcome::unknowable, 5'000'000'000, 0, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = SpacePreflight::verdict(c.need, c.present, c.capacity, "/media/ops/SSD");
        EXPECT_EQ(v.outcome, c.outcome);
        EXPECT_EQ(v.neededBytes, c.neededBytes);
        EXPECT_EQ(v.alreadyPresentBytes, c.present);
        EXPECT_EQ(v.marginBytes, c.margin);
        EXPECT_EQ(v.freeBytes, c.freeBytes);
        EXPECT_EQ(v.messageText.has_value(), c.hasMessage);
        EXPECT_EQ(v.message().empty(), !c.hasMessage);
        EXPECT_EQ(v.refuses(), c.outcome == Outcome::insufficient);
        EXPECT_EQ(v.isNoteworthy(), c.outcome == Outcome::insufficient || c.outcome == Outcome::unknowable);
    }
}

TEST(SpacePreflight, RefusalSentences) {
    const auto refused = SpacePreflight::verdict(1000, 0, DestinationCapacity::free(1000 + minMargin - 1),
                                                 "/media/ops/SSD");
    EXPECT_EQ(refused.message(),
              "NOT ENOUGH SPACE: nothing was copied. /media/ops/SSD has 67.1 MB free; this offload needs 1.0 KB plus "
              "67.1 MB for manifests and filesystem overhead. Refused before writing anything rather than filling the "
              "drive and failing part way through. Free up space or choose another destination, then run it again.");
    // The destination reads correctly inside right-to-left sentences.
    ASSERT_TRUE(refused.messageText);
    const auto& args = refused.messageText->payload().args;
    ASSERT_FALSE(args.empty());
    ASSERT_TRUE(args[0].string());
    EXPECT_EQ(*args[0].string(), Bidi::isolated("/media/ops/SSD"));

    const auto partly = SpacePreflight::verdict(10'000'000'000, 2'500'000'000,
                                                DestinationCapacity::free(9'000'000'000), "Shuttle B");
    EXPECT_EQ(partly.message(),
              "NOT ENOUGH SPACE: nothing was copied. Shuttle B has 9.0 GB free; this offload needs 10.0 GB (2.5 GB of "
              "it is already there and was not counted) plus 100.0 MB for manifests and filesystem overhead. Refused "
              "before writing anything rather than filling the drive and failing part way through. Free up space or "
              "choose another destination, then run it again.");
}

TEST(SpacePreflight, UncheckedSpaceIsStatedWithItsReason) {
    const EngineText why("the volume did not answer", {});
    const auto v = SpacePreflight::verdict(5'000'000'000, 0, DestinationCapacity::unknowable(why), "/media/ops/SSD");
    EXPECT_EQ(v.message(),
              "Destination free space could not be checked before starting (the volume did not answer), so this "
              "offload was NOT pre-flighted for space. It needs 5.0 GB. Nothing is wrong; this is stated rather than "
              "assumed.");
    // The reason travels as a text of its own, so it is rendered again in the reader's language.
    ASSERT_TRUE(v.messageText);
    const auto& args = v.messageText->payload().args;
    ASSERT_EQ(args.size(), 2u);
    ASSERT_TRUE(args[0].text());
    EXPECT_EQ(*args[0].text(), why);
}

TEST(SpacePreflight, OutcomeNames) {
    for (const Outcome o : {Outcome::notChecked, Outcome::fits, Outcome::insufficient, Outcome::unknowable})
        EXPECT_EQ(Outcome::fromRawValue(o.rawValue()), o);
    EXPECT_EQ(Outcome(Outcome::notChecked).rawValue(), "notChecked");
    EXPECT_EQ(Outcome(Outcome::insufficient).rawValue(), "insufficient");
    EXPECT_FALSE(Outcome::fromRawValue("Fits"));
    EXPECT_FALSE(Outcome::fromRawValue(""));
}

TEST(SpacePreflight, CapacityValues) {
    EXPECT_EQ(DestinationCapacity(), DestinationCapacity::unprobed());
    EXPECT_EQ(DestinationCapacity().kind(), DestinationCapacity::Kind::unprobed);
    EXPECT_EQ(DestinationCapacity::free(5).freeBytes(), 5);
    EXPECT_FALSE(DestinationCapacity::unprobed().freeBytes());
    EXPECT_NE(DestinationCapacity::free(5), DestinationCapacity::free(6));
    EXPECT_NE(DestinationCapacity::free(0), DestinationCapacity::unprobed());
    const auto a = DestinationCapacity::unknowable(EngineText::verbatim("a"));
    EXPECT_EQ(a, DestinationCapacity::unknowable(EngineText::verbatim("a")));
    EXPECT_NE(a, DestinationCapacity::unknowable(EngineText::verbatim("b")));
    EXPECT_FALSE(a.freeBytes());
    EXPECT_EQ(a.reason(), EngineText::verbatim("a"));
}

TEST(SpacePreflight, ClaimsGroupedByDevice) {
    using SpacePreflight::Claim;
    using SpacePreflight::DomainClaim;
    int asked = 0;
    const SpacePreflight::DomainOf domainOf = [&](const std::string& root) -> std::optional<std::string> {
        ++asked;
        if (root == "/A" || root == "/C") return "X";
        if (root == "/E") return "Y";
        return std::nullopt;
    };
    const std::vector<Claim> claims{{"/A", 10}, {"/B", 20}, {"/C", -5}, {"/D", 40}, {"/E", 1}, {"/A", 3}};
    EXPECT_EQ(SpacePreflight::claimsByDomain(claims, domainOf),
              (std::vector<DomainClaim>{
                  {"X", 8, {"/A", "/C", "/A"}}, {std::nullopt, 60, {"/B", "/D"}}, {"Y", 1, {"/E"}}}));
    EXPECT_EQ(asked, 6);
    EXPECT_TRUE(SpacePreflight::claimsByDomain({}, domainOf).empty());

    // The asked root's own claims never count, negative claims count as nothing, and claims
    // without a device share nothing.
    EXPECT_EQ(SpacePreflight::otherClaimsSharingDomain("/A", claims, domainOf), 0);
    EXPECT_EQ(SpacePreflight::otherClaimsSharingDomain("/C", claims, domainOf), 13);
    EXPECT_EQ(SpacePreflight::otherClaimsSharingDomain("/E", claims, domainOf), 0);
    EXPECT_EQ(SpacePreflight::otherClaimsSharingDomain("/B", claims, domainOf), 0);
    EXPECT_EQ(SpacePreflight::otherClaimsSharingDomain("/Z", {{"/Z", 5}, {"/B", 5}}, domainOf), 0);
}
