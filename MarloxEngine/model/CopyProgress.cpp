#include "model/CopyProgress.h"

#include "base/JsonFields.h"
#include "text/UnicodeText.h"

namespace marlox {

CopyProgress::CopyProgress(std::string sourceName, std::string currentFile, TransferPhase phase,
                           std::int64_t copiedFiles, std::int64_t totalFiles, std::int64_t copiedBytes,
                           std::int64_t totalBytes, std::int64_t verifiedBytes, std::int64_t verifyTotalBytes,
                           double speed, double eta, std::int64_t errors)
    : sourceName(std::move(sourceName)),
      currentFile(std::move(currentFile)),
      phase(phase),
      copiedFiles(copiedFiles),
      totalFiles(totalFiles),
      copiedBytes(copiedBytes),
      totalBytes(totalBytes),
      verifiedBytes(verifiedBytes),
      verifyTotalBytes(verifyTotalBytes),
      speed(speed),
      eta(eta),
      errors(errors) {}

double CopyProgress::fraction() const {
    if (totalBytes >= 1) return static_cast<double>(copiedBytes) / static_cast<double>(totalBytes);
    return phase == TransferPhase::verify ? 1 : 0;
}

bool operator==(const ChecksumEntry& a, const ChecksumEntry& b) {
    return a.size == b.size && a.mtimeMs == b.mtimeMs && UnicodeText::canonicallyEqual(a.rel, b.rel) &&
           UnicodeText::canonicallyEqual(a.hash, b.hash);
}

nlohmann::ordered_json ChecksumEntry::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["rel"] = rel;
    out["hash"] = hash;
    out["size"] = size;
    out["mtimeMs"] = mtimeMs;
    return out;
}

std::optional<ChecksumEntry> ChecksumEntry::fromJson(const nlohmann::json& json) {
    auto rel = JsonFields::requiredString(json, "rel");
    auto hash = JsonFields::requiredString(json, "hash");
    const auto size = JsonFields::requiredInt64(json, "size");
    const auto mtime = JsonFields::requiredInt64(json, "mtimeMs");
    if (!rel || !hash || !size || !mtime) return std::nullopt;
    return ChecksumEntry{std::move(*rel), std::move(*hash), *size, *mtime};
}

bool operator==(const DeliveredName& a, const DeliveredName& b) {
    return UnicodeText::canonicallyEqual(a.rel, b.rel) && UnicodeText::canonicallyEqual(a.sourceRel, b.sourceRel);
}

nlohmann::ordered_json DeliveredName::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["rel"] = rel;
    out["sourceRel"] = sourceRel;
    return out;
}

std::optional<DeliveredName> DeliveredName::fromJson(const nlohmann::json& json) {
    auto rel = JsonFields::requiredString(json, "rel");
    auto sourceRel = JsonFields::requiredString(json, "sourceRel");
    if (!rel || !sourceRel) return std::nullopt;
    return DeliveredName{std::move(*rel), std::move(*sourceRel)};
}

bool operator==(const ExcludedEntry& a, const ExcludedEntry& b) {
    return a.size == b.size && UnicodeText::canonicallyEqual(a.rel, b.rel);
}

nlohmann::ordered_json ExcludedEntry::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["rel"] = rel;
    out["size"] = size;
    return out;
}

std::optional<ExcludedEntry> ExcludedEntry::fromJson(const nlohmann::json& json) {
    auto rel = JsonFields::requiredString(json, "rel");
    const auto size = JsonFields::requiredInt64(json, "size");
    if (!rel || !size) return std::nullopt;
    return ExcludedEntry{std::move(*rel), *size};
}

bool operator==(const UnstableSource& a, const UnstableSource& b) {
    return UnicodeText::canonicallyEqual(a.rel, b.rel) && UnicodeText::canonicallyEqual(a.reason, b.reason);
}

}  // namespace marlox
