#include "reports/ReportALE.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "base/Overloaded.h"
#include "reports/CameraMetaRows.h"
#include "reports/EditorialTimecode.h"
#include "text/Clock.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox {

std::string_view rawValue(ALEOptions::TapeSource tape) {
    return tape == ALEOptions::TapeSource::reel ? "reel" : "clipName";
}

std::optional<ALEOptions::TapeSource> tapeSourceFromRawValue(std::string_view text) {
    if (text == "reel") return ALEOptions::TapeSource::reel;
    if (text == "clipName") return ALEOptions::TapeSource::clipName;
    return std::nullopt;
}

namespace ReportALE {

namespace {

constexpr std::string_view optionalColumns[] = {"Camroll",    "Manufacturer", "Camera Type",
                                                "Source Resolution", "Video Codec", "FPS",
                                                "Shoot Date", "File Size",    "Source File Path"};

bool notBlank(std::string_view text) { return !UnicodeText::trimHorizontal(text).empty(); }

// The order the camera report lists its settings in, taken once from a clip with every one set.
const std::vector<std::string>& extendedColumnOrder() {
    static const std::vector<std::string> order = [] {
        ClipMetadata full;
        full.iso = 800;
        full.exposureIndex = 800;
        full.whiteBalanceKelvin = 5600;
        full.whiteBalanceTint = 1;
        full.shutterAngle = 180;
        full.shutterSpeed = "1/50";
        full.lensMake = "Lens";
        full.lensModel = "50";
        full.focalLengthMM = 50;
        full.aperture = "T2.8";
        full.ndFilter = "0.6";
        full.colorSpace = "Gamut";
        full.gamma = "Log";
        full.bitDepth = 12;
        full.audioChannels = 2;
        full.scene = "1";
        full.take = "1";
        full.slate = "1";
        std::vector<std::string> columns;
        for (auto& row : CameraReport::extendedRows(full)) columns.push_back(std::move(row.aleColumn));
        return columns;
    }();
    return order;
}

// Start, End and Duration of one clip at the table rate, counting the clip when its start
// cannot be placed.
void placeTimecode(TableRow& row, const ClipMetadata& meta, double fps, CameraTable& table) {
    const auto& start = meta.startTimecode;
    if (start && notBlank(*start) && fps > 0) {
        std::visit(Overloaded{
                       [&](const NLEExport::NoStart&) { ++table.clipsWithUnreadableTimecode; },
                       [&](const NLEExport::ForeignRate&) { ++table.clipsAtForeignRate; },
                       [&](const NLEExport::PlacedStart& placed) {
                           if (placed.downgradedDropFrame) ++table.clipsWithDowngradedDropFrame;
                           row["Start"] = timecode(placed.frame, fps, placed.dropFrame);
                           const auto length = NLEExport::durationFrames(meta.durationSec, fps);
                           if (!length || *length > INT64_MAX - placed.frame) return;
                           row["End"] = timecode(placed.frame + *length, fps, placed.dropFrame);
                           row["Duration"] = timecode(*length, fps, false);
                       },
                   },
                   NLEExport::startFrames(meta, fps));
    } else if (start && !start->empty()) {
        row["Start"] = *start;
    } else {
        ++table.clipsWithoutTimecode;
    }
}

void setIfNotBlank(TableRow& row, std::string_view column, const std::optional<std::string>& value) {
    if (value && notBlank(*value)) row.insert_or_assign(std::string(column), *value);
}

}  // namespace

CameraTableExport CameraTable::exported(std::string text, double fps, std::string videoFormat) const {
    return CameraTableExport{
        .text = std::move(text),
        .columns = columns,
        .rowCount = static_cast<std::int64_t>(rows.size()),
        .frameRate = fps,
        .videoFormat = std::move(videoFormat),
        .clipsWithoutTimecode = clipsWithoutTimecode,
        .clipsAtForeignRate = clipsAtForeignRate,
        .clipsWithDowngradedDropFrame = clipsWithDowngradedDropFrame,
        .clipsWithUnreadableTimecode = clipsWithUnreadableTimecode,
        .imageSequencesExcluded = 0,
    };
}

std::string videoFormat(const CameraReportModel& model) {
    std::map<std::int64_t, std::int64_t> counts;
    for (const auto& clip : model.allClips())
        if (clip.meta.height && *clip.meta.height > 0) ++counts[*clip.meta.height];
    std::optional<std::int64_t> height;
    std::int64_t most = 0;
    for (const auto& [h, count] : counts)  // ascending, so a tie goes to the larger height
        if (count >= most) {
            most = count;
            height = h;
        }
    if (!height) return "CUSTOM";
    switch (*height) {
        case 480: case 486: case 512: return "NTSC";
        case 576: case 608: return "PAL";
        case 720: return "720";
        case 1080: case 1088: return "1080";
        default: return "CUSTOM";
    }
}

std::string trackLetters(const ReportClip& clip) {
    switch (clip.support) {
        case ClipSupport::dng:
        case ClipSupport::imageSequence: return "V";
        case ClipSupport::audio: return "A";
        case ClipSupport::avfoundation:
        case ClipSupport::braw:
        case ClipSupport::proprietaryRaw:
        case ClipSupport::unsupported: break;
    }
    return clip.meta.audioChannels && *clip.meta.audioChannels >= 1 ? "VA" : "V";
}

CameraTable table(const CameraReportModel& model, const ALEOptions& options, double fps) {
    CameraTable table;
    std::vector<std::string> extendedMet;
    for (const auto& day : model.days)
        for (const auto& reel : day.reels)
            for (const auto& clip : reel.clips) {
                const ClipMetadata& meta = clip.meta;
                TableRow row;
                row["Name"] = clip.name;
                row["Tracks"] = trackLetters(clip);
                placeTimecode(row, meta, fps, table);
                row["Tape"] = options.tape == ALEOptions::TapeSource::reel ? reel.name : clip.name;
                row["Source File"] = clip.name;
                setIfNotBlank(row, "Camroll", reel.name);
                setIfNotBlank(row, "Manufacturer", meta.cameraMake);
                setIfNotBlank(row, "Camera Type", meta.cameraModel);
                if (meta.width && meta.height) row["Source Resolution"] = fmt::format("{}x{}", *meta.width, *meta.height);
                setIfNotBlank(row, "Video Codec", meta.codec);
                if (meta.frameRate && *meta.frameRate > 0) row["FPS"] = fmtFPS(*meta.frameRate);
                if (const auto date = meta.creationDate ? meta.creationDate : clip.fileDate)
                    row["Shoot Date"] = Clock::dayBucket(*date);
                row["File Size"] = fmt::format("{}", clip.sizeBytes);
                setIfNotBlank(row, "Source File Path", clip.rel);
                if (options.includeExtendedColumns)
                    for (auto& metaRow : CameraReport::extendedRows(meta)) {
                        if (std::find(extendedMet.begin(), extendedMet.end(), metaRow.aleColumn) == extendedMet.end())
                            extendedMet.push_back(metaRow.aleColumn);
                        row.insert_or_assign(std::move(metaRow.aleColumn), std::move(metaRow.value));
                    }
                table.rows.push_back(std::move(row));
            }

    const auto anyRowHas = [&](std::string_view column) {
        return std::any_of(table.rows.begin(), table.rows.end(), [&](const TableRow& r) { return r.contains(column); });
    };
    table.columns.assign(std::begin(coreColumns), std::end(coreColumns));
    for (const auto column : optionalColumns)
        if (anyRowHas(column)) table.columns.emplace_back(column);
    const auto& canonical = extendedColumnOrder();
    for (const auto& column : canonical)
        if (std::find(extendedMet.begin(), extendedMet.end(), column) != extendedMet.end()) table.columns.push_back(column);
    for (const auto& column : extendedMet)
        if (std::find(canonical.begin(), canonical.end(), column) == canonical.end()) table.columns.push_back(column);
    return table;
}

std::string aleCell(std::string_view text) {
    std::string cell;
    cell.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            cell += ' ';  // one character, one space
            ++i;
        } else if (c < 0x20) {
            cell += ' ';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xB0) {
            cell += " deg";
            ++i;
        } else {
            cell += static_cast<char>(c);
        }
    }
    return UnicodeText::trimHorizontal(cell);
}

std::optional<CameraTableExport> ale(const CameraReportModel& model, const ALEOptions& options) {
    const std::optional<double> fps = options.fps ? options.fps : dominantFrameRate(model);
    if (!fps || !std::isfinite(*fps) || *fps <= 0) return std::nullopt;
    const std::string format = options.videoFormat ? *options.videoFormat : videoFormat(model);
    const CameraTable table = ReportALE::table(model, options, *fps);

    std::string text = "Heading\nFIELD_DELIM\tTABS\n";
    text += "VIDEO_FORMAT\t" + format + "\n";
    text += "AUDIO_FORMAT\t" + options.audioFormat + "\n";
    text += "FPS\t" + fmtFPS(*fps) + "\n\nColumn\n";
    for (std::size_t i = 0; i < table.columns.size(); ++i) text += (i ? "\t" : "") + aleCell(table.columns[i]);
    text += "\n\nData\n";
    for (const auto& row : table.rows) {
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (i) text += '\t';
            if (const auto cell = row.find(table.columns[i]); cell != row.end()) text += aleCell(cell->second);
        }
        text += '\n';
    }
    return table.exported(std::move(text), *fps, format);
}

std::string noFrameRateReason() {
    return appText(
        "No ALE was written: not one clip in this report reported a frame rate, and an ALE without a valid FPS line "
        "is rejected by Media Composer as a timecode syntax error. Set the project frame rate and export again.");
}

}  // namespace ReportALE

}  // namespace marlox
