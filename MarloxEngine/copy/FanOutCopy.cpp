#include "copy/FanOutCopy.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "base/FreedMemory.h"
#include "copy/CopyRun.h"
#include "copy/FanOutEligibility.h"
#include "copy/FileNaming.h"
#include "copy/Placement.h"
#include "naming/Tokens.h"
#include "volumes/ChunkSizing.h"

namespace marlox::CopyEngine {

namespace {

constexpr std::int64_t memberChunkBytes = 8 << 20;
constexpr std::int64_t numberedAlternatives = 64;

// A member file system of one destination root.
std::shared_ptr<LocalFS> memberFS(const std::filesystem::path& root, std::shared_ptr<XattrWarnings> warnings,
                                  std::shared_ptr<SourceReadCounter> sourceReads) {
    LocalFSOptions options;
    options.preserveExtendedAttributes = true;
    options.uncachedWrites = true;
    options.uncachedSourceReads = false;
    options.chunkBytes = memberChunkBytes;
    options.readChunkBytes = ChunkSizing::readBytes(ChunkSizing::mount(root.string()), std::nullopt);
    options.xattrWarnings = std::move(warnings);
    options.sourceReads = std::move(sourceReads);
    return std::make_shared<LocalFS>(root, std::move(options));
}

CopyRequest runFor(const FanOutRequest& r) {
    CopyRequest c;
    c.source = r.source;
    c.folderName = r.folderName;
    c.mode = r.mode;
    c.algo = r.algo;
    c.organize = r.organize;
    c.doubleReadback = r.doubleReadback;
    c.reuseManifest = r.reuseManifest;
    c.writeHashFile = r.writeHashFile;
    c.writeClassicMHL = r.writeClassicMHL;
    c.writeASCMHL = r.writeASCMHL;
    c.moveWhenSameVolume = false;  // a fan-out never moves
    c.crossVolumeMove = false;
    c.alsoLegacyChecksum = r.alsoLegacyChecksum;
    c.legacyAlgo = r.legacyAlgo;
    c.legacyChecksum = r.legacyChecksum;
    c.writeFingerprints = r.writeFingerprints;
    c.bundleRules = r.bundleRules;
    return c;
}

// One destination on its own, as if it were the only one.
CopyResult single(const FanOutRequest& r, const FanOutDestination& d) {
    CopyRequest c = runFor(r);
    c.destRoot = d.destRoot;
    c.destinationCapacity = d.capacity;
    c.shouldCancel = d.shouldCancel;
    c.onProgress = d.onProgress;
    std::shared_ptr<LocalFS> fs;
    if (r.sourceReads) fs = memberFS(d.destRoot, nullptr, r.sourceReads);
    c.destFS = fs.get();
    return performCopy(c);
}

std::vector<CopyResult> independently(const FanOutRequest& r) {
    std::vector<std::optional<CopyResult>> slots(r.destinations.size());
    std::mutex lock;
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next++) < r.destinations.size();) {
            CopyResult result = single(r, r.destinations[i]);
            std::lock_guard guard(lock);
            slots[i] = std::move(result);
        }
    };
    std::vector<std::thread> readers;
    const std::size_t count = std::min(maxConcurrentSourceReaders, r.destinations.size());
    for (std::size_t i = 1; i < count; ++i) readers.emplace_back(worker);
    worker();
    for (auto& t : readers) t.join();
    std::vector<CopyResult> results;
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

bool everyoneCancels(const FanOutRequest& r) {
    for (const auto& d : r.destinations)
        if (!d.shouldCancel || !d.shouldCancel()) return false;
    return true;
}

std::vector<CopyResult> sharedPass(const FanOutRequest& r) {
    std::vector<FanOutFS::Member> members;
    std::vector<std::shared_ptr<XattrWarnings>> warnings;
    std::vector<std::function<void(const CopyProgress&)>> progress;
    std::vector<DestinationCapacity> capacities;
    for (const auto& d : r.destinations) {
        warnings.push_back(std::make_shared<XattrWarnings>());
        std::function<bool()> cancels = d.shouldCancel;
        if (!cancels) cancels = [] { return false; };
        members.push_back({memberFS(d.destRoot, warnings.back(), nullptr), d.destRoot, d.capacity, cancels});
        progress.push_back(d.onProgress);
        capacities.push_back(d.capacity);
    }
    auto group = std::make_shared<FanOutFS>(std::move(members), r.algo, r.mode.hashes(), r.sourceReads, r.source,
                                            [](int fd, const std::string& path) {
                                                return CopyPipeline::standardReader(fd, path);
                                            });
    CopyRequest c = runFor(r);
    c.destRoot = r.destinations.front().destRoot;
    c.destFS = group.get();
    c.destinationCapacity = FanOutFS::discountCapacity(capacities);
    c.shouldCancel = [group] { return group->groupCancelled(); };
    c.onProgress = [group, progress](const CopyProgress& p) { group->broadcast(p, progress); };
    CopyResult result = performCopy(c);

    const bool perFile = r.organize && Tokens::folderIsPerFile(r.organize->folderFormat);
    std::vector<CopyResult> results = group->split(std::move(result), perFile ? std::string() : r.folderName);
    for (std::size_t i = 0; i < results.size(); ++i)
        for (auto& line : warnings[i]->warningLines()) results[i].warningTexts.push_back(std::move(line));
    return results;
}

// Whether one read of the source can feed every destination: its layout could be planned and
// what the destinations already hold agrees. The planned paths are let go before the copy.
bool oneReadServesAll(const FanOutRequest& r) {
    const auto planned = planLayout(r.source.string(), r.folderName, r.organize, r.bundleRules,
                                    [](const std::vector<std::string>& rels, const std::string& base) {
                                        const std::string alternate = reservedFolderAlternate(rels, base);
                                        std::vector<std::string> placed;
                                        for (const auto& rel : rels)
                                            placed.push_back(redirectOutOfReservedFolder(rel, base, alternate));
                                        return placed;
                                    });
    if (!planned) return false;
    std::vector<std::filesystem::path> roots;
    for (const auto& d : r.destinations) roots.push_back(d.destRoot);
    return FanOutEligibility::existingContentsAgree(roots, *planned, numberedAlternatives,
                                                    [&] { return everyoneCancels(r); });
}

}  // namespace

std::vector<CopyResult> performFanOutCopy(const FanOutRequest& r) {
    if (r.destinations.empty()) return {};
    serveLargeBlocksFromSystem();
    if (r.destinations.size() == 1) return {single(r, r.destinations.front())};

    return oneReadServesAll(r) ? sharedPass(r) : independently(r);
}

}  // namespace marlox::CopyEngine
