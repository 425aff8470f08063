#include "presets/Preset.h"

#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "base/JsonFields.h"
#include "base/JsonRead.h"
#include "base/JsonWriter.h"
#include "model/TransferSource.h"
#include "naming/Tokens.h"
#include "platform/EngineInfo.h"
#include "presets/PresetMatch.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "text/NameMatch.h"
#include "text/UnicodeText.h"

namespace marlox {
namespace {

using Failure = ReadFailure;

Failure wrongType(std::string_view key) {
    return {EngineText("The preset's \u201c%@\u201d value has the wrong type.", {key})};
}

// Older versions kept the card name under other keys; an automatic label that was a token
// pattern is no card name and is passed over.
std::string cardNameCandidate(const nlohmann::json& json, const std::optional<std::string>& cardName) {
    std::vector<std::string> candidates;
    if (cardName) candidates.push_back(*cardName);
    if (const auto* volumeLabel = JsonFields::member(json, "volumeLabel"); volumeLabel && volumeLabel->is_string())
        candidates.push_back(volumeLabel->get<std::string>());
    if (const auto* autoLabel = JsonFields::member(json, "autoLabel"); autoLabel && autoLabel->is_string()) {
        const auto& text = autoLabel->get_ref<const std::string&>();
        if (text.find('{') == std::string::npos) candidates.push_back(text);
    }
    for (const std::string& candidate : candidates)
        if (!UnicodeText::trimHorizontal(candidate).empty()) return candidate;
    return {};
}

std::variant<Preset, Failure> decodePreset(const nlohmann::json& json) {
    if (!json.is_object()) return Failure{EngineText("The preset is not a JSON object.", {})};
    const auto id = JsonFields::requiredString(json, "id");
    if (!id) return Failure{EngineText("The preset has no \u201c%@\u201d text.", {"id"})};
    const auto name = JsonFields::requiredString(json, "name");
    if (!name) return Failure{EngineText("The preset has no \u201c%@\u201d text.", {"name"})};

    Preset preset(*id, *name);
    const auto readText = [&](const char* key, std::string& into) {
        auto read = JsonFields::optionalString(json, key);
        if (read.value) into = std::move(*read.value);
        return read.ok;
    };

    if (!readText("folderFormat", preset.folderFormat)) return wrongType("folderFormat");
    if (!readText("renameFormat", preset.renameFormat)) return wrongType("renameFormat");

    if (const auto* elements = JsonFields::member(json, "elements"); elements && !elements->is_null()) {
        if (!elements->is_array()) return wrongType("elements");
        std::int64_t number = 0;
        for (const auto& element : *elements) {
            ++number;
            auto read = TransferElement::fromJson(element);
            if (!read) return Failure{EngineText("The preset's naming element %lld cannot be read.", {number})};
            preset.elements.push_back(std::move(*read));
        }
    }

    if (const auto* ignore = JsonFields::member(json, "ignore"); ignore && !ignore->is_null()) {
        auto read = IgnoreRules::fromJson(*ignore);
        if (!read) return Failure{EngineText("The preset's ignore rules cannot be read.", {})};
        preset.ignore = std::move(*read);
    }

    const auto mode = JsonFields::optionalString(json, "mode");
    if (!mode.ok) return wrongType("mode");
    // A name that is no tier, like a missing one, leaves the default and no migration.
    if (mode.value) {
        if (const auto reading = CopyMode::readStored(*mode.value)) {
            preset.mode = reading->mode;
            preset.modeMigratedFrom = reading->migratedFrom;
            preset.modeAlgorithmPin = reading->algorithm;
        }
    }

    if (!readText("queueMode", preset.queueMode)) return wrongType("queueMode");
    if (!readText("cameraMatch", preset.cameraMatch)) return wrongType("cameraMatch");
    if (!readText("volumeNameMatch", preset.volumeNameMatch)) return wrongType("volumeNameMatch");

    const auto cardName = JsonFields::optionalString(json, "cardName");
    if (!cardName.ok) return wrongType("cardName");
    preset.cardName = SourceLabel::sanitize(cardNameCandidate(json, cardName.value));

    // A report override that cannot be read costs the override, never the preset.
    if (const auto* reports = JsonFields::member(json, "reports"))
        preset.reports = ReportDeliveryOverride::fromJson(*reports).value_or(ReportDeliveryOverride{});

    return preset;
}

PresetFileError fileError(PresetFileError::Kind kind, EngineText reason) { return {kind, std::move(reason)}; }

PresetFileError tooLarge() {
    return fileError(PresetFileError::Kind::tooLarge,
                     EngineText("The file is larger than %@, so it is not a preset file.",
                                {ByteFormat::human(static_cast<std::int64_t>(PresetFile::maxBytes))}));
}

}  // namespace

// MARK: Preset

Preset::Preset(std::string id, std::string name, std::string folderFormat, std::string renameFormat,
               std::vector<TransferElement> elements, IgnoreRules ignore, CopyMode mode, std::string queueMode,
               std::string cameraMatch, std::string volumeNameMatch, std::string_view cardName,
               ReportDeliveryOverride reports)
    : id(std::move(id)),
      name(std::move(name)),
      folderFormat(std::move(folderFormat)),
      renameFormat(std::move(renameFormat)),
      elements(std::move(elements)),
      ignore(std::move(ignore)),
      mode(mode),
      queueMode(std::move(queueMode)),
      cameraMatch(std::move(cameraMatch)),
      volumeNameMatch(std::move(volumeNameMatch)),
      cardName(SourceLabel::sanitize(cardName)),
      reports(std::move(reports)) {}

std::optional<std::string> Preset::modeMigrationNotice() const {
    if (!modeMigratedFrom) return std::nullopt;
    return EngineText("Preset \u201c%@\u201d: %@", {Bidi::isolated(name), modeMigratedFrom->settingMigrationNotice(mode)})
        .app();
}

std::optional<ReportDeliveryOverride> Preset::reportOverride() const {
    if (reports.isSilent()) return std::nullopt;
    return reports;
}

bool Preset::autoApplies(const std::optional<std::string>& cameraModel, const std::optional<std::string>& cameraBrand,
                         const std::optional<std::string>& volumeName) const {
    if (PresetMatch::matchesCamera(cameraMatch, cameraModel, cameraBrand)) return true;
    return volumeName && !UnicodeText::trimHorizontal(volumeNameMatch).empty() &&
           NameMatch::matches(*volumeName, volumeNameMatch);
}

nlohmann::json Preset::toJson() const {
    nlohmann::json elementList = nlohmann::json::array();
    for (const TransferElement& element : elements) elementList.push_back(element.toJson());
    return {
        {"id", id},
        {"name", name},
        {"folderFormat", folderFormat},
        {"renameFormat", renameFormat},
        {"elements", std::move(elementList)},
        {"ignore", ignore.toJson()},
        {"mode", mode.toJson()},
        {"queueMode", queueMode},
        {"cameraMatch", cameraMatch},
        {"volumeNameMatch", volumeNameMatch},
        {"cardName", cardName},
        {"reports", reports.toJson()},
    };
}

std::variant<Preset, ReadFailure> Preset::decodeJson(const nlohmann::json& json) {
    try {
        return decodePreset(json);
    } catch (const nlohmann::json::exception& e) {
        // Every member is type-checked before use; this only guards against a missed case.
        return Failure{EngineText("The preset cannot be read: %@", {std::string(e.what())})};
    }
}

std::optional<Preset> Preset::fromJson(const nlohmann::json& json) {
    auto decoded = decodeJson(json);
    if (Preset* preset = std::get_if<Preset>(&decoded)) return std::move(*preset);
    return std::nullopt;
}

// MARK: PresetFile

PresetFile::PresetFile(Preset preset)
    : format(formatTag), version(EngineInfo::version), preset(std::move(preset)) {}

PresetFile::PresetFile(std::string format, std::string version, Preset preset)
    : format(std::move(format)), version(std::move(version)), preset(std::move(preset)) {}

std::string PresetFile::suggestedFileName(const Preset& preset) { return fmt::format("{}.{}", preset.name, fileExtension); }

nlohmann::json PresetFile::toJson() const {
    return {{"format", format}, {"version", version}, {"preset", preset.toJson()}};
}

std::string PresetFile::encoded() const {
    // The document holds no numbers, the only thing the writer can refuse.
    return writeJson(toJson()).value_or(std::string());
}

std::error_code PresetFile::write(const std::filesystem::path& path) const {
    return FileIO::writeAtomically(path, encoded());
}

std::variant<PresetFile, PresetFileError> PresetFile::decode(std::string_view bytes) {
    using Kind = PresetFileError::Kind;
    try {
        auto parsed = JsonRead::parse(bytes, {maxBytes, maxNesting});
        if (const auto* refusal = std::get_if<JsonRead::Refusal>(&parsed)) {
            switch (refusal->kind) {
            case JsonRead::Refusal::Kind::tooLarge: return tooLarge();
            case JsonRead::Refusal::Kind::tooDeep:
                return fileError(Kind::tooDeep, EngineText("The file nests its data more than %lld levels deep, so "
                                                           "it is not a preset file.",
                                                           {maxNesting}));
            case JsonRead::Refusal::Kind::notJson:
                return fileError(Kind::notJson, EngineText("The file is not well-formed JSON (the text goes wrong at "
                                                           "byte %lld).",
                                                           {static_cast<std::int64_t>(refusal->position)}));
            }
        }
        const nlohmann::json& document = std::get<nlohmann::json>(parsed);
        if (!document.is_object())
            return fileError(Kind::notPresetFile, EngineText("The file does not hold a JSON object, so it is not a "
                                                             "preset file.",
                                                             {}));
        auto documentFormat = JsonFields::requiredString(document, "format");
        if (!documentFormat)
            return fileError(Kind::notPresetFile,
                             EngineText("The file has no \u201c%@\u201d text, so it is not a preset file.", {"format"}));
        auto documentVersion = JsonFields::requiredString(document, "version");
        if (!documentVersion)
            return fileError(Kind::notPresetFile,
                             EngineText("The file has no \u201c%@\u201d text, so it is not a preset file.", {"version"}));
        const nlohmann::json* presetJson = JsonFields::member(document, "preset");
        if (!presetJson)
            return fileError(Kind::notPresetFile, EngineText("The file holds no preset.", {}));
        auto decoded = Preset::decodeJson(*presetJson);
        if (auto* failure = std::get_if<ReadFailure>(&decoded))
            return fileError(Kind::badPreset, EngineText("The preset in the file cannot be read: %@", {failure->reason}));
        return PresetFile(std::move(*documentFormat), std::move(*documentVersion), std::get<Preset>(std::move(decoded)));
    } catch (const nlohmann::json::exception& e) {
        return fileError(Kind::notJson, EngineText("The file is not well-formed JSON (%@).", {std::string(e.what())}));
    }
}

std::variant<PresetFile, PresetFileError> PresetFile::read(const std::filesystem::path& path) {
    using Kind = PresetFileError::Kind;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec)
        return fileError(Kind::unreadable, EngineText("The file could not be opened: %@", {ec.message()}));
    if (!std::filesystem::is_regular_file(status))
        return fileError(Kind::unreadable, EngineText("It is not a file that can be read as a document.", {}));
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec && size > maxBytes) return tooLarge();
    const auto bytes = FileIO::readWhole(path, maxBytes);
    if (!bytes) return fileError(Kind::unreadable, EngineText("The file could not be read.", {}));
    return decode(*bytes);
}

// MARK: PresetNaming

namespace PresetNaming {

std::string uniqueName(std::string_view name, const std::set<std::string>& taken) {
    const std::string base =
        UnicodeText::trimHorizontal(name).empty() ? EngineText("New Preset", {}).app() : std::string(name);
    if (!taken.contains(base)) return base;
    // Ends within taken.size() + 1 tries: each taken name rules out at most one number.
    for (std::int64_t number = 2;; ++number) {
        std::string candidate = fmt::format("{} {}", base, number);
        if (!taken.contains(candidate)) return candidate;
    }
}

}  // namespace PresetNaming

}  // namespace marlox
