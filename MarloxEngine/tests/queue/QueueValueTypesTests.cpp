// The queue's small pure rules: who may consume a source, how a picked source relates to the
// selected ones, and the cascade shortfall sentences.
#include "model/TransferOptions.h"
#include "queue/MoveEligibility.h"
#include "queue/SourcePick.h"
#include "sources/CascadeExpectation.h"

#include <gtest/gtest.h>

using namespace marlox;

namespace {

Transfer transfer(std::string id, std::string source, TransferState state = TransferState::queued,
                  std::optional<std::string> dependsOn = std::nullopt, bool handedOff = false) {
    std::optional<Transfer::CascadeHandoff> handoff;
    if (handedOff) handoff = Transfer::CascadeHandoff{TransferSource("A001", "/media/A001"), 3};
    return Transfer(std::move(id), TransferSource("card", source), "/dest", "Day1", "/dest/Day1", state, {},
                    std::nullopt, {}, std::nullopt, std::nullopt, std::move(dependsOn), std::nullopt, handoff);
}

}  // namespace

TEST(MoveEligibility, PathRules) {
    using namespace MoveEligibility;
    EXPECT_EQ(normalizedPath("/media/A001/"), "/media/A001");
    EXPECT_EQ(normalizedPath("/media/A001"), "/media/A001");
    EXPECT_EQ(normalizedPath("/"), "/");
    EXPECT_EQ(normalizedPath("//"), "/");
    EXPECT_EQ(normalizedPath(""), "");
    EXPECT_EQ(normalizedPath("/media/A001/CLIPS/../."), "/media/A001");
    EXPECT_EQ(normalizedPath("relative").front(), '/');

    struct Case { const char* a; const char* b; bool contains; } cases[] = {
        {"/media/A", "/media/A", true},        {"/media/A", "/media/A/CLIPS/x.mov", true},
        {"/media/A", "/media/AB", false},      {"/media/A/", "/media/A", true},
        {"/media/A/CLIPS", "/media/A", false}, {"/", "/media", true},
    };
    for (auto& c : cases) EXPECT_EQ(contains(c.a, c.b), c.contains) << c.a << " ⊇ " << c.b;
    EXPECT_TRUE(overlaps("/media/A/CLIPS", "/media/A"));
    EXPECT_FALSE(overlaps("/media/A", "/media/AB"));
}

TEST(MoveEligibility, Verdicts) {
    using namespace MoveEligibility;
    // Not in the queue: refused, naming itself.
    EXPECT_EQ(verdict("X", {}), (Verdict{RefusedSharedSource{"X"}}));
    EXPECT_FALSE(mayMove("X", {}));
    // A cascade secondary never moves, even alone.
    EXPECT_EQ(verdict("S", {transfer("S", "/dest/Day1", TransferState::queued, "P", true)}),
              (Verdict{RefusedCascadeSecondary{}}));

    // Two destinations of one card refuse each other.
    std::vector<Transfer> twins{transfer("A", "/media/A001"), transfer("B", "/media/A001/")};
    EXPECT_EQ(verdict("A", twins), (Verdict{RefusedSharedSource{"B"}}));
    EXPECT_EQ(verdict("B", twins), (Verdict{RefusedSharedSource{"A"}}));

    // A done transfer no longer reads; a failed or canceled one still may be resumed.
    EXPECT_TRUE(mayMove("A", {transfer("A", "/media/A001"), transfer("B", "/media/A001", TransferState::done)}));
    for (auto state : {TransferState::failed, TransferState::canceled})
        EXPECT_FALSE(mayMove("A", {transfer("A", "/media/A001"), transfer("B", "/media/A001", state)}));

    // A card and a folder on it name each other's path.
    std::vector<Transfer> tree{transfer("card", "/media/A001"), transfer("folder", "/media/A001/CLIPS/")};
    EXPECT_EQ(verdict("card", tree), (Verdict{RefusedOverlappingSource{"folder", "/media/A001/CLIPS"}}));
    EXPECT_EQ(verdict("folder", tree), (Verdict{RefusedOverlappingSource{"card", "/media/A001"}}));
    auto note = verdict("card", tree).noteText();
    ASSERT_TRUE(note);
    EXPECT_NE(note->app().find("“\u2068/media/A001/CLIPS\u2069”, which is the SAME TREE"), std::string::npos);

    // A secondary waiting for its handoff reads nothing yet; once handed off it does.
    EXPECT_TRUE(mayMove("A", {transfer("A", "/dest/Day1"), transfer("S", "/dest/Day1", TransferState::queued, "P")}));
    EXPECT_FALSE(
        mayMove("A", {transfer("A", "/dest/Day1"), transfer("S", "/dest/Day1/C", TransferState::queued, "P", true)}));

    EXPECT_FALSE(Verdict{Allowed{}}.noteText());
    EXPECT_FALSE(Verdict{RefusedCascadeSecondary{}}.noteText());
}

TEST(SourcePick, RelationsToSelectedSources) {
    const std::vector<std::string> volumes{"/media/A001/"}, folders{"/data/day1/cam", "/data/day1/snd"};
    EXPECT_EQ(SourcePick::verdict("/media/A001", volumes, folders), (SourcePick{SourcePick::Duplicate{"/media/A001/"}}));
    EXPECT_EQ(SourcePick::verdict("/media/A001/CLIPS", volumes, folders),
              (SourcePick{SourcePick::CoveredBy{"/media/A001/"}}));
    EXPECT_EQ(SourcePick::verdict("/media", volumes, folders), (SourcePick{SourcePick::ContainsVolume{"/media/A001/"}}));
    auto superseding = SourcePick::verdict("/data/day1", volumes, folders);
    EXPECT_EQ(superseding, (SourcePick{SourcePick::Supersedes{folders}}));
    EXPECT_TRUE(superseding.accepts());
    auto independent = SourcePick::verdict("/media/A0012", volumes, folders);
    EXPECT_EQ(independent, (SourcePick{SourcePick::Independent{}}));
    EXPECT_TRUE(independent.accepts());
    EXPECT_TRUE(SourcePick::verdict("/media", volumes, folders).refuses());
    auto duplicate = SourcePick::verdict("/data/day1/cam/", volumes, folders);
    EXPECT_FALSE(duplicate.accepts());
    EXPECT_FALSE(duplicate.refuses());
}

TEST(CascadeExpectation, ShortfallSentences) {
    using namespace CascadeExpectation;
    EXPECT_FALSE(shortfall(std::nullopt, 0, "/d"));
    EXPECT_FALSE(shortfall(0, 0, "/d"));
    EXPECT_FALSE(shortfall(10, 10, "/d"));
    EXPECT_EQ(shortfall(10, 9, "/dest/A001"),
              "Cascade source is missing footage: its primary delivered 10 file(s) but only 9 were found to copy at "
              "/dest/A001. This is NOT a second copy. Check the primary destination before erasing anything.");
    EXPECT_FALSE(missingText({}, "/d"));
    auto missing = missingText({"C/A.mov", "C/B.mov"}, "/dest/A001");
    ASSERT_TRUE(missing);
    // Paths are isolated for display; the English form kept in records drops the marks.
    EXPECT_EQ(missing->app(),
              "Cascade source is missing footage: 2 file(s) its primary delivered were not found to copy at "
              "\u2068/dest/A001\u2069, starting with “\u2068C/A.mov\u2069”. This is NOT a second copy. Check the "
              "primary destination before erasing anything.");
    EXPECT_EQ(missing->english().find("\u2068"), std::string::npos);
}

TEST(TransferOptions, DefaultsAndEquality) {
    TransferOptions options;
    EXPECT_TRUE(options.writeFingerprints);
    EXPECT_FALSE(options.only);
    EXPECT_FALSE(options.legacyChecksum);
    EXPECT_EQ(options.destinationCapacity, DestinationCapacity());
    TransferOptions other = options;
    other.only = std::set<std::string>{"C/A.mov"};
    EXPECT_NE(options, other);
}
