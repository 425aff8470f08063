#pragma once
// A small finished transfer record for tests of the record files and the record writer.
#include "records/TransferLog.h"

#include <string>

namespace marlox::test {

inline TransferLog sampleRecord(std::string id = "REC-1") {
    TransferLog r;
    r.version = "9.7.1";
    r.id = std::move(id);
    r.state = "done";
    r.mode = "pro";
    r.effectiveDate = "2025-03-01T10:00:00Z";
    r.sourceName = "A001";
    r.sourcePath = "/media/A001";
    r.destRoot = "/media/T7";
    r.destFolder = "A001";
    r.destPath = "/media/T7/A001";
    r.folderFormat = "{Source Name}";
    return r;
}

}  // namespace marlox::test
