#pragma once
// Small rules the transfer queue's source files share: path joining and comparison, text
// trimming, and map lookups. Internal to the queue; pure functions.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/AsciiText.h"
#include "base/PathText.h"
#include "queue/TransferManager.h"

namespace marlox::queue_detail {

namespace fs = std::filesystem;

inline bool isBlank(std::string_view text) { return AsciiText::trimmingWhitespace(text).empty(); }

inline bool isRemote(std::string_view path) { return path.find("://") != std::string_view::npos; }

inline bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The folder path under a root: buckets join with exactly one "/", local roots as paths.
inline std::string joinedDestPath(const std::string& destRoot, const std::string& name) {
    if (startsWith(destRoot, "s3://")) { return destRoot + (destRoot.ends_with("/") ? "" : "/") + name; }
    return (fs::path(destRoot) / name).string();
}

inline std::string standardized(const std::string& path) {
    return PathText::withoutTrailingSlashes(fs::path(path).lexically_normal().string());
}

inline TransferManager::Milestone milestoneOf(const Transfer& transfer) {
    return {transfer.state, transfer.stats.phase};
}

// Why a transfer whose card was swapped at its mount path is not started or restarted.
inline const EngineText& cardChangedText() {
    static const EngineText text("The card mounted at this path now is not the one these copies were made from.", {});
    return text;
}

// What the exception being handled says; call only inside a catch block. Anything that is no
// std::exception says so.
inline EngineText caughtText() {
    try {
        throw;
    } catch (const std::exception& error) { return EngineText::fromError(error); } catch (...) {
        return EngineText("an error of an unknown kind", {});
    }
}

// The failed outcome of a run that ended on an exception instead of an outcome.
inline TransferOutcome runFailedOutcome(const EngineText& reason) {
    TransferOutcome outcome(TransferOutcome::Disposition::failed);
    outcome.failure = EngineText("The copy stopped on an unexpected error: %@", {reason});
    return outcome;
}

// The failed outcome of a run whose copy thread could not be started.
inline TransferOutcome runNotStartedOutcome(const EngineText& reason) {
    TransferOutcome outcome(TransferOutcome::Disposition::failed);
    outcome.failure = EngineText("The copy could not be started: %@", {reason});
    return outcome;
}

// The box, made first when there is none.
template <class Box>
std::shared_ptr<Box> ensured(std::shared_ptr<Box>& box) {
    if (!box) box = std::make_shared<Box>();
    return box;
}

template <class Map>
auto lookup(const Map& map, const std::string& id) -> std::optional<typename Map::mapped_type> {
    auto it = map.find(id);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace marlox::queue_detail
