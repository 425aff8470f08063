#include "copy/RunHashers.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "DigestOf.h"
#include "LocalFSTestSupport.h"
#include "TempDir.h"
#include "destinations/LocalFS.h"
#include "io/FileHashing.h"

using marlox::ChecksumKind;
using marlox::CopyMode;
using marlox::HashAlgorithm;
using marlox::LocalFS;
using marlox::CopyEngine::FileHashers;
using marlox::CopyEngine::ProofBox;
using marlox::CopyEngine::ProofRead;
using marlox::CopyEngine::RunHashing;
using marlox::CopyEngine::RunHashingArgs;
using marlox::CopyEngine::SourceProof;
namespace ChunkSizing = marlox::ChunkSizing;
namespace Hashing = marlox::Hashing;
using marlox::test::footage;
using marlox::test::TempDir;

namespace {

using marlox::test::digestOf;

constexpr std::int64_t MiB = 1 << 20;

const ChunkSizing::Mount localMount{.isNetwork = false, .fsType = "ext4", .resolved = true};

}  // namespace

TEST(RunHashing, SettingsFromTheRunsArguments) {
    const struct Case {
        const char* name;
        RunHashingArgs args;
        bool hashing, legacyEnabled, fingerprints, uncached;
        ChecksumKind legacyKind;
    } cases[] = {
        {"fast hashes nothing, keeps no legacy list",
         {.mode = CopyMode::verified, .doubleReadback = true, .alsoLegacyChecksum = true, .writeFingerprints = true},
         false, false, false, false, ChecksumKind::md5},
        {"legacy kind equal to the run's algorithm",
         {.mode = CopyMode::source, .algo = HashAlgorithm::xxh64, .alsoLegacyChecksum = true,
          .legacyAlgo = HashAlgorithm::xxh64},
         true, false, false, false, ChecksumKind::xxh64},
        {"c4 always differs from the run's algorithm",
         {.mode = CopyMode::source, .alsoLegacyChecksum = true, .legacyChecksum = ChecksumKind::c4},
         true, true, false, false, ChecksumKind::c4},
        {"a given kind wins over the legacy algorithm",
         {.mode = CopyMode::source, .alsoLegacyChecksum = true, .legacyAlgo = HashAlgorithm::md5,
          .legacyChecksum = ChecksumKind::sha1},
         true, true, false, false, ChecksumKind::sha1},
        {"a same-volume move keeps no legacy list",
         {.mode = CopyMode::pro, .alsoLegacyChecksum = true, .movesByRename = true},
         true, false, false, false, ChecksumKind::md5},
        {"legacy list not asked for",
         {.mode = CopyMode::source, .alsoLegacyChecksum = false, .legacyAlgo = HashAlgorithm::sha1},
         true, false, false, false, ChecksumKind::sha1},
        {"pro with fingerprints and the double read-back",
         {.mode = CopyMode::pro, .doubleReadback = true, .writeFingerprints = true},
         true, false, true, true, ChecksumKind::md5},
        {"pro without fingerprints", {.mode = CopyMode::pro, .writeFingerprints = false}, true, false, false, false,
         ChecksumKind::md5},
        {"source never writes fingerprints", {.mode = CopyMode::source, .writeFingerprints = true}, true, false,
         false, false, ChecksumKind::md5},
    };
    for (const Case& c : cases) {
        const RunHashing run = RunHashing::make(c.args);
        EXPECT_EQ(run.hashing, c.hashing) << c.name;
        EXPECT_EQ(run.legacyEnabled, c.legacyEnabled) << c.name;
        EXPECT_EQ(run.legacyKind, c.legacyKind) << c.name;
        EXPECT_EQ(run.fingerprintLedger != nullptr, c.fingerprints) << c.name;
        EXPECT_EQ(run.uncachedSourceReads, c.uncached) << c.name;
    }
}

TEST(RunHashing, SourceReadSizeByVolume) {
    EXPECT_EQ(RunHashing::make({.sourceMount = localMount}).sourceReadBytes, 8 * MiB);
    EXPECT_EQ(RunHashing::make({.sourceMount = {.isNetwork = true, .fsType = "nfs4", .resolved = true}}).sourceReadBytes,
              16 * MiB);
    EXPECT_EQ(RunHashing::make({.sourceMount = ChunkSizing::Mount::unreadable()}).sourceReadBytes, 16 * MiB);

    const RunHashing run = RunHashing::make({.sourceMount = localMount});
    EXPECT_EQ(run.proofReadBytes(100), MiB);
    EXPECT_EQ(run.proofReadBytes(3 * MiB), 3 * MiB);
    EXPECT_EQ(run.proofReadBytes(100 * MiB), 8 * MiB);
}

TEST(FileHashers, FastModeMakesNoHasher) {
    const FileHashers hashers = FileHashers::make(RunHashing::make({.mode = CopyMode::verified, .alsoLegacyChecksum = true}));
    EXPECT_EQ(hashers.forWrite(), nullptr);
    EXPECT_EQ(hashers.sourceDigest(), std::nullopt);
    EXPECT_EQ(hashers.legacyDigest(), std::nullopt);
}

TEST(FileHashers, ListedDigestSparesThePrimary) {
    const RunHashing plain = RunHashing::make({.mode = CopyMode::pro});
    const FileHashers alone = FileHashers::make(plain, "abc123");
    EXPECT_EQ(alone.forWrite(), nullptr);
    EXPECT_EQ(alone.sourceDigest(), "abc123");
    EXPECT_TRUE(alone.digestFromList());

    // With a legacy list the companion alone sees the bytes.
    const RunHashing legacy = RunHashing::make({.mode = CopyMode::pro, .alsoLegacyChecksum = true});
    const FileHashers withCompanion = FileHashers::make(legacy, "abc123");
    ASSERT_NE(withCompanion.forWrite(), nullptr);
    withCompanion.forWrite()->update(std::string_view("footage"));
    EXPECT_EQ(withCompanion.sourceDigest(), "abc123");
    EXPECT_EQ(withCompanion.legacyDigest(), digestOf(ChecksumKind::md5, "footage"));
}

// The hashers ride along a real write: the digests are those of the source file.
TEST(FileHashers, DigestsOfAWrittenFile) {
    TempDir source, dest;
    const std::string data = footage(3 * MiB + 17);
    const auto src = source.write("A001.mov", data);
    auto fs = std::make_shared<LocalFS>(dest.path());

    const RunHashing run = RunHashing::make({.mode = CopyMode::source, .algo = HashAlgorithm::xxh128,
                                             .alsoLegacyChecksum = true, .legacyChecksum = ChecksumKind::c4,
                                             .sourceMount = localMount});
    const FileHashers hashers = FileHashers::make(run);
    fs->writeFile("CLIP/A001.mov", src, static_cast<std::int64_t>(data.size()), 0, hashers.forWrite(),
                  [] { return false; }, [](std::int64_t) {});
    EXPECT_EQ(dest.read("CLIP/A001.mov"), data);
    EXPECT_EQ(hashers.sourceDigest(), digestOf(ChecksumKind::xxh128, data));
    EXPECT_EQ(hashers.legacyDigest(), digestOf(ChecksumKind::c4, data));
    EXPECT_FALSE(hashers.digestFromList());
}

TEST(DestinationForSourceReads, TakesTheUncachedVariantOnlyWhenAsked) {
    TempDir dest;
    auto fs = std::make_shared<LocalFS>(dest.path());
    const auto kept = marlox::CopyEngine::destinationForSourceReads(fs, false);
    EXPECT_EQ(kept.destination, fs);
    EXPECT_FALSE(kept.uncached);

    const auto variant = marlox::CopyEngine::destinationForSourceReads(fs, true);
    EXPECT_TRUE(variant.uncached);
    ASSERT_NE(variant.destination, nullptr);
    EXPECT_NE(variant.destination, fs);
    const auto* local = dynamic_cast<const LocalFS*>(variant.destination.get());
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->uncachedSourceReads());
}

namespace {

struct ProofFixture {
    TempDir source, dest;
    std::shared_ptr<LocalFS> fs = std::make_shared<LocalFS>(dest.path());

    ProofRead read(std::string_view rel, std::int64_t readBytes, std::optional<ChecksumKind> legacy = std::nullopt,
                   bool uncached = false) const {
        return ProofRead{.algo = HashAlgorithm::xxh128, .legacyKind = legacy, .src = (source / rel).string(),
                         .uncached = uncached, .readBytes = readBytes, .destination = fs.get(),
                         .destRel = std::string(rel)};
    }
};

}  // namespace

TEST(PairedProofRead, BothSidesOfIdenticalFilesAgree) {
    const struct {
        std::size_t size;
        std::int64_t readBytes;
        std::optional<ChecksumKind> legacy;
        bool uncached;
    } cases[] = {
        {0, MiB, std::nullopt, false},                 // one buffer, the digest of empty input
        {0, MiB, ChecksumKind::md5, true},
        {1, MiB, ChecksumKind::sha1, false},
        {16'385, MiB, ChecksumKind::c4, true},         // two 16 KiB granules in one buffer
        {MiB, MiB, std::nullopt, false},               // exactly one read size
        {3 * MiB + 5, MiB, ChecksumKind::md5, false},  // larger than the read size: read-ahead
        {3 * MiB + 5, MiB, ChecksumKind::xxh64, true},
        {5, 0, std::nullopt, false},                   // a read size of 0 counts as 1 byte
    };
    for (const auto& c : cases) {
        ProofFixture f;
        const std::string data = footage(c.size, 7);
        f.source.write("A/clip.mov", data);
        f.dest.write("A/clip.mov", data);
        const ProofBox box = f.read("A/clip.mov", c.readBytes, c.legacy, c.uncached).both();
        const std::string expected = digestOf(ChecksumKind::xxh128, data);
        EXPECT_EQ(box.source, expected) << c.size;
        EXPECT_EQ(box.destination, expected) << c.size;
        if (c.legacy) EXPECT_EQ(box.companion, digestOf(*c.legacy, data)) << c.size;
        else EXPECT_EQ(box.companion, std::nullopt) << c.size;
    }
}

TEST(PairedProofRead, DifferentContentGivesDifferentDigests) {
    ProofFixture f;
    f.source.write("clip.mov", footage(200'000, 1));
    f.dest.write("clip.mov", footage(200'000, 2));
    const ProofBox box = f.read("clip.mov", MiB).both();
    ASSERT_TRUE(box.source && box.destination);
    EXPECT_NE(*box.source, *box.destination);
}

TEST(PairedProofRead, AHalfThatCannotReadLeavesItsSlotsEmpty) {
    ProofFixture f;
    f.source.write("only-source.mov", "abc");
    f.dest.write("only-dest.mov", "abc");

    const ProofBox noDestination = f.read("only-source.mov", MiB, ChecksumKind::md5).both();
    EXPECT_EQ(noDestination.source, digestOf(ChecksumKind::xxh128, "abc"));
    EXPECT_EQ(noDestination.companion, digestOf(ChecksumKind::md5, "abc"));
    EXPECT_EQ(noDestination.destination, std::nullopt);

    const ProofBox noSource = f.read("only-dest.mov", MiB, ChecksumKind::md5).both();
    EXPECT_EQ(noSource.source, std::nullopt);
    EXPECT_EQ(noSource.companion, std::nullopt);
    EXPECT_EQ(noSource.destination, digestOf(ChecksumKind::xxh128, "abc"));

    // A folder where the source file should be cannot be read as one.
    std::filesystem::create_directories(f.source / "folder.mov");
    f.dest.write("folder.mov", "abc");
    const ProofBox folder = f.read("folder.mov", MiB).both();
    EXPECT_EQ(folder.source, std::nullopt);
    EXPECT_TRUE(folder.destination);
}

TEST(PairedProofRead, HalvesFillOnlyTheirOwnSlots) {
    ProofFixture f;
    f.source.write("clip.mov", "abc");
    f.dest.write("clip.mov", "abc");
    const ProofRead read = f.read("clip.mov", MiB, ChecksumKind::sha1);
    ProofBox sourceOnly;
    read.half(0, sourceOnly);
    EXPECT_TRUE(sourceOnly.source && sourceOnly.companion);
    EXPECT_FALSE(sourceOnly.destination);
    ProofBox destinationOnly;
    read.half(7, destinationOnly);
    EXPECT_FALSE(destinationOnly.source || destinationOnly.companion);
    EXPECT_TRUE(destinationOnly.destination);
}

// Proof never comes from memory: after an uncached paired read neither file's pages are cached.
TEST(PairedProofRead, UncachedReadLeavesBothFilesOutOfThePageCache) {
    ProofFixture f;
    if (marlox::test::isMemoryBacked(f.source.path()) || marlox::test::isMemoryBacked(f.dest.path()))
        GTEST_SKIP() << "the temporary folder lives in memory; its pages are always resident";
    const std::string data = footage(4 * MiB + 4096, 3);
    const auto src = f.source.write("clip.mov", data);
    const auto dst = f.dest.write("clip.mov", data);
    for (const auto& file : {src, dst}) {
        const int probe = ::open(file.c_str(), O_RDONLY | O_DIRECT);
        if (probe < 0) GTEST_SKIP() << "the temporary folder's file system cannot read past the page cache";
        ::close(probe);
    }
    const ProofBox box = f.read("clip.mov", MiB, std::nullopt, true).both();
    ASSERT_TRUE(box.source && box.destination);
    EXPECT_EQ(*box.source, *box.destination);
    const auto srcPages = marlox::test::residentPages(src);
    const auto dstPages = marlox::test::residentPages(dst);
    if (!srcPages || !dstPages) GTEST_SKIP() << "page residency cannot be read here";
    EXPECT_EQ(*srcPages, 0u) << "the source was read through the page cache";
    EXPECT_EQ(*dstPages, 0u) << "the destination was read back through the page cache";
}

// One file proven against several destination paths reads its source once.
TEST(PairedProofRead, SourceDigestsAreReadOncePerFile) {
    ProofFixture f;
    f.source.write("clip.mov", "take one");
    f.dest.write("clip.mov", "take one");
    f.dest.write("clip 2.mov", "take two");
    SourceProof proof;
    const ProofBox first = f.read("clip.mov", MiB, ChecksumKind::md5).prove(proof);
    EXPECT_TRUE(proof.computed);
    EXPECT_EQ(first.source, digestOf(ChecksumKind::xxh128, "take one"));
    EXPECT_EQ(first.destination, first.source);

    // The source changes meanwhile; the proof keeps what it read and reads only the other copy.
    f.source.write("clip.mov", "changed");
    ProofRead second = f.read("clip.mov", MiB, ChecksumKind::md5);
    second.destRel = "clip 2.mov";
    const ProofBox numbered = second.prove(proof);
    EXPECT_EQ(numbered.source, first.source);
    EXPECT_EQ(numbered.companion, digestOf(ChecksumKind::md5, "take one"));
    EXPECT_EQ(numbered.destination, digestOf(ChecksumKind::xxh128, "take two"));

    // A source that could not be read is not tried again, and nothing is read back.
    SourceProof unreadable;
    const ProofRead missing = f.read("gone.mov", MiB);
    EXPECT_FALSE(missing.prove(unreadable).source);
    EXPECT_TRUE(unreadable.computed);
    f.source.write("gone.mov", "take one");
    ProofRead later = missing;
    later.destRel = "clip.mov";
    const ProofBox nothing = later.prove(unreadable);
    EXPECT_FALSE(nothing.source || nothing.companion || nothing.destination);
}
