#include "records/Logs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

#include "base/FileIO.h"
#include "base/JsonFields.h"
#include "base/JsonRead.h"
#include "base/PathText.h"
#include "platform/AppPaths.h"
#include "platform/EngineInfo.h"
#include "text/ByteFormat.h"
#include "text/UnicodeText.h"

namespace marlox::Logs {

namespace {

// Entry names of a folder in code-point order; empty when it cannot be listed.
std::vector<std::string> sortedNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string freeOrExisting(const std::optional<std::filesystem::path>& existing, const std::string& base,
                           std::string_view ext, const std::filesystem::path& folder) {
    if (existing) return existing->filename().string();
    for (int n = 1; n <= maxNumberedNames; ++n) {
        std::string name = numberedName(base, ext, n);
        if (!FileIO::somethingAt(folder / name)) return name;
    }
    return numberedName(base, ext, 1);
}

}  // namespace

std::filesystem::path dataRoot() { return AppPaths::dataHome() / std::string(EngineInfo::productName); }

std::filesystem::path defaultLogsRoot() { return dataRoot() / "logs"; }

std::string iso(Moment moment) { return Clock::isoSeconds(moment); }

std::optional<std::string> paperTrailSentence(const TransferLog& log, std::optional<ReportLanguage> language) {
    if (log.manifestRequested != false) return std::nullopt;
    const EngineText sentence(
        "No manifest was requested for this transfer, so this delivery folder holds the footage and no checksum "
        "list, classic MHL or ASC MHL chain. That is a setting, not a check that was skipped: what was verified is "
        "stated above, and the digests are listed in this document. Turn the paper trail back on in Settings, "
        "Verification, Paper Trail.",
        {});
    return sentence.text(language.value_or(log.documentLanguage()));
}

std::string bytesBoth(std::int64_t bytes, ReportLanguage language) { return ByteFormat::both(bytes, language); }

std::string recordDay(const TransferLog& log) { return Clock::localDayBucket(log.effectiveDate); }

std::string fileNameComponent(std::string_view text) {
    // All nine are ASCII, so a byte walk never touches a multi-byte sequence.
    std::string out(text);
    for (char& c : out)
        if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '-';
    return out;
}

std::string deliveredLogBaseName(const TransferLog& log) {
    std::string name;
    if (log.sourceLabel) name = UnicodeText::trimHorizontal(*log.sourceLabel);
    if (name.empty()) name = log.sourceName;
    if (name.empty()) name = PathText::lastComponent(log.destFolder);
    return "Transfer Log " + fileNameComponent(name) + "_" + recordDay(log);
}

std::string deliveredTextName(const TransferLog& log) { return deliveredLogBaseName(log) + ".txt"; }
std::string deliveredJSONName(const TransferLog& log) { return deliveredLogBaseName(log) + ".json"; }

std::string destinationTextName(std::string_view destFolder) {
    return std::string(EngineInfo::productName) + " \u2014 " + PathText::lastComponent(destFolder) + ".txt";
}

std::string destinationJSONName(std::string_view destFolder) {
    return std::string(EngineInfo::productName) + " \u2014 " + PathText::lastComponent(destFolder) + ".json";
}

std::string receiptRecordLine(std::string_view id) { return "Record:       " + std::string(id); }

std::string numberedName(std::string_view base, std::string_view ext, int number) {
    if (number <= 1) return fmt::format("{}.{}", base, ext);
    return fmt::format("{} {}.{}", base, number, ext);
}

bool isNumberedName(std::string_view name, std::string_view base, std::string_view ext) {
    const std::string suffix = "." + std::string(ext);
    if (!name.ends_with(suffix)) return false;
    const std::string_view stem = name.substr(0, name.size() - suffix.size());
    if (stem == base) return true;
    if (!stem.starts_with(base) || stem.size() < base.size() + 2 || stem[base.size()] != ' ') return false;
    const std::string_view digits = stem.substr(base.size() + 1);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::filesystem::path> existingReceipt(const TransferLog& log, const std::filesystem::path& folder) {
    const std::string base = deliveredLogBaseName(log);
    const std::string needle = "\n" + receiptRecordLine(log.id) + "\n";
    for (const auto& name : sortedNames(folder)) {
        if (!isNumberedName(name, base, "txt")) continue;
        const auto text = FileIO::readWhole(folder / name, TransferLog::maxRecordBytes);
        if (text && text->find(needle) != std::string::npos) return folder / name;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> existingDestinationJSON(const TransferLog& log,
                                                             const std::filesystem::path& folder) {
    const std::string base = deliveredLogBaseName(log);
    for (const auto& name : sortedNames(folder)) {
        if (!isNumberedName(name, base, "json")) continue;
        const auto text = FileIO::readWhole(folder / name, TransferLog::maxRecordBytes);
        if (!text) continue;
        const auto json = JsonRead::document(*text, {TransferLog::maxRecordBytes, TransferLog::maxNesting});
        const nlohmann::json* id = json ? JsonFields::member(*json, "id") : nullptr;
        if (id && id->is_string() && id->get_ref<const std::string&>() == log.id) return folder / name;
    }
    return std::nullopt;
}

std::string sharedFolderReceiptName(const TransferLog& log, const std::filesystem::path& folder) {
    return freeOrExisting(existingReceipt(log, folder), deliveredLogBaseName(log), "txt", folder);
}

std::string destinationJSONFileName(const TransferLog& log, const std::filesystem::path& folder) {
    return freeOrExisting(existingDestinationJSON(log, folder), deliveredLogBaseName(log), "json", folder);
}

std::vector<std::string> expectedFileNames(const TransferLog& log,
                                           const std::optional<std::filesystem::path>& destFolderURL,
                                           const std::optional<std::filesystem::path>&,
                                           bool alsoWriteJSONToDestination, const ReceiptPlacement& receipt) {
    const bool destinationExists = destFolderURL && FileIO::somethingAt(*destFolderURL);
    std::vector<std::string> names;
    const auto add = [&names](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    };
    switch (receipt.kind) {
        case ReceiptPlacement::Kind::inSubfolder:
            if (!destinationExists) return {};
            add(sharedFolderReceiptName(log, *destFolderURL / receipt.text));
            break;
        case ReceiptPlacement::Kind::fixedFolder:
            if (!receipt.text.empty()) add(sharedFolderReceiptName(log, receipt.text));
            break;
        case ReceiptPlacement::Kind::besideFootage:
            if (destinationExists) add(sharedFolderReceiptName(log, *destFolderURL));
            break;
        case ReceiptPlacement::Kind::off: break;
    }
    if (alsoWriteJSONToDestination && destinationExists) add(destinationJSONFileName(log, *destFolderURL));
    return names;
}

}  // namespace marlox::Logs
