#include "records/RecordFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "base/FileIO.h"
#include "io/DurableFile.h"
#include "records/Logs.h"
#include "records/Receipt.h"

namespace marlox::Logs {

namespace {

// A file name this write holds: the record's earlier file, or a numbered name it created empty
// (`fresh`), which must be removed again if its content cannot be written.
struct Claim {
    std::filesystem::path path;
    bool fresh = false;
};

// Exclusive creation makes a name ours even when another writer searches the same folder at the
// same moment: the loser sees EEXIST and goes on to the next number.
std::optional<Claim> claimName(const std::optional<std::filesystem::path>& existing,
                               const std::filesystem::path& folder, const std::string& base, std::string_view ext) {
    if (existing) return Claim{*existing, false};
    for (int n = 1; n <= maxNumberedNames; ++n) {
        const auto candidate = folder / numberedName(base, ext, n);
        if (FileIO::somethingAt(candidate)) continue;
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return Claim{candidate, true};
        }
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> fill(const Claim& claim, std::string_view bytes) {
    if (!DurableFile::write(claim.path, bytes)) return claim.path.string();
    if (claim.fresh) {
        std::error_code ec;
        std::filesystem::remove(claim.path, ec);
    }
    return std::nullopt;
}

std::optional<Claim> claimReceipt(const TransferLog& log, const std::filesystem::path& folder) {
    return claimName(existingReceipt(log, folder), folder, deliveredLogBaseName(log), "txt");
}

std::optional<Claim> claimDestinationJSON(const TransferLog& log, const std::filesystem::path& folder) {
    return claimName(existingDestinationJSON(log, folder), folder, deliveredLogBaseName(log), "json");
}

std::optional<std::filesystem::path> receiptFolder(const std::optional<std::filesystem::path>& destFolderURL,
                                                   const ReceiptPlacement& placement) {
    const bool destinationExists = destFolderURL && FileIO::somethingAt(*destFolderURL);
    switch (placement.kind) {
        case ReceiptPlacement::Kind::inSubfolder:
            if (destinationExists) return *destFolderURL / placement.text;
            return std::nullopt;
        case ReceiptPlacement::Kind::fixedFolder:
            if (!placement.text.empty()) return std::filesystem::path(placement.text);
            return std::nullopt;
        case ReceiptPlacement::Kind::besideFootage:
            if (destinationExists) return *destFolderURL;
            return std::nullopt;
        case ReceiptPlacement::Kind::off: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const EngineText& destinationLogUnwritten() {
    static const EngineText text(
        "The transfer log could not be written on the destination, so the copy of the record that travels WITH the "
        "footage is missing. The log under the app's logs folder is unaffected, but anyone reading only the drive "
        "will not find one.", {});
    return text;
}

const EngineText& destinationReceiptUnwritten() {
    static const EngineText text(
        "The text receipt could not be written beside the footage on the destination, so anyone reading only the "
        "drive will not find a record of this transfer. The log under the app's logs folder is unaffected.", {});
    return text;
}

const EngineText& secondaryLogUnwritten() {
    static const EngineText text(
        "The transfer log could not be written to the secondary log location, so today's records are only in the "
        "app's own logs folder on this Mac. Check that the folder is mounted and writable.", {});
    return text;
}

const EngineText& recordRewriteUnwritten() {
    static const EngineText text(
        "The transfer log could not be re-written with the clip details once they were read, so the record under "
        "the app's logs folder is the earlier one and still says its clip details are pending. The footage and its "
        "verification are unaffected; check that the logs folder's disk has space and is writable.", {});
    return text;
}

const std::string& destinationLogUnwrittenWarning() { return destinationLogUnwritten().english(); }
const std::string& destinationReceiptUnwrittenWarning() { return destinationReceiptUnwritten().english(); }
const std::string& secondaryLogUnwrittenWarning() { return secondaryLogUnwritten().english(); }
const std::string& recordRewriteUnwrittenWarning() { return recordRewriteUnwritten().english(); }

WrittenLog write(const TransferLog& log, const std::optional<std::filesystem::path>& destFolderURL,
                 const std::optional<std::filesystem::path>& logsRoot,
                 const std::optional<std::filesystem::path>& secondaryLogsRoot, bool alsoWriteJSONToDestination,
                 const ReceiptPlacement& receipt, std::optional<ReportLanguage> language) {
    WrittenLog written;
    TransferLog copy = log;
    const bool destinationExists = destFolderURL && FileIO::somethingAt(*destFolderURL);
    // logFiles never changes whether a record encodes, so the original answers for the copy.
    const bool encodable = log.encoded().has_value();

    // Names are claimed before anything is written, so that logFiles lists the names this write
    // holds rather than the ones a search expected before another writer took them.
    std::optional<Claim> receiptClaim;
    if (const auto folder = receiptFolder(destFolderURL, receipt)) {
        written.requestedText = true;
        (void)FileIO::makeFolders(*folder);  // a failure shows as a failed claim
        receiptClaim = claimReceipt(copy, *folder);
    }
    written.requestedDestJSON = alsoWriteJSONToDestination;
    std::optional<Claim> jsonClaim;
    if (alsoWriteJSONToDestination && destinationExists && encodable)
        jsonClaim = claimDestinationJSON(copy, *destFolderURL);

    std::vector<std::string> names;
    for (const auto* claim : {&receiptClaim, &jsonClaim})
        if (*claim) names.push_back((*claim)->path.filename().string());
    copy.logFiles = std::move(names);

    written.jsonPath = writeJSON(copy, logsRoot);
    if (secondaryLogsRoot) {
        written.requestedSecondary = true;
        written.secondaryJSONPath = writeJSON(copy, *secondaryLogsRoot);
    }
    if (receiptClaim) written.textPath = fill(*receiptClaim, renderText(copy, language));
    if (jsonClaim) {
        if (const auto bytes = copy.encoded()) written.destJSONPath = fill(*jsonClaim, *bytes);
    }
    return written;
}

std::optional<std::string> writeJSON(const TransferLog& log, const std::optional<std::filesystem::path>& logsRoot) {
    const auto root = logsRoot.value_or(defaultLogsRoot());
    const auto bytes = log.encoded();
    if (!bytes) return std::nullopt;
    const std::string rel = recordDay(log) + "/" + log.id + ".json";
    if (DurableFile::writeBelow(root, rel, *bytes)) return std::nullopt;
    return DurableFile::below(root, rel).string();
}

std::optional<std::string> writeJSONToDestination(const TransferLog& log, const std::filesystem::path& destFolderURL) {
    if (!FileIO::somethingAt(destFolderURL)) return std::nullopt;
    const auto bytes = log.encoded();
    if (!bytes) return std::nullopt;
    const auto claim = claimDestinationJSON(log, destFolderURL);
    if (!claim) return std::nullopt;
    return fill(*claim, *bytes);
}

bool rewriteText(const TransferLog& log, const std::filesystem::path& path, std::optional<ReportLanguage> language) {
    if (!FileIO::somethingAt(path)) return false;
    return !DurableFile::write(path, renderText(log, language));
}

}  // namespace marlox::Logs
