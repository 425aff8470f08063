#pragma once
// Presets: saved, named offload set-ups (naming, naming elements, ignore rules, verification
// tier, queue strategy, the cards they claim and the name they give them, report overrides),
// kept in the settings and shared between machines as preset files. Plain values; reading,
// writing and naming are pure, any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/CopyMode.h"
#include "model/HashAlgorithm.h"
#include "naming/IgnoreRules.h"
#include "naming/TransferElement.h"
#include "presets/ReportDelivery.h"
#include "text/EngineText.h"
#include "text/ReadFailure.h"

namespace marlox {

struct Preset {
    std::string id;  // callers give each new or imported preset a new UUID string
    std::string name;
    std::string folderFormat;
    std::string renameFormat;  // empty keeps the source names
    std::vector<TransferElement> elements;
    IgnoreRules ignore;
    CopyMode mode;
    // A queue strategy's stored name, kept as text and not checked here.
    std::string queueMode;
    // Set only by reading a stored retired tier; never written, so saving again drops them.
    std::optional<RetiredCopyMode> modeMigratedFrom;
    std::optional<HashAlgorithm> modeAlgorithmPin;
    std::string cameraMatch;      // ";"-separated model or brand patterns
    std::string volumeNameMatch;  // ";"-separated wildcard patterns
    std::string cardName;         // always cleaned; may hold card-name tokens
    ReportDeliveryOverride reports;

    // Everything is kept as given except the card name, which is cleaned.
    Preset(std::string id, std::string name, std::string folderFormat = "{Source Name}", std::string renameFormat = {},
           std::vector<TransferElement> elements = {}, IgnoreRules ignore = IgnoreRules::none,
           CopyMode mode = CopyMode::verified, std::string queueMode = "singleSource", std::string cameraMatch = {},
           std::string volumeNameMatch = {}, std::string_view cardName = {}, ReportDeliveryOverride reports = {});

    // Interface language: "Preset “name”: " and what became of the retired tier; none unless
    // reading moved this preset off one.
    std::optional<std::string> modeMigrationNotice() const;
    // The stored override, or none when it overrides nothing.
    std::optional<ReportDeliveryOverride> reportOverride() const;
    // Whether the preset's own rules claim a card (see PresetMatch.h).
    bool autoApplies(const std::optional<std::string>& cameraModel, const std::optional<std::string>& cameraBrand,
                     const std::optional<std::string>& volumeName) const;

    // All fourteen fields, the migration ones included.
    friend bool operator==(const Preset&, const Preset&) = default;

    // The twelve stored keys; never the migration fields.
    nlohmann::json toJson() const;

    // Needs "id" and "name"; older keys and retired tiers are taken in, other keys disregarded.
    // Else why the value is not a readable preset.
    static std::variant<Preset, ReadFailure> decodeJson(const nlohmann::json& json);
    static std::optional<Preset> fromJson(const nlohmann::json& json);
};

// Why bytes or a file did not give a preset file.
struct PresetFileError {
    enum class Kind {
        unreadable,     // the file could not be opened or read
        tooLarge,       // past maxBytes
        notJson,        // not well-formed JSON, or not UTF-8
        tooDeep,        // nested past maxNesting
        notPresetFile,  // not an object with "format", "version" and "preset"
        badPreset,      // the preset inside could not be read
    };
    Kind kind;
    EngineText reason;  // one sentence, shown after the file name

    friend bool operator==(const PresetFileError&, const PresetFileError&) = default;
};

// The shareable document: one preset with the format tag and the version that wrote it.
struct PresetFile {
    std::string format;
    std::string version;
    Preset preset;

    static constexpr std::string_view formatTag = "marlox-offload-preset";
    static constexpr std::string_view fileExtension = "marlox";  // without the dot
    // A preset file is a few kilobytes; anything near this is not one.
    static constexpr std::uintmax_t maxBytes = 1000 * 1000;
    static constexpr int maxNesting = 64;

    // Tagged with formatTag and this application's version.
    explicit PresetFile(Preset preset);
    PresetFile(std::string format, std::string version, Preset preset);

    // The name an export proposes: the preset's name and ".marlox".
    static std::string suggestedFileName(const Preset& preset);

    nlohmann::json toJson() const;
    // UTF-8 JSON, pretty-printed with sorted keys, no final line break.
    std::string encoded() const;
    // Written atomically: afterwards the file is either the whole document or what it was.
    std::error_code write(const std::filesystem::path& path) const;

    // Neither the tag nor the version is checked; all three keys and a readable preset are needed.
    static std::variant<PresetFile, PresetFileError> decode(std::string_view bytes);
    static std::variant<PresetFile, PresetFileError> read(const std::filesystem::path& path);

    friend bool operator==(const PresetFile&, const PresetFile&) = default;
};

namespace PresetNaming {

// The name to store for a preset that is added or edited: the name as given (or "New Preset"
// in the interface language when it holds only spaces and tabs), followed by " 2", " 3", …
// while that is taken. Names compare exactly.
std::string uniqueName(std::string_view name, const std::set<std::string>& taken);

}  // namespace PresetNaming

}  // namespace marlox
