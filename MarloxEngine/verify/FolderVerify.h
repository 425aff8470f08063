#pragma once
// Verifying a folder against its records: every listed file is read again from the medium and
// its digest compared with the recorded one; files the records do not list are extra, the
// records themselves sidecars, the receipts and records this system leaves beside footage
// passed over, and a missing file whose bytes turn up under another name is renamed. Only a record that cannot be used throws; every problem with one file is in the
// result. Synchronous on the caller's thread; only a batch of reads fans out.
#include <filesystem>
#include <optional>

#include "verify/VerifyResults.h"

namespace marlox::VerifyFolder {

// The most extra files the search for renamed files reads.
inline constexpr std::size_t renameSearchCap = 512;

// Without a manifest the folder's own records are discovered (their failures are thrown). Without
// a width the folder's storage medium decides it; a given width is kept between 1 and
// maxHashWidth. Throws Failure.
Result verify(const std::filesystem::path& folder, const std::optional<DiscoveredManifest>& manifest, bool noCache,
              std::optional<int> hashWidth, const ShouldCancel& shouldCancel, const OnProgress& onProgress);

}  // namespace marlox::VerifyFolder
