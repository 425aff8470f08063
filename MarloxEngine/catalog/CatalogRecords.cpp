#include "catalog/CatalogRecords.h"

#include "base/JsonFields.h"
#include "base/PathText.h"
#include "media/MediaScan.h"

namespace marlox {

namespace {

template <class T>
void put(nlohmann::ordered_json& out, const char* key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}

// Reads optional members into `target`; false when one is present with the wrong type.
struct Reader {
    const nlohmann::json& json;
    bool ok = true;

    std::optional<std::string> required(std::string_view key) {
        auto value = JsonFields::requiredString(json, key);
        if (!value) ok = false;
        return value;
    }
    std::optional<std::string> text(std::string_view key) {
        auto read = JsonFields::optionalString(json, key);
        ok = ok && read.ok;
        return read.value;
    }
    std::optional<std::int64_t> integer(std::string_view key) {
        const nlohmann::json* m = JsonFields::member(json, key);
        if (!m || m->is_null()) return std::nullopt;
        auto value = JsonFields::int64(*m);
        if (!value) ok = false;
        return value;
    }
    std::optional<double> real(std::string_view key) {
        const nlohmann::json* m = JsonFields::member(json, key);
        if (!m || m->is_null()) return std::nullopt;
        if (!m->is_number()) {
            ok = false;
            return std::nullopt;
        }
        return m->get<double>();
    }
};

}  // namespace

nlohmann::ordered_json CatalogLocation::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["day"] = day;
    out["transferId"] = transferId;
    put(out, "zidodevGroupId", zidodevGroupId);
    out["destName"] = destName;
    put(out, "destKind", destKind);
    out["destPath"] = destPath;
    put(out, "destRoot", destRoot);
    put(out, "destVolumeUUID", destVolumeUUID);
    out["label"] = label;
    out["sourceName"] = sourceName;
    out["finishedAt"] = finishedAt;
    out["state"] = state;
    put(out, "mode", mode);
    put(out, "production", production);
    return out;
}

std::optional<CatalogLocation> CatalogLocation::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader r{json};
    CatalogLocation l;
    l.day = r.required("day").value_or("");
    l.transferId = r.required("transferId").value_or("");
    l.zidodevGroupId = r.text("zidodevGroupId");
    l.destName = r.required("destName").value_or("");
    l.destKind = r.text("destKind");
    l.destPath = r.required("destPath").value_or("");
    l.destRoot = r.text("destRoot");
    l.destVolumeUUID = r.text("destVolumeUUID");
    l.label = r.required("label").value_or("");
    l.sourceName = r.required("sourceName").value_or("");
    l.finishedAt = r.required("finishedAt").value_or("");
    l.state = r.required("state").value_or("");
    l.mode = r.text("mode");
    l.production = r.text("production");
    if (!r.ok) return std::nullopt;
    return l;
}

nlohmann::ordered_json CatalogEntry::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = name;
    out["rel"] = rel;
    put(out, "sourceRel", sourceRel);
    put(out, "sizeBytes", sizeBytes);
    put(out, "digest", digest);
    put(out, "digestAlgorithm", digestAlgorithm);
    put(out, "durationSec", durationSec);
    out["location"] = location.toJson();
    put(out, "codec", codec);
    put(out, "width", width);
    put(out, "height", height);
    put(out, "thumbnailPath", thumbnailPath);
    out["provenPresent"] = provenPresent;
    return out;
}

std::optional<CatalogEntry> CatalogEntry::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    Reader r{json};
    CatalogEntry e;
    e.name = r.required("name").value_or("");
    e.rel = r.required("rel").value_or("");
    e.sourceRel = r.text("sourceRel");
    e.sizeBytes = r.integer("sizeBytes");
    e.digest = r.text("digest");
    e.digestAlgorithm = r.text("digestAlgorithm");
    e.durationSec = r.real("durationSec");
    const nlohmann::json* location = JsonFields::member(json, "location");
    auto read = location ? CatalogLocation::fromJson(*location) : std::nullopt;
    if (!read) return std::nullopt;
    e.location = std::move(*read);
    e.codec = r.text("codec");
    e.width = r.integer("width");
    e.height = r.integer("height");
    e.thumbnailPath = r.text("thumbnailPath");
    const auto proven = JsonFields::optionalBool(json, "provenPresent");
    if (!r.ok || !proven.ok) return std::nullopt;
    e.provenPresent = proven.value.value_or(false);
    return e;
}

CatalogIndex::NotFoundReach CatalogIndex::notFoundReach() const {
    if (!isComplete()) return PartOfRecords{};
    if (unplacedSkipped > 0) return EveryRecordButUnplaced{unplacedSkipped};
    return EveryRecord{};
}

DriveSummary DriveSummary::make(std::string name, std::optional<std::string> kind,
                                std::optional<std::string> volumeUUID, std::int64_t fileCount, std::int64_t totalBytes,
                                std::string firstDay, std::string lastDay, std::int64_t dayCount,
                                std::optional<std::string> key) {
    std::string made = key ? std::move(*key) : volumeUUID ? "uuid:" + *volumeUUID : "name:" + name;
    return {std::move(name),    std::move(kind), std::move(volumeUUID), fileCount, totalBytes, std::move(firstDay),
            std::move(lastDay), dayCount,        std::move(made)};
}

namespace Catalog {

std::string driveKey(const CatalogLocation& location) {
    return location.destVolumeUUID ? "uuid:" + *location.destVolumeUUID : "name:" + location.destName;
}

std::string withoutExtension(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot <= from) return std::string(name);
    return std::string(name.substr(0, dot));
}

std::optional<std::string> reel(const CatalogEntry& entry) {
    const std::string name = entry.sourceRel ? PathText::lastComponent(*entry.sourceRel) : entry.name;
    return MediaScan::reelToken(withoutExtension(name));
}

}  // namespace Catalog
}  // namespace marlox
