#pragma once
// The destination drives of a catalog, newest first with their file counts, sizes and days;
// the files delivered to one drive; and where a file lies inside its transfer's folder. Pure
// functions over values; any thread.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/CatalogRecords.h"

namespace marlox::Catalog {

// One summary per drive key, latest last day first, then by name in file-manager order; ties
// keep their order of first appearance. A drive takes the name of its newest delivery.
std::vector<DriveSummary> drives(const CatalogIndex& index);
// The entries whose drive key is exactly `key`, in index order.
std::vector<CatalogEntry> entries(const CatalogIndex& index, std::string_view onDriveKey);
// The entry's path below its transfer's folder: rel without the folder the transfer made.
std::string pathInTransfer(const CatalogEntry& entry);

}  // namespace marlox::Catalog
