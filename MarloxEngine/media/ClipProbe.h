#pragma once
// What is in a clip file: duration, frame size and rate, codec, start timecode, creation date,
// camera and lens settings, colour, bit depth and audio layout, as a ClipMetadata record.
// Ordinary video and audio files are read in process through libavformat under a deadline;
// camera RAW files go to a registered RAW decoder; a registered container probe answers for the
// containers the camera tools read themselves, and for files whose duration or size the library
// could not tell. The registries are process-wide and guarded by their lock; probing is
// stateless and may run on any thread, several at once.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "media/CameraReportModel.h"
#include "media/ClipMetadata.h"
#include "media/ClipPicture.h"
#include "media/MediaInput.h"

namespace marlox {

// Reads camera RAW clips through a maker's SDK. Called from any thread, several calls at once.
class RawDecoder {
public:
    virtual ~RawDecoder() = default;
    // Lower-case extensions without the dot.
    virtual std::set<std::string> extensions() const = 0;
    virtual std::optional<ClipMetadata> metadata(const std::filesystem::path& clip) const = 0;
};

// Reads containers by other means than the in-process reader (an external tool). Called from any
// thread, several calls at once; an implementation bounds its own time.
class ContainerProbe {
public:
    virtual ~ContainerProbe() = default;
    // Lower-case extensions without the dot.
    virtual std::set<std::string> extensions() const = 0;
    virtual std::optional<ClipMetadata> metadata(const std::filesystem::path& file) const = 0;
    // The first picture, its longer side at most `maxDimension`.
    virtual std::optional<ClipPicture> firstFrame(const std::filesystem::path&, double /*maxDimension*/) const {
        return std::nullopt;
    }
};

// Registered implementations, kept for the life of the process; the earliest registration
// for an extension wins. Guarded by its lock.
template <typename Entry> class ExtensionRegistry {
public:
    static ExtensionRegistry& shared() {
        static ExtensionRegistry registry;
        return registry;
    }
    void add(std::shared_ptr<const Entry> entry) {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // `ext` is compared lower-cased (ASCII) against each entry's set as stored.
    std::shared_ptr<const Entry> find(std::string_view ext) const {
        std::string lower(ext);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_)
            if (entry->extensions().contains(lower)) return entry;
        return nullptr;
    }
    bool handles(std::string_view ext) const { return find(ext) != nullptr; }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const Entry>> entries_;
};

using RawDecoderRegistry = ExtensionRegistry<RawDecoder>;
using ContainerProbeRegistry = ExtensionRegistry<ContainerProbe>;

namespace ClipProbe {

// The clips a camera report probes when the caller names no other cap.
inline constexpr std::int64_t defaultEnrichCap = 2000;

// The containers the camera tools read (their registered probe answers first); mov, mp4, m4v and
// the audio files are read in process.
const std::set<std::string, std::less<>>& containerExtensions();

// Never fails: what cannot be read (a damaged file, a read past the deadline, a cancelled read)
// stays absent. The registries are the shared ones unless others are given.
ClipMetadata probe(const std::filesystem::path& file, ClipSupport support, const MediaReadLimits& limits = {});
ClipMetadata probe(const std::filesystem::path& file, ClipSupport support, const MediaReadLimits& limits,
                   const RawDecoderRegistry& decoders, const ContainerProbeRegistry& probes);

// The in-process read alone, without the file's date: what libavformat tells of the file.
ClipMetadata readInProcess(const std::filesystem::path& file, const MediaReadLimits& limits);
// The file's creation date, else its modification date.
std::optional<Moment> fileDate(const std::filesystem::path& file);
// A four-character code as text when it is letters and digits only ("apch", "avc1"); the
// bytes in the order libavformat keeps them (first character in the low byte).
std::optional<std::string> fourCharacterCode(std::uint32_t tag);

// Notes every clip past the first `cap` (model order) as not read, and records the cap.
CameraReportModel applyMetadataCap(const CameraReportModel& model, std::int64_t cap);
// `applyMetadataCap`, then probes the first `cap` clips one at a time; a listed image sequence
// keeps its counted frames when the probe finds none.
CameraReportModel enrich(const CameraReportModel& model, std::int64_t cap = defaultEnrichCap,
                         const MediaReadLimits& limits = {});

}  // namespace ClipProbe

}  // namespace marlox
