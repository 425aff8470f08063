#include "hashlists/ASCMHLHistory.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/FileIO.h"
#include "base/Utf8.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/ASCMHLIgnore.h"
#include "text/UnicodeText.h"

namespace marlox::ASCMHL {
namespace {

std::string digestKey(HashAlgorithm algo, std::string_view rel) {
    return std::string(hashTag(algo)) + '\0' + UnicodeText::nfc(rel);
}

}  // namespace

std::optional<std::string> HistoryReading::recordedDigest(HashAlgorithm algo, std::string_view rel) const {
    const auto found = digests.find(digestKey(algo, rel));
    if (found == digests.end()) return std::nullopt;
    return found->second;
}

HistoryReading readHistory(const std::filesystem::path& historyFolder, const std::vector<ChainRef>& refs) {
    HistoryReading reading;
    std::int64_t newest = std::numeric_limits<std::int64_t>::min();
    for (const ChainRef& ref : refs) {
        // A reference is hostile input: it may only name a file inside the history folder.
        if (!ref.isPlainFileName()) {
            if (!reading.damaged) reading.damaged = ref;
            continue;
        }
        const auto bytes = FileIO::readWhole(historyFolder / ref.path, kMaxGenerationBytes);
        if (!reading.damaged && !ref.c4.empty() && (!bytes || c4id(*bytes) != ref.c4)) reading.damaged = ref;
        if (!bytes || !Utf8::isValid(*bytes)) continue;
        if (ref.sequencenr >= newest) {
            newest = ref.sequencenr;
            reading.newestIgnorePatterns = readIgnorePatterns(*bytes);
        }
        const auto generation = parseGeneration(*bytes);
        if (!generation) continue;
        for (const auto& entry : generation->entries) {
            reading.digests.emplace(digestKey(generation->algorithm, entry.rel), entry.hash);
            reading.recordedRels.insert(entry.rel);
        }
        for (const auto& entry : generation->failedEntries) reading.recordedRels.insert(entry.rel);
    }
    return reading;
}

std::optional<std::int64_t> generationNumberOfName(std::string_view fileName) {
    constexpr std::string_view extension = ".mhl";
    if (!fileName.ends_with(extension) || fileName.starts_with("._")) return std::nullopt;
    const std::string_view stem = fileName.substr(0, fileName.size() - extension.size());
    const std::size_t digits = std::min(stem.find_first_not_of("0123456789"), stem.size());
    if (digits < 4 || (digits < stem.size() && (stem[digits] != '_' || digits + 1 == stem.size()))) return std::nullopt;
    std::int64_t number = 0;
    const auto [end, ec] = std::from_chars(stem.data(), stem.data() + digits, number);
    if (ec != std::errc() || end != stem.data() + digits) return std::nullopt;
    return number;
}

std::optional<std::int64_t> nextGenerationNumber(const std::filesystem::path& historyFolder,
                                                 const std::vector<ChainRef>& refs) {
    std::int64_t highest = 0;
    for (const ChainRef& ref : refs) highest = std::max(highest, ref.sequencenr);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(historyFolder, ec), end; !ec && it != end; it.increment(ec))
        if (const auto number = generationNumberOfName(it->path().filename().string()))
            highest = std::max(highest, *number);
    if (highest == std::numeric_limits<std::int64_t>::max()) return std::nullopt;
    return highest + 1;
}

}  // namespace marlox::ASCMHL
