#include "destinations/DestinationFS.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

using marlox::CopyCancelled;
using marlox::DestinationCapacity;
using marlox::DestinationFS;
using marlox::DestStat;
using marlox::SimpleDestError;

// Answers only the operations every destination must answer itself, from a table of entries.
class MinimalDestination final : public DestinationFS {
public:
    using DestinationFS::mkdir;
    std::map<std::string, DestStat, std::less<>> entries;

    std::string displayPath(std::string_view dirRel) const override { return "mem:/" + std::string(dirRel); }
    bool reusesManifest() const override { return false; }
    bool mtimeReliable() const override { return false; }
    void mkdir(std::string_view rel, std::optional<std::int64_t>) override {
        entries[std::string(rel)] = DestStat{0, 0, false};
    }
    bool exists(std::string_view rel) override { return entries.contains(rel); }
    std::optional<DestStat> stat(std::string_view rel) override {
        const auto found = entries.find(rel);
        if (found == entries.end()) return std::nullopt;
        return found->second;
    }
    void writeFile(std::string_view, const std::filesystem::path&, std::int64_t, std::int64_t,
                   const marlox::HasherPtr&, const marlox::CancelCheck&, const marlox::ByteCallback&) override {}
    std::string readBackHash(std::string_view, marlox::HashAlgorithm) override { return {}; }
    marlox::DataWrite writeData(std::string_view rel, std::string_view bytes) override {
        entries[std::string(rel)] = DestStat{static_cast<std::int64_t>(bytes.size()), 0, true};
        return marlox::DataWrite::stored();
    }
};

template <class F> std::string refusal(F&& operation) {
    try {
        operation();
    } catch (const SimpleDestError& e) {
        EXPECT_STREQ(e.what(), e.text().app().c_str());
        EXPECT_EQ(marlox::EngineText::fromError(e), e.text());
        return e.text().english();
    }
    ADD_FAILURE() << "no SimpleDestError";
    return {};
}

TEST(DestinationFS, DefaultsOfTheOptionalOperations) {
    MinimalDestination dest;
    dest.mkdir("DAY1");
    EXPECT_TRUE(dest.existsChecked("DAY1"));
    EXPECT_FALSE(dest.existsChecked("DAY2"));
    EXPECT_EQ(dest.statChecked("DAY1"), (DestStat{0, 0, false}));
    EXPECT_EQ(dest.statChecked("DAY2"), std::nullopt);
    EXPECT_EQ(dest.withUncachedSourceReads(), nullptr);
    EXPECT_EQ(dest.readableSidecarRoots(), std::nullopt);
    EXPECT_FALSE(dest.supportsMove());
    EXPECT_FALSE(dest.supportsConcurrentVerify());
    EXPECT_EQ(dest.chunkBytes(), 16777216);
    EXPECT_NO_THROW(dest.syncDirectory("DAY1"));

    EXPECT_EQ(refusal([&] { dest.openWrite("DAY1/A001.mov", "/card/A001.mov", 10, 0); }),
              "this destination cannot be written from an external read stream");
    EXPECT_EQ(refusal([&] { dest.moveFile("DAY1/A001.mov", "/card/A001.mov", 0); }),
              "move not supported by this destination");

    const auto outcome = dest.writeFingerprint("DAY1/A001.mov", marlox::ChecksumKind::xxh64, "0123456789abcdef",
                                               marlox::CopyMode::pro);
    const auto* notApplicable = std::get_if<marlox::Fingerprint::WriteOutcome::NotApplicable>(&outcome.value());
    ASSERT_TRUE(notApplicable);
    EXPECT_EQ(notApplicable->reason.english(),
              "this destination does not carry extended attributes, so no per-file fingerprints were written. The "
              "checksum list, the classic MHL and the ASC MHL chain are written exactly as before.");
    EXPECT_TRUE(notApplicable->reason.key().has_value());
}

TEST(DestinationFS, DefaultPreflightIsTheSpaceVerdict) {
    MinimalDestination dest;
    for (const auto& capacity : {DestinationCapacity::free(100), DestinationCapacity::free(1'000'000'000'000),
                                 DestinationCapacity::unprobed(),
                                 DestinationCapacity::unknowable(marlox::EngineText::verbatim("no statfs"))})
        EXPECT_EQ(dest.preflightVerdict(5'000'000, 20, capacity, "/media/shuttle"),
                  marlox::SpacePreflight::verdict(5'000'000, 20, capacity, "/media/shuttle"));
}

// Records what reaches the Data form of write.
class RecordingSession final : public marlox::DestinationWriteSession {
public:
    using DestinationWriteSession::write;
    void write(std::string_view data) override { written.append(data); }
    void commit() override {}
    void abandon() noexcept override {}
    std::string written;
};

TEST(DestinationWriteSession, RawRangesReachTheDataForm) {
    RecordingSession session;
    const std::string bytes = "A001\0C001"s;
    session.write(std::as_bytes(std::span(bytes.data(), bytes.size())));
    session.write(std::span<const std::byte>());
    session.write(std::string_view(".mov"));
    EXPECT_EQ(session.written, bytes + ".mov");
}

TEST(DestinationFS, CancelIsAnErrorOfItsOwnKind) {
    try {
        throw CopyCancelled();
    } catch (const SimpleDestError&) {
        FAIL() << "a cancel is not a refusal";
    } catch (const std::exception& e) {
        EXPECT_NE(dynamic_cast<const CopyCancelled*>(&e), nullptr);
    }
}

}  // namespace
