#include "destinations/FanOutFS.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "DigestOf.h"
#include "LocalFSTestSupport.h"
#include "TempDir.h"
#include "base/ConcurrentPerform.h"
#include "hashing/SourceStreamHasher.h"

namespace {

using marlox::test::digestOf;
namespace fs = std::filesystem;
using marlox::CopyCancelled;
using marlox::CopyError;
using marlox::CopyResult;
using marlox::DataWrite;
using marlox::DestinationCapacity;
using marlox::DestStat;
using marlox::EngineText;
using marlox::FanOutFS;
using marlox::HashAlgorithm;
using marlox::LocalFS;
using marlox::LocalFSOptions;
using marlox::LocalSystemCalls;
using marlox::SpacePreflight::Verdict;
using marlox::test::FailingCalls;
using marlox::test::footage;
using marlox::test::inFlightLeftovers;
using marlox::test::refusal;
using marlox::test::TempDir;

constexpr std::int64_t MiB = 1 << 20;

// Names inside sentences are isolated for right-to-left reading; the English rendering drops the marks.
std::string isolated(const std::string& s) { return "\u2068" + s + "\u2069"; }

std::string systemText(int error) { return ::strerrordesc_np(error); }

// A private folder on the shared-memory file system, a device apart from the temporary folder;
// in the temporary folder where there is none.
class ShmDir {
public:
    ShmDir() {
        std::string pattern = (::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                              "marlox-fanout-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ShmDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// One member destination: a root and the system calls it makes.
struct MemberSpec {
    fs::path root;
    std::shared_ptr<const LocalSystemCalls> calls = LocalSystemCalls::real();
    DestinationCapacity capacity = DestinationCapacity::unprobed();
    std::function<bool()> shouldCancel = nullptr;
};

struct FanOutSetup {
    HashAlgorithm algo = HashAlgorithm::xxh128;
    bool recordsSourceHash = true;
    std::shared_ptr<marlox::SourceReadCounter> sourceReads = nullptr;
    std::optional<fs::path> sourceRoot = std::nullopt;
    marlox::SourceReader sourceReader = nullptr;
    std::int64_t chunkBytes = MiB;
};

std::shared_ptr<FanOutFS> makeFanOut(const std::vector<MemberSpec>& specs, const FanOutSetup& setup = {}) {
    std::vector<FanOutFS::Member> members;
    for (const auto& spec : specs) {
        LocalFSOptions options;
        options.chunkBytes = setup.chunkBytes;
        options.calls = spec.calls;
        members.push_back({std::make_shared<LocalFS>(spec.root, options), spec.root, spec.capacity, spec.shouldCancel});
    }
    return std::make_shared<FanOutFS>(std::move(members), setup.algo, setup.recordsSourceHash, setup.sourceReads,
                                      setup.sourceRoot, setup.sourceReader);
}

std::vector<std::size_t> indices(std::initializer_list<std::size_t> list) { return list; }

const EngineText reason = EngineText::verbatim("the volume went away");

CopyResult groupResult() {
    return CopyResult{.success = true,
                      .canceled = false,
                      .sourceName = "A001",
                      .sourcePath = "/media/dit/A001",
                      .destPath = "",
                      .totalFiles = 2,
                      .copiedFiles = 2,
                      .totalBytes = 30,
                      .copiedBytes = 30,
                      .errors = 0,
                      .errorList = {},
                      .failedFiles = {},
                      .skipped = {},
                      .renamed = {},
                      .transferred = {"Day/a.mov", "Day/b.mov"},
                      .warningTexts = {EngineText::verbatim("group warning")},
                      .reused = 0,
                      .reusedRels = {},
                      .unstable = {},
                      .mode = marlox::CopyMode::pro,
                      .algorithm = HashAlgorithm::xxh128,
                      .checksumEntries = {marlox::ChecksumEntry{"Day/a.mov", "00", 10, 0}},
                      .checksumFile = "Day/Day.xxh3",
                      .mhlFile = "Day/Day.mhl",
                      .ascmhlFile = "Day/ascmhl/0001.mhl",
                      .deliveredNames = {{"Day/a.mov", "a.mov"}, {"Day/b.mov", "b.mov"}},
                      .legacyAlgorithm = HashAlgorithm::md5,
                      .legacyChecksumEntries = {marlox::ChecksumEntry{"Day/a.mov", "11", 10, 0}},
                      .legacyChecksumFile = "Day/Day.md5",
                      .copyMs = 1,
                      .verifyMs = 1,
                      .durationMs = 2};
}

// =============================================================================================
// Members, drops and notes

TEST(FanOutFS, CreationAsksEveryMembersChunkAndStartsWithEveryMemberLive) {
    TempDir a, b;
    std::vector<FanOutFS::Member> members;
    LocalFSOptions small, large;
    small.chunkBytes = 3 * MiB;
    large.chunkBytes = 5 * MiB;
    members.push_back({std::make_shared<LocalFS>(a.path(), small), a.path(), {}, nullptr});
    members.push_back({std::make_shared<LocalFS>(b.path(), large), b.path(), {}, nullptr});
    const auto fan = std::make_shared<FanOutFS>(members, HashAlgorithm::xxh64, true, nullptr, std::nullopt, nullptr);
    EXPECT_EQ(fan->chunkBytes(), 5 * MiB);
    EXPECT_EQ(fan->liveIndices(), indices({0, 1}));
    const auto tally = fan->tally();
    EXPECT_EQ(tally.copiedFilesPer, std::vector<std::int64_t>(2, 0));
    EXPECT_EQ(tally.transferredPer.size(), 2u);

    const auto none = std::make_shared<FanOutFS>(std::vector<FanOutFS::Member>{}, HashAlgorithm::xxh64, true, nullptr,
                                                 std::nullopt, nullptr);
    EXPECT_EQ(none->chunkBytes(), 16 * MiB);
    EXPECT_TRUE(none->split(groupResult(), "Day").empty());
    EXPECT_TRUE(none->reusesManifest());
    EXPECT_FALSE(none->exists("a"));
    EXPECT_EQ(none->stat("a"), std::nullopt);
    EXPECT_NO_THROW(none->mkdir("Day"));
}

TEST(FanOutFS, DropsKeepTheFirstReasonAndNameTheRoot) {
    TempDir a, b;
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    fan->drop(1, ".", reason, CopyError::Phase::preflight);
    fan->drop(1, "Day/x.mov", EngineText::verbatim("later"), CopyError::Phase::copy);
    EXPECT_EQ(fan->liveIndices(), indices({0}));

    const auto drops = fan->tally().drops;
    ASSERT_EQ(drops.size(), 1u);
    const auto& d = drops.at(1);
    EXPECT_FALSE(d.canceled);
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0], CopyError(".", reason, "preflight"));
    EXPECT_EQ(d.failedRels, std::vector<std::string>{"."});
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_NE(d.warnings[0].app().find(isolated(".")), std::string::npos);
    EXPECT_EQ(d.warnings[0].english(),
              "This destination dropped out of the offload at “.” (the volume went away). The card's other destinations were unaffected and continued, so this "
                  "copy is INCOMPLETE while the others may be fine. Check each one.");
}

TEST(FanOutFS, CancellationDropsKeepNoReason) {
    TempDir a, b;
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    fan->drop(0, "Day/x.mov", reason, CopyError::Phase::copy, true);
    const auto d = fan->tally().drops.at(0);
    EXPECT_TRUE(d.canceled);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_TRUE(d.failedRels.empty());
    ASSERT_EQ(d.warnings.size(), 1u);
    EXPECT_EQ(d.warnings[0].english(),
              "This destination was canceled and left the shared read pass; the other destinations of this source "
              "were unaffected and continued.");
}

TEST(FanOutFS, GroupNotesKeepTwentyFiveDistinctNotesAndOneOverflowLine) {
    TempDir a;
    const auto fan = makeFanOut({{a.path()}});
    fan->addGroupNote(EngineText::verbatim("note 0"));
    fan->addGroupNote(EngineText::verbatim("note 0"));
    EXPECT_EQ(fan->tally().groupNotes.size(), 1u);
    for (int i = 1; i < 30; ++i) fan->addGroupNote(EngineText::verbatim("note " + std::to_string(i)));
    const auto notes = fan->tally().groupNotes;
    ASSERT_EQ(notes.size(), 26u);
    EXPECT_EQ(notes[24].english(), "note 24");
    EXPECT_EQ(notes[25].english(), "…and further paths the destinations disagreed about, not listed individually.");
    fan->addMemberNote(0, EngineText::verbatim("one"));
    fan->addMemberNote(0, EngineText::verbatim("one"));
    EXPECT_EQ(fan->tally().memberNotes[0].size(), 2u);
}

TEST(FanOutFS, GroupCancelledFollowsTheLiveMembersOrTheDrops) {
    TempDir a, b;
    std::atomic<bool> cancelA{false}, cancelB{false};
    const auto make = [&] {
        return makeFanOut({{a.path(), LocalSystemCalls::real(), {}, [&] { return cancelA.load(); }},
                           {b.path(), LocalSystemCalls::real(), {}, [&] { return cancelB.load(); }}});
    };
    auto fan = make();
    EXPECT_FALSE(fan->groupCancelled());
    cancelA = true;
    EXPECT_FALSE(fan->groupCancelled());
    cancelB = true;
    EXPECT_TRUE(fan->groupCancelled());

    cancelA = cancelB = false;
    fan = make();
    fan->drop(0, "x", reason, "copy");
    fan->drop(1, "x", reason, "copy");
    EXPECT_FALSE(fan->groupCancelled()) << "every member failed";

    fan = make();
    fan->drop(0, "x", reason, "copy", true);
    fan->drop(1, "x", reason, "copy", true);
    EXPECT_TRUE(fan->groupCancelled()) << "every member left by cancellation";

    fan = make();
    fan->drop(0, "x", reason, "copy", true);
    cancelB = true;
    EXPECT_TRUE(fan->groupCancelled()) << "the one live member cancels";
}

TEST(FanOutFS, BroadcastReachesOnlyLiveMembersWithAFunction) {
    TempDir a, b, c;
    const auto fan = makeFanOut({{a.path()}, {b.path()}, {c.path()}});
    fan->drop(1, ".", reason, "copy");
    std::vector<int> calls(3, 0);
    std::vector<std::function<void(const marlox::CopyProgress&)>> to;
    for (int i = 0; i < 2; ++i) to.push_back([&calls, i](const marlox::CopyProgress&) { ++calls[i]; });
    fan->broadcast(marlox::CopyProgress("A001", "a.mov", marlox::TransferPhase::copy, 0, 1, 0, 1, 0, 0, 0, 0, 0),
                   to);
    EXPECT_EQ(calls, (std::vector<int>{1, 0, 0}));
}

TEST(FanOutFS, DiscountCapacityIsTheSmallestKnownFreeSpace) {
    const auto unknowable = DestinationCapacity::unknowable(EngineText::verbatim("no statfs"));
    struct Case {
        std::vector<DestinationCapacity> given;
        DestinationCapacity expected;
    } cases[] = {
        {{DestinationCapacity::free(5'000'000'000), unknowable, DestinationCapacity::free(2'000'000'000)},
         DestinationCapacity::free(2'000'000'000)},
        {{unknowable, DestinationCapacity::unprobed()}, DestinationCapacity::unprobed()},
        {{}, DestinationCapacity::unprobed()},
        {{DestinationCapacity::free(0)}, DestinationCapacity::free(0)},
    };
    for (const auto& c : cases) EXPECT_EQ(FanOutFS::discountCapacity(c.given), c.expected);
}

// =============================================================================================
// Properties, preflight and folders

TEST(FanOutFS, PropertiesFollowTheLiveMembers) {
    TempDir a, b;
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    EXPECT_EQ(fan->displayPath("Day"), (a.path() / "Day").string());
    EXPECT_EQ(fan->readableSidecarRoots(), (std::vector<fs::path>{a.path(), b.path()}));
    EXPECT_TRUE(fan->reusesManifest());
    EXPECT_TRUE(fan->mtimeReliable());
    EXPECT_TRUE(fan->supportsConcurrentVerify());
    EXPECT_FALSE(fan->supportsMove());
    EXPECT_EQ(refusal([&] { fan->openWrite("x", a.path(), 0, 0); }),
              "this destination cannot be written from an external read stream");
    EXPECT_EQ(refusal([&] { fan->moveFile("x", a.path(), 0); }), "move not supported by this destination");

    fan->drop(0, ".", reason, "copy");
    EXPECT_EQ(fan->displayPath("Day"), (b.path() / "Day").string());
    EXPECT_EQ(fan->readableSidecarRoots(), (std::vector<fs::path>{b.path()}));
    fan->drop(1, ".", reason, "copy");
    EXPECT_EQ(fan->displayPath("Day"), (a.path() / "Day").string()) << "member 0 answers when nobody is live";
    EXPECT_EQ(fan->readableSidecarRoots(), std::nullopt);

    EXPECT_FALSE(fan->uncachedSourceReads());
    EXPECT_EQ(fan->withUncachedSourceReads().get(), fan.get());
    EXPECT_TRUE(fan->uncachedSourceReads());
}

TEST(FanOutFS, PreflightDropsMembersShortOfSpaceAndAnswersForTheRest) {
    TempDir a, b, c;
    const std::int64_t needed = 1'000'000'000;
    const auto shortOf = DestinationCapacity::free(needed / 2);
    const auto plenty = DestinationCapacity::free(needed * 10);
    const auto unknown = DestinationCapacity::unknowable(EngineText::verbatim("no statfs"));
    {
        const auto fan = makeFanOut({{a.path(), LocalSystemCalls::real(), shortOf}, {b.path(), LocalSystemCalls::real(), plenty}});
        const auto v = fan->preflightVerdict(needed, 0, DestinationCapacity::unprobed(), "group");
        EXPECT_EQ(v.outcome, Verdict::Outcome::fits);
        EXPECT_EQ(v.freeBytes, needed * 10);
        EXPECT_EQ(fan->liveIndices(), indices({1}));
        const auto d = fan->tally().drops.at(0);
        EXPECT_EQ(d.errors.at(0).file, ".");
        EXPECT_EQ(d.errors.at(0).phase, "preflight");
        EXPECT_TRUE(d.errors.at(0).message().starts_with("NOT ENOUGH SPACE: nothing was copied. "));
    }
    {
        const auto fan = makeFanOut({{a.path(), LocalSystemCalls::real(), shortOf},
                                     {b.path(), LocalSystemCalls::real(), DestinationCapacity::free(needed / 4)}});
        const auto v = fan->preflightVerdict(needed, 0, DestinationCapacity::unprobed(), "group");
        EXPECT_EQ(v.outcome, Verdict::Outcome::insufficient);
        EXPECT_EQ(v.freeBytes, needed / 4) << "the latest refusal";
        EXPECT_TRUE(fan->liveIndices().empty());
        const auto none = fan->preflightVerdict(needed, 0, DestinationCapacity::unprobed(), "group");
        EXPECT_EQ(none.outcome, Verdict::Outcome::notChecked) << "no live member: the given capacity";
    }
    {
        const auto fan = makeFanOut({{a.path(), LocalSystemCalls::real(), unknown},
                                     {b.path(), LocalSystemCalls::real(), DestinationCapacity::unprobed()},
                                     {c.path(), LocalSystemCalls::real(), shortOf}});
        const auto v = fan->preflightVerdict(needed, 0, DestinationCapacity::free(1), "group");
        EXPECT_EQ(v.outcome, Verdict::Outcome::notChecked) << "survivors without a fit: unchecked";
        EXPECT_EQ(fan->liveIndices(), indices({0, 1}));
        const auto notes = fan->tally().memberNotes;
        ASSERT_EQ(notes[0].size(), 1u);
        EXPECT_TRUE(notes[0][0].english().starts_with("Destination free space could not be checked"));
        EXPECT_TRUE(notes[1].empty());
    }
}

TEST(FanOutFS, MkdirDropsMembersThatCannotCreateTheFolder) {
    TempDir a, b;
    FailingCalls refusing;
    refusing.table->mkdir = [](const char*, mode_t) {
        errno = EROFS;
        return -1;
    };
    const auto fan = makeFanOut({{a.path()}, {b.path(), refusing.table}});
    fan->mkdir("Day/Sub", 1'700'000'000'000);
    EXPECT_TRUE(fs::is_directory(a / "Day/Sub"));
    EXPECT_EQ(fan->liveIndices(), indices({0}));
    const auto error = fan->tally().drops.at(1).errors.at(0);
    EXPECT_EQ(error.file, "Day/Sub");
    EXPECT_EQ(error.phase, "copy");
    EXPECT_TRUE(error.message().starts_with("the destination folder could not be created: ")) << error.message();
    EXPECT_NE(error.message().find(systemText(EROFS)), std::string::npos) << error.message();
}

TEST(FanOutFS, MkdirOfTheRootFailingEverywhereFailsWithTheLastError) {
    TempDir a, b;
    FailingCalls first, second;
    first.table->mkdir = [](const char*, mode_t) {
        errno = EROFS;
        return -1;
    };
    second.table->mkdir = [](const char*, mode_t) {
        errno = ENOSPC;
        return -1;
    };
    const auto fan = makeFanOut({{a / "missing", first.table}, {b / "missing", second.table}});
    try {
        fan->mkdir("");
        ADD_FAILURE() << "nothing failed";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOSPC);
    }
    const auto drops = fan->tally().drops;
    ASSERT_EQ(drops.size(), 2u);
    for (const auto& [index, d] : drops) EXPECT_EQ(d.errors.at(0).file, ".") << index;
    EXPECT_NO_THROW(fan->mkdir("")) << "with nobody live it does nothing";
}

// =============================================================================================
// Status of paths already at the destinations

void setSeconds(const fs::path& file, time_t seconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(FanOutFS, StatOfAPresentFileComparesEveryLiveMember) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> contents;  // per member; none for absent
        std::vector<time_t> seconds;
        std::optional<DestStat> expected;
        std::string note;  // the start of the expected group note, empty for none
    };
    const time_t t = 1'700'000'000;
    const Case cases[] = {
        {"all equal", {"abc", "abc", "abc"}, {t, t, t}, DestStat{3, t * 1000, true}, ""},
        {"seconds differ", {"abc", "abc", "abc"}, {t, t + 1, t}, DestStat{3, std::numeric_limits<std::int64_t>::min(), true}, ""},
        {"one of three", {"abc", std::nullopt, std::nullopt}, {t, t, t}, DestStat{-1, -1, true},
         "The destinations do not agree about the file already at “x.mov” (1 of 3 hold something there and the rest hold nothing)"},
        {"two of three equal", {"abc", "abc", std::nullopt}, {t, t, t}, DestStat{-1, -1, true}, "” (2 of 3 hold something there and the rest"},
        {"all differ", {"abc", "abcd", "abc"}, {t, t, t}, DestStat{-1, -1, true}, "” (all 3 hold something there and their contents disagree)"},
        {"some differ", {"abc", "abcd", std::nullopt}, {t, t, t}, DestStat{-1, -1, true}, "” (2 of 3 hold something there and their contents disagree)"},
        {"none", {std::nullopt, std::nullopt, std::nullopt}, {t, t, t}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir a, b, d;
        const std::vector<const TempDir*> roots{&a, &b, &d};
        for (std::size_t i = 0; i < 3; ++i)
            if (c.contents[i]) setSeconds(roots[i]->write("x.mov", *c.contents[i]), c.seconds[i]);
        const auto fan = makeFanOut({{a.path()}, {b.path()}, {d.path()}});
        EXPECT_EQ(fan->stat("x.mov"), c.expected);
        EXPECT_EQ(fan->statChecked("x.mov"), c.expected);
        const auto notes = fan->tally().groupNotes;
        if (c.note.empty()) {
            EXPECT_TRUE(notes.empty());
        } else {
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_NE(notes[0].english().find(c.note), std::string::npos) << notes[0].english();
        }
        EXPECT_EQ(fan->liveIndices().size(), 3u) << "disagreement drops nobody";
    }
}

TEST(FanOutFS, StatOfAFolderAnswersTheFolderAndExistsAsksUntilOneHolds) {
    TempDir a, b;
    fs::create_directories(b / "Day");
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    const auto status = fan->stat("Day");
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->isRegular);
    EXPECT_TRUE(fan->exists("Day"));
    EXPECT_TRUE(fan->existsChecked("Day"));
    EXPECT_FALSE(fan->exists("Night"));
    fan->drop(1, ".", reason, "copy");
    EXPECT_FALSE(fan->exists("Day")) << "a dropped member is not asked";
}

// =============================================================================================
// Writing

struct Source {
    TempDir dir;
    fs::path file;
    std::string bytes;
    Source(std::string rel, std::size_t size, std::uint32_t seed = 7)
        : file(dir.write(rel, footage(size, seed))), bytes(footage(size, seed)) {}
};

void writeAll(FanOutFS& fan, const Source& src, const std::string& rel, const marlox::HasherPtr& hasher = nullptr,
              const marlox::CancelCheck& cancel = nullptr, const marlox::ByteCallback& onBytes = nullptr) {
    fan.writeFile(rel, src.file, static_cast<std::int64_t>(src.bytes.size()), 0, hasher, cancel, onBytes);
}

TEST(FanOutFS, OneReadOfTheSourceFeedsEveryMemberOnTwoDevices) {
    TempDir disk;
    ShmDir memory;
    const Source src("Clip/A001.mov", 5 * MiB + 12345);
    auto reads = std::make_shared<marlox::SourceReadCounter>();
    std::atomic<std::int64_t> bytesRead{0};
    FanOutSetup setup;
    setup.sourceReads = reads;
    setup.sourceRoot = src.dir.path();
    setup.sourceReader = [&](int fd, const std::string& path) -> marlox::CopyPipeline::Reader {
        auto inner = marlox::CopyPipeline::standardReader(fd, path);
        return [&, inner](std::span<std::byte> into) {
            const auto n = inner(into);
            bytesRead += n;
            return n;
        };
    };
    const auto fan = makeFanOut({{disk.path()}, {memory.path()}}, setup);
    std::int64_t reported = 0;
    int callbacks = 0;
    writeAll(*fan, src, "Day/A001.mov", nullptr, nullptr, [&](std::int64_t n) {
        reported += n;
        ++callbacks;
    });

    EXPECT_EQ(reads->opens(src.file.string()), 1);
    EXPECT_EQ(bytesRead.load(), static_cast<std::int64_t>(src.bytes.size())) << "every byte read once";
    EXPECT_EQ(reported, static_cast<std::int64_t>(src.bytes.size()));
    EXPECT_EQ(callbacks, 6) << "1 MiB chunks";
    for (const fs::path& root : {disk.path(), memory.path()}) {
        EXPECT_EQ(marlox::test::readFile(root / "Day/A001.mov"), src.bytes) << root;
        EXPECT_TRUE(inFlightLeftovers(root).empty()) << root;
    }
    const auto tally = fan->tally();
    EXPECT_TRUE(tally.drops.empty());
    EXPECT_EQ(tally.writtenBytes.at("Day/A001.mov"), static_cast<std::int64_t>(src.bytes.size()));
    EXPECT_EQ(tally.streamHashes.at("Day/A001.mov"), digestOf(HashAlgorithm::xxh128, src.bytes));
    EXPECT_EQ(tally.sourceRelForDest.at("Day/A001.mov"), "Clip/A001.mov");
    EXPECT_EQ(tally.copiedFilesPer, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(tally.copiedBytesPer, std::vector<std::int64_t>(2, static_cast<std::int64_t>(src.bytes.size())));
    EXPECT_EQ(tally.transferredPer[1], std::vector<std::string>{"Day/A001.mov"});
    EXPECT_EQ(tally.unflushedPer[0].at("Day"), std::set<std::string>{"Day/A001.mov"});

    // The copy engine's proof: status and read-back of the same destination.
    EXPECT_EQ(fan->stat("Day/A001.mov")->size, static_cast<std::int64_t>(src.bytes.size()));
    EXPECT_EQ(fan->readBackHash("Day/A001.mov", HashAlgorithm::xxh128), digestOf(HashAlgorithm::xxh128, src.bytes));
    const auto proven = fan->tally();
    EXPECT_EQ(proven.sizeProvenPer[1], std::set<std::string>{"Day/A001.mov"});
    EXPECT_EQ(proven.contentProvenPer[0], std::set<std::string>{"Day/A001.mov"});
    EXPECT_EQ(proven.contentChecked, std::set<std::string>{"Day/A001.mov"});
}

// The data reaches every member's in-flight file first; the file shows and is counted only when
// the commit the write answered is called, here on another thread.
TEST(FanOutFS, UncommittedWriteShowsNothingUntilItsCommit) {
    TempDir one, two;
    const Source src("Clip/A001.mov", MiB + 7);
    const auto fan = makeFanOut({{one.path()}, {two.path()}});
    const auto commit = fan->writeUncommitted("Day/A001.mov", src.file, static_cast<std::int64_t>(src.bytes.size()),
                                              0, nullptr, nullptr, nullptr);
    for (const fs::path& root : {one.path(), two.path()}) {
        EXPECT_FALSE(fs::exists(root / "Day/A001.mov")) << root;
        EXPECT_EQ(inFlightLeftovers(root).size(), 1u) << root;
    }
    EXPECT_EQ(fan->tally().copiedFilesPer, (std::vector<std::int64_t>{0, 0}));
    std::thread(commit).join();
    for (const fs::path& root : {one.path(), two.path()}) {
        EXPECT_EQ(marlox::test::readFile(root / "Day/A001.mov"), src.bytes) << root;
        EXPECT_TRUE(inFlightLeftovers(root).empty()) << root;
    }
    const auto tally = fan->tally();
    EXPECT_EQ(tally.copiedFilesPer, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(tally.streamHashes.at("Day/A001.mov"), digestOf(HashAlgorithm::xxh128, src.bytes));
}

// A batch is committed by every member as a batch of its own. The member whose flush fails
// leaves the pass having renamed none of the batch's files; the files count, since the other
// member put every one of them in place.
TEST(FanOutFS, ABatchAMemberCannotFlushDropsThatMemberAlone) {
    TempDir one, two;
    FailingCalls failing;
    failing.failFsync(EIO);
    std::vector<std::unique_ptr<Source>> sources;
    const auto fan = makeFanOut({{one.path()}, {two.path(), failing.table}});
    std::vector<std::shared_ptr<marlox::DestinationWriteSession>> batch;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(std::make_unique<Source>("Clip/" + std::to_string(i) + ".jpg", 5000 + i, 3 + i));
        batch.push_back(fan->writeStaged("Day/" + std::to_string(i) + ".jpg", sources.back()->file,
                                         static_cast<std::int64_t>(sources.back()->bytes.size()), 0, nullptr, nullptr,
                                         nullptr));
    }
    for (const fs::path& root : {one.path(), two.path()})
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(fs::exists(root / ("Day/" + std::to_string(i) + ".jpg"))) << root;

    const auto outcomes = fan->commitBatch(batch);

    ASSERT_EQ(outcomes.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string rel = "Day/" + std::to_string(i) + ".jpg";
        EXPECT_FALSE(outcomes[static_cast<std::size_t>(i)]) << rel;
        EXPECT_EQ(marlox::test::readFile(one / rel), sources[static_cast<std::size_t>(i)]->bytes) << rel;
        EXPECT_FALSE(fs::exists(two / rel)) << rel;
    }
    for (const fs::path& root : {one.path(), two.path()}) EXPECT_TRUE(inFlightLeftovers(root).empty()) << root;
    EXPECT_EQ(fan->liveIndices(), indices({0}));
    const auto tally = fan->tally();
    EXPECT_EQ(tally.copiedFilesPer, (std::vector<std::int64_t>{3, 0}));
    EXPECT_NE(tally.drops.at(1).errors.at(0).message().find("errno 5"), std::string::npos);
    EXPECT_EQ(tally.streamHashes.size(), 3u);

    // With no member left to flush, every file of the next batch fails.
    TempDir lone;
    FailingCalls dead;
    dead.failFsync(EIO);
    const auto alone = makeFanOut({{lone.path(), dead.table}});
    const auto failed = alone->commitBatch(std::vector<std::shared_ptr<marlox::DestinationWriteSession>>{
        alone->writeStaged("Day/0.jpg", sources[0]->file, 5000, 0, nullptr, nullptr, nullptr)});
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_TRUE(failed[0]);
    EXPECT_FALSE(fs::exists(lone / "Day/0.jpg"));
    EXPECT_TRUE(inFlightLeftovers(lone.path()).empty());
}

// A pipe or a link put in a source file's place is refused unread: the open never waits for a
// writer and no link is followed; no member keeps an in-flight file.
TEST(FanOutFS, ASourceThatIsNoLongerARegularFileIsRefusedUnread) {
    TempDir one, two, card;
    const fs::path fifo = card / "A001.mov";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path outside = card.write("outside.bin", "foreign");
    fs::create_symlink(outside, card / "A002.mov");
    const auto fan = makeFanOut({{one.path()}, {two.path()}});
    for (const fs::path& src : {fifo, card / "A002.mov"}) {
        SCOPED_TRACE(src.filename().string());
        EXPECT_ANY_THROW(fan->writeFile("Day/" + src.filename().string(), src, 7, 0, nullptr, nullptr, nullptr));
    }
    for (const fs::path& root : {one.path(), two.path()}) {
        EXPECT_TRUE(inFlightLeftovers(root).empty()) << root;
        EXPECT_FALSE(fs::exists(root / "Day/A002.mov")) << root;
    }
}

// One member of three fails in the middle of the file; the other two finish it.
TEST(FanOutFS, AFailingMemberDropsOutWithItsReasonWhileTheOthersFinish) {
    struct Case {
        const char* name;
        std::function<void(FailingCalls&)> inject;
        std::string reason;  // part of the member's recorded reason
    } cases[] = {
        {"no space on the third chunk", [](FailingCalls& f) { f.failWrite(3, ENOSPC); }, systemText(ENOSPC)},
        {"I/O error on the third chunk", [](FailingCalls& f) { f.failWrite(3, EIO); }, systemText(EIO)},
        {"flush to the medium fails", [](FailingCalls& f) { f.failFsync(EIO); }, "fsync errno 5"},
        {"in-flight file cannot be created",
         [](FailingCalls& f) {
             f.table->open = [](const char*, int, mode_t) {
                 errno = EACCES;
                 return -1;
             };
         },
         "cannot create the in-flight file for"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir first, third;
        ShmDir second;
        FailingCalls failing;
        c.inject(failing);
        const Source src("Clip/A001.mov", 4 * MiB + 999);
        FanOutSetup setup;
        setup.sourceRoot = src.dir.path();
        const auto fan = makeFanOut({{first.path()}, {second.path(), failing.table}, {third.path()}}, setup);
        writeAll(*fan, src, "Day/A001.mov");

        EXPECT_EQ(fan->liveIndices(), indices({0, 2}));
        EXPECT_EQ(marlox::test::readFile(first / "Day/A001.mov"), src.bytes);
        EXPECT_EQ(marlox::test::readFile(third / "Day/A001.mov"), src.bytes);
        EXPECT_FALSE(fs::exists(second.path() / "Day/A001.mov"));
        EXPECT_TRUE(inFlightLeftovers(second.path()).empty()) << "the session was abandoned";

        const auto tally = fan->tally();
        const auto& d = tally.drops.at(1);
        ASSERT_EQ(d.errors.size(), 1u);
        EXPECT_EQ(d.errors[0].file, "Clip/A001.mov") << "named as on the source";
        EXPECT_EQ(d.errors[0].phase, "copy");
        EXPECT_NE(d.errors[0].message().find(c.reason), std::string::npos) << d.errors[0].message();
        EXPECT_EQ(d.failedRels, std::vector<std::string>{"Clip/A001.mov"});
        EXPECT_NE(d.warnings.at(0).app().find(isolated("Clip/A001.mov")), std::string::npos);
        EXPECT_EQ(tally.writtenBytes.at("Day/A001.mov"), static_cast<std::int64_t>(src.bytes.size()));
        EXPECT_EQ(tally.copiedFilesPer, (std::vector<std::int64_t>{1, 0, 1}));
        EXPECT_TRUE(tally.transferredPer[1].empty());

        // Later files go to the survivors only.
        const Source next("Clip/A002.mov", 1000, 9);
        writeAll(*fan, next, "Day/A002.mov");
        EXPECT_FALSE(fs::exists(second.path() / "Day/A002.mov"));
        EXPECT_EQ(marlox::test::readFile(third / "Day/A002.mov"), next.bytes);
    }
}

TEST(FanOutFS, EveryMemberFailingFailsTheWrite) {
    TempDir a, b;
    FailingCalls failA, failB;
    failA.failWrite(2, EIO);
    failB.failWrite(2, ENOSPC);
    const Source src("A001.mov", 3 * MiB);
    const auto fan = makeFanOut({{a.path(), failA.table}, {b.path(), failB.table}});
    EXPECT_EQ(refusal([&] { writeAll(*fan, src, "Day/A001.mov"); }),
              "every destination failed while writing Day/A001.mov");
    EXPECT_TRUE(fan->liveIndices().empty());
    EXPECT_TRUE(inFlightLeftovers(a.path()).empty());
    EXPECT_TRUE(inFlightLeftovers(b.path()).empty());
    EXPECT_FALSE(fan->tally().writtenBytes.contains("Day/A001.mov"));
    EXPECT_EQ(refusal([&] { writeAll(*fan, src, "Day/A002.mov"); }), "no destination is still accepting writes");
}

TEST(FanOutFS, EveryMemberRefusingToOpenOrCommitFailsTheWrite) {
    TempDir a, b;
    FailingCalls refuseA, refuseB;
    for (auto* f : {&refuseA, &refuseB})
        f->table->open = [](const char*, int, mode_t) {
            errno = EACCES;
            return -1;
        };
    const Source src("A001.mov", 100);
    const auto closed = makeFanOut({{a.path(), refuseA.table}, {b.path(), refuseB.table}});
    EXPECT_EQ(refusal([&] { writeAll(*closed, src, "A001.mov"); }),
              "every destination refused to open A001.mov for writing");

    FailingCalls syncA, syncB;
    syncA.failFsync(EIO);
    syncB.failFsync(EIO);
    const auto unflushed = makeFanOut({{a.path(), syncA.table}, {b.path(), syncB.table}});
    EXPECT_EQ(refusal([&] { writeAll(*unflushed, src, "A001.mov"); }),
              "no destination could put A001.mov into place");
    EXPECT_EQ(unflushed->tally().drops.size(), 2u);
    EXPECT_TRUE(inFlightLeftovers(a.path()).empty());
}

// Both members' first chunk write, and both commits' flushes, must be under way at once.
TEST(FanOutFS, MembersWriteAndCommitAtTheSameTimeOnNamedWorkers) {
    struct Rendezvous {
        std::mutex m;
        std::condition_variable cv;
        int arrived = 0;
        bool met = false;
        // Waits for the other member; false when it never came (the calls ran one after the other).
        bool meet() {
            std::unique_lock lock(m);
            if (++arrived >= 2) {
                met = true;
                cv.notify_all();
                return true;
            }
            return cv.wait_for(lock, std::chrono::seconds(20), [&] { return met; });
        }
    };
    Rendezvous writes, flushes;
    std::mutex namesLock;
    std::set<std::string> threadNames;
    std::atomic<bool> allMet{true};
    const auto instrument = [&](FailingCalls& f) {
        auto firstWrite = std::make_shared<std::atomic<bool>>(true);
        auto firstFsync = std::make_shared<std::atomic<bool>>(true);
        f.table->write = [&, firstWrite](int fd, const void* bytes, std::size_t count) -> ssize_t {
            if (firstWrite->exchange(false)) {
                char name[32] = {};
                ::pthread_getname_np(::pthread_self(), name, sizeof name);
                {
                    std::lock_guard guard(namesLock);
                    threadNames.insert(name);
                }
                if (!writes.meet()) allMet = false;
            }
            return ::write(fd, bytes, count);
        };
        f.table->fsync = [&, firstFsync](int fd) {
            if (firstFsync->exchange(false) && !flushes.meet()) allMet = false;
            return ::fsync(fd);
        };
    };
    FailingCalls callsA, callsB;
    instrument(callsA);
    instrument(callsB);
    TempDir a, b;
    const Source src("A001.mov", 2 * MiB);
    const auto fan = makeFanOut({{a.path(), callsA.table}, {b.path(), callsB.table}});
    writeAll(*fan, src, "A001.mov");
    EXPECT_TRUE(allMet.load()) << "a member waited for the other in vain";
    EXPECT_EQ(threadNames.size(), 2u);
    EXPECT_TRUE(threadNames.contains(marlox::ConcurrentPerform::workerThreadName));
    for (const auto& name : threadNames) EXPECT_LE(name.size(), 15u) << name;
    EXPECT_EQ(marlox::test::readFile(b / "A001.mov"), src.bytes);
}

TEST(FanOutFS, StreamDigestComesFromTheGroupsOwnHasherUnlessTheCallersMatches) {
    TempDir a, b;
    const Source src("A001.mov", 300 * 1024);
    {
        // Another algorithm: still fed every byte, but the group hashes with its own.
        const auto fan = makeFanOut({{a.path()}, {b.path()}});
        const auto callers = std::make_shared<marlox::SourceStreamHasher>(HashAlgorithm::md5,
                                                                          marlox::Hashing::makeHasher(HashAlgorithm::md5));
        writeAll(*fan, src, "A001.mov", callers);
        EXPECT_EQ(callers->primaryDigest(), digestOf(HashAlgorithm::md5, src.bytes));
        EXPECT_EQ(fan->tally().streamHashes.at("A001.mov"), digestOf(HashAlgorithm::xxh128, src.bytes));
    }
    {
        // The same algorithm: the caller's digest is the stream digest.
        const auto fan = makeFanOut({{a.path()}, {b.path()}});
        const auto callers = std::make_shared<marlox::SourceStreamHasher>(
            HashAlgorithm::xxh128, marlox::Hashing::makeHasher(HashAlgorithm::xxh128));
        writeAll(*fan, src, "B001.mov", callers);
        EXPECT_EQ(fan->tally().streamHashes.at("B001.mov"), digestOf(HashAlgorithm::xxh128, src.bytes));
    }
    {
        // A mode without source digests records none, but still feeds the caller's hasher.
        FanOutSetup setup;
        setup.recordsSourceHash = false;
        const auto fan = makeFanOut({{a.path()}, {b.path()}}, setup);
        const auto plain = marlox::Hashing::makeHasher(HashAlgorithm::sha1);
        writeAll(*fan, src, "C001.mov", plain);
        EXPECT_EQ(plain->finalizeHex(), digestOf(HashAlgorithm::sha1, src.bytes));
        const auto tally = fan->tally();
        EXPECT_TRUE(tally.streamHashes.empty());
        EXPECT_EQ(tally.writtenBytes.at("C001.mov"), static_cast<std::int64_t>(src.bytes.size()));
    }
}

TEST(FanOutFS, AnEmptyFileIsCommittedEverywhereWithoutByteCallbacks) {
    TempDir a, b;
    const Source src("empty.txt", 0);
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    int callbacks = 0;
    writeAll(*fan, src, "empty.txt", nullptr, nullptr, [&](std::int64_t) { ++callbacks; });
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(fs::is_regular_file(a / "empty.txt"));
    EXPECT_TRUE(fs::is_regular_file(b / "empty.txt"));
    const auto tally = fan->tally();
    EXPECT_EQ(tally.writtenBytes.at("empty.txt"), 0);
    EXPECT_EQ(tally.copiedFilesPer, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(tally.streamHashes.at("empty.txt"), digestOf(HashAlgorithm::xxh128, ""));
}

TEST(FanOutFS, AMemberCancelledBetweenChunksLeavesAtTheNextChunk) {
    TempDir a, b;
    std::atomic<bool> cancelB{false};
    const Source src("A001.mov", 3 * MiB + 5);
    const auto fan = makeFanOut({{a.path()}, {b.path(), LocalSystemCalls::real(), {}, [&] { return cancelB.load(); }}});
    writeAll(*fan, src, "A001.mov", nullptr, nullptr, [&](std::int64_t) { cancelB = true; });
    EXPECT_EQ(marlox::test::readFile(a / "A001.mov"), src.bytes);
    EXPECT_FALSE(fs::exists(b / "A001.mov"));
    EXPECT_TRUE(inFlightLeftovers(b.path()).empty());
    const auto d = fan->tally().drops.at(1);
    EXPECT_TRUE(d.canceled);
    EXPECT_FALSE(fan->groupCancelled());
}

TEST(FanOutFS, CancellingTheWholeCopyLeavesNothingBehind) {
    TempDir a, b;
    const Source src("A001.mov", 3 * MiB);
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    std::atomic<bool> cancel{false};
    EXPECT_THROW(writeAll(*fan, src, "A001.mov", nullptr, [&] { return cancel.load(); },
                          [&](std::int64_t) { cancel = true; }),
                 CopyCancelled);
    EXPECT_FALSE(fs::exists(a / "A001.mov"));
    EXPECT_TRUE(inFlightLeftovers(a.path()).empty());
    EXPECT_TRUE(inFlightLeftovers(b.path()).empty());
    EXPECT_EQ(fan->liveIndices(), indices({0, 1})) << "the group's cancel drops nobody";

    // Every member cancelled by its own transfer: the write is a cancellation.
    const auto cancelled =
        makeFanOut({{a.path(), LocalSystemCalls::real(), {}, [] { return true; }},
                    {b.path(), LocalSystemCalls::real(), {}, [] { return true; }}});
    EXPECT_THROW(writeAll(*cancelled, src, "A001.mov"), CopyCancelled);
}

TEST(FanOutFS, AnUnreadableSourceFailsTheWholeWrite) {
    TempDir a, b;
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    EXPECT_THROW(fan->writeFile("A001.mov", a / "no-such-file", 10, 0, nullptr, nullptr, nullptr), std::system_error);
    EXPECT_TRUE(inFlightLeftovers(a.path()).empty());
    EXPECT_EQ(fan->liveIndices(), indices({0, 1}));
}

// Odd sizes on purpose: one chunk cut to the file's size, and a ring of chunks with an odd tail.
TEST(FanOutFS, UncachedSourceReadsComeFromTheMediumAndDeliverTheSameBytes) {
    for (const std::size_t size : {std::size_t(MiB + MiB / 2 + 3), std::size_t(2 * MiB + 4097)}) {
        SCOPED_TRACE(size);
        TempDir a, b;
        const Source src("A001.mov", size);
        const auto fan = makeFanOut({{a.path()}, {b.path()}}, {.chunkBytes = 2 * MiB});
        const auto same = fan->withUncachedSourceReads();
        writeAll(static_cast<FanOutFS&>(*same), src, "A001.mov");
        EXPECT_EQ(marlox::test::readFile(a / "A001.mov"), src.bytes);
        EXPECT_EQ(marlox::test::readFile(b / "A001.mov"), src.bytes);
        if (marlox::test::isMemoryBacked(src.dir.path())) continue;
        EXPECT_EQ(marlox::test::residentPages(src.file), 0u) << "the source was read past the page cache";
    }
}

TEST(FanOutFS, SmallFilesDropMembersThatRejectThem) {
    TempDir a, b;
    FailingCalls refusing;
    refusing.table->open = [](const char*, int, mode_t) {
        errno = EROFS;
        return -1;
    };
    const auto fan = makeFanOut({{a.path()}, {b.path(), refusing.table}});
    EXPECT_TRUE(fan->writeData("Day/Day.xxh3", "list"));
    EXPECT_EQ(a.read("Day/Day.xxh3"), "list");
    const auto error = fan->tally().drops.at(1).errors.at(0);
    EXPECT_EQ(error.file, "Day/Day.xxh3");
    EXPECT_EQ(error.message(), "Read-only file system");
    EXPECT_EQ(error.phase, "manifest");
    fan->drop(0, ".", reason, "copy");
    const DataWrite nobody = fan->writeData("Day/Day.md5", "list");
    ASSERT_FALSE(nobody) << "nobody is live";
    EXPECT_EQ(nobody.failure->english(), "no destination is still accepting writes");
}

TEST(FanOutFS, FolderFlushesAreRetriedOnceBeforeAMemberIsDropped) {
    TempDir a, b;
    const Source src("A001.mov", 100);
    FailingCalls once, always;
    auto fsyncs = std::make_shared<std::atomic<int>>(0);
    // An interrupted flush is worth a retry; a write error the device reported is not.
    const auto failFirstFolderFlush = [fsyncs](int error) {
        return [fsyncs, error](int fd) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && ++*fsyncs == 1) {
                errno = error;
                return -1;
            }
            return ::fsync(fd);
        };
    };
    once.table->fsync = failFirstFolderFlush(EINTR);
    always.failFolderFlushes();
    const auto fan = makeFanOut({{a.path(), once.table}, {b.path(), always.table}});
    writeAll(*fan, src, "Day/A001.mov");
    fan->syncDirectory("Day");
    EXPECT_EQ(fsyncs->load(), 2) << "failed once, then flushed";
    EXPECT_EQ(fan->liveIndices(), indices({0}));
    const auto tally = fan->tally();
    EXPECT_TRUE(tally.unflushedPer[0].empty());
    EXPECT_EQ(tally.unflushedPer[1].at("Day"), std::set<std::string>{"Day/A001.mov"});
    EXPECT_EQ(tally.unsyncedFoldersPer[1], std::set<std::string>{"Day"});
    EXPECT_EQ(tally.drops.at(1).errors.at(0).file, "Day");

    // With nobody left who can flush, the flush itself fails.
    const auto failing = makeFanOut({{b.path(), always.table}});
    EXPECT_ANY_THROW(failing->syncDirectory(""));
    EXPECT_EQ(failing->tally().drops.at(0).errors.at(0).file, ".");

    // A member that reported a write error once is dropped, though its retry would have passed.
    TempDir c, d;
    FailingCalls lostOnce;
    *fsyncs = 0;
    lostOnce.table->fsync = failFirstFolderFlush(EIO);
    const auto lost = makeFanOut({{c.path(), lostOnce.table}, {d.path()}});
    writeAll(*lost, src, "Day/A001.mov");
    lost->syncDirectory("Day");
    EXPECT_EQ(lost->liveIndices(), indices({1}));
    EXPECT_EQ(lost->tally().unsyncedFoldersPer[0], std::set<std::string>{"Day"});
}

TEST(FanOutFS, FingerprintOutcomesCombineOverTheLiveMembers) {
    const std::string fingerprint = digestOf(HashAlgorithm::xxh128, "abc");
    const auto refuse = [](int error) {
        auto calls = std::make_shared<LocalSystemCalls>(*LocalSystemCalls::real());
        calls->attributes.setAttribute = [error](const char*, const char*, const void*, std::size_t) {
            errno = error;
            return -1;
        };
        return std::shared_ptr<const LocalSystemCalls>(calls);
    };
    {
        TempDir a, b;
        a.write("A001.mov", "abc");
        b.write("A001.mov", "abc");
        const auto fan = makeFanOut({{a.path()}, {b.path(), refuse(EIO)}});
        const auto outcome = fan->writeFingerprint("A001.mov", marlox::ChecksumKind::xxh128, fingerprint,
                                                   marlox::CopyMode::pro);
        const auto* failed = std::get_if<marlox::Fingerprint::WriteOutcome::Failed>(&outcome.value());
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->errorNumber, 0);
        EXPECT_EQ(failed->reason.english(), b.path().string() + ": Input/output error");
        EXPECT_TRUE(failed->reason.app().starts_with(isolated(b.path().string()) + ": "));
        EXPECT_EQ(fan->liveIndices(), indices({0, 1})) << "fingerprint failures drop nobody";
    }
    {
        TempDir a, b;
        a.write("A001.mov", "abc");
        b.write("A001.mov", "abc");
        const auto fan = makeFanOut({{a.path(), refuse(ENOTSUP)}, {b.path(), refuse(ENOTSUP)}});
        const auto outcome = fan->writeFingerprint("A001.mov", marlox::ChecksumKind::xxh128, fingerprint,
                                                   marlox::CopyMode::pro);
        const auto* refused = std::get_if<marlox::Fingerprint::WriteOutcome::VolumeCannotCarry>(&outcome.value());
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(refused->errorNumber, ENOTSUP);
    }
    {
        TempDir a, b;
        a.write("A001.mov", "abc");
        b.write("A001.mov", "abc");
        const auto fan = makeFanOut({{a.path()}, {b.path()}});
        EXPECT_TRUE(fan->writeFingerprint("A001.mov", marlox::ChecksumKind::xxh128, fingerprint, marlox::CopyMode::pro)
                        .isWritten());
        fan->drop(0, ".", reason, "copy");
        fan->drop(1, ".", reason, "copy");
        EXPECT_EQ(fan->writeFingerprint("A001.mov", marlox::ChecksumKind::xxh128, fingerprint, marlox::CopyMode::pro),
                  marlox::Fingerprint::WriteOutcome::failed(0, EngineText("no destination is still live", {})));
    }
}

// =============================================================================================
// Read-back

TEST(FanOutFS, ReadBackDropsAMemberWhoseCopyDiffers) {
    TempDir a, b, c;
    const Source src("A001.mov", 2 * MiB + 3);
    const auto fan = makeFanOut({{a.path()}, {b.path()}, {c.path()}});
    writeAll(*fan, src, "A001.mov");
    std::string altered = src.bytes;
    altered[MiB] ^= 0x5a;
    b.write("A001.mov", altered);
    fs::remove(c / "A001.mov");

    const std::string sent = digestOf(HashAlgorithm::xxh128, src.bytes);
    EXPECT_EQ(fan->readBackHash("A001.mov", HashAlgorithm::xxh128), sent);
    EXPECT_EQ(fan->liveIndices(), indices({0}));
    const auto tally = fan->tally();
    EXPECT_EQ(tally.drops.at(1).errors.at(0).message(),
              "checksum mismatch: source " + sent + " vs destination " + digestOf(HashAlgorithm::xxh128, altered));
    EXPECT_EQ(tally.drops.at(1).errors.at(0).phase, "verify");
    EXPECT_EQ(tally.drops.at(2).errors.at(0).message(), "the destination copy could not be read back for verification");
    EXPECT_EQ(tally.contentProvenPer[0], std::set<std::string>{"A001.mov"});
    EXPECT_TRUE(tally.contentProvenPer[1].empty());
}

TEST(FanOutFS, ReadBackWithEveryCopyDifferentAnswersTheFirstMembersDigest) {
    TempDir a, b;
    const Source src("A001.mov", 1000);
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    writeAll(*fan, src, "A001.mov");
    a.write("A001.mov", "first");
    b.write("A001.mov", "second");
    EXPECT_EQ(fan->readBackHash("A001.mov", HashAlgorithm::xxh128), digestOf(HashAlgorithm::xxh128, "first"));
    EXPECT_TRUE(fan->liveIndices().empty());
    EXPECT_EQ(refusal([&] { fan->readBackHash("A001.mov", HashAlgorithm::xxh128); }), "no destination is still readable");

    const auto unreadable = makeFanOut({{a.path()}, {b.path()}});
    writeAll(*unreadable, src, "B001.mov");
    fs::remove(a / "B001.mov");
    fs::remove(b / "B001.mov");
    EXPECT_EQ(refusal([&] { unreadable->readBackHash("B001.mov", HashAlgorithm::xxh128); }),
              "no destination could be read back");
}

TEST(FanOutFS, ReadBackOfAFileAlreadyPresentAsksWhetherTheMembersAgree) {
    TempDir a, b;
    a.write("same.mov", "identical");
    b.write("same.mov", "identical");
    a.write("diff.mov", "one");
    b.write("diff.mov", "two");
    a.write("half.mov", "one");
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    EXPECT_EQ(fan->readBackHash("same.mov", HashAlgorithm::md5), digestOf(HashAlgorithm::md5, "identical"));
    EXPECT_EQ(refusal([&] { fan->readBackHash("diff.mov", HashAlgorithm::md5); }),
              "the destinations do not agree about the file already at diff.mov, so it cannot be treated as already "
              "delivered");
    EXPECT_THROW(fan->readBackHash("half.mov", HashAlgorithm::md5), std::system_error) << "the member's own error";
    EXPECT_EQ(fan->liveIndices(), indices({0, 1})) << "agreement checks drop nobody";

    // A file written in this pass but asked with another algorithm is only checked for agreement.
    const Source src("A001.mov", 1000);
    writeAll(*fan, src, "A001.mov");
    EXPECT_EQ(fan->readBackHash("A001.mov", HashAlgorithm::sha1), digestOf(HashAlgorithm::sha1, src.bytes));
    EXPECT_TRUE(fan->tally().contentChecked.empty());
}

TEST(FanOutFS, ReadBackComesFromTheMediumNotThePageCache) {
    TempDir disk, other;
    if (marlox::test::isMemoryBacked(disk.path())) GTEST_SKIP() << "the temporary folder lives in memory";
    const Source src("A001.mov", 3 * MiB + 17);
    const auto fan = makeFanOut({{disk.path()}, {other.path()}});
    writeAll(*fan, src, "A001.mov");
    const auto before = marlox::test::residentPages(disk / "A001.mov");
    if (!before) GTEST_SKIP() << "page residency cannot be told here";
    EXPECT_EQ(*before, 0u) << "the delivered file's pages were dropped once on the medium";
    EXPECT_EQ(fan->readBackHash("A001.mov", HashAlgorithm::xxh128), digestOf(HashAlgorithm::xxh128, src.bytes));
    EXPECT_EQ(marlox::test::residentPages(disk / "A001.mov"), 0u) << "the read-back bypassed the cache";
}

TEST(FanOutFS, StatOfAWrittenFileDropsMembersWhoseCopyChanged) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string reason;
    } cases[] = {
        {"removed", [](const fs::path& f) { fs::remove(f); }, "destination file is missing"},
        {"replaced by a folder",
         [](const fs::path& f) {
             fs::remove(f);
             fs::create_directory(f);
         },
         "the destination path is no longer a regular file"},
        {"truncated", [](const fs::path& f) { fs::resize_file(f, 10); },
         "size mismatch: 1000 bytes were written, destination has 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir a, b;
        const Source src("A001.mov", 1000);
        const auto fan = makeFanOut({{a.path()}, {b.path()}});
        writeAll(*fan, src, "A001.mov");
        c.change(a / "A001.mov");
        const auto status = fan->stat("A001.mov");
        ASSERT_TRUE(status);
        EXPECT_EQ(status->size, 1000);
        EXPECT_TRUE(status->isRegular);
        EXPECT_EQ(fan->liveIndices(), indices({1}));
        const auto tally = fan->tally();
        EXPECT_EQ(tally.drops.at(0).errors.at(0), CopyError("A001.mov", EngineText::verbatim(c.reason), "verify"));
        EXPECT_EQ(tally.sizeProvenPer[1], std::set<std::string>{"A001.mov"});
        c.change(b / "A001.mov");
        EXPECT_EQ(fan->stat("A001.mov"), std::nullopt) << "nobody holds it any more";
    }
}

// =============================================================================================
// Split

TEST(FanOutFS, SplitGivesLiveMembersTheGroupResultWithTheirOwnPathAndNotes) {
    TempDir a, b;
    const auto fan = makeFanOut({{a.path()}, {b.path()}});
    fan->addMemberNote(1, EngineText::verbatim("member note"));
    fan->addGroupNote(EngineText::verbatim("group note"));
    const auto results = fan->split(groupResult(), "Day");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0].success);
    EXPECT_EQ(results[0].destPath, (a.path() / "Day").string());
    EXPECT_EQ(results[1].destPath, (b.path() / "Day").string());
    EXPECT_EQ(marlox::english(results[0].warningTexts), (std::vector<std::string>{"group warning", "group note"}));
    EXPECT_EQ(marlox::english(results[1].warningTexts),
              (std::vector<std::string>{"member note", "group warning", "group note"}));
    EXPECT_EQ(results[1].checksumFile, "Day/Day.xxh3");
    EXPECT_EQ(results[1].transferred, groupResult().transferred);
}

TEST(FanOutFS, SplitReportsOnlyWhatADroppedMemberReallyHolds) {
    TempDir a, b, c;
    std::atomic<bool> cancelC{false};
    const auto fan = makeFanOut({{a.path()}, {b.path()}, {c.path(), LocalSystemCalls::real(), {}, [&] { return cancelC.load(); }}});
    const Source one("a.mov", 1000, 1), two("b.mov", 2000, 2);
    // Both files delivered everywhere and proven by size and content; Day flushed.
    for (const auto* src : {&one, &two}) {
        const std::string rel = "Day/" + src->file.filename().string();
        writeAll(*fan, *src, rel);
        ASSERT_TRUE(fan->stat(rel));
    }
    ASSERT_NO_THROW(fan->readBackHash("Day/a.mov", HashAlgorithm::xxh128));
    fan->syncDirectory("Day");
    // Member 1's copy of b.mov turns out different; then it is dropped.
    b.write("Day/b.mov", footage(2000, 99));
    EXPECT_NO_THROW(fan->readBackHash("Day/b.mov", HashAlgorithm::xxh128));
    ASSERT_EQ(fan->liveIndices(), indices({0, 2}));
    // A third file reaches members 0 and 2 but its folder is never flushed before member 2 leaves.
    const Source three("c.mov", 500, 3);
    writeAll(*fan, three, "Night/c.mov");
    ASSERT_TRUE(fan->stat("Night/c.mov"));
    cancelC = true;
    const Source four("d.mov", 500, 4);
    writeAll(*fan, four, "Night/d.mov");
    ASSERT_EQ(fan->liveIndices(), indices({0}));

    CopyResult group = groupResult();
    group.deliveredNames = {{"Day/a.mov", "a.mov"}, {"Day/b.mov", "b.mov"}, {"Night/c.mov", "c.mov"}};
    const auto results = fan->split(group, "");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].success);

    const auto& mismatched = results[1];
    EXPECT_FALSE(mismatched.success);
    EXPECT_FALSE(mismatched.canceled);
    EXPECT_EQ(mismatched.errors, 1);
    EXPECT_EQ(mismatched.failedFiles, std::vector<std::string>{"Day/b.mov"});
    EXPECT_EQ(mismatched.errorList.at(0).phase, "verify");
    EXPECT_EQ(mismatched.copiedFiles, 2);
    EXPECT_EQ(mismatched.copiedBytes, 3000);
    EXPECT_EQ(mismatched.transferred, std::vector<std::string>{"Day/a.mov"}) << "b.mov was size-proven but its content failed";
    ASSERT_EQ(mismatched.deliveredNames.size(), 1u);
    EXPECT_EQ(mismatched.deliveredNames[0].rel, "Day/a.mov");
    EXPECT_TRUE(mismatched.checksumEntries.empty());
    EXPECT_TRUE(mismatched.legacyChecksumEntries.empty());
    EXPECT_FALSE(mismatched.checksumFile || mismatched.mhlFile || mismatched.ascmhlFile || mismatched.legacyChecksumFile);
    EXPECT_FALSE(mismatched.algorithm || mismatched.legacyAlgorithm || mismatched.legacyKind);
    EXPECT_TRUE(mismatched.warningTexts.at(0).english().starts_with("This destination dropped out of the offload"));
    EXPECT_EQ(mismatched.warningTexts.at(1).english(), "group warning");

    const auto& cancelled = results[2];
    EXPECT_FALSE(cancelled.success);
    EXPECT_TRUE(cancelled.canceled);
    EXPECT_EQ(cancelled.errors, 0);
    EXPECT_TRUE(cancelled.failedFiles.empty());
    EXPECT_EQ(cancelled.copiedFiles, 3) << "the unflushed file still counts as received";
    EXPECT_EQ(cancelled.transferred, (std::vector<std::string>{"Day/a.mov", "Day/b.mov"}))
        << "Night was never flushed on it";
}

TEST(FanOutFS, SplitLeavesOutEverythingBelowAFolderThatFailedToFlush) {
    TempDir a, b;
    FailingCalls folderFlushFails;
    folderFlushFails.failFolderFlushes();
    const auto fan = makeFanOut({{a.path()}, {b.path(), folderFlushFails.table}});
    const Source src("a.mov", 100);
    writeAll(*fan, src, "Day/Sub/a.mov");
    ASSERT_TRUE(fan->stat("Day/Sub/a.mov"));
    fan->syncDirectory("Day/Sub");
    // Flushed on member 0; member 1 left when the folder would not flush.
    const auto results = fan->split(groupResult(), "Day");
    EXPECT_TRUE(results[1].transferred.empty());
    EXPECT_EQ(results[1].copiedFiles, 1);
    EXPECT_EQ(results[1].errorList.at(0).file, "Day/Sub");
}

}  // namespace
