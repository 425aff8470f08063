#pragma once
// What every editorial export of a camera report returns (ALE, CSV, FCP7 XML, FCPXML): the
// document and what it could not state exactly, with the sentences that tell the user why.
// A plain value; the sentences read the application's string catalogue when asked; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace marlox {

struct CameraTableExport {
    std::string text;                  // the whole document
    std::vector<std::string> columns;  // as listed; empty for the XML exports
    std::int64_t rowCount = 0;         // clips written
    double frameRate = 0;              // the rate written at; 0 for a CSV without one
    std::string videoFormat;
    std::int64_t clipsWithoutTimecode = 0;
    std::int64_t clipsAtForeignRate = 0;
    std::int64_t clipsWithDowngradedDropFrame = 0;
    std::int64_t clipsWithUnreadableTimecode = 0;
    std::int64_t imageSequencesExcluded = 0;

    friend bool operator==(const CameraTableExport&, const CameraTableExport&) = default;

    // After an ALE or CSV: which clips have empty timecode cells or were logged non-drop, and why;
    // none when every count is 0.
    std::optional<std::string> disclosure() const;
    // After an FCPXML or FCP7 XML: which clips start at zero or non-drop, and the image sequences
    // left out; none when every count is 0.
    std::optional<std::string> nleDisclosure() const;
};

}  // namespace marlox
