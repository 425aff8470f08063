#pragma once
// The three verification tiers an offload runs in, the two tiers of older versions that stored
// settings, presets and records may still name, and the readers of stored tier names.
// Immutable values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/HashAlgorithm.h"
#include "text/EngineText.h"
#include "text/Language.h"
#include "text/ReadFailure.h"

namespace marlox {

class CopyMode;

// Tiers retired in 5.7.0: "fast" copied without verifying anything; "secure" was Pro with the
// algorithm fixed to xxHash64.
class RetiredCopyMode {
public:
    enum Value : std::uint8_t { fast, secure };

    constexpr RetiredCopyMode(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(RetiredCopyMode a, RetiredCopyMode b) { return a.value_ == b.value_; }

    static constexpr std::array<RetiredCopyMode, 2> allCases() { return {fast, secure}; }
    std::string_view rawValue() const { return value_ == fast ? "fast" : "secure"; }
    static std::optional<RetiredCopyMode> fromRawValue(std::string_view stored);

    CopyMode replacement() const;
    std::optional<HashAlgorithm> replacementAlgorithm() const;

    EngineText tableLabelText() const;
    EngineText documentLabelText() const;
    EngineText fileStatusText() const;
    // What a text receipt says in place of the verification statement of a run in this tier.
    EngineText verificationSentenceText() const;

    std::string tableLabel(ReportLanguage language) const { return tableLabelText().text(language); }
    std::string documentLabel(ReportLanguage language) const { return documentLabelText().text(language); }
    std::string fileStatus(ReportLanguage language) const { return fileStatusText().text(language); }
    std::string verificationSentence(ReportLanguage language) const { return verificationSentenceText().text(language); }
    // English.
    std::string tableLabel() const { return tableLabelText().english(); }
    std::string documentLabel() const { return documentLabelText().english(); }
    std::string fileStatus() const { return fileStatusText().english(); }
    std::string verificationSentence() const { return verificationSentenceText().english(); }

    // Interface-language notice asking the user to save the setting again; `to` is the tier it
    // now runs as.
    std::string settingMigrationNotice(CopyMode to) const;

private:
    Value value_;
};

class CopyMode {
public:
    // Stored names: "verified" is the tier shown as "Fast".
    enum Value : std::uint8_t { verified, source, pro };

    constexpr CopyMode(Value v) : value_(v) {}
    constexpr Value value() const { return value_; }
    friend constexpr bool operator==(CopyMode a, CopyMode b) { return a.value_ == b.value_; }

    static constexpr std::array<CopyMode, 3> allCases() { return {verified, source, pro}; }

    std::string_view rawValue() const;
    // Exact, case-sensitive stored names only; settings and presets read through readStored.
    static std::optional<CopyMode> fromRawValue(std::string_view stored);

    // Every tier at least confirms each written file's size on the destination.
    constexpr bool checksDestination() const { return true; }
    // 0 is the weakest proof.
    constexpr int evidenceRank() const { return static_cast<int>(value_); }
    constexpr bool hashes() const { return value_ != verified; }
    constexpr bool writesManifests() const { return value_ != verified; }
    constexpr bool provesDestinationContent() const { return value_ == pro; }
    constexpr bool mayReuseSourceManifest() const { return value_ == pro; }

    // The tier of lowest evidence rank, the first of equals; none for an empty list.
    static std::optional<CopyMode> weakest(const std::vector<CopyMode>& modes);

    // "Fast", "Source" or "Pro" in the interface language.
    std::string displayName() const;
    // The same words for documents.
    EngineText displayNameText() const;
    std::string displayName(ReportLanguage language) const { return displayNameText().text(language); }
    std::string shortEvidence() const;
    std::string tooltip() const;
    // One paragraph comparing the tiers, translated once and kept for the life of the process.
    static const std::string& verificationOverview();

    // How a stored tier name reads: the tier to run and what a retired name fixed.
    struct StoredModeReading;

    // Trimmed and lower-cased; retired names move to their current tier. None for anything else.
    static std::optional<StoredModeReading> readStored(std::string_view stored);

    nlohmann::json toJson() const { return std::string(rawValue()); }

    // Lenient: the string goes through readStored and only the mode is kept; else why the value
    // is no verification tier.
    static std::variant<CopyMode, ReadFailure> decodeJson(const nlohmann::json& json);
    static std::optional<CopyMode> fromJson(const nlohmann::json& json);

private:
    Value value_;
};

struct CopyMode::StoredModeReading {
    CopyMode mode;
    std::optional<RetiredCopyMode> migratedFrom;
    std::optional<HashAlgorithm> algorithm;  // the algorithm a retired tier fixed

    // Shown while a setting or preset still names a retired tier.
    std::optional<std::string> notice() const;
    friend bool operator==(const StoredModeReading&, const StoredModeReading&) = default;
};

// The tier a transfer record states. Retired and unrecognised names are kept so that
// documents can print what was recorded.
class RecordedMode {
public:
    struct Unknown {
        std::string text;  // exactly as recorded
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    using Value = std::variant<CopyMode, RetiredCopyMode, Unknown>;

    RecordedMode(CopyMode mode) : value_(mode) {}
    RecordedMode(RetiredCopyMode tier) : value_(tier) {}
    RecordedMode(Unknown unknown) : value_(std::move(unknown)) {}
    // Reads a recorded name: trimmed and lower-cased for matching, kept verbatim when unknown.
    static RecordedMode read(std::string_view recorded);

    const Value& value() const { return value_; }
    std::optional<CopyMode> current() const;
    friend bool operator==(const RecordedMode&, const RecordedMode&) = default;

    std::string tableLabel(ReportLanguage language) const;
    std::string documentLabel(ReportLanguage language) const;
    // English, upper-cased with the en-US rules.
    std::string tableLabel() const;
    std::string documentLabel() const;

private:
    std::string label(std::optional<ReportLanguage> language, bool document) const;
    Value value_;
};

}  // namespace marlox
