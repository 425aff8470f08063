#pragma once
// The camera report: one self-contained HTML document (styles, logo and frames inside) of a card
// or folders, in the page chrome every printed document shares: header, production block, stat
// tiles, a banner when the report is incomplete, a contact sheet and every shoot day with its
// reels and clips. Pure function of its arguments and the moment given; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/CameraLook.h"
#include "media/CameraReportModel.h"
#include "reports/CameraReportBlocks.h"
#include "reports/ReportBranding.h"
#include "reports/ReportPageSize.h"
#include "text/Clock.h"
#include "text/Language.h"

namespace marlox::CameraReport {

// The most unreadable places the banner names.
inline constexpr std::size_t scanFailureLineLimit = 8;

struct DocumentOptions {
    ReportBranding branding;
    std::optional<std::string> logoPNGBase64;  // the user's own logo; none or empty: the lockup
    Thumbnails thumbnails;
    std::int64_t thumbnailCount = 0;                   // frames per clip; 0 or less: no contact sheet, no filmstrips
    std::optional<CameraLook> look;                    // names the contact sheet's look
    std::optional<std::string> lutName;                // the look's name when `look` gives none
    std::map<std::string, std::string> reelLookNames;  // reel name to the name of its own look
    std::string appVersion;
    ReportPageSize pageSize = ReportPageSize::usLetter;
    ClockFormat clock = ClockFormat::twentyFourHour;
    ReportLanguage language = ReportLanguage::english();
};

// The header and the footer show `generatedAt`.
std::string renderHTML(const CameraReportModel& model, const DocumentOptions& options, Moment generatedAt);

// The banner's lines: clips past the metadata cap, clips past the thumbnail cap, then the
// unreadable places; none for a complete report.
std::vector<std::string> capSummaryLines(const CameraReportModel& model, ReportLanguage language);
// A heading line and the first scanFailureLineLimit places ("rel: why"), then how many more.
std::vector<std::string> scanFailureLines(const CameraReportModel& model, ReportLanguage language);
// The stylesheet of the camera report's own sections.
std::string cameraCSS();

}  // namespace marlox::CameraReport
