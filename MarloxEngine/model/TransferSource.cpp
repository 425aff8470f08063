#include "model/TransferSource.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/AsciiText.h"
#include "base/JsonFields.h"
#include "text/Bidi.h"
#include "text/UnicodeText.h"

namespace marlox {

TransferSource::TransferSource(std::string name, std::string path, std::optional<std::string> cameraBrand,
                               std::optional<std::string> cameraModel, std::optional<std::string> label,
                               std::optional<std::string> volumeUUID)
    : name(std::move(name)),
      path(std::move(path)),
      label(std::move(label)),
      cameraBrand(std::move(cameraBrand)),
      cameraModel(std::move(cameraModel)),
      volumeUUID(std::move(volumeUUID)) {}

TransferSource TransferSource::fromVolume(const Volume& volume, std::optional<std::string> label) {
    std::optional<std::string> brand, model;
    if (volume.camera) {
        brand = volume.camera->brand;
        model = volume.camera->model;
    }
    return TransferSource(volume.name, volume.path, std::move(brand), std::move(model), std::move(label),
                          volume.volumeUUID);
}

std::string TransferSource::displayName() const { return SourceLabel::display(name, label); }

nlohmann::ordered_json TransferSource::toJson() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = name;
    out["path"] = path;
    if (label) out["label"] = *label;
    if (cameraBrand) out["cameraBrand"] = *cameraBrand;
    if (cameraModel) out["cameraModel"] = *cameraModel;
    if (volumeUUID) out["volumeUUID"] = *volumeUUID;
    return out;
}

std::optional<TransferSource> TransferSource::fromJson(const nlohmann::json& json) {
    using namespace JsonFields;
    auto name = requiredString(json, "name");
    auto path = requiredString(json, "path");
    if (!name || !path) return std::nullopt;
    auto label = optionalString(json, "label");
    auto brand = optionalString(json, "cameraBrand");
    auto model = optionalString(json, "cameraModel");
    auto uuid = optionalString(json, "volumeUUID");
    if (!label.ok || !brand.ok || !model.ok || !uuid.ok) return std::nullopt;
    return TransferSource(std::move(*name), std::move(*path), std::move(brand.value), std::move(model.value),
                          std::move(label.value), std::move(uuid.value));
}

namespace SourceLabel {
namespace {

bool isSeparator(UChar32 c) {
    const std::int8_t type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || u_isUWhiteSpace(c);
}

void appendUtf8(std::string& out, UChar32 c) {
    char buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buffer), length, U8_MAX_LENGTH, c, error);
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
}

// The private-use character that stands in for the path while the lead is cut out.
constexpr std::string_view kPathMarker = "\uE000";

}  // namespace

std::string sanitize(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    bool pendingSeparator = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(label.data());
    const auto length = static_cast<std::int32_t>(label.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) c = 0xFFFD;  // a malformed sequence is kept as a replacement character
        if (isSeparator(c)) {
            pendingSeparator = true;
            continue;
        }
        if (pendingSeparator && !out.empty()) out.push_back(' ');
        pendingSeparator = false;
        appendUtf8(out, c);
    }
    std::string trimmed(AsciiText::trimmingSpacesAndTabs(out));
    if (UnicodeText::characterCount(trimmed) > maxLength) return UnicodeText::prefixCharacters(trimmed, maxLength);
    return trimmed;
}

std::string display(std::string_view name, const std::optional<std::string>& label) {
    std::string cleaned = sanitize(label.value_or(""));
    return cleaned.empty() ? std::string(name) : cleaned;
}

bool isRenaming(std::string_view name, const std::optional<std::string>& label) {
    const std::string cleaned = sanitize(label.value_or(""));
    return !cleaned.empty() && !UnicodeText::canonicallyEqual(cleaned, name);
}

EngineText disclosureText(std::string_view name, std::string_view path) {
    return EngineText("volume \u201c%@\u201d at %@", {Bidi::isolated(name), Bidi::isolated(path)});
}

std::string disclosure(std::string_view name, std::string_view path) { return disclosureText(name, path).app(); }

std::string disclosure(std::string_view name, std::string_view path, ReportLanguage language) {
    return disclosureText(name, path).text(language);
}

std::string disclosureLead(std::string_view name, ReportLanguage language) {
    const std::string sentence = disclosure(name, kPathMarker, language);
    const std::string_view lead = std::string_view(sentence).substr(0, sentence.find(kPathMarker));
    return std::string(AsciiText::trimmingSpacesAndTabs(lead));
}

}  // namespace SourceLabel

}  // namespace marlox
