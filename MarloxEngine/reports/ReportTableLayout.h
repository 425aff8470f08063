#pragma once
// The columns of the day report's two tables: the files table (one row per copied file) and the
// transfer table (one row per transfer destination). Stored names, headings in the report
// language, alignment, and each column's width in points for a table width. Pure functions; any
// thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Language.h"

namespace marlox {

namespace ReportTransferLayout {

enum class Column : std::uint8_t { destination, status, mode, checksum, copied, skipped, excluded, failed, warn, size, duration };
inline constexpr std::array<Column, 11> allColumns{Column::destination, Column::status,   Column::mode,   Column::checksum,
                                                   Column::copied,      Column::skipped,  Column::excluded, Column::failed,
                                                   Column::warn,        Column::size,     Column::duration};

inline constexpr double destinationMinPt = 170, statusPt = 74, modePt = 70, checksumPt = 74, copiedPt = 48,
                        skippedPt = 52, excludedPt = 58, failedPt = 46, warnPt = 40, sizePt = 70, durationPt = 60;
inline constexpr double rowPaddingPt = 10;
inline constexpr double minimumWidthPt = 782;

std::string_view rawValue(Column column);
std::optional<Column> columnFromRawValue(std::string_view raw);
// The English heading, the catalogue key ("Time" for the duration column).
std::string_view headingKey(Column column);
// Rendered in the language (English fallback), then upper-cased with its locale.
std::string heading(Column column, ReportLanguage language = ReportLanguage::english());
bool isTrailing(Column column);
double baseWidth(Column column);

// Widths in points, one per column.
struct Columns {
    double destination = 0, status = 0, mode = 0, checksum = 0, copied = 0, skipped = 0, excluded = 0, failed = 0,
           warn = 0, size = 0, duration = 0;
    double width(Column column) const;
    std::vector<double> inOrder() const;
    // The widths plus the row padding at both ends.
    double total() const;
    friend bool operator==(const Columns&, const Columns&) = default;
};

// How wide a heading is: its display width (wide characters count 2) × 5.7 + 6.
double headingWidthPt(std::string_view text);
// Per column, the larger of its base width and its heading's width in the language.
Columns floors(ReportLanguage language = ReportLanguage::english());
double minimumWidthPtFor(ReportLanguage language);
// Every spare point goes to the destination column; a narrower table keeps the floors.
Columns columns(double forWidth, ReportLanguage language = ReportLanguage::english());

}  // namespace ReportTransferLayout

namespace ReportFilesLayout {

enum class Column : std::uint8_t { frame, name, size, duration, audio, checksum, destinations };
inline constexpr std::array<Column, 7> allColumns{Column::frame,    Column::name,     Column::size,        Column::duration,
                                                  Column::audio,    Column::checksum, Column::destinations};

inline constexpr double framePt = 60, nameMinPt = 132, sizePt = 62, durationPt = 56, audioPt = 46, checksumPt = 92,
                        destinationsMinPt = 180;
inline constexpr double nameShare = 0.5, destinationsShare = 0.5;
inline constexpr double rowPaddingPt = 10, columnGapPt = 9;
inline constexpr int gapCount = 6;
inline constexpr double minimumWidthPt = 702;

std::string_view rawValue(Column column);
std::optional<Column> columnFromRawValue(std::string_view raw);
std::string_view headingKey(Column column);
std::string heading(Column column, ReportLanguage language = ReportLanguage::english());
// Every column after the name is set against the trailing edge.
bool isTrailing(Column column);
double baseWidth(Column column);

struct Columns {
    double frame = 0, name = 0, size = 0, duration = 0, audio = 0, checksum = 0, destinations = 0;
    double width(Column column) const;
    std::vector<double> inOrder() const;
    // The plain sum of the widths.
    double total() const;
    friend bool operator==(const Columns&, const Columns&) = default;
};

Columns floors(ReportLanguage language = ReportLanguage::english());
// The floors plus the row padding and the gaps between columns.
double minimumWidthPtFor(ReportLanguage language);
// Spare width goes half to the name and half to the destinations; a narrower table keeps the floors.
Columns columns(double forWidth, ReportLanguage language = ReportLanguage::english());

}  // namespace ReportFilesLayout

}  // namespace marlox
