#include "automation/AssignmentVerdicts.h"

#include "queue/MoveEligibility.h"
#include "text/Bidi.h"

namespace marlox {

namespace {

bool isBucket(std::string_view path) { return path.starts_with("s3://"); }

// The first of `others` that is, contains or sits inside `path`. Buckets never overlap. Equal
// paths always overlap, volume roots included: a drive assigned both ways would be copied onto
// itself.
std::optional<std::string> firstOverlap(const std::string& path, const std::vector<std::string>& others) {
    if (isBucket(path)) return std::nullopt;
    for (const auto& other : others) {
        if (isBucket(other)) continue;
        if (MoveEligibility::overlaps(path, other)) return other;
    }
    return std::nullopt;
}

EngineText sentence(std::string key, std::vector<std::string_view> values) {
    std::vector<LocalizedPayload::Arg> args;
    for (auto value : values) args.emplace_back(Bidi::isolated(value));
    return EngineText(std::move(key), std::move(args));
}

EngineText overlapsSource(const std::string& path, const std::string& source) {
    return sentence("%@ overlaps the source %@: a destination cannot be, contain or sit inside a source, or the copy "
                    "would be written onto the tree it is reading.",
                    {path, source});
}

}  // namespace

namespace DestinationPick {

std::optional<EngineText> verdictText(const std::string& path, const std::vector<Volume>& volumes,
                                      const std::vector<std::string>& savedBuckets,
                                      const std::vector<std::string>& sources, const IsDirectory& isDirectory,
                                      const IsWritable& isWritable) {
    if (isBucket(path)) {
        for (const auto& bucket : savedBuckets)
            if (bucket == path) return std::nullopt;
        return sentence("%@ is not a saved S3 bucket. Add it in Settings before assigning it.", {path});
    }
    if (!path.starts_with('/'))
        return sentence("%@ is not an absolute path. A destination must be a full path starting with /.", {path});

    const std::string normal = MoveEligibility::normalizedPath(path);
    for (const auto& volume : volumes) {
        if (MoveEligibility::normalizedPath(volume.path) != normal) continue;
        if (volume.isReadOnly) return sentence("%@ is read-only. It can only be a source.", {volume.name});
        // A writable drive's root needs no folder checks, but it must not be a source too.
        if (const auto source = firstOverlap(path, sources)) return overlapsSource(path, *source);
        return std::nullopt;
    }

    if (const auto source = firstOverlap(path, sources)) return overlapsSource(path, *source);

    const Volume* holder = nullptr;
    std::size_t holderLength = 0;
    for (const auto& volume : volumes) {
        const std::string root = MoveEligibility::normalizedPath(volume.path);
        if (!MoveEligibility::contains(root, normal)) continue;
        if (!holder || root.size() > holderLength) {
            holder = &volume;
            holderLength = root.size();
        }
    }
    if (holder && holder->isReadOnly)
        return sentence("%@ is on %@, which is read-only. It can only be a source.", {path, holder->name});

    const auto kind = isDirectory(path);
    if (!kind) return sentence("%@ does not exist. A destination must be an existing folder.", {path});
    if (!*kind) return sentence("%@ is a file, not a folder. A destination must be a folder.", {path});
    if (!isWritable(path)) return sentence("%@ is not writable. It can not be a destination.", {path});
    return std::nullopt;
}

std::optional<std::string> verdict(const std::string& path, const std::vector<Volume>& volumes,
                                   const std::vector<std::string>& savedBuckets, const std::vector<std::string>& sources,
                                   const IsDirectory& isDirectory, const IsWritable& isWritable) {
    const auto text = verdictText(path, volumes, savedBuckets, sources, isDirectory, isWritable);
    if (!text) return std::nullopt;
    return text->english();
}

}  // namespace DestinationPick

namespace AssignmentOverlap {

std::optional<EngineText> destinationRefusal(const std::string& path, const std::vector<std::string>& sources) {
    if (const auto source = firstOverlap(path, sources)) return overlapsSource(path, *source);
    return std::nullopt;
}

std::optional<EngineText> sourceRefusal(const std::string& path, const std::vector<std::string>& destinations) {
    if (const auto destination = firstOverlap(path, destinations))
        return sentence("%@ overlaps the destination %@: a source cannot be, contain or sit inside a destination, or "
                        "the copy would be written onto the tree it is reading.",
                        {path, *destination});
    return std::nullopt;
}

}  // namespace AssignmentOverlap

}  // namespace marlox
