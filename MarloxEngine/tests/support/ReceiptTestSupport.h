#pragma once
// A small, valid transfer record for receipt tests to vary.
#include <string>

#include "records/TransferLog.h"

namespace marlox::test {

inline TransferLog receiptRecord(std::string id = "8F1C2A3B-0000-4000-8000-00000000A001") {
    TransferLog r;
    r.version = "9.7.1";
    r.os = "Debian 12";
    r.id = std::move(id);
    r.state = "done";
    r.mode = "pro";
    r.checksumAlgo = "xxh128";
    r.effectiveDate = "2025-03-01T10:00:00Z";
    r.sourceName = "A001";
    r.sourcePath = "/media/ana/A001";
    r.destRoot = "/media/ana/T7";
    r.destFolder = "A001";
    r.destPath = "/media/ana/T7/A001";
    r.folderFormat = "{Source Name}";
    r.startedAt = "2025-03-01T10:00:00Z";
    r.finishedAt = "2025-03-01T10:02:03Z";
    r.copyMs = 100000;
    r.verifyMs = 23000;
    r.durationMs = 123000;
    r.totalFiles = 2;
    r.copiedFiles = 2;
    r.totalBytes = 3000000;
    r.copiedBytes = 3000000;
    r.transferred = {"A001/clip1.mov", "A001/clip2.mov"};
    r.manifestRequested = true;
    return r;
}

}  // namespace marlox::test
