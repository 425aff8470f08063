#include "hashlists/ASCMHLHistory.h"

#include "hashlists/ASCMHLGeneration.h"

namespace marlox::ASCMHL {

HistoryReading readHistory(const std::filesystem::path& historyFolder, const std::vector<ChainRef>& refs) {
    HistoryReading reading;
    for (const ChainRef& ref : refs) {
        // A reference is hostile input: it may only name a file inside the history folder.
        if (!ref.isPlainFileName()) continue;
        const auto generation = parseGenerationAt(historyFolder / ref.path);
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
