#include "media/CameraReportModel.h"

#include <cmath>
#include <limits>

#include "base/JsonFields.h"
#include "base/WholeNumbers.h"

namespace marlox {

namespace {

constexpr std::string_view kNoteSeparator = " \u00B7 ";

std::optional<std::string> joined(const std::vector<std::string>& notes) {
    if (notes.empty()) return std::nullopt;
    std::string out;
    for (const std::string& note : notes) {
        if (!out.empty()) out += kNoteSeparator;
        out += note;
    }
    return out;
}

// Readers of required and optional members; each sets `ok` false on a missing required key or a
// value of the wrong type.
struct Reader {
    const nlohmann::json& json;
    bool ok = true;

    const nlohmann::json* find(const char* key, bool required) {
        const auto it = json.find(key);
        if (it == json.end()) {
            if (required) ok = false;
            return nullptr;
        }
        return &*it;
    }
    std::string string(const char* key) {
        const auto* v = find(key, true);
        if (!v || !v->is_string()) {
            ok = false;
            return {};
        }
        return v->get<std::string>();
    }
    std::int64_t integer(const char* key) {
        const auto* v = find(key, true);
        const auto value = v ? JsonFields::int64(*v) : std::nullopt;
        if (!value) ok = false;
        return value.value_or(0);
    }
    // The array under a required key, each element read by `read`.
    template <typename T, typename Read>
    std::vector<T> array(const char* key, Read read, bool required = true) {
        std::vector<T> out;
        const auto* v = find(key, required);
        if (!v) return out;
        if (!v->is_array()) {
            ok = false;
            return out;
        }
        for (const auto& element : *v) {
            auto item = read(element);
            if (!item) {
                ok = false;
                return {};
            }
            out.push_back(std::move(*item));
        }
        return out;
    }
};

}  // namespace

std::string ReportClip::id() const { return CameraReport::clipKey(*this); }

void ReportClip::setLookNotApplied(bool notApplied) {
    lookNotAppliedFlag = notApplied ? std::optional<bool>(true) : std::nullopt;
}

std::vector<EngineText> ReportClip::allNoteTexts() const {
    std::vector<EngineText> texts = noteTexts;
    if (lookNotApplied()) texts.push_back(CameraReport::lookNotAppliedText());
    return texts;
}

std::optional<std::string> ReportClip::note() const { return joined(english(allNoteTexts())); }

std::optional<std::string> ReportClip::appNote() const { return joined(app(allNoteTexts())); }

std::optional<std::string> ReportClip::note(ReportLanguage language) const {
    return joined(text(allNoteTexts(), language));
}

void ReportClip::setNote(const std::optional<std::string>& note) {
    noteTexts.clear();
    if (note) noteTexts.push_back(EngineText::verbatim(*note));
}

nlohmann::ordered_json ReportClip::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["rel"] = rel;
    json["absPath"] = absPath;
    json["name"] = name;
    json["ext"] = ext;
    json["sizeBytes"] = sizeBytes;
    if (fileDate) json["fileDate"] = ClipMetadata::epochSecondsDate(*fileDate);
    json["support"] = std::string(rawValue(support));
    json["meta"] = meta.toJson();
    json["noteTexts"] = nlohmann::ordered_json::array();
    for (const EngineText& note : noteTexts) json["noteTexts"].push_back(note.toJson());
    if (lookNotAppliedFlag) json["lookNotAppliedFlag"] = *lookNotAppliedFlag;
    return json;
}

std::optional<ReportClip> ReportClip::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader r{json};
    ReportClip clip;
    clip.rel = r.string("rel");
    clip.absPath = r.string("absPath");
    clip.name = r.string("name");
    clip.ext = r.string("ext");
    clip.sizeBytes = r.integer("sizeBytes");
    if (const auto* date = r.find("fileDate", false)) {
        clip.fileDate = ClipMetadata::epochSecondsDateReader(*date);
        if (!clip.fileDate) r.ok = false;
    }
    const std::string support = r.string("support");
    if (const auto parsed = clipSupportFromRawValue(support))
        clip.support = *parsed;
    else
        r.ok = false;
    if (const auto* meta = r.find("meta", true)) {
        if (auto parsed = ClipMetadata::fromJson(*meta))
            clip.meta = std::move(*parsed);
        else
            r.ok = false;
    }
    clip.noteTexts = r.array<EngineText>("noteTexts", [](const nlohmann::json& j) { return EngineText::fromJson(j); });
    if (const auto* flag = r.find("lookNotAppliedFlag", false)) {
        if (flag->is_boolean())
            clip.lookNotAppliedFlag = flag->get<bool>();
        else
            r.ok = false;
    }
    if (!r.ok) return std::nullopt;
    return clip;
}

std::int64_t ReportReel::totalBytes() const {
    std::int64_t sum = 0;
    for (const ReportClip& clip : clips) sum = WholeNumbers::saturatingAdd(sum, clip.sizeBytes);
    return sum;
}

nlohmann::ordered_json ReportReel::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = name;
    json["clips"] = nlohmann::ordered_json::array();
    for (const ReportClip& clip : clips) json["clips"].push_back(clip.toJson());
    return json;
}

std::optional<ReportReel> ReportReel::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader r{json};
    ReportReel reel;
    reel.name = r.string("name");
    reel.clips = r.array<ReportClip>("clips", [](const nlohmann::json& j) { return ReportClip::fromJson(j); });
    if (!r.ok) return std::nullopt;
    return reel;
}

std::int64_t ReportDay::clipCount() const {
    std::int64_t sum = 0;
    for (const ReportReel& reel : reels) sum = WholeNumbers::saturatingAdd(sum, reel.clipCount());
    return sum;
}

std::int64_t ReportDay::totalBytes() const {
    std::int64_t sum = 0;
    for (const ReportReel& reel : reels) sum = WholeNumbers::saturatingAdd(sum, reel.totalBytes());
    return sum;
}

nlohmann::ordered_json ReportDay::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["day"] = day;
    json["reels"] = nlohmann::ordered_json::array();
    for (const ReportReel& reel : reels) json["reels"].push_back(reel.toJson());
    return json;
}

std::optional<ReportDay> ReportDay::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader r{json};
    ReportDay day;
    day.day = r.string("day");
    day.reels = r.array<ReportReel>("reels", [](const nlohmann::json& j) { return ReportReel::fromJson(j); });
    if (!r.ok) return std::nullopt;
    return day;
}

std::int64_t ReportCap::skipped() const {
    // Hostile stored counts must not overflow the difference.
    const std::int64_t negCovered =
        covered == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -covered;
    const std::int64_t difference = WholeNumbers::saturatingAdd(total, negCovered);
    return difference > 0 ? difference : 0;
}

nlohmann::ordered_json ReportCap::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["limit"] = limit;
    json["covered"] = covered;
    json["total"] = total;
    return json;
}

std::optional<ReportCap> ReportCap::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader r{json};
    ReportCap cap{r.integer("limit"), r.integer("covered"), r.integer("total")};
    if (!r.ok) return std::nullopt;
    return cap;
}

std::int64_t CameraReportModel::reelCount() const {
    std::int64_t sum = 0;
    for (const ReportDay& day : days)
        sum = WholeNumbers::saturatingAdd(sum, static_cast<std::int64_t>(day.reels.size()));
    return sum;
}

std::int64_t CameraReportModel::clipCount() const {
    std::int64_t sum = 0;
    for (const ReportDay& day : days) sum = WholeNumbers::saturatingAdd(sum, day.clipCount());
    return sum;
}

std::int64_t CameraReportModel::totalBytes() const {
    std::int64_t sum = 0;
    for (const ReportDay& day : days) sum = WholeNumbers::saturatingAdd(sum, day.totalBytes());
    return sum;
}

std::vector<ReportClip> CameraReportModel::allClips() const {
    std::vector<ReportClip> clips;
    for (const auto& day : days)
        for (const auto& reel : day.reels) clips.insert(clips.end(), reel.clips.begin(), reel.clips.end());
    return clips;
}

namespace {

bool positiveFinite(const std::optional<double>& value) { return value && std::isfinite(*value) && *value > 0; }

// Calls `visit` for every clip in model order.
template <typename Visit>
void eachClip(const CameraReportModel& model, Visit&& visit) {
    for (const auto& day : model.days)
        for (const auto& reel : day.reels)
            for (const auto& clip : reel.clips) visit(clip);
}

}  // namespace

CameraReportModel::Runtime CameraReportModel::runtime() const {
    Runtime result;
    std::int64_t contributing = 0, expected = 0;
    eachClip(*this, [&](const ReportClip& clip) {
        if (clip.support != ClipSupport::dng) ++expected;
        if (!positiveFinite(clip.meta.durationSec)) return;
        result.seconds += *clip.meta.durationSec;
        ++contributing;
    });
    result.complete = contributing == expected;
    return result;
}

CameraReportModel::TotalFrames CameraReportModel::totalFrames() const {
    TotalFrames result;
    std::int64_t contributing = 0, expected = 0;
    eachClip(*this, [&](const ReportClip& clip) {
        if (clip.support != ClipSupport::dng) ++expected;
        std::optional<std::int64_t> frames;
        if (clip.meta.frameCount && *clip.meta.frameCount > 0)
            frames = clip.meta.frameCount;
        else if (positiveFinite(clip.meta.durationSec) && positiveFinite(clip.meta.frameRate))
            // An absurd product (past any integer) is no frame count.
            frames = WholeNumbers::rounded(*clip.meta.durationSec * *clip.meta.frameRate);
        if (!frames) return;
        result.frames = WholeNumbers::saturatingAdd(result.frames, *frames);
        ++contributing;
    });
    result.complete = contributing == expected;
    return result;
}

nlohmann::ordered_json CameraReportModel::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["days"] = nlohmann::ordered_json::array();
    for (const ReportDay& day : days) json["days"].push_back(day.toJson());
    if (metadataCap) json["metadataCap"] = metadataCap->toJson();
    if (thumbnailCap) json["thumbnailCap"] = thumbnailCap->toJson();
    if (scanFailures) {
        json["scanFailures"] = nlohmann::ordered_json::array();
        for (const MediaScan::ScanFailure& failure : *scanFailures) json["scanFailures"].push_back(failure.toJson());
    }
    return json;
}

std::optional<CameraReportModel> CameraReportModel::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader r{json};
    CameraReportModel model;
    model.days = r.array<ReportDay>("days", [](const nlohmann::json& j) { return ReportDay::fromJson(j); });
    for (auto [key, cap] :
         {std::pair{"metadataCap", &model.metadataCap}, std::pair{"thumbnailCap", &model.thumbnailCap}})
        if (const auto* value = r.find(key, false)) {
            *cap = ReportCap::fromJson(*value);
            if (!*cap) r.ok = false;
        }
    if (r.find("scanFailures", false))
        model.scanFailures = r.array<MediaScan::ScanFailure>(
            "scanFailures", [](const nlohmann::json& j) { return MediaScan::ScanFailure::fromJson(j); });
    if (!r.ok) return std::nullopt;
    return model;
}

namespace CameraReport {

std::string clipKey(const ReportClip& clip) { return clip.absPath + std::string(1, '\0') + clip.rel; }

const EngineText& lookNotAppliedText() {
    static const EngineText text(
        "Look not applied: the camera could not be recognized from this clip's metadata, so its frames are shown as "
        "recorded (no color conversion).",
        {});
    return text;
}

std::string lookNotAppliedNote() { return lookNotAppliedText().english(); }

EngineText metadataCapNoteText(std::int64_t limit) {
    return EngineText(
        "Metadata not read: this report stopped probing after %lld clips. Nothing is wrong with this file; the report "
        "did not look at it.",
        {limit});
}

std::string metadataCapNote(std::int64_t limit) { return metadataCapNoteText(limit).english(); }

}  // namespace CameraReport

namespace MediaScan {

nlohmann::ordered_json ScanFailure::toJson() const {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["rel"] = rel;
    json["text"] = text.toJson();
    return json;
}

std::optional<ScanFailure> ScanFailure::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto rel = json.find("rel");
    const auto text = json.find("text");
    if (rel == json.end() || !rel->is_string() || text == json.end()) return std::nullopt;
    auto engineText = EngineText::fromJson(*text);
    if (!engineText) return std::nullopt;
    return ScanFailure{rel->get<std::string>(), std::move(*engineText)};
}

}  // namespace MediaScan
}  // namespace marlox
