#include "copy/FanOutEligibility.h"

#include <functional>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "naming/CopyEngine.h"

using namespace marlox;
using namespace marlox::FanOutEligibility;
namespace fs = std::filesystem;

namespace {

const std::string kOneDestination = "a fan-out needs at least two destinations for one source";
const std::string kSources = "these transfers do not read the same source";
const std::string kCascade = "a cascade secondary copies another destination's delivery, so it is sequential by design";
const std::string kMove = "a Move consumes the source, which needs a per-destination content proof";
const std::string kObjectStore = "an object-store destination is not written from a shared local read pass";
const std::string kOptions = "these transfers do not run with identical options";
const std::string kFolderNames = "these transfers reserved different destination folder names";
const std::string kOrganize = "these transfers resolve different organization specs";
const std::string kSameRoot = "two of these transfers target the same destination root";
const std::string kFolderExists =
    "one destination already holds this folder and another does not, so they cannot share one duplicate-detect pass";
const std::string kChain = "a destination already carries an ASC MHL chain, whose generations are per destination";

Candidate candidate(std::string id, std::string destRoot) {
    TransferOptions options;
    options.mode = CopyMode::pro;
    options.algo = HashAlgorithm::xxh128;
    options.writeASCMHL = true;
    options.destinationCapacity = DestinationCapacity::free(1'000'000);
    return Candidate{.id = std::move(id),
                     .sourcePath = "/media/ops/A001",
                     .destRoot = std::move(destRoot),
                     .destFolderName = "Day 1",
                     .isCascadeSecondary = false,
                     .movesSource = false,
                     .options = options,
                     .organize = std::nullopt,
                     .destinationFolderExists = false,
                     .hasExistingASCMHLChain = false};
}

OrganizeSpec organize(std::string renameFormat) {
    OrganizeSpec spec;
    spec.folderFormat = "{Date}";
    spec.renameFormat = std::move(renameFormat);
    spec.manifestName = "A001";
    return spec;
}

// Two transfers that may share a pass, changed by `edit`.
std::vector<Candidate> pair(const std::function<void(Candidate& first, Candidate& second)>& edit = {}) {
    std::vector<Candidate> group{candidate("t1", "/media/ops/Shuttle"), candidate("t2", "/media/ops/Archive")};
    if (edit) edit(group[0], group[1]);
    return group;
}

std::string decided(const std::vector<Candidate>& group) {
    const auto decision = decide(group);
    return decision.fansOut() ? "fanOut" : *decision.reason();
}

// The NFC and NFD spellings of "Café".
const std::string kComposed = "Caf\xC3\xA9";
const std::string kDecomposed = "Cafe\xCC\x81";

}  // namespace

TEST(FanOutEligibility, DecisionValue) {
    EXPECT_TRUE(Decision::fanOut().fansOut());
    EXPECT_EQ(Decision::fanOut().reason(), std::nullopt);
    EXPECT_FALSE(Decision::independent("why").fansOut());
    EXPECT_EQ(Decision::independent("why").reason(), "why");
    EXPECT_EQ(Decision::independent("why"), Decision::independent("why"));
    EXPECT_NE(Decision::independent("why"), Decision::independent("why not"));
    EXPECT_NE(Decision::independent("why"), Decision::fanOut());
}

TEST(FanOutEligibility, DecideRulesInOrder) {
    struct Case {
        std::string name;
        std::vector<Candidate> group;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"two plain transfers", pair(), "fanOut"},
        {"no candidate", {}, kOneDestination},
        {"one candidate", {candidate("t1", "/media/ops/Shuttle")}, kOneDestination},
        {"different sources", pair([](auto&, auto& b) { b.sourcePath = "/media/ops/B001"; }), kSources},
        {"sources equal as text",
         pair([](auto& a, auto& b) { a.sourcePath = "/media/" + kComposed; b.sourcePath = "/media/" + kDecomposed; }),
         "fanOut"},
        {"cascade and move: the cascade first",
         pair([](auto& a, auto& b) { a.movesSource = true; b.isCascadeSecondary = true; }), kCascade},
        {"the first candidate is itself checked", pair([](auto& a, auto&) { a.movesSource = true; }), kMove},
        {"different sources and an object store: the source first",
         pair([](auto&, auto& b) { b.sourcePath = "/other"; b.destRoot = "s3://bucket/footage"; }), kSources},
        {"object store before options",
         pair([](auto&, auto& b) { b.destRoot = "https://store/x"; b.options.mode = CopyMode::source; }), kObjectStore},
        {"\"://\" anywhere in a root", pair([](auto&, auto& b) { b.destRoot = "/media/odd://name"; }), kObjectStore},
        {"capacities differ only",
         pair([](auto&, auto& b) { b.options.destinationCapacity = DestinationCapacity::unknowable(EngineText::verbatim("x")); }),
         "fanOut"},
        {"modes differ", pair([](auto&, auto& b) { b.options.mode = CopyMode::source; }), kOptions},
        {"a switch differs", pair([](auto&, auto& b) { b.options.doubleReadback = true; }), kOptions},
        {"folder names differ", pair([](auto&, auto& b) { b.destFolderName = "Day 2"; }), kFolderNames},
        {"folder names equal as text",
         pair([](auto& a, auto& b) { a.destFolderName = kComposed; b.destFolderName = kDecomposed; }), "fanOut"},
        {"organize on one only", pair([](auto& a, auto&) { a.organize = organize(""); }), kOrganize},
        {"organize equal on both",
         pair([](auto& a, auto& b) { a.organize = organize("{Card}"); b.organize = organize("{Card}"); }), "fanOut"},
        {"organize unequal",
         pair([](auto& a, auto& b) { a.organize = organize("{Card}"); b.organize = organize(""); }), kOrganize},
        {"one root twice", pair([](auto&, auto& b) { b.destRoot = "/media/ops/Shuttle"; }), kSameRoot},
        {"one root in two spellings",
         pair([](auto& a, auto& b) { a.destRoot = "/media/" + kComposed; b.destRoot = "/media/" + kDecomposed; }),
         kSameRoot},
        {"one root twice, but the options differ first",
         pair([](auto&, auto& b) { b.destRoot = "/media/ops/Shuttle"; b.options.writeHashFile = true; }), kOptions},
        {"every destination folder exists",
         pair([](auto& a, auto& b) { a.destinationFolderExists = b.destinationFolderExists = true; }), "fanOut"},
        {"one destination folder exists", pair([](auto&, auto& b) { b.destinationFolderExists = true; }), kFolderExists},
        {"an existing chain", pair([](auto&, auto& b) { b.hasExistingASCMHLChain = true; }), kChain},
    };
    for (const auto& c : cases) EXPECT_EQ(decided(c.group), c.expected) << c.name;

    auto three = pair();
    three.push_back(candidate("t3", "/media/ops/Third"));
    EXPECT_EQ(decided(three), "fanOut");
    three[2].sourcePath = "/elsewhere";
    EXPECT_EQ(decided(three), kSources);
}

TEST(FanOutEligibility, ExistingRegularFileAcrossRoots) {
    const test::TempDir a, b;
    const std::vector<fs::path> roots{a.path(), b.path()};
    a.write("same.mov", "0123456789");
    b.write("same.mov", "0123456789");
    a.write("sizes.mov", "0123456789");
    b.write("sizes.mov", "0123456789X");
    a.write("one side.mov", "x");
    fs::create_directories(a / "Clips");
    fs::create_directories(b / "Clips");
    fs::create_directories(a / "kind.mov");
    b.write("kind.mov", "x");
    a.write("plain", "x");
    b.write("plain", "x");
    // A link is looked at itself, never its target.
    fs::create_symlink(a / "same.mov", a / "link.mov");
    fs::create_symlink(b / "same.mov", b / "link.mov");

    EXPECT_EQ(existingRegularFile("same.mov", roots), (ExistingState{10, false}));
    EXPECT_EQ(existingRegularFile("missing.mov", roots), (ExistingState{0, true}));
    EXPECT_EQ(existingRegularFile("Clips", roots), (ExistingState{-1, false}));
    EXPECT_EQ(existingRegularFile("link.mov", roots), (ExistingState{-1, false}));
    EXPECT_EQ(existingRegularFile("sizes.mov", roots), std::nullopt);
    EXPECT_EQ(existingRegularFile("one side.mov", roots), std::nullopt);
    EXPECT_EQ(existingRegularFile("kind.mov", roots), std::nullopt);
    // A file where a folder would be (ENOTDIR) means nothing stands there.
    EXPECT_EQ(existingRegularFile("plain/child.mov", roots), (ExistingState{0, true}));
    // Any other failure (here a name too long to look up) leaves no answer.
    EXPECT_EQ(existingRegularFile(std::string(300, 'n'), roots), std::nullopt);
    EXPECT_EQ(existingRegularFile("same.mov", {}), std::nullopt);
}

TEST(FanOutEligibility, ExistingContentsAgree) {
    const test::TempDir a, b;
    const std::vector<fs::path> roots{a.path(), b.path()};
    int asked = 0;
    const auto counting = [&] {
        ++asked;
        return false;
    };

    // Fewer than two roots: agreed without looking (the root does not even exist).
    EXPECT_TRUE(existingContentsAgree({"/nonexistent root"}, {"A001.mov"}, 64, counting));
    EXPECT_EQ(asked, 0);

    EXPECT_TRUE(existingContentsAgree(roots, {"A001.mov", "Clips/A002.mov"}, 64, counting));

    for (const auto* root : {&a, &b}) {
        root->write("A001.mov", "0123456789");
        root->write("A001 2.mov", "01234");
    }
    EXPECT_TRUE(existingContentsAgree(roots, {"A001.mov"}, 64, {}));
    // The numbered names must agree as well.
    a.write("A001 3.mov", "x");
    EXPECT_FALSE(existingContentsAgree(roots, {"A001.mov"}, 64, {}));
    b.write("A001 3.mov", "x");
    EXPECT_TRUE(existingContentsAgree(roots, {"A001.mov"}, 64, {}));
    // No free numbered name in reach.
    EXPECT_FALSE(existingContentsAgree(roots, {"A001.mov"}, 2, {}));
    EXPECT_TRUE(existingContentsAgree(roots, {"A001.mov"}, 3, {}));
    EXPECT_FALSE(existingContentsAgree(roots, {"A001.mov"}, 0, {}));

    a.write("B001.mov", std::string(10, 'b'));
    b.write("B001.mov", std::string(11, 'b'));
    EXPECT_FALSE(existingContentsAgree(roots, {"A001.mov", "B001.mov"}, 64, {}));
    a.write("C001.mov", "c");
    EXPECT_FALSE(existingContentsAgree(roots, {"C001.mov"}, 64, {}));

    // Each distinct path is looked at once, and the stop predicate asked once for it.
    asked = 0;
    EXPECT_TRUE(existingContentsAgree(roots, {"A001.mov", "D.mov", "A001.mov", "D.mov"}, 64, counting));
    EXPECT_EQ(asked, 2);
    // Stopping ends the check with agreement, before anything disagrees.
    EXPECT_TRUE(existingContentsAgree(roots, {"B001.mov"}, 64, [] { return true; }));
}

TEST(FanOutEligibility, EveryNumberedNameUpToTheBoundTaken) {
    const test::TempDir a, b;
    for (const auto* root : {&a, &b}) {
        root->write("Clips/A001.mov", "x");
        for (int n = 2; n <= 65; ++n) root->write(CopyEngine::numberedName("Clips/A001.mov", n), "x");
    }
    EXPECT_FALSE(existingContentsAgree({a.path(), b.path()}, {"Clips/A001.mov"}, 64, {}));
    EXPECT_TRUE(existingContentsAgree({a.path(), b.path()}, {"Clips/A001.mov"}, 65, {}));
}

TEST(FanOutEligibility, NumberedNames) {
    const std::vector<std::tuple<std::string, std::int64_t, std::string>> cases{
        {"A001.mov", 2, "A001 2.mov"},
        {"Clips/A001.mov", 3, "Clips/A001 3.mov"},
        {"Clips/README", 2, "Clips/README 2"},
        {"a.b/c.tar.gz", 2, "a.b/c.tar 2.gz"},
        {".profile", 2, ".profile 2"},
        {"dots.", 2, "dots. 2"},
        {"A001.mov", 65, "A001 65.mov"},
    };
    for (const auto& [rel, n, expected] : cases) EXPECT_EQ(CopyEngine::numberedName(rel, n), expected) << rel;
}
