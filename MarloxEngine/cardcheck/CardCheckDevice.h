#pragma once
// Where a Card Check run writes and reads: the device interface, and its one real
// implementation, scratch files in a hidden folder at the volume root written and read past
// the page cache (O_DIRECT, buffers and lengths in whole logical blocks) and flushed to the
// medium. Where the file system refuses direct reads, or serves files through FUSE (whose
// caches the program cannot drop), the device drops what it can before each read and says that
// its reads did not bypass the cache, so the run withholds a genuine verdict. Used by one thread
// at a time, the run's.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cardcheck/CardCheckScratch.h"
#include "io/LocalSystemCalls.h"

namespace marlox {

class CardCheckDevice {
public:
    struct Opened {
        int handle = -1;  // negative on failure
        int error = 0;
    };
    struct Transferred {
        std::int64_t bytes = 0;
        int error = 0;
    };

    virtual ~CardCheckDevice() = default;
    virtual std::optional<CardCheckRun::Space> space() = 0;
    // None when ready.
    virtual std::optional<std::string> prepare() = 0;
    virtual Opened create(std::int64_t file) = 0;
    // A short write reports ENOSPC with the count written.
    virtual Transferred write(int handle, std::span<const std::uint8_t> bytes, std::int64_t position) = 0;
    // None when everything written to the handle is on the medium.
    virtual std::optional<std::string> barrier(int handle) = 0;
    virtual void close(int handle) = 0;
    virtual Opened openForReadBack(std::int64_t file) = 0;
    // Fills the range unless the file ends first.
    virtual Transferred read(int handle, std::span<std::uint8_t> into, std::int64_t position) = 0;
    // None, or what could not be removed.
    virtual std::optional<std::string> cleanUp() = 0;
    // Whether every read so far came from the medium rather than a cache.
    virtual bool readsBypassCache() const = 0;
};

class CardCheckPosixDevice final : public CardCheckDevice {
public:
    CardCheckPosixDevice(std::filesystem::path volume, std::string runID,
                         std::optional<CardCheckRun::Space> spaceOverride = std::nullopt,
                         std::shared_ptr<const LocalSystemCalls> calls = LocalSystemCalls::real());

    std::optional<CardCheckRun::Space> space() override;
    std::optional<std::string> prepare() override;
    Opened create(std::int64_t file) override;
    Transferred write(int handle, std::span<const std::uint8_t> bytes, std::int64_t position) override;
    std::optional<std::string> barrier(int handle) override;
    void close(int handle) override;
    Opened openForReadBack(std::int64_t file) override;
    Transferred read(int handle, std::span<std::uint8_t> into, std::int64_t position) override;
    std::optional<std::string> cleanUp() override;
    bool readsBypassCache() const override { return readsBypassCache_; }

    const std::vector<std::string>& createdPaths() const { return createdPaths_; }
    const std::map<std::string, std::int64_t>& closedSizes() const { return closedSizes_; }
    // Pages of the scratch files found in the page cache just before a read-back, after they
    // were dropped; only counted where direct reads were refused.
    std::int64_t residentPagesSeen() const { return residentPagesSeen_; }

    // Pages of an open file's first `length` bytes held in the page cache (mincore); -1 when it
    // cannot be told.
    static std::int64_t residentPages(int fd, std::int64_t length);

private:
    std::filesystem::path path(std::int64_t file) const;
    void dropCache(int fd);

    std::filesystem::path volume_;
    std::string runID_;
    std::optional<CardCheckRun::Space> spaceOverride_;
    std::shared_ptr<const LocalSystemCalls> calls_;
    std::vector<std::string> createdPaths_;
    std::map<std::string, std::int64_t> closedSizes_;
    std::map<int, std::string> openPaths_;
    bool readsBypassCache_ = true;
    std::int64_t residentPagesSeen_ = 0;
};

}  // namespace marlox
