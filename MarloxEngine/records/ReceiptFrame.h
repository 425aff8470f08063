#pragma once
// The frame every part of the text receipt is laid out in: its language and fixed texts, the
// label column, field lines, the word wrapper, note and warning blocks, section headings and the
// sentence joiner. Widths are display columns (DisplayWidth). Pure functions; any thread.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/locid.h>

#include "text/EngineText.h"
#include "text/Language.h"

namespace marlox::Logs {

// Wrapped lines, notes and warnings stay within this many columns unless one unbreakable piece
// is wider.
inline constexpr int receiptWidth = 78;

// The labels of the receipt's field lines, in table order.
enum class ReceiptLabel {
    state, writtenBy, source, volumeName, destination, mode, hashType, verified, fingerprints, manifests,
    preset, ingest, card, alreadyHeld, label, folderFormat, renameFormat, elements, production, started,
    finished, duration, files, bytes, skipped, excluded, renamed, reused, failed, warnings,
};
inline constexpr std::size_t receiptLabelCount = 30;

// The English text, which is also the catalogue key ("State:").
std::string_view englishText(ReceiptLabel label);
std::string text(ReceiptLabel label, ReportLanguage language);

// A catalogue sentence rendered in a report language: the key is the English wording with %@ for
// each text value and %lld for each integer value.
std::string localized(ReportLanguage language, std::string key, std::vector<LocalizedPayload::Arg> args = {});

// The fixed texts and columns of one receipt, built once per rendering.
struct Receipt {
    ReportLanguage rl;
    int column = 14;     // where every field value starts
    int fileColumn = 8;  // where a file entry's sub-line values start, after its five-space indent
    std::array<std::string, receiptLabelCount> labels;
    std::string pathLabel, outcomeLabel, fileCard, fileSize, fileHash, fileStatus;

    explicit Receipt(ReportLanguage language);

    const std::string& label(ReceiptLabel l) const { return labels[static_cast<std::size_t>(l)]; }
    icu::Locale locale() const { return rl.locale(); }
    std::string localized(std::string key, std::vector<LocalizedPayload::Arg> args = {}) const {
        return Logs::localized(rl, std::move(key), std::move(args));
    }

    // Label, spaces to the value column (at least one), the value unwrapped, a newline.
    std::string fieldLine(ReceiptLabel l, std::string_view value) const;
    // The value wrapped at 78 minus the value column; further lines indented to the column. The
    // label is a text so a sub-line label with its own indent fits too.
    std::string wrappedFieldLine(std::string_view labelText, std::string_view value) const;
    // A file entry's sub-line: five spaces, the label, spaces to the file column, the value.
    std::string fileLine(std::string_view labelText, std::string_view value) const;
    std::string noteBlock(std::string_view text, int indent = 0) const;
    std::string warningBlock(std::string_view prefix, std::string_view text) const;
    std::string_view joiner() const;
    std::string joined(const std::vector<std::string>& sentences) const;
};

// Between sentences of one paragraph: nothing in ja, zh-Hans and zh-Hant; one space elsewhere.
std::string_view sentenceJoiner(ReportLanguage language);
std::string joined(ReportLanguage language, const std::vector<std::string>& sentences);

// Paragraphs at "\n" (empty ones vanish), words at U+0020, words of spaceless scripts cut at the
// line-break opportunities of `locale`, then greedy fill to `width` columns.
std::vector<std::string> wrapLines(std::string_view text, int width, const icu::Locale& locale);
// The word cut at every line-break opportunity strictly inside it; the whole word when none.
std::vector<std::string> breakUnits(std::string_view word, const icu::Locale& locale);
// Each wrapped line (at 78 minus the indent) as indent spaces + line + newline.
std::string noteBlock(std::string_view text, int indent, const icu::Locale& locale);
// The first line after the prefix, further lines under its end.
std::string warningBlock(std::string_view prefix, std::string_view text, const icu::Locale& locale);
// Heading, a row of "-" as wide as it, a blank line.
std::string sectionHeading(std::string_view heading);
// A stored state name upper-cased language-neutrally, for the sentences about unknown states.
std::string upperState(std::string_view state);
std::string spaces(int count);

}  // namespace marlox::Logs
