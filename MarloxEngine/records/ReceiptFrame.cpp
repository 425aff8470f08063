#include "records/ReceiptFrame.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include "text/DisplayWidth.h"
#include "text/UnicodeText.h"

namespace marlox::Logs {

namespace {

constexpr std::array<std::string_view, receiptLabelCount> kLabelTexts{
    "State:",     "Written by:", "Source:",    "Volume name:", "Destination:", "Mode:",       "Hash type:",
    "Verified:",  "Fingerprints:", "Manifests:", "Preset:",    "Ingest:",      "Card:",       "Already held:",
    "Label:",     "Folder fmt:", "Rename fmt:", "Elements:",   "Production:",  "Started:",    "Finished:",
    "Duration:",  "Files:",      "Bytes:",     "Skipped:",     "Excluded:",    "Renamed:",    "Reused:",
    "Failed:",    "Warnings:",
};

// Byte offsets of the boundaries an ICU iterator finds in UTF-8 text, ends included.
std::vector<std::int32_t> boundaries(icu::BreakIterator* iterator, std::string_view text) {
    std::vector<std::int32_t> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status), &utext_close);
    if (U_FAILURE(status)) return {0, static_cast<std::int32_t>(text.size())};
    iterator->setText(utext.get(), status);
    if (U_FAILURE(status)) return {0, static_cast<std::int32_t>(text.size())};
    for (std::int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) out.push_back(at);
    return out;
}

std::vector<std::string> cut(std::string_view text, const std::vector<std::int32_t>& at) {
    std::vector<std::string> pieces;
    std::int32_t from = 0;
    for (const std::int32_t to : at) {
        if (to <= from || to >= static_cast<std::int32_t>(text.size())) continue;
        pieces.emplace_back(text.substr(from, to - from));
        from = to;
    }
    pieces.emplace_back(text.substr(from));
    return pieces;
}

std::vector<std::string> characters(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return {std::string(text)};
    return cut(text, boundaries(it.get(), text));
}

std::vector<std::string> splitOn(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

std::string withFill(std::string_view label, int column) {
    return std::string(label) + spaces(std::max(1, column - DisplayWidth::of(label)));
}

}  // namespace

std::string_view englishText(ReceiptLabel label) { return kLabelTexts[static_cast<std::size_t>(label)]; }

std::string text(ReceiptLabel label, ReportLanguage language) {
    return localized(language, std::string(englishText(label)));
}

std::string localized(ReportLanguage language, std::string key, std::vector<LocalizedPayload::Arg> args) {
    return LocalizedPayload::keyed(std::move(key), std::move(args)).text(language);
}

std::string spaces(int count) { return std::string(static_cast<std::size_t>(std::max(0, count)), ' '); }

Receipt::Receipt(ReportLanguage language) : rl(language) {
    int widestLabel = 0;
    for (std::size_t i = 0; i < receiptLabelCount; ++i) {
        labels[i] = text(static_cast<ReceiptLabel>(i), rl);
        widestLabel = std::max(widestLabel, DisplayWidth::of(labels[i]));
    }
    pathLabel = localized("Path:");
    outcomeLabel = localized("Outcome:");
    fileCard = localized("Card:");
    fileSize = localized("Size:");
    fileHash = localized("Hash:");
    fileStatus = localized("Status:");
    column = std::max({widestLabel + 1,
                       std::max(DisplayWidth::of(pathLabel), DisplayWidth::of(outcomeLabel)) + 5, 14});
    fileColumn = std::max({DisplayWidth::of(fileCard) + 1, DisplayWidth::of(fileSize) + 1,
                           DisplayWidth::of(fileHash) + 1, DisplayWidth::of(fileStatus) + 1, 8});
}

std::string Receipt::fieldLine(ReceiptLabel l, std::string_view value) const {
    return withFill(label(l), column) + std::string(value) + "\n";
}

std::string Receipt::wrappedFieldLine(std::string_view labelText, std::string_view value) const {
    const std::string head = withFill(labelText, column);
    const auto lines = wrapLines(value, receiptWidth - column, locale());
    if (lines.empty()) return head + "\n";
    std::string out = head + lines.front() + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) out += spaces(column) + lines[i] + "\n";
    return out;
}

std::string Receipt::fileLine(std::string_view labelText, std::string_view value) const {
    return "     " + withFill(labelText, fileColumn) + std::string(value) + "\n";
}

std::string Receipt::noteBlock(std::string_view text, int indent) const { return Logs::noteBlock(text, indent, locale()); }

std::string Receipt::warningBlock(std::string_view prefix, std::string_view text) const {
    return Logs::warningBlock(prefix, text, locale());
}

std::string_view Receipt::joiner() const { return sentenceJoiner(rl); }

std::string Receipt::joined(const std::vector<std::string>& sentences) const { return Logs::joined(rl, sentences); }

std::string_view sentenceJoiner(ReportLanguage language) {
    const auto l = language.language();
    return l == Language::ja || l == Language::zhHans || l == Language::zhHant ? "" : " ";
}

std::string joined(ReportLanguage language, const std::vector<std::string>& sentences) {
    std::string out;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        if (i > 0) out += sentenceJoiner(language);
        out += sentences[i];
    }
    return out;
}

std::vector<std::string> breakUnits(std::string_view word, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createLineInstance(locale, status));
    if (U_FAILURE(status) || word.empty()) return {std::string(word)};
    return cut(word, boundaries(it.get(), word));
}

std::vector<std::string> wrapLines(std::string_view text, int width, const icu::Locale& locale) {
    std::vector<std::string> lines;
    for (const auto& paragraph : splitOn(text, '\n')) {
        if (paragraph.empty()) continue;
        std::string line;
        int lineWidth = 0;
        for (const auto& word : splitOn(paragraph, ' ')) {
            if (word.empty()) continue;
            // (piece, first piece of its word)
            std::vector<std::pair<std::string, bool>> pieces;
            if (DisplayWidth::containsBreakAnywhere(word)) {
                bool first = true;
                for (auto& unit : breakUnits(word, locale)) {
                    if (DisplayWidth::of(unit) > width && DisplayWidth::containsBreakAnywhere(unit)) {
                        for (auto& c : characters(unit)) {
                            pieces.emplace_back(std::move(c), first);
                            first = false;
                        }
                    } else {
                        pieces.emplace_back(std::move(unit), first);
                    }
                    first = false;
                }
            } else {
                pieces.emplace_back(word, true);
            }
            for (auto& [piece, first] : pieces) {
                const int pieceWidth = DisplayWidth::of(piece);
                if (line.empty()) {
                    line = std::move(piece);
                    lineWidth = pieceWidth;
                    continue;
                }
                const int candidate = lineWidth + (first ? 1 : 0) + pieceWidth;
                if (candidate > width) {
                    lines.push_back(std::move(line));
                    line = std::move(piece);
                    lineWidth = pieceWidth;
                } else {
                    if (first) line += ' ';
                    line += piece;
                    lineWidth = candidate;
                }
            }
        }
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::string noteBlock(std::string_view text, int indent, const icu::Locale& locale) {
    std::string out;
    for (const auto& line : wrapLines(text, receiptWidth - indent, locale)) out += spaces(indent) + line + "\n";
    return out;
}

std::string warningBlock(std::string_view prefix, std::string_view text, const icu::Locale& locale) {
    const int w = DisplayWidth::of(prefix);
    const auto lines = wrapLines(text, receiptWidth - w, locale);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i == 0 ? std::string(prefix) : spaces(w)) + lines[i] + "\n";
    return out;
}

std::string sectionHeading(std::string_view heading) {
    return std::string(heading) + "\n" + std::string(static_cast<std::size_t>(DisplayWidth::of(heading)), '-') + "\n\n";
}

std::string upperState(std::string_view state) { return UnicodeText::uppercased(state, icu::Locale("en_US_POSIX")); }

}  // namespace marlox::Logs
