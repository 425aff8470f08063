#pragma once
// Camera names for clips whose own metadata names none, taken from the destination-folder
// records (.marlox-card.json) found in the report's roots and the folders below them. The
// deepest folder holding a clip decides. Collecting blocks on file-system reads; the overlay is
// an immutable value afterwards and may be shared between threads.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/CameraReportModel.h"
#include "media/MediaScan.h"

namespace marlox::MediaScan {

struct CardCameraOverlay {
    struct Record {
        std::string dirPrefix;  // the folder, links resolved, always ending in "/"
        std::optional<std::string> brand;  // trimmed; may be present and empty
        std::optional<std::string> model;  // trimmed; never empty, never the brand again

        friend bool operator==(const Record&, const Record&) = default;
    };

    std::vector<Record> records;  // in the order read

    bool isEmpty() const { return records.empty(); }
    // The record of the deepest folder holding the file, the first read on a tie; none when no
    // record's folder holds it.
    std::optional<Record> camera(std::string_view clipPath) const;
    // The model with each absent camera make and model filled from the clip's record; present
    // values stay.
    CameraReportModel apply(CameraReportModel model) const;

    friend bool operator==(const CardCameraOverlay&, const CardCameraOverlay&) = default;
};

// Reads the record of each root, then of at most `dirLimit` folders below the roots in all
// (depth first, hidden and housekeeping folders not entered). Never fails: a record that is
// missing, unreadable or not a destination-folder record adds nothing.
CardCameraOverlay cardCameraOverlay(const std::vector<std::filesystem::path>& roots, int dirLimit,
                                    const ScanFileSystem& fileSystem = ScanFileSystem());

}  // namespace marlox::MediaScan
