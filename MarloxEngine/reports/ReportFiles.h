#pragma once
// The files table of a report's source section: one row per source file with its size, clip
// facts, digest, thumbnail and one delivery line per destination, numbered image sequences
// folded into one row, at most 200 rows. Also the column-width helpers both report tables
// use. Pure functions; any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/ClipMeta.h"
#include "reports/DayReport.h"
#include "text/Language.h"

namespace marlox::Report {

struct FileRow {
    enum class Accent { plain, ok, warn };

    struct Delivery {
        std::string dest;    // the destination's label
        std::string status;  // status word or coverage sentence
        Accent accent = Accent::plain;
        int index = 0;  // the entry's position in the section, from 0
        friend bool operator==(const Delivery&, const Delivery&) = default;
    };

    std::string name;
    std::string rel;
    std::optional<ClipInfo> clip;
    std::optional<std::string> digest;
    std::optional<std::int64_t> size;
    std::vector<Delivery> deliveries;
    std::int64_t fileCount = 1;  // a folded sequence stands for many
    std::string clipRoot;        // destination root of the clip facts, for the thumbnail key

    friend bool operator==(const FileRow&, const FileRow&) = default;
};

// Stored form: "", "ok", "warn"; none for anything else.
std::string_view accentRawValue(FileRow::Accent accent);
std::optional<FileRow::Accent> accentFromRawValue(std::string_view raw);

inline constexpr std::size_t filesTableRowCap = 200;

// Width of a text as set in a table heading or status, in CSS pixels. The report takes it
// through this seam so a measuring engine can stand in for the estimate.
using TextWidth = std::function<double(std::string_view)>;
// 5.44 px per monospaced display column (wide characters count two).
double estimatedWidth(std::string_view text);

// root, U+0000, rel.
std::string thumbnailKey(std::string_view root, std::string_view rel);
// The first 12 characters.
std::string digestPrefix(std::string_view digest);
std::int64_t fileCount(const std::vector<FileRow>& rows);

// "Copied", "Copied · Size check" or "Verified", with its accent.
std::pair<std::string, FileRow::Accent> deliveryLabel(const DayReport::Entry& entry, ReportLanguage language);
// The destination's name as people know it: the volume's name, its kind, or the folder name.
std::string destinationLabel(const DayReport::Entry& entry, ReportLanguage language);
// "D1 <label> · D2 <label> …" for the section's entries.
std::string destinationKey(const DayReport::SourceSection& section, ReportLanguage language);

// One row per delivered source file, in order of first delivery, sequences folded.
std::vector<FileRow> fileRows(const DayReport::SourceSection& section, ReportLanguage language);
std::vector<FileRow> collapseSequences(const std::vector<FileRow>& rows, ReportLanguage language);

// The files part of a section; empty when the section delivered nothing.
std::string filesHTML(const DayReport::SourceSection& section,
                      const std::map<std::string, std::string>& thumbnailBase64, int thumbCap, ReportLanguage language,
                      const TextWidth& width = estimatedWidth);
std::string thumbnailCellHTML(const FileRow& row, const std::map<std::string, std::string>& thumbnails, bool withinCap);
std::string filesColgroupHTML(ReportLanguage language, const std::vector<FileRow>& rows,
                              const TextWidth& width = estimatedWidth);

// Columns grow to their minimums; the flexible one gives that growth back, down to `floor`.
std::vector<double> fitColumnWidths(const std::vector<double>& base, const std::vector<double>& minimums,
                                    std::size_t flexible, double floor);
// `padding` is added to every column but the last.
std::string colgroupHTML(const std::vector<double>& widths, double padding);

// "1:15"; minutes are not capped at 59.
std::string fmtClipDur(double seconds);
std::string filesMoreNote(std::int64_t hidden, ReportLanguage language);
// None when every row is shown.
std::optional<std::string> filesMoreNote(const std::vector<FileRow>& rows, std::int64_t shown, ReportLanguage language);

}  // namespace marlox::Report
