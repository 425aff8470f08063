#pragma once
// A logs root as real work leaves it: card A001 offloaded in Pro through the queue to two drives
// at once (records written by the record writer, each drive with its volume UUID), and around
// those records what a logs folder collects: a record filed in the next day's folder and one
// filed four days away, the same record twice, a file that does not decode, an upper-case
// ".JSON", a folder whose name is no day, and a file named like a day folder.
#include <filesystem>
#include <memory>
#include <string>

#include "QueueTestSupport.h"
#include "SampleRecord.h"
#include "queue/EngineCopyRunner.h"
#include "records/RecordFiles.h"

namespace marlox::test {

// The queue's clock: 2023-11-14 22:13:20 UTC.
inline constexpr std::string_view kOffloadDay = "2023-11-14";

struct CatalogFixture {
    Queue env{false, {}, std::make_shared<EngineCopyRunner>()};
    std::filesystem::path logs = env.dir / "logs";

    CatalogFixture() {
        env.dir.write("cards/A001/CLIPS/A001C001.MOV", std::string(2'000, 'a'));
        env.dir.write("cards/A001/CLIPS/A001C002.MOV", std::string(3'000, 'b'));
        env.uuids[env.path("drives/T7")] = "UUID-T7";
        env.uuids[env.path("drives/SSD")] = "UUID-SSD";
        TransferOptions options = plainOptions();
        options.mode = CopyMode::pro;
        options.production = {{"Production", "Night Shift"}};
        env.q().add({env.pair("A001", "T7"), env.pair("A001", "SSD")}, options);
        env.settle();

        TransferLog near = hand("NEAR-1", "2023-11-14T12:00:00Z");
        near.transferred = {"B002/B002C001.MOV"};
        filed("2023-11-15/near.json", near);
        filed("2023-11-18/far.json", hand("FAR-1", "2023-11-14T13:00:00Z"));
        // The same record a second time, under another file name.
        filed("2023-11-15/near-copy.json", near);
        env.dir.write("logs/2023-11-14/corrupt.json", "{\"id\": 12, \"state\": [");
        filed("2023-11-14/B.JSON", hand("UPPER-1", "2023-11-14T10:00:00Z"));
        filed("2025-3-1/short.json", hand("SHORT-1", "2025-03-01T10:00:00Z"));
        env.dir.write("logs/2023-11-13", "a file with a day's name");
    }

    static TransferLog hand(std::string id, std::string effective) {
        TransferLog r = sampleRecord(std::move(id));
        r.effectiveDate = std::move(effective);
        r.startedAt = r.finishedAt = r.effectiveDate;
        r.sourceName = r.destFolder = "B002";
        r.sourcePath = "/media/B002";
        r.destPath = "/media/T7/B002";
        r.destVolumeUUID = "UUID-T7";
        return r;
    }

    void filed(const std::string& rel, const TransferLog& log) { env.dir.write("logs/" + rel, *log.encoded()); }
};

}  // namespace marlox::test
