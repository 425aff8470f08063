#include "reports/ReportFiles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "media/Sequences.h"
#include "model/CopyMode.h"
#include "reports/ReportChrome.h"
#include "reports/ReportTableLayout.h"
#include "text/ByteFormat.h"
#include "text/DisplayWidth.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::Report {

using ReportChrome::htmlEscape;

namespace {

constexpr std::array<double, 7> kFileBaseWidths{50, 370, 44, 26, 26, 70, 78};
constexpr double kFilePadding = 12;
constexpr std::size_t kNameColumn = 1;
constexpr double kNameFloor = 200;

using ReportChrome::tr;

std::string upper(std::string_view text, ReportLanguage language) {
    return UnicodeText::uppercased(text, language.locale());
}

std::string lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string joined(std::string_view folder, std::string_view rel) {
    if (folder.empty()) return std::string(rel);
    std::string out(folder);
    if (!out.ends_with('/')) out += '/';
    return out + std::string(rel);
}

// Halves away from zero, to hundredths; whole values without a fraction.
std::string cssNumber(double value) {
    const double rounded = std::round(value * 100.0) / 100.0;
    if (rounded == std::floor(rounded)) return fmt::format("{}", static_cast<long long>(rounded));
    return fmt::format("{:g}", rounded);
}

}  // namespace

std::string_view accentRawValue(FileRow::Accent accent) {
    switch (accent) {
    case FileRow::Accent::plain: return "";
    case FileRow::Accent::ok: return "ok";
    case FileRow::Accent::warn: return "warn";
    }
    return "";
}

std::optional<FileRow::Accent> accentFromRawValue(std::string_view raw) {
    for (const auto accent : {FileRow::Accent::plain, FileRow::Accent::ok, FileRow::Accent::warn})
        if (accentRawValue(accent) == raw) return accent;
    return std::nullopt;
}

double estimatedWidth(std::string_view text) { return DisplayWidth::of(text) * 5.44; }

std::string thumbnailKey(std::string_view root, std::string_view rel) {
    return std::string(root) + std::string(1, '\0') + std::string(rel);
}

std::string digestPrefix(std::string_view digest) { return UnicodeText::prefixCharacters(digest, 12); }

std::int64_t fileCount(const std::vector<FileRow>& rows) {
    std::int64_t total = 0;
    for (const FileRow& row : rows) total += row.fileCount;
    return total;
}

std::pair<std::string, FileRow::Accent> deliveryLabel(const DayReport::Entry& entry, ReportLanguage language) {
    const std::string copied = tr("Copied", {}, language);
    if (entry.state == "done") {
        if (!entry.algo) return {copied, FileRow::Accent::plain};
        const RecordedMode mode = RecordedMode::read(entry.mode);
        if (const auto current = mode.current()) {
            if (*current == CopyMode::source)
                return {copied + " \u00B7 " + tr("Size check", {}, language), FileRow::Accent::plain};
            if (*current == CopyMode::pro) return {tr("Verified", {}, language), FileRow::Accent::ok};
        } else if (const auto* retired = std::get_if<RetiredCopyMode>(&mode.value());
                   retired && *retired == RetiredCopyMode::secure) {
            return {tr("Verified", {}, language), FileRow::Accent::ok};
        }
        return {copied, FileRow::Accent::plain};
    }
    if (entry.state == "canceled" || entry.state == "failed") return {copied, FileRow::Accent::warn};
    return {copied, FileRow::Accent::plain};
}

std::string destinationLabel(const DayReport::Entry& entry, ReportLanguage language) {
    return entry.destVolume ? entry.destVolume->displayName(language) : entry.destName;
}

std::string destinationKey(const DayReport::SourceSection& section, ReportLanguage language) {
    std::string out;
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
        if (i > 0) out += " \u00B7 ";
        out += "D" + std::to_string(i + 1) + " " + destinationLabel(section.entries[i], language);
    }
    return out;
}

std::vector<FileRow> fileRows(const DayReport::SourceSection& section, ReportLanguage language) {
    std::vector<std::string> order;
    std::unordered_map<std::string, FileRow> rows;
    // Absolute delivered path → the card-relative path it came from, across the section, so a
    // cascade copy lands on the row of its first copy.
    std::unordered_map<std::string, std::string> cardPathOf;

    for (std::size_t i = 0; i < section.entries.size(); ++i) {
        const DayReport::Entry& entry = section.entries[i];
        const auto [status, accent] = deliveryLabel(entry, language);
        const std::string dest = destinationLabel(entry, language);

        std::unordered_map<std::string, std::string> cardKeyOf;
        for (const DeliveredName& delivered : entry.deliveredNames) {
            std::string resolved = delivered.sourceRel;
            if (entry.cascadeVia) {
                for (std::size_t earlier = 0; earlier < i; ++earlier) {
                    const auto hit = cardPathOf.find(joined(section.entries[earlier].destPath, delivered.sourceRel));
                    if (hit != cardPathOf.end()) {
                        resolved = hit->second;
                        break;
                    }
                }
            }
            cardKeyOf[delivered.rel] = "card:" + resolved;
            cardPathOf[joined(entry.destRoot.empty() ? entry.destPath : entry.destRoot, delivered.rel)] = resolved;
        }
        const auto keyOf = [&](const std::string& rel) {
            const auto hit = cardKeyOf.find(rel);
            return hit != cardKeyOf.end() ? hit->second : "leaf:" + lastComponent(rel);
        };

        for (const std::string& rel : entry.transferredRels) {
            const std::string key = keyOf(rel);
            auto [row, made] = rows.try_emplace(key);
            if (made) {
                order.push_back(key);
                row->second.name = lastComponent(rel);
                row->second.rel = rel;
            }
            row->second.deliveries.push_back({dest, status, accent, static_cast<int>(i)});
        }
        for (const ClipInfo& clip : entry.clips) {
            const auto row = rows.find(keyOf(clip.rel));
            if (row == rows.end()) continue;
            if (!row->second.clip) {
                row->second.clip = clip;
                row->second.clipRoot = entry.destRoot;
            }
            if (!row->second.size) row->second.size = clip.sizeBytes;
        }
        for (const ChecksumEntry& sum : entry.checksums) {
            const auto row = rows.find(keyOf(sum.rel));
            if (row == rows.end()) continue;
            if (!row->second.digest) row->second.digest = sum.hash;
            if (!row->second.size && sum.size > 0) row->second.size = sum.size;
        }
    }

    std::vector<FileRow> out;
    out.reserve(order.size());
    for (const std::string& key : order) out.push_back(std::move(rows.at(key)));
    return collapseSequences(out, language);
}

std::vector<FileRow> collapseSequences(const std::vector<FileRow>& rows, ReportLanguage language) {
    std::vector<Sequences::File> files;
    files.reserve(rows.size());
    for (const FileRow& row : rows) files.push_back({row.rel, row.size.value_or(0)});
    const Sequences::Grouping grouping = Sequences::group(files);
    if (grouping.sequences.empty()) return rows;

    std::unordered_map<Sequences::Key, std::size_t> sequenceOf;
    for (std::size_t s = 0; s < grouping.sequences.size(); ++s) sequenceOf.emplace(grouping.sequences[s].key, s);
    std::vector<std::vector<std::pair<std::int64_t, std::size_t>>> members(grouping.sequences.size());
    std::vector<std::optional<std::size_t>> memberOf(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto key = Sequences::key(rows[r].rel);
        if (!key) continue;
        const auto found = sequenceOf.find(*key);
        const auto member = Sequences::member(lastComponent(rows[r].rel));
        if (found == sequenceOf.end() || !member) continue;
        members[found->second].emplace_back(member->frame, r);
        memberOf[r] = found->second;
    }

    std::vector<FileRow> out;
    std::vector<bool> folded(grouping.sequences.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (!memberOf[r]) {
            out.push_back(rows[r]);
            continue;
        }
        const std::size_t s = *memberOf[r];
        if (folded[s]) continue;
        folded[s] = true;
        auto sorted = members[s];
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        const Sequences::FrameSequence& sequence = grouping.sequences[s];
        FileRow row;
        row.name = sequence.displayName();
        row.rel = rows[sorted.front().second].rel;
        row.fileCount = 0;
        std::vector<std::set<std::int64_t>> framesByDelivery;
        for (const auto& [frame, index] : sorted) {
            const FileRow& memberRow = rows[index];
            if (memberRow.size) row.size = row.size.value_or(0) + *memberRow.size;
            row.fileCount += memberRow.fileCount;
            for (const FileRow::Delivery& delivery : memberRow.deliveries) {
                auto slot = std::find_if(row.deliveries.begin(), row.deliveries.end(),
                                         [&](const auto& d) { return d.index == delivery.index; });
                if (slot == row.deliveries.end()) {
                    row.deliveries.push_back(delivery);
                    framesByDelivery.emplace_back();
                    slot = row.deliveries.end() - 1;
                }
                framesByDelivery[static_cast<std::size_t>(slot - row.deliveries.begin())].insert(frame);
            }
        }
        for (std::size_t d = 0; d < row.deliveries.size(); ++d) {
            if (sequence.gaps(framesByDelivery[d]).empty()) continue;
            row.deliveries[d].status = sequence.coverageText(framesByDelivery[d]).text(language);
            row.deliveries[d].accent = FileRow::Accent::warn;
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::string thumbnailCellHTML(const FileRow& row, const std::map<std::string, std::string>& thumbnails,
                              bool withinCap) {
    static const std::string none = "<span class=\"f-thumb f-thumb--none\"></span>";
    if (!withinCap) return none;
    const std::string& base = row.clip ? row.clip->rel : row.rel;
    for (const std::string& key : {thumbnailKey(row.clipRoot, base), base, row.rel}) {
        const auto hit = thumbnails.find(key);
        if (hit == thumbnails.end()) continue;
        if (hit->second.empty()) return none;
        return "<img class=\"f-thumb\" src=\"" + htmlEscape(ReportChrome::imageDataURI(hit->second)) + "\" alt=\"\" />";
    }
    return none;
}

std::vector<double> fitColumnWidths(const std::vector<double>& base, const std::vector<double>& minimums,
                                    std::size_t flexible, double floor) {
    std::vector<double> out(base.size());
    double grown = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (i == flexible) continue;
        const double minimum = i < minimums.size() ? std::ceil(minimums[i]) : 0;
        out[i] = std::max(base[i], minimum);
        grown += out[i] - base[i];
    }
    if (flexible < base.size()) out[flexible] = std::max(base[flexible] - grown, floor);
    return out;
}

std::string colgroupHTML(const std::vector<double>& widths, double padding) {
    std::string out = "<colgroup>";
    for (std::size_t i = 0; i < widths.size(); ++i)
        out += "<col style=\"width:" + cssNumber(widths[i] + (i + 1 < widths.size() ? padding : 0)) + "px\">";
    return out + "</colgroup>";
}

std::string filesColgroupHTML(ReportLanguage language, const std::vector<FileRow>& rows, const TextWidth& width) {
    const std::vector<double> base(kFileBaseWidths.begin(), kFileBaseWidths.end());
    if (language == ReportLanguage::english()) return colgroupHTML(base, kFilePadding);
    std::vector<double> minimums;
    for (const auto column : ReportFilesLayout::allColumns)
        minimums.push_back(width(upper(tr(std::string(ReportFilesLayout::headingKey(column)), {}, language), language)));
    std::set<std::string> statuses;
    for (const FileRow& row : rows)
        for (const FileRow::Delivery& delivery : row.deliveries) statuses.insert(delivery.status);
    double widest = 0;
    for (const std::string& status : statuses) widest = std::max(widest, width(upper(status, language)) * 1.125);
    minimums.back() = std::max(minimums.back(), 30 + widest);
    return colgroupHTML(fitColumnWidths(base, minimums, kNameColumn, kNameFloor), kFilePadding);
}

std::string fmtClipDur(double seconds) {
    const auto whole = static_cast<long long>(std::round(seconds));
    return fmt::format("{}:{:02d}", whole / 60, whole % 60);
}

std::string filesMoreNote(std::int64_t hidden, ReportLanguage language) {
    return tr("+%lld more files not shown: the full list is in this transfer's JSON log", {hidden}, language);
}

std::optional<std::string> filesMoreNote(const std::vector<FileRow>& rows, std::int64_t shown,
                                         ReportLanguage language) {
    shown = std::max<std::int64_t>(shown, 0);
    if (shown >= static_cast<std::int64_t>(rows.size())) return std::nullopt;
    std::int64_t hidden = 0;
    for (auto it = rows.begin() + shown; it != rows.end(); ++it) hidden += it->fileCount;
    return filesMoreNote(hidden, language);
}

std::string filesHTML(const DayReport::SourceSection& section,
                      const std::map<std::string, std::string>& thumbnailBase64, int thumbCap, ReportLanguage language,
                      const TextWidth& width) {
    const std::vector<FileRow> rows = fileRows(section, language);
    if (rows.empty()) return {};
    std::string out = "    <div class=\"files\">\n";
    out += ReportChrome::sectionLabelHTML(
        tr("Files", {}, language), "<span class=\"sl-t\">" + htmlEscape(destinationKey(section, language)) + "</span>",
        language);
    out += "      <div class=\"tbl-wrap\"><table class=\"files-tbl\">" + filesColgroupHTML(language, rows, width) +
           "<thead><tr>";
    constexpr auto& columns = ReportFilesLayout::allColumns;
    for (std::size_t h = 0; h < columns.size(); ++h) {
        const char* open = h < 2 ? "<th>" : h + 1 < columns.size() ? "<th class=\"num\">" : "<th class=\"num end\">";
        out += open + htmlEscape(tr(std::string(ReportFilesLayout::headingKey(columns[h])), {}, language)) + "</th>";
    }
    out += "</tr></thead><tbody>";

    int images = 0;
    const std::size_t shown = std::min(rows.size(), filesTableRowCap);
    for (std::size_t r = 0; r < shown; ++r) {
        const FileRow& row = rows[r];
        const std::string thumb = thumbnailCellHTML(row, thumbnailBase64, images < thumbCap);
        if (thumb.starts_with("<img")) ++images;
        out += "<tr><td class=\"f-g\">" + thumb + "</td>";
        out += "<td class=\"f-n mono\" title=\"" + htmlEscape(row.rel) + "\">" + htmlEscape(row.name) + "</td>";
        out += "<td class=\"mono num dim\">" + (row.size ? htmlEscape(ByteFormat::human(*row.size)) : std::string()) +
               "</td>";
        out += "<td class=\"mono num dim\">" +
               (row.clip && row.clip->durationSec ? htmlEscape(fmtClipDur(*row.clip->durationSec)) : std::string()) +
               "</td>";
        out += "<td class=\"mono num dim\">" +
               (row.clip && row.clip->audioChannels ? htmlEscape(tr("%lld ch", {*row.clip->audioChannels}, language))
                                                    : std::string()) +
               "</td>";
        out += "<td class=\"mono num faint\">" + (row.digest ? htmlEscape(digestPrefix(*row.digest)) : std::string()) +
               "</td>";
        out += "<td class=\"f-d end\">";
        for (const FileRow::Delivery& delivery : row.deliveries) {
            const std::string_view accent =
                delivery.accent == FileRow::Accent::plain ? "plain" : accentRawValue(delivery.accent);
            out += "<span class=\"d-row\"><span class=\"d-key\">D" + std::to_string(delivery.index + 1) + "</span>";
            if (delivery.accent == FileRow::Accent::ok) out += ReportChrome::tickSVG();
            out += "<span class=\"d-st " + std::string(accent) + "\">" + htmlEscape(delivery.status) + "</span></span>";
        }
        out += "</td></tr>";
    }
    out += "</tbody></table></div>\n";
    if (const auto note = filesMoreNote(rows, static_cast<std::int64_t>(shown), language))
        out += "      <div class=\"files-more\">" + htmlEscape(*note) + "</div>\n";
    return out + "    </div>\n";
}

}  // namespace marlox::Report
