#pragma once
// The one place that knows the keys under which cameras write their settings (QuickTime items,
// MXF and Matroska tags, vendor namespaces) and turns a table of such tags into the still-absent
// fields of a clip's metadata; and the names of colour primaries and transfers, pixel formats and
// recording-media families that both the in-process reader and ffprobe report. Pure functions over
// tables built once; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "media/ClipMetadata.h"

namespace marlox::ClipMetadataHarvest {

// The field a tag feeds.
enum class Target {
    iso,
    exposureIndex,
    whiteBalanceKelvin,
    whiteBalanceTint,
    shutterAmbiguous,
    shutterAngle,
    shutterSpeed,
    lensMake,
    lensModel,
    focalLength,
    aperture,
    ndFilter,
    colorSpace,
    gamma,
    bitDepth,
    audioChannels,
    scene,
    take,
    slate,
    cameraMake,
    cameraModel,
};

// Tag key to value, as found. Ordered by key bytes, which is the order in which tags compete for
// a field.
using Tags = std::map<std::string, std::string>;

// Fills fields of `meta` that are still absent from the tags whose normalised key the harvest
// knows; the first tag in key order with a usable value wins, and fields already set are kept.
void apply(const Tags& tags, ClipMetadata& meta);

// Trimmed, lower-cased, the first vendor prefix removed, then letters, marks and digits only:
// "com.sony.camera.Exposure_Index" gives "exposureindex".
std::string normalizedKey(std::string_view key);
// The normalised harvest keys and their targets.
const std::map<std::string, Target, std::less<>>& keyTable();

// A free-text number: "5600K" gives 5600, "T2.1" 2.1, "1,8" 1.8, "1/50" 1; none without a digit.
std::optional<double> number(std::string_view text);

// A short label for a colour primaries or transfer name ("bt709" and "ITU_R_709_2" give
// "Rec.709"); an unknown name comes back trimmed; placeholders ("unknown", "n/a") and blanks give
// none.
std::optional<std::string> colorLabel(const std::optional<std::string>& name);
// Whether `text` names a family of recording media ("SxS", "Professional Disc") rather than a
// camera model.
bool isMediaFamilyDescriptor(std::string_view text);
// The bit depth a pixel-format name states: "yuv422p10le" 10, "yuv420p" 8, "gray" none.
std::optional<std::int64_t> bitDepth(const std::optional<std::string>& pixelFormat);

}  // namespace marlox::ClipMetadataHarvest
