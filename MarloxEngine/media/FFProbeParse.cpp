#include "media/FFProbeParse.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "base/AsciiText.h"
#include "base/JsonRead.h"
#include "base/PosixNumber.h"
#include "media/AudioChannels.h"
#include "media/ClipMetadataHarvest.h"
#include "text/UnicodeText.h"

namespace marlox::FFProbeParse {

namespace {

using Json = nlohmann::json;

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textValue(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_unsigned()) return fmt::format("{}", v->get<std::uint64_t>());
    if (v->is_number_integer()) return fmt::format("{}", v->get<std::int64_t>());
    if (v->is_number_float()) return fmt::format("{}", v->get<double>());
    return std::nullopt;
}

std::optional<std::int64_t> integerValue(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_float()) {
        const double d = std::trunc(v->get<double>());
        // The largest double below 2^63 still converts; 2^63 itself does not fit.
        if (!std::isfinite(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    if (!v->is_string()) return std::nullopt;
    // An optional sign, then decimal digits only.
    std::string_view text = v->get_ref<const std::string&>();
    const bool signed_ = !text.empty() && (text.front() == '+' || text.front() == '-');
    const std::string_view digits = signed_ ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> doubleValue(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    if (v->is_string()) return PosixNumber::parseDouble(v->get_ref<const std::string&>());
    return std::nullopt;
}

struct Document {
    Json root;
    std::vector<const Json*> streams;
    const Json* format = nullptr;
    const Json* formatTags = nullptr;

    const Json* firstOfType(std::string_view type) const {
        for (const Json* stream : streams)
            if (const Json* t = member(*stream, "codec_type"); t && t->is_string() && t->get_ref<const std::string&>() == type)
                return stream;
        return nullptr;
    }
};

std::optional<Document> read(std::string_view bytes) {
    auto parsed = JsonRead::document(bytes, {.maxBytes = maxBytes, .maxNesting = 32});
    if (!parsed || !parsed->is_object()) return std::nullopt;
    Document doc;
    doc.root = std::move(*parsed);
    if (const Json* streams = member(doc.root, "streams"); streams && streams->is_array())
        for (const Json& stream : *streams)
            if (stream.is_object()) doc.streams.push_back(&stream);
    if (const Json* format = member(doc.root, "format"); format && format->is_object()) {
        doc.format = format;
        if (const Json* tags = member(*format, "tags"); tags && tags->is_object()) doc.formatTags = tags;
    }
    return doc;
}

std::optional<std::string> trimmedSpacesAndTabs(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto trimmed = AsciiText::trimmingSpacesAndTabs(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// H.264 High 4:2:2 Intra, which ffprobe names by number or by words depending on its build.
bool isHigh422Intra(const std::optional<std::string>& profile) {
    return profile && (*profile == "2170" || *profile == "High 4:2:2 Intra");
}

void addTags(const Json* tags, ClipMetadataHarvest::Tags& table) {
    if (!tags || !tags->is_object()) return;
    for (const auto& [key, value] : tags->items()) {
        if (value.is_string()) {
            table.emplace(key, value.get<std::string>());
        } else if (value.is_number()) {
            if (auto text = textValue(*tags, key)) table.emplace(key, std::move(*text));
        }
    }
}

}  // namespace

std::optional<double> parseRational(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string_view trimmed = AsciiText::trimmingSpacesAndTabs(*text);
    if (trimmed.empty()) return std::nullopt;
    const auto split = trimmed.find_first_of("/:");
    if (split == std::string_view::npos) {
        const auto value = PosixNumber::parseDouble(trimmed);
        if (!value || !std::isfinite(*value)) return std::nullopt;
        return value;
    }
    const auto numerator = PosixNumber::parseDouble(trimmed.substr(0, split));
    const auto denominator = PosixNumber::parseDouble(trimmed.substr(split + 1));
    if (!numerator || !denominator || *denominator == 0) return std::nullopt;
    const double quotient = *numerator / *denominator;
    if (!std::isfinite(quotient)) return std::nullopt;
    return quotient;
}

std::optional<ClipMetadata> metadata(std::string_view json) {
    const auto doc = read(json);
    if (!doc) return std::nullopt;
    const Json* video = doc->firstOfType("video");
    if (!video) return std::nullopt;
    const Json noTags = Json::object();
    const Json& formatTags = doc->formatTags ? *doc->formatTags : noTags;

    ClipMetadata meta;
    const auto width = integerValue(*video, "width");
    const auto height = integerValue(*video, "height");
    if (width && height && *width > 0 && *height > 0) {
        meta.width = width;
        meta.height = height;
    }
    if (const auto aspect = parseRational(textValue(*video, "sample_aspect_ratio"));
        aspect && *aspect > 0 && std::fabs(*aspect - 1) > 0.001)
        meta.pixelAspect = aspect;
    if (const auto codec = textValue(*video, "codec_name"); codec && !codec->empty()) {
        meta.codec = AsciiText::lowercased(*codec) == "h264" && isHigh422Intra(textValue(*video, "profile"))
                         ? std::string("XAVC-I")
                         : UnicodeText::uppercased(*codec, icu::Locale::getRoot());
    }
    if (const auto average = parseRational(textValue(*video, "avg_frame_rate")); average && *average > 0) {
        meta.frameRate = average;
    } else if (const auto real = parseRational(textValue(*video, "r_frame_rate")); real && *real > 0) {
        meta.frameRate = real;
    }
    auto duration = doubleValue(*video, "duration");
    if (!duration && doc->format) duration = doubleValue(*doc->format, "duration");
    if (duration && std::isfinite(*duration) && *duration > 0) meta.durationSec = duration;
    meta.cameraMake = trimmedSpacesAndTabs(textValue(formatTags, "company_name"));
    if (auto model = trimmedSpacesAndTabs(textValue(formatTags, "product_name"));
        model && !ClipMetadataHarvest::isMediaFamilyDescriptor(*model))
        meta.cameraModel = std::move(model);
    meta.startTimecode = trimmedSpacesAndTabs(textValue(formatTags, "timecode"));
    for (const Json* stream : doc->streams) {
        if (meta.startTimecode) break;
        if (const Json* tags = member(*stream, "tags"))
            meta.startTimecode = trimmedSpacesAndTabs(textValue(*tags, "timecode"));
    }
    meta.colorSpace = ClipMetadataHarvest::colorLabel(textValue(*video, "color_primaries"));
    if (!meta.colorSpace) meta.colorSpace = ClipMetadataHarvest::colorLabel(textValue(*video, "color_space"));
    meta.gamma = ClipMetadataHarvest::colorLabel(textValue(*video, "color_transfer"));
    if (const auto bits = integerValue(*video, "bits_per_raw_sample"); bits && *bits >= 1 && *bits <= 64) {
        meta.bitDepth = bits;
    } else {
        meta.bitDepth = ClipMetadataHarvest::bitDepth(textValue(*video, "pix_fmt"));
    }

    std::vector<const Json*> audio;
    for (const Json* stream : doc->streams)
        if (const Json* t = member(*stream, "codec_type"); t && t->is_string() && t->get_ref<const std::string&>() == "audio")
            audio.push_back(stream);
    std::vector<std::int64_t> channels;
    for (const Json* stream : audio)
        if (const auto count = integerValue(*stream, "channels")) channels.push_back(*count);
    meta.audioChannels = AudioChannels::total(channels);
    meta.audioStreamCount = static_cast<std::int64_t>(audio.size());
    if (!audio.empty()) {
        if (const auto first = integerValue(*audio.front(), "channels"); first && *first > 0)
            meta.firstAudioChannels = first;
        if (const auto rate = integerValue(*audio.front(), "sample_rate"); rate && *rate > 0)
            meta.firstAudioSampleRate = rate;
    }

    ClipMetadataHarvest::Tags tags;
    addTags(doc->formatTags, tags);
    for (const Json* stream : doc->streams) addTags(member(*stream, "tags"), tags);
    ClipMetadataHarvest::apply(tags, meta);
    return meta;
}

std::optional<double> audioStartOffset(std::string_view json) {
    const auto doc = read(json);
    if (!doc) return std::nullopt;
    const Json* video = doc->firstOfType("video");
    const Json* audio = doc->firstOfType("audio");
    if (!video || !audio) return std::nullopt;
    const auto videoStart = doubleValue(*video, "start_time");
    const auto audioStart = doubleValue(*audio, "start_time");
    if (!videoStart || !audioStart || !std::isfinite(*videoStart) || !std::isfinite(*audioStart)) return std::nullopt;
    return *audioStart - *videoStart;
}

std::optional<std::string> colorMatrixTag(std::string_view json) {
    const auto doc = read(json);
    if (!doc) return std::nullopt;
    const Json* video = doc->firstOfType("video");
    if (!video) return std::nullopt;
    const auto space = textValue(*video, "color_space");
    const std::string trimmed = space ? UnicodeText::trimmingWhitespace(*space) : std::string();
    return trimmed.empty() ? std::string("unspecified") : trimmed;
}

}  // namespace marlox::FFProbeParse
