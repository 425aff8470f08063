#pragma once
// What a transfer copies (a card or drive volume, or a folder) with the user's label for it,
// and the rules that clean such labels and decide the name shown. Plain values and pure
// functions; any thread.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/Volume.h"
#include "text/EngineText.h"
#include "text/Language.h"

namespace marlox {

struct TransferSource {
    std::string name;  // volume or folder name
    std::string path;  // mount point or folder path
    std::optional<std::string> label;  // already cleaned
    std::optional<std::string> cameraBrand;
    std::optional<std::string> cameraModel;
    std::optional<std::string> volumeUUID;

    TransferSource() = default;
    // The label comes after the camera fields here, unlike the storage order.
    TransferSource(std::string name, std::string path, std::optional<std::string> cameraBrand = std::nullopt,
                   std::optional<std::string> cameraModel = std::nullopt,
                   std::optional<std::string> label = std::nullopt,
                   std::optional<std::string> volumeUUID = std::nullopt);
    // Name, path, camera and UUID of a mounted volume.
    static TransferSource fromVolume(const Volume& volume, std::optional<std::string> label = std::nullopt);

    // The cleaned label when it holds anything, else the name.
    std::string displayName() const;

    friend bool operator==(const TransferSource&, const TransferSource&) = default;
    // Keys in field order; absent optionals left out.
    nlohmann::ordered_json toJson() const;
    static std::optional<TransferSource> fromJson(const nlohmann::json& json);
};

namespace SourceLabel {

// In characters (grapheme clusters).
inline constexpr std::size_t maxLength = 64;

// Controls, format characters and white space collapse to single inner spaces; at most 64
// characters remain. May be empty.
std::string sanitize(std::string_view label);
std::string display(std::string_view name, const std::optional<std::string>& label);
// Whether the cleaned label is non-empty and differs from the name as text.
bool isRenaming(std::string_view name, const std::optional<std::string>& label);

// "volume “<name>” at <path>" with both isolated: in the interface language, or for documents.
EngineText disclosureText(std::string_view name, std::string_view path);
std::string disclosure(std::string_view name, std::string_view path);
std::string disclosure(std::string_view name, std::string_view path, ReportLanguage language);
// The sentence up to the path, ending in the isolate that opens the path, for layouts that set
// the path apart.
std::string disclosureLead(std::string_view name, ReportLanguage language);

}  // namespace SourceLabel

}  // namespace marlox
