#include "copy/Landing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "TempDir.h"
#include "destinations/LocalFS.h"
#include "io/FileHashing.h"
#include "text/Bidi.h"

namespace marlox::CopyEngine {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kSecond = 1'700'000'000;  // a fixed file time, seconds since 1970

// A local folder whose stat can be made to fail for chosen paths and which can pose as a
// destination without reliable file times (as a bucket is).
class ObservedDestination final : public DestinationFS {
public:
    explicit ObservedDestination(fs::path root) : local_(std::move(root)) {}

    std::set<std::string> unanswerable;
    bool reliableTimes = true;
    std::vector<std::string> asked;

    std::optional<DestStat> statChecked(std::string_view rel) override {
        asked.emplace_back(rel);
        if (unanswerable.contains(std::string(rel)))
            throw SimpleDestError(EngineText::verbatim("the storage service did not answer"));
        return local_.statChecked(rel);
    }
    std::string displayPath(std::string_view dirRel) const override { return local_.displayPath(dirRel); }
    bool reusesManifest() const override { return local_.reusesManifest(); }
    bool mtimeReliable() const override { return reliableTimes; }
    using DestinationFS::mkdir;
    void mkdir(std::string_view rel, std::optional<std::int64_t> t) override { local_.mkdir(rel, t); }
    bool exists(std::string_view rel) override { return local_.exists(rel); }
    std::optional<DestStat> stat(std::string_view rel) override { return local_.stat(rel); }
    void writeFile(std::string_view rel, const fs::path& src, std::int64_t size, std::int64_t mtimeMs,
                   const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) override {
        local_.writeFile(rel, src, size, mtimeMs, hasher, shouldCancel, onBytes);
    }
    std::string readBackHash(std::string_view rel, HashAlgorithm algo) override { return local_.readBackHash(rel, algo); }
    marlox::DataWrite writeData(std::string_view rel, std::string_view bytes) override {
        return local_.writeData(rel, bytes);
    }

private:
    LocalFS local_;
};

void setTime(const fs::path& file, std::int64_t seconds, long nanoseconds = 0) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << file;
}

std::string plain(const EngineText& text) { return Bidi::stripped(text.english()); }

class LandingOnFolder : public ::testing::Test {
protected:
    test::TempDir src, dst;
    ObservedDestination dest{dst.path()};
    PlacementState state;

    // The proof: the source is read once per file, the destination at every path asked.
    std::vector<std::string> provenAt;
    std::optional<std::optional<std::string>> sourceDigest;
    int sourceReads = 0;
    // Answers yes from the `cancelFrom`-th question on (1-based); never when 0.
    int cancelFrom = 0;
    int cancelAsks = 0;
    bool vouches = false;
    std::vector<std::pair<std::string, std::string>> vouchAsked;

    ScanFile source(const std::string& rel, const std::string& bytes, std::int64_t seconds = kSecond, long ns = 0) {
        const fs::path p = src.write(rel, bytes);
        setTime(p, seconds, ns);
        sourceDigest.reset();
        return ScanFile{CopyEngine::sourceRoot(src.path().string()), rel, static_cast<std::int64_t>(bytes.size()), seconds * 1000 + ns / 1'000'000};
    }

    void occupy(const std::string& rel, const std::string& bytes, std::int64_t seconds = kSecond + 60, long ns = 0) {
        setTime(dst.write(rel, bytes), seconds, ns);
    }

    LandingContext context(const ScanFile& file) {
        return LandingContext{
            file,
            dest,
            [this] { return cancelFrom > 0 && ++cancelAsks >= cancelFrom; },
            [this](std::string_view rel, const ScanFile& f) {
                provenAt.emplace_back(rel);
                if (!sourceDigest) {
                    ++sourceReads;
                    auto read = Hashing::hashFile(f.src(), HashAlgorithm::xxh128, false);
                    sourceDigest = read.ok() ? std::optional<std::string>(read.digest) : std::nullopt;
                }
                SkipProof proof{*sourceDigest, std::nullopt, std::nullopt};
                try {
                    proof.destination = dest.readBackHash(rel, HashAlgorithm::xxh128);
                } catch (const std::exception&) {
                }
                return proof;
            },
            [this](std::string_view rel, std::string_view digest) {
                vouchAsked.emplace_back(rel, digest);
                return vouches;
            },
        };
    }

    LandingDecision decide(const ScanFile& file, const std::string& placed) {
        return decideLanding(placed, context(file), state);
    }
};

TEST_F(LandingOnFolder, FreePathIsWrittenAsPlaced) {
    const auto file = source("A001.mov", "clip");
    const auto d = decide(file, "A001.mov");
    EXPECT_EQ(d.kind, LandingDecision::Kind::write);
    EXPECT_EQ(d.rel, "A001.mov");
    EXPECT_TRUE(d.warnings.empty());
    EXPECT_FALSE(d.replaced);
    EXPECT_TRUE(state.renamed.empty());
    EXPECT_TRUE(state.isTaken("a001.MOV"));
    EXPECT_TRUE(provenAt.empty());
}

TEST_F(LandingOnFolder, SomethingNotAFileIsLeftAndWarnedAbout) {
    const auto file = source("A001.mov", "clip");
    fs::create_directories(dst / "folder/A001.mov/inside");
    fs::create_directories(dst / "link");
    ASSERT_EQ(::symlink((src / "A001.mov").c_str(), (dst / "link/A001.mov").c_str()), 0);

    for (const std::string folder : {"folder", "link"}) {
        SCOPED_TRACE(folder);
        const auto d = decide(file, folder + "/A001.mov");
        EXPECT_EQ(d.kind, LandingDecision::Kind::write);
        EXPECT_EQ(d.rel, folder + "/A001 2.mov");
        EXPECT_EQ(state.renamed.back(), folder + "/A001 2.mov");
        ASSERT_EQ(d.warnings.size(), 1u);
        EXPECT_EQ(plain(d.warnings[0]), "Something that is not a file already occupies \u201c" + folder +
                                            "/A001.mov\u201d (it was not replaced, and nothing there was removed). "
                                            "This clip was delivered as \u201c" + folder + "/A001 2.mov\u201d instead.");
        EXPECT_EQ(d.warnings[0].payload().args.at(0), LocalizedPayload::Arg(Bidi::isolated(folder + "/A001.mov")));
    }
    EXPECT_TRUE(fs::is_directory(dst / "folder/A001.mov/inside"));
    EXPECT_TRUE(fs::is_symlink(dst / "link/A001.mov"));
    EXPECT_TRUE(provenAt.empty());
}

TEST_F(LandingOnFolder, OtherSizesAreSteppedOverSilently) {
    const auto file = source("A001.mov", "new clip");
    occupy("A001.mov", "old");
    occupy("A001 2.mov", "older one");
    const auto d = decide(file, "A001.mov");
    EXPECT_EQ(d.kind, LandingDecision::Kind::write);
    EXPECT_EQ(d.rel, "A001 3.mov");
    EXPECT_TRUE(d.warnings.empty());
    EXPECT_EQ(state.renamed, (std::vector<std::string>{"A001 3.mov"}));
    EXPECT_TRUE(provenAt.empty());
    EXPECT_EQ(dst.read("A001.mov"), "old");
}

// Only a file of other content at the placed path displaces the clip to a numbered name; a
// folder there, or a name this run already took, does not.
TEST_F(LandingOnFolder, AFileOfOtherContentAtThePlacedPathIsNoted) {
    const auto file = source("A001.mov", "the clip");
    occupy("sizes/A001.mov", "other size");
    occupy("content/A001.mov", "the CLIP");
    occupy("found/A001.mov", "other size");
    occupy("found/A001 2.mov", "the clip");
    fs::create_directories(dst / "folder/A001.mov");
    for (const char* folder : {"sizes", "content", "found", "folder"}) decide(file, folder + std::string("/A001.mov"));
    state.claim("taken/A001.mov");
    decide(file, "taken/A001.mov");
    EXPECT_EQ(state.displaced, (std::vector<DisplacedFile>{{"A001.mov", "sizes/A001.mov", "sizes/A001 2.mov"},
                                                           {"A001.mov", "content/A001.mov", "content/A001 2.mov"},
                                                           {"A001.mov", "found/A001.mov", "found/A001 2.mov"}}));
}

TEST_F(LandingOnFolder, IdenticalCopyUnderNumberedNameIsPresent) {
    const auto file = source("A001.mov", "the clip");
    occupy("A001.mov", "different");
    occupy("A001 2.mov", "the clip");
    const auto d = decide(file, "A001.mov");
    EXPECT_EQ(d.kind, LandingDecision::Kind::present);
    EXPECT_EQ(d.rel, "A001 2.mov");
    EXPECT_TRUE(d.proof.holds());
    EXPECT_TRUE(state.renamed.empty());
    EXPECT_TRUE(state.isTaken("A001 2.mov"));
    EXPECT_FALSE(state.isTaken("A001.mov"));
}

TEST_F(LandingOnFolder, IdenticalCopyAtPlacedPathIsPresent) {
    const auto file = source("A001.mov", "the clip");
    occupy("A001.mov", "the clip");
    const auto d = decide(file, "A001.mov");
    EXPECT_EQ(d.kind, LandingDecision::Kind::present);
    EXPECT_EQ(d.rel, "A001.mov");
    EXPECT_EQ(provenAt, (std::vector<std::string>{"A001.mov"}));
}

TEST_F(LandingOnFolder, SameSizeDifferentContent) {
    struct Case {
        std::string what;
        bool reliable;
        std::int64_t occupantSecond;
        long occupantNs;
        bool vouches;
        std::string landsAt;
        bool replaces, warnsObject, asksVouch;
    };
    // The source's time is kSecond + 0.25 s.
    const Case cases[] = {
        {"local, other second", true, kSecond + 1, 0, true, "A001 2.mov", false, false, false},
        {"local, same second, vouched", true, kSecond, 900'000'000, true, "A001.mov", true, false, true},
        {"local, same second, no earlier list", true, kSecond, 0, false, "A001 2.mov", false, false, true},
        {"bucket, same second, vouched", false, kSecond, 0, true, "A001 2.mov", false, true, false},
        {"bucket, other second", false, kSecond + 5, 0, false, "A001 2.mov", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state = {};
        vouchAsked.clear();
        dest.reliableTimes = c.reliable;
        vouches = c.vouches;
        const auto file = source("A001.mov", "take one", kSecond, 250'000'000);
        occupy("A001.mov", "take two", c.occupantSecond, c.occupantNs);

        const auto d = decide(file, "A001.mov");
        EXPECT_EQ(d.kind, LandingDecision::Kind::write);
        EXPECT_EQ(d.rel, c.landsAt);
        EXPECT_EQ(d.replaced.has_value(), c.replaces);
        EXPECT_EQ(state.renamed.empty(), c.replaces);
        EXPECT_EQ(vouchAsked.size(), c.asksVouch ? 1u : 0u);
        if (c.asksVouch) {
            EXPECT_EQ(vouchAsked[0].first, "A001.mov");
            EXPECT_EQ(vouchAsked[0].second, *sourceDigest.value());
        }
        if (c.warnsObject) {
            ASSERT_EQ(d.warnings.size(), 1u);
            EXPECT_EQ(plain(d.warnings[0]),
                      "An object already at \u201cA001.mov\u201d has this file's size but different content, and this "
                      "destination keeps no modification time to tell an earlier copy from a different file, so it was "
                      "left untouched and this clip was delivered as \u201cA001 2.mov\u201d instead.");
        } else {
            EXPECT_TRUE(d.warnings.empty());
        }
        const auto replaced = warnReplaced(d.replaced);
        EXPECT_EQ(replaced.has_value(), c.replaces);
        if (replaced) {
            EXPECT_EQ(replaced->english(), "Replaced a file that already occupied this path with different content of "
                                           "the same size and modification time: A001.mov");
            EXPECT_EQ(replaced->payload().args.at(0), LocalizedPayload::Arg(Bidi::isolated("A001.mov")));
        }
    }
}

TEST_F(LandingOnFolder, SixteenProofsPerSearchAtMost) {
    const auto file = source("A001.mov", "clip-00");
    occupy("A001.mov", "clip-01");
    for (int n = 2; n <= 18; ++n) occupy(fmt::format("A001 {}.mov", n), fmt::format("clip-{:02}", n));
    const auto d = decide(file, "A001.mov");
    EXPECT_EQ(d.kind, LandingDecision::Kind::write);
    EXPECT_EQ(d.rel, "A001 19.mov");
    ASSERT_EQ(provenAt.size(), 1u + maxProofsPerSearch);  // the placed path, then sixteen candidates
    EXPECT_EQ(provenAt.back(), "A001 17.mov");
    EXPECT_EQ(sourceReads, 1);
}

TEST_F(LandingOnFolder, UnreadableSourceProvesNothing) {
    auto file = source("A001.mov", "clip");
    occupy("A001.mov", "clip");
    occupy("A001 2.mov", "clip");
    fs::remove(file.src());  // gone after the scan, before the proof
    const auto d = decide(file, "A001.mov");
    EXPECT_EQ(d.kind, LandingDecision::Kind::write);
    EXPECT_EQ(d.rel, "A001 3.mov");
    EXPECT_EQ(sourceReads, 1);
}

TEST_F(LandingOnFolder, NameTakenInThisRun) {
    // The case: one source holds A.MOV and a.mov; a case-sensitive disk would take both.
    const auto upper = source("A.MOV", "upper");
    const auto lower = source("a.mov", "lower");
    for (const auto* file : {&upper, &lower}) {
        sourceDigest.reset();
        const auto d = placeFile(file->rel, "", context(*file), state);
        ASSERT_EQ(d.kind, LandingDecision::Kind::write);
        EXPECT_TRUE(d.warnings.empty());
        dest.writeFile(d.rel, file->src(), file->size, file->mtimeMs, nullptr, [] { return false; }, [](std::int64_t) {});
    }
    EXPECT_EQ(dst.read("A.MOV"), "upper");
    EXPECT_EQ(dst.read("a 2.mov"), "lower");
    EXPECT_FALSE(fs::exists(dst / "a.mov"));
    EXPECT_EQ(state.renamed, (std::vector<std::string>{"a 2.mov"}));
    EXPECT_EQ(dest.asked, (std::vector<std::string>{"A.MOV", "a 2.mov"}));  // the taken name is never asked

    // A third file with the same key passes over the taken numbered name unasked, and finds
    // its identical copy at the next one.
    occupy("A 3.mov", "lower");
    dest.asked.clear();
    const auto again = source("x/A.mov", "lower");
    const auto d = decide(again, "A.mov");
    EXPECT_EQ(d.kind, LandingDecision::Kind::present);
    EXPECT_EQ(d.rel, "A 3.mov");
    EXPECT_EQ(dest.asked, (std::vector<std::string>{"A 3.mov"}));
    EXPECT_EQ(state.renamed, (std::vector<std::string>{"a 2.mov"}));
}

TEST_F(LandingOnFolder, ReservedManifestNameGetsNumberedNameAndWarning) {
    state = PlacementState::make({"Day1/Card.xxh3"}, {}, "Day1");
    const auto file = source("card.XXH3", "not a list");
    const auto d = placeFile("Day1/card.XXH3", "Day1", context(file), state);
    EXPECT_EQ(d.kind, LandingDecision::Kind::write);
    EXPECT_EQ(d.rel, "Day1/card 2.XXH3");
    EXPECT_EQ(state.renamed, (std::vector<std::string>{"Day1/card 2.XXH3"}));
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_EQ(plain(d.warnings[0]),
              "\u201cDay1/card.XXH3\u201d is the name this offload writes its own manifest under, so this file from the "
              "source was delivered as \u201cDay1/card 2.XXH3\u201d instead, and nothing was overwritten.");
}

TEST_F(LandingOnFolder, ReservedFolderRedirectIsNotARename) {
    state = PlacementState::make({}, {"ascmhl/x.mov", "ascmhl 2/y.mov"}, "");
    ASSERT_EQ(state.chainFolderAlternate, "ascmhl 3");
    const auto file = source("ASCMHL/x.mov", "clip");
    const auto d = placeFile("ASCMHL/x.mov", "", context(file), state);
    EXPECT_EQ(d.kind, LandingDecision::Kind::write);
    EXPECT_EQ(d.rel, "ascmhl 3/x.mov");
    EXPECT_TRUE(state.renamed.empty());
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_NE(plain(d.warnings[0]).find("\u201cASCMHL/x.mov\u201d is inside the folder"), std::string::npos);
}

TEST_F(LandingOnFolder, VanishedSourceIsFailedAndClaimsNothing) {
    const auto file = source("A001.mov", "clip");
    fs::remove(file.src());
    const auto d = placeFile("A001.mov", "", context(file), state);
    EXPECT_EQ(d.kind, LandingDecision::Kind::failed);
    ASSERT_TRUE(d.failure);
    EXPECT_EQ(d.failure->file, "A001.mov");
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_EQ(state.takenKeys.size(), 0u);
    EXPECT_TRUE(dest.asked.empty());
}

TEST_F(LandingOnFolder, DestinationThatCannotSayFailsTheFile) {
    const auto file = source("Day1/A001.mov", "clip");
    dest.unanswerable = {"A001.mov", "B 2.mov"};
    state.claim("B.mov");

    for (const std::string placed : {"A001.mov", "B.mov"}) {
        SCOPED_TRACE(placed);
        const auto d = decide(file, placed);
        EXPECT_EQ(d.kind, LandingDecision::Kind::failed);
        ASSERT_TRUE(d.failure);
        EXPECT_EQ(d.failure->file, "Day1/A001.mov");
        EXPECT_EQ(d.failure->phase, "copy");
        EXPECT_EQ(d.failure->message(), "the storage service did not answer");
        ASSERT_EQ(d.warnings.size(), 1u);
        // The error's own text rides along as a text, so it renders in the reader's language.
        const auto& args = d.warnings[0].payload().args;
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0], LocalizedPayload::Arg(Bidi::isolated("Day1/A001.mov")));
        EXPECT_EQ(args[1].kind(), LocalizedPayload::Arg::Kind::text);
        EXPECT_EQ(d.warnings[0].english(),
                  "Nothing was written for this file, because the destination would not say whether something is "
                  "already at its path. Writing without knowing could have replaced it: Day1/A001.mov "
                  "(the storage service did not answer)");
    }
    EXPECT_TRUE(state.renamed.empty());
    EXPECT_FALSE(state.isTaken("A001.mov"));
    EXPECT_TRUE(fs::is_empty(dst.path()));
}

TEST_F(LandingOnFolder, CancelDuringSearch) {
    const auto file = source("A001.mov", "new clip");
    occupy("A001.mov", "old");
    fs::create_directories(dst / "A001 2.mov");
    occupy("A001 3.mov", "older");
    cancelFrom = 2;  // the search's first question passes, the one after "A001 2.mov" stops it
    const auto d = decide(file, "A001.mov");
    EXPECT_EQ(d.kind, LandingDecision::Kind::canceled);
    EXPECT_FALSE(d.failure);
    EXPECT_TRUE(d.warnings.empty());
    EXPECT_TRUE(state.renamed.empty());
    EXPECT_EQ(state.takenKeys.size(), 0u);
    EXPECT_EQ(dest.asked, (std::vector<std::string>{"A001.mov", "A001 2.mov"}));

    // Asked before the first candidate too.
    cancelFrom = 1;
    cancelAsks = 0;
    state.claim("B.mov");
    dest.asked.clear();
    EXPECT_EQ(decide(file, "B.mov").kind, LandingDecision::Kind::canceled);
    EXPECT_TRUE(dest.asked.empty());
}

}  // namespace
}  // namespace marlox::CopyEngine
