#include "reports/ReportTableLayout.h"

#include <algorithm>

#include "text/DisplayWidth.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox {

namespace {

// One column of a table: stored name, English heading, base width and its field in the widths.
template <class Columns> struct Row {
    std::string_view raw;
    std::string_view heading;
    double base;
    double Columns::*field;
};

std::string renderedHeading(std::string_view key, ReportLanguage language) {
    return UnicodeText::uppercased(EngineText(std::string(key), {}).text(language), language.locale());
}

// What both tables do alike, over their own rows (indexed by column).
template <class Column, class Columns, std::size_t N> struct Table {
    const std::array<Row<Columns>, N>& rows;
    const std::array<Column, N>& order;

    const Row<Columns>& row(Column c) const { return rows[static_cast<std::size_t>(c)]; }
    std::optional<Column> fromRaw(std::string_view raw) const {
        for (Column c : order)
            if (row(c).raw == raw) return c;
        return std::nullopt;
    }
    std::vector<double> inOrder(const Columns& columns) const {
        std::vector<double> out;
        for (Column c : order) out.push_back(columns.*row(c).field);
        return out;
    }
    double sum(const Columns& columns) const {
        double total = 0;
        for (double w : inOrder(columns)) total += w;
        return total;
    }
    Columns floors(ReportLanguage language) const {
        Columns out;
        for (Column c : order)
            out.*row(c).field =
                std::max(row(c).base, ReportTransferLayout::headingWidthPt(renderedHeading(row(c).heading, language)));
        return out;
    }
};

namespace TransferRows {
using namespace ReportTransferLayout;
constexpr std::array<Row<Columns>, 11> rows{{
    {"destination", "Destination", destinationMinPt, &Columns::destination},
    {"status", "Status", statusPt, &Columns::status},
    {"mode", "Mode", modePt, &Columns::mode},
    {"checksum", "Checksum", checksumPt, &Columns::checksum},
    {"copied", "Copied", copiedPt, &Columns::copied},
    {"skipped", "Skipped", skippedPt, &Columns::skipped},
    {"excluded", "Excluded", excludedPt, &Columns::excluded},
    {"failed", "Failed", failedPt, &Columns::failed},
    {"warn", "Warn", warnPt, &Columns::warn},
    {"size", "Size", sizePt, &Columns::size},
    {"duration", "Time", durationPt, &Columns::duration},
}};
constexpr Table<Column, Columns, 11> table{rows, allColumns};
}  // namespace TransferRows

namespace FilesRows {
using namespace ReportFilesLayout;
constexpr std::array<Row<Columns>, 7> rows{{
    {"frame", "Frame", framePt, &Columns::frame},
    {"name", "Name", nameMinPt, &Columns::name},
    {"size", "Size", sizePt, &Columns::size},
    {"duration", "Dur", durationPt, &Columns::duration},
    {"audio", "Audio", audioPt, &Columns::audio},
    {"checksum", "Checksum", checksumPt, &Columns::checksum},
    {"destinations", "Destinations", destinationsMinPt, &Columns::destinations},
}};
constexpr Table<Column, Columns, 7> table{rows, allColumns};
// Row padding at both ends and the gaps between the seven columns.
constexpr double fixedExtra = 2 * rowPaddingPt + gapCount * columnGapPt;
}  // namespace FilesRows

}  // namespace

namespace ReportTransferLayout {

using TransferRows::table;

std::string_view rawValue(Column column) { return table.row(column).raw; }
std::optional<Column> columnFromRawValue(std::string_view raw) { return table.fromRaw(raw); }
std::string_view headingKey(Column column) { return table.row(column).heading; }
std::string heading(Column column, ReportLanguage language) { return renderedHeading(headingKey(column), language); }
bool isTrailing(Column column) { return column >= Column::copied; }
double baseWidth(Column column) { return table.row(column).base; }

double Columns::width(Column column) const { return this->*table.row(column).field; }
std::vector<double> Columns::inOrder() const { return table.inOrder(*this); }
double Columns::total() const { return table.sum(*this) + 2 * rowPaddingPt; }

double headingWidthPt(std::string_view text) { return DisplayWidth::of(text) * 5.7 + 6; }
Columns floors(ReportLanguage language) { return table.floors(language); }
double minimumWidthPtFor(ReportLanguage language) { return floors(language).total(); }

Columns columns(double forWidth, ReportLanguage language) {
    Columns out = floors(language);
    out.destination += std::max(forWidth - out.total(), 0.0);
    return out;
}

}  // namespace ReportTransferLayout

namespace ReportFilesLayout {

using FilesRows::fixedExtra;
using FilesRows::table;

std::string_view rawValue(Column column) { return table.row(column).raw; }
std::optional<Column> columnFromRawValue(std::string_view raw) { return table.fromRaw(raw); }
std::string_view headingKey(Column column) { return table.row(column).heading; }
std::string heading(Column column, ReportLanguage language) { return renderedHeading(headingKey(column), language); }
bool isTrailing(Column column) { return column > Column::name; }
double baseWidth(Column column) { return table.row(column).base; }

double Columns::width(Column column) const { return this->*table.row(column).field; }
std::vector<double> Columns::inOrder() const { return table.inOrder(*this); }
double Columns::total() const { return table.sum(*this); }

Columns floors(ReportLanguage language) { return table.floors(language); }
double minimumWidthPtFor(ReportLanguage language) { return floors(language).total() + fixedExtra; }

Columns columns(double forWidth, ReportLanguage language) {
    Columns out = floors(language);
    const double usable = std::max(forWidth, out.total() + fixedExtra) - fixedExtra;
    const double spare = std::max(usable - out.total(), 0.0);
    out.name += spare * nameShare;
    out.destinations += spare * destinationsShare;
    return out;
}

}  // namespace ReportFilesLayout

}  // namespace marlox
