#include "records/TransferLog.h"

#include <algorithm>

#include "base/JsonRead.h"
#include "base/JsonWriter.h"
#include "model/TransferSource.h"
#include "text/UnicodeText.h"

namespace marlox {

namespace {

template <class T>
void dropIfEmpty(std::optional<std::vector<T>>& list) {
    if (list && list->empty()) list.reset();
}

}  // namespace

TransferLog TransferLog::make(TransferLog r) {
    if (r.os && UnicodeText::trimHorizontal(*r.os).empty()) r.os.reset();

    if (r.sourceLabel) {
        std::string cleaned = SourceLabel::sanitize(*r.sourceLabel);
        r.sourceLabel = cleaned.empty() ? std::nullopt : std::optional<std::string>(std::move(cleaned));
    }
    r.sourceVolumeUUID = UnicodeText::trimmedNonEmpty(r.sourceVolumeUUID);
    r.destVolumeUUID = UnicodeText::trimmedNonEmpty(r.destVolumeUUID);

    auto name = UnicodeText::trimmedNonEmpty(r.destVolumeName);
    if (name && r.destVolumeKind && !r.destVolumeKind->empty()) {
        r.destVolumeName = std::move(name);
    } else {
        r.destVolumeName.reset();
        r.destVolumeKind.reset();
    }

    if (r.production) {
        std::erase_if(*r.production,
                      [](const auto& entry) { return UnicodeText::trimHorizontal(entry.second).empty(); });
        if (r.production->empty()) r.production.reset();
    }

    if (r.warningTexts) {
        const auto& texts = *r.warningTexts;
        const bool localisable = std::any_of(texts.begin(), texts.end(), [](const EngineText& t) { return !t.isVerbatim(); });
        if (texts.empty() || texts.size() != r.warnings.size() || !localisable) r.warningTexts.reset();
    }

    if (r.reportLanguage) {
        const ReportLanguage language = ReportLanguage::fromLproj(std::string_view(*r.reportLanguage));
        if (language == ReportLanguage::english()) r.reportLanguage.reset();
        else r.reportLanguage = std::string(language.lproj());
    }

    if (r.clipsPending != true) r.clipsPending.reset();
    if (r.clipsExpected && *r.clipsExpected <= 0) r.clipsExpected.reset();

    dropIfEmpty(r.checksums);
    dropIfEmpty(r.deliveredNames);
    dropIfEmpty(r.logFiles);
    dropIfEmpty(r.excluded);
    dropIfEmpty(r.excludedEntries);
    if (r.skippedDestinations && (r.skippedDestinations->empty() || r.skippedDestinations->size() != r.skipped.size()))
        r.skippedDestinations.reset();

    // The English note survives even when its text is then dropped as fixed wording.
    if (!r.fingerprintVolumeNote && r.fingerprintVolumeNoteText)
        r.fingerprintVolumeNote = r.fingerprintVolumeNoteText->english();
    if (r.fingerprintVolumeNoteText && r.fingerprintVolumeNoteText->isVerbatim()) r.fingerprintVolumeNoteText.reset();

    if (!r.excludedFiles || *r.excludedFiles <= 0) {
        r.excludedFiles.reset();
        r.excludedBytes.reset();
    }

    if (r.zidodev && !r.zidodev->admits(r.id)) r.zidodev.reset();
    return r;
}

TransferLog TransferLog::withZidodevGroup(const std::optional<ZidodevGroup>& group) const {
    TransferLog copy = *this;
    copy.zidodev = group && group->admits(id) ? group : std::nullopt;
    return copy;
}

std::optional<DestinationVolume> TransferLog::destinationVolume() const {
    if (!destVolumeName || destVolumeName->empty() || !destVolumeKind) return std::nullopt;
    const auto kind = VolumeKind::fromRawValue(*destVolumeKind);
    if (!kind) return std::nullopt;
    return DestinationVolume{*destVolumeName, *kind};
}

ReportLanguage TransferLog::documentLanguage() const {
    return ReportLanguage::fromLproj(reportLanguage ? std::optional<std::string_view>(*reportLanguage) : std::nullopt);
}

std::vector<EngineText> TransferLog::warningItems() const {
    if (warningTexts && warningTexts->size() == warnings.size()) return *warningTexts;
    std::vector<EngineText> items;
    items.reserve(warnings.size());
    for (const auto& warning : warnings) items.push_back(EngineText::verbatim(warning));
    return items;
}

std::optional<EngineText> TransferLog::fingerprintVolumeNoteItem() const {
    if (fingerprintVolumeNoteText) return fingerprintVolumeNoteText;
    if (fingerprintVolumeNote) return EngineText::verbatim(*fingerprintVolumeNote);
    return std::nullopt;
}

nlohmann::ordered_json TransferLog::toJson() const {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    auto put = [&o](const char* key, const auto& value) {
        if constexpr (requires { value.has_value(); }) {
            if (value) o[key] = *value;
        } else {
            o[key] = value;
        }
    };
    auto putList = [&o](const char* key, const auto& list) {
        if (!list) return;
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& item : *list) array.push_back(item.toJson());
        o[key] = std::move(array);
    };
    put("version", version);
    put("os", os);
    put("id", id);
    put("state", state);
    put("mode", mode);
    put("checksumAlgo", checksumAlgo);
    put("effectiveDate", effectiveDate);
    put("sourceName", sourceName);
    put("sourceLabel", sourceLabel);
    put("sourcePath", sourcePath);
    put("sourceVolumeUUID", sourceVolumeUUID);
    put("destRoot", destRoot);
    put("destFolder", destFolder);
    put("destPath", destPath);
    put("destVolumeName", destVolumeName);
    put("destVolumeKind", destVolumeKind);
    put("destVolumeUUID", destVolumeUUID);
    put("label", label);
    put("folderFormat", folderFormat);
    put("renameFormat", renameFormat);
    put("elements", elements);
    put("production", production);
    put("startedAt", startedAt);
    put("finishedAt", finishedAt);
    put("copyMs", copyMs);
    put("verifyMs", verifyMs);
    put("durationMs", durationMs);
    put("totalFiles", totalFiles);
    put("totalBytes", totalBytes);
    put("copiedFiles", copiedFiles);
    put("copiedBytes", copiedBytes);
    put("transferred", transferred);
    put("skipped", skipped);
    put("renamed", renamed);
    put("failed", failed);
    put("warnings", warnings);
    putList("warningTexts", warningTexts);
    put("reportLanguage", reportLanguage);
    put("reused", reused);
    put("unstable", unstable);
    putList("clips", clips);
    put("clipsPending", clipsPending);
    put("clipsExpected", clipsExpected);
    putList("checksums", checksums);
    putList("deliveredNames", deliveredNames);
    put("skippedDestinations", skippedDestinations);
    put("logFiles", logFiles);
    put("cascadeVia", cascadeVia);
    put("legacyChecksumAlgo", legacyChecksumAlgo);
    put("legacyChecksumFile", legacyChecksumFile);
    put("checksumFile", checksumFile);
    put("fingerprintsWritten", fingerprintsWritten);
    put("fingerprintFailures", fingerprintFailures);
    put("fingerprintsSkipped", fingerprintsSkipped);
    put("fingerprintVolumeNote", fingerprintVolumeNote);
    if (fingerprintVolumeNoteText) o["fingerprintVolumeNoteText"] = fingerprintVolumeNoteText->toJson();
    put("fingerprintKind", fingerprintKind);
    put("manifestRequested", manifestRequested);
    put("moved", moved);
    put("movedAcrossVolumes", movedAcrossVolumes);
    put("sourceConsumptionHalted", sourceConsumptionHalted);
    put("scanIncomplete", scanIncomplete);
    put("presetName", presetName);
    if (continuation) o["continuation"] = continuation->toJson();
    put("excludedFiles", excludedFiles);
    put("excludedBytes", excludedBytes);
    put("excluded", excluded);
    putList("excludedEntries", excludedEntries);
    if (zidodev) o["zidodev"] = zidodev->toJson();
    return o;
}

std::optional<std::string> TransferLog::encoded() const { return writeJson(toJson()); }

std::optional<TransferLog> TransferLog::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    JsonRead::Members in(json);
    const auto engineText = [](const nlohmann::json& v) { return EngineText::fromJson(v); };
    TransferLog r;
    r.version = in.string("version");
    r.os = in.optString("os");
    r.id = in.string("id");
    r.state = in.string("state");
    r.mode = in.string("mode");
    r.checksumAlgo = in.optString("checksumAlgo");
    r.effectiveDate = in.string("effectiveDate");
    r.sourceName = in.string("sourceName");
    r.sourceLabel = in.optString("sourceLabel");
    r.sourcePath = in.string("sourcePath");
    r.sourceVolumeUUID = in.optString("sourceVolumeUUID");
    r.destRoot = in.string("destRoot");
    r.destFolder = in.string("destFolder");
    r.destPath = in.string("destPath");
    r.destVolumeName = in.optString("destVolumeName");
    r.destVolumeKind = in.optString("destVolumeKind");
    r.destVolumeUUID = in.optString("destVolumeUUID");
    r.label = in.string("label");
    r.folderFormat = in.string("folderFormat");
    r.renameFormat = in.string("renameFormat");
    r.elements = in.stringMap("elements");
    r.production = in.optStringMap("production");
    r.startedAt = in.string("startedAt");
    r.finishedAt = in.string("finishedAt");
    r.copyMs = in.number("copyMs");
    r.verifyMs = in.number("verifyMs");
    r.durationMs = in.number("durationMs");
    r.totalFiles = in.int64("totalFiles");
    r.totalBytes = in.int64("totalBytes");
    r.copiedFiles = in.int64("copiedFiles");
    r.copiedBytes = in.int64("copiedBytes");
    r.transferred = in.strings("transferred");
    r.skipped = in.strings("skipped");
    r.renamed = in.strings("renamed");
    r.failed = in.strings("failed");
    r.warnings = in.strings("warnings");
    r.warningTexts = in.optList<EngineText>("warningTexts", engineText);
    r.reportLanguage = in.optString("reportLanguage");
    r.reused = in.optInt64("reused");
    r.unstable = in.optStrings("unstable");
    r.clips = in.optList<ClipInfo>("clips", ClipInfo::fromJson);
    r.clipsPending = in.optBool("clipsPending");
    r.clipsExpected = in.optInt64("clipsExpected");
    r.checksums = in.optList<ChecksumEntry>("checksums", ChecksumEntry::fromJson);
    r.deliveredNames = in.optList<DeliveredName>("deliveredNames", DeliveredName::fromJson);
    r.skippedDestinations = in.optStrings("skippedDestinations");
    r.logFiles = in.optStrings("logFiles");
    r.cascadeVia = in.optString("cascadeVia");
    r.legacyChecksumAlgo = in.optString("legacyChecksumAlgo");
    r.legacyChecksumFile = in.optString("legacyChecksumFile");
    r.checksumFile = in.optString("checksumFile");
    r.fingerprintsWritten = in.optInt64("fingerprintsWritten");
    r.fingerprintFailures = in.optInt64("fingerprintFailures");
    r.fingerprintsSkipped = in.optInt64("fingerprintsSkipped");
    r.fingerprintVolumeNote = in.optString("fingerprintVolumeNote");
    r.fingerprintVolumeNoteText = in.optValue("fingerprintVolumeNoteText", engineText);
    r.fingerprintKind = in.optString("fingerprintKind");
    r.manifestRequested = in.optBool("manifestRequested");
    r.moved = in.optBool("moved");
    r.movedAcrossVolumes = in.optBool("movedAcrossVolumes");
    r.sourceConsumptionHalted = in.optBool("sourceConsumptionHalted");
    r.scanIncomplete = in.optBool("scanIncomplete");
    r.presetName = in.optString("presetName");
    r.continuation = in.optValue("continuation", Continuation::Proof::fromJson);
    r.excludedFiles = in.optInt64("excludedFiles");
    r.excludedBytes = in.optInt64("excludedBytes");
    r.excluded = in.optStrings("excluded");
    r.excludedEntries = in.optList<ExcludedEntry>("excludedEntries", ExcludedEntry::fromJson);
    r.zidodev = in.optValue("zidodev", ZidodevGroup::fromJson);
    if (!in.ok()) return std::nullopt;
    return r;
}

std::optional<TransferLog> TransferLog::decode(std::string_view text) {
    const auto json = JsonRead::document(text, {maxRecordBytes, maxNesting});
    if (!json) return std::nullopt;
    return fromJson(*json);
}

}  // namespace marlox
