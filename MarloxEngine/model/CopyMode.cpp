#include "model/CopyMode.h"

#include <unicode/locid.h>

#include "platform/EngineInfo.h"
#include "text/UnicodeText.h"

namespace marlox {
namespace {

constexpr std::string_view kProduct = EngineInfo::productName;

std::string interfaceText(std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).app();
}

}  // namespace

// MARK: CopyMode

std::string_view CopyMode::rawValue() const {
    switch (value_) {
        case verified: return "verified";
        case source: return "source";
        case pro: return "pro";
    }
    return "verified";
}

std::optional<CopyMode> CopyMode::fromRawValue(std::string_view stored) {
    for (CopyMode m : allCases())
        if (m.rawValue() == stored) return m;
    return std::nullopt;
}

std::optional<CopyMode> CopyMode::weakest(const std::vector<CopyMode>& modes) {
    if (modes.empty()) return std::nullopt;
    CopyMode weakest = modes.front();
    for (CopyMode m : modes)
        if (m.evidenceRank() < weakest.evidenceRank()) weakest = m;
    return weakest;
}

EngineText CopyMode::displayNameText() const {
    switch (value_) {
        case verified: return EngineText("Fast", {});
        case source: return EngineText("Source", {});
        case pro: return EngineText("Pro", {});
    }
    return EngineText("Fast", {});
}

std::string CopyMode::displayName() const { return displayNameText().app(); }

std::string CopyMode::shortEvidence() const {
    switch (value_) {
        case verified: return interfaceText("Size check");
        case source: return interfaceText("Card hashed");
        case pro: return interfaceText("Copy proven");
    }
    return {};
}

std::string CopyMode::tooltip() const {
    switch (value_) {
        case verified:
            return interfaceText(
                "The base tier. Copies, then confirms each file's byte size on the destination. Catches truncated or "
                "short writes for essentially no extra time: it's one metadata read per file, not a re-read of the "
                "data. No content checksum, so a file of the right length holding the wrong bytes would pass. There "
                "is deliberately no tier below this one: skipping the size check saves nothing measurable and gives "
                "up the only check in the app that is free.");
        case source:
            return interfaceText(
                "Fingerprints the CARD as it's read and writes that checksum list beside the copy; the destination "
                "itself is only size-checked, exactly as Fast. Costs no extra I/O over Fast, so several backups of "
                "one card stay quick, but nothing has yet proved the copy is bit-perfect. Use Verify Folder later to "
                "check a delivery against the list. Because the destination is unproven, a cross-volume Move refuses "
                "this mode.");
        case pro:
            return interfaceText(
                "Full content proof. The card is hashed as it's copied, the written copy is then re-read and hashed, "
                "and the two must match, plus a checksum list, a classic MHL manifest and an ASC MHL chain. The "
                "algorithm is yours: xxHash64 by default (the hash OffShoot calls XXH64BE and MHL calls xxhash64be), "
                "or xxHash128 or MD5. Extra cost \u2248 one re-read of the destination: small on a fast SSD "
                "(~5\u201315%), larger on a slow disk; xxHash is faster than any card, so the hashing itself adds no "
                "time, while MD5 (~0.5\u20130.9 GB/s) can throttle fast media. Manifest reuse, a legacy companion "
                "checksum and an optional double source read-back are all available here; the read-back re-reads "
                "the whole card a second time and is off by default.");
    }
    return {};
}

const std::string& CopyMode::verificationOverview() {
    static const std::string overview = interfaceText(
        "Three tiers, and each one answers a different question. Fast: does the written file exist at the right "
        "length. There is no copy-only mode below it, because skipping that check saves no measurable time and is "
        "the only check in the app that is free. Source: do we also hold a fingerprint of the card, written beside "
        "the footage, for Verify Folder to check the delivery against later. Pro: has the delivery itself been read "
        "back and matched by content, which is the only evidence a cross-volume Move will delete an original on. "
        "Proving the destination costs one extra read of the copied data (small on a fast SSD, larger on a slow "
        "disk); the source fingerprint runs inline during the copy, so it's CPU rather than extra I/O and hides "
        "under the transfer unless the algorithm is slow: xxHash is effectively free, SHA-1 is "
        "hardware-accelerated, MD5 (~0.5\u20130.9 GB/s) can cap fast media. Pro's optional double source read-back "
        "re-reads the card again and stays off by default.");
    return overview;
}

std::optional<std::string> CopyMode::StoredModeReading::notice() const {
    if (!migratedFrom) return std::nullopt;
    return migratedFrom->settingMigrationNotice(mode);
}

std::optional<CopyMode::StoredModeReading> CopyMode::readStored(std::string_view stored) {
    const std::string name = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(stored));
    if (const auto mode = fromRawValue(name)) return StoredModeReading{*mode, std::nullopt, std::nullopt};
    if (const auto retired = RetiredCopyMode::fromRawValue(name))
        return StoredModeReading{retired->replacement(), retired, retired->replacementAlgorithm()};
    return std::nullopt;
}

std::variant<CopyMode, ReadFailure> CopyMode::decodeJson(const nlohmann::json& json) {
    if (!json.is_string()) return ReadFailure{EngineText("Expected a verification tier name as a string.", {})};
    const auto& text = json.get_ref<const std::string&>();
    if (const auto reading = readStored(text)) return reading->mode;
    return ReadFailure{EngineText("%@ does not know the verification tier \u201c%@\u201d.", {kProduct, text})};
}

std::optional<CopyMode> CopyMode::fromJson(const nlohmann::json& json) {
    const auto decoded = decodeJson(json);
    if (const CopyMode* mode = std::get_if<CopyMode>(&decoded)) return *mode;
    return std::nullopt;
}

// MARK: RetiredCopyMode

std::optional<RetiredCopyMode> RetiredCopyMode::fromRawValue(std::string_view stored) {
    if (stored == "fast") return fast;
    if (stored == "secure") return secure;
    return std::nullopt;
}

CopyMode RetiredCopyMode::replacement() const { return value_ == fast ? CopyMode::verified : CopyMode::pro; }

std::optional<HashAlgorithm> RetiredCopyMode::replacementAlgorithm() const {
    if (value_ == secure) return HashAlgorithm::xxh64;
    return std::nullopt;
}

EngineText RetiredCopyMode::tableLabelText() const {
    return EngineText(value_ == fast ? "UNVERIFIED" : "SECURE", {});
}

EngineText RetiredCopyMode::documentLabelText() const {
    return EngineText(value_ == fast ? "UNVERIFIED (retired tier, recorded as \u201cfast\u201d)"
                                     : "SECURE (retired tier, recorded as \u201csecure\u201d)",
                      {});
}

EngineText RetiredCopyMode::fileStatusText() const {
    return EngineText(value_ == fast ? "copied; nothing was verified (retired copy-only tier)"
                                     : "copied and verified by content",
                      {});
}

EngineText RetiredCopyMode::verificationSentenceText() const {
    if (value_ == fast)
        return EngineText(
            "Nothing was verified. This transfer ran in the copy-only tier (recorded as \u201cfast\u201d), which %@ "
            "retired in 5.7.0 and no longer offers: the bytes were copied and neither the card nor the written copy "
            "was read back, so no file below carries a hash. This is NOT the tier this build calls Fast: that one "
            "checks every written file's size on the destination, and this run checked nothing.",
            {kProduct});
    return EngineText(
        "Each file was fingerprinted as it was read off the card, the written copy was then read back and "
        "fingerprinted again, and the two matched. The delivery is proven BY CONTENT, and the digests below are "
        "those matched pairs. It ran in the Secure tier (recorded as \u201csecure\u201d), which was %@ and nothing "
        "else; %@ folded it into Pro in 5.7.0, where %@ is the default algorithm. The tier was retired, not the "
        "proof. This run verified exactly what a Pro run does.",
        {"xxHash64", kProduct, "xxHash64"});
}

std::string RetiredCopyMode::settingMigrationNotice(CopyMode to) const {
    const std::string name = to.displayName();
    if (value_ == fast)
        return interfaceText(
            "It asked for the copy-only tier (\u201cfast\u201d), which verified nothing and was retired in %@ 5.7.0. "
            "It will run as %@ instead: the weakest tier still offered, which adds a destination size check and no "
            "measurable time. Re-save it to stop this notice.",
            {kProduct, name});
    return interfaceText(
        "It asked for the Secure tier (\u201csecure\u201d), which %@ folded into %@ in 5.7.0. Secure was %@ with the "
        "algorithm fixed to %@, which is now %@'s default. It will run as %@ with %@: the same card fingerprint, the "
        "same destination read-back, the same digest. Nothing about the verification changes. Re-save it to stop "
        "this notice.",
        {kProduct, name, name, "xxHash64", name, name, "xxHash64"});
}

// MARK: RecordedMode

RecordedMode RecordedMode::read(std::string_view recorded) {
    const std::string name = UnicodeText::lowercased(UnicodeText::trimmingWhitespace(recorded));
    if (const auto mode = CopyMode::fromRawValue(name)) return *mode;
    if (const auto tier = RetiredCopyMode::fromRawValue(name)) return *tier;
    return Unknown{std::string(recorded)};
}

std::optional<CopyMode> RecordedMode::current() const {
    if (const CopyMode* mode = std::get_if<CopyMode>(&value_)) return *mode;
    return std::nullopt;
}

std::string RecordedMode::label(std::optional<ReportLanguage> language, bool document) const {
    if (const CopyMode* mode = std::get_if<CopyMode>(&value_)) {
        const ReportLanguage in = language.value_or(ReportLanguage::english());
        const icu::Locale locale = language ? language->locale() : icu::Locale("en", "US");
        return UnicodeText::uppercased(mode->displayName(in), locale);
    }
    if (const RetiredCopyMode* tier = std::get_if<RetiredCopyMode>(&value_)) {
        const EngineText text = document ? tier->documentLabelText() : tier->tableLabelText();
        return language ? text.text(*language) : text.english();
    }
    return UnicodeText::uppercased(std::get<Unknown>(value_).text, icu::Locale::getRoot());
}

std::string RecordedMode::tableLabel(ReportLanguage language) const { return label(language, false); }
std::string RecordedMode::documentLabel(ReportLanguage language) const { return label(language, true); }
std::string RecordedMode::tableLabel() const { return label(std::nullopt, false); }
std::string RecordedMode::documentLabel() const { return label(std::nullopt, true); }

}  // namespace marlox
