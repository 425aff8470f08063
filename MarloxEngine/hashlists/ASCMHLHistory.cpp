#include "hashlists/ASCMHLHistory.h"

#include <limits>

#include "base/FileIO.h"
#include "base/Utf8.h"
#include "hashlists/ASCMHLGeneration.h"
#include "hashlists/ASCMHLIgnore.h"

namespace marlox::ASCMHL {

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
            reading.records.insert(entry.rel + '\0' + entry.hash);
            reading.recordedRels.insert(entry.rel);
        }
        for (const auto& entry : generation->failedEntries) reading.recordedRels.insert(entry.rel);
    }
    return reading;
}

}  // namespace marlox::ASCMHL
