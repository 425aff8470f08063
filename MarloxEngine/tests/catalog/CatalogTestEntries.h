#pragma once
// Catalog entries made in a line for the tables of the catalog tests.
#include <optional>
#include <string>

#include "base/PathText.h"
#include "catalog/CatalogRecords.h"

namespace marlox::test {

struct EntrySpec {
    std::string rel;
    std::string drive = "Drive A";
    std::string finishedAt = "2024-03-01T10:00:00Z";
    std::string day = "2024-03-01";
    std::optional<std::string> uuid = std::nullopt;
    std::optional<std::string> sourceRel = std::nullopt;
    std::string transferId = "T1";
};

inline CatalogEntry entry(const EntrySpec& s) {
    CatalogEntry e;
    e.rel = s.rel;
    e.name = PathText::lastComponent(s.rel);
    e.sourceRel = s.sourceRel;
    e.location.day = s.day;
    e.location.transferId = s.transferId;
    e.location.destName = s.drive;
    e.location.destPath = "/media/" + s.drive;
    e.location.destRoot = "/media/" + s.drive;
    e.location.destVolumeUUID = s.uuid;
    e.location.label = "A001";
    e.location.sourceName = "A001";
    e.location.finishedAt = s.finishedAt;
    e.location.state = "done";
    e.location.mode = "pro";
    return e;
}

}  // namespace marlox::test
