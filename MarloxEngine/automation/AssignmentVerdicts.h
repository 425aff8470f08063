#pragma once
// Whether a path may be assigned as a destination or a source, by hand, by link, by HTTP or by
// a saved workspace: a copy is never written onto the tree it reads, read-only volumes and
// unsaved buckets are never destinations, and a destination folder must exist and be
// writable. File-system questions come in as callbacks. Pure; any thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Volume.h"
#include "text/EngineText.h"

namespace marlox {

namespace DestinationPick {

// true: a folder; false: a file; none: nothing there.
using IsDirectory = std::function<std::optional<bool>(const std::string& path)>;
using IsWritable = std::function<bool(const std::string& path)>;

// The refusal of `path` as a destination; none when it may be assigned. The callbacks are asked
// only when the path rules did not decide.
std::optional<EngineText> verdictText(const std::string& path, const std::vector<Volume>& volumes,
                                      const std::vector<std::string>& savedBuckets,
                                      const std::vector<std::string>& sources, const IsDirectory& isDirectory,
                                      const IsWritable& isWritable);
// The same in English.
std::optional<std::string> verdict(const std::string& path, const std::vector<Volume>& volumes,
                                   const std::vector<std::string>& savedBuckets, const std::vector<std::string>& sources,
                                   const IsDirectory& isDirectory, const IsWritable& isWritable);

}  // namespace DestinationPick

namespace AssignmentOverlap {

// Overlap of a destination with the sources (equal, inside or containing). Whether either is a
// volume root makes no difference: a card can never be both the source and the destination of
// one copy.
std::optional<EngineText> destinationRefusal(const std::string& path, const std::vector<std::string>& sources);
// Overlap of a source with the destinations, whole mounted drives included.
std::optional<EngineText> sourceRefusal(const std::string& path, const std::vector<std::string>& destinations);

}  // namespace AssignmentOverlap

}  // namespace marlox
