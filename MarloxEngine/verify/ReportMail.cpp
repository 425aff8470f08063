#include "verify/ReportMail.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "base/AsciiText.h"
#include "base/PathText.h"
#include "base/Utf8.h"
#include "platform/QuickAction.h"
#include "text/Bidi.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"
#include "verify/BatchRun.h"
#include "verify/VerifySentences.h"

namespace marlox::ReportMail {

namespace {

using VerifyFolder::BatchItem;

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }


std::string in(ReportLanguage language, std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return EngineText(std::move(key), std::move(args)).text(language);
}

// Only the unreserved characters stay as they are, so no name can end a field or add a header.
std::string encodedAddress(std::string_view address) {
    const auto at = address.find('@');
    if (at == std::string_view::npos) return QuickAction::percentEncode(address);
    return QuickAction::percentEncode(address.substr(0, at)) + "@" + QuickAction::percentEncode(address.substr(at + 1));
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

std::optional<std::string> Message::mailtoURL() const {
    std::string path;
    for (const auto& r : recipients) {
        if (!path.empty()) path += ',';
        path += encodedAddress(r);
    }
    std::string text = body;
    if (UnicodeText::characterCount(body) > mailtoBodyCap)
        text = UnicodeText::prefixCharacters(body, mailtoBodyCap) + "\n\n" +
               in(language, "[… trimmed: the full report did not fit in a mailto: link.]");
    // Names from disk may be anything; what cannot be sent as UTF-8 text is sent escaped.
    return "mailto:" + path + "?subject=" + QuickAction::percentEncode(Utf8::escaped(subject)) + "&body=" +
           QuickAction::percentEncode(Utf8::escaped(text));
}

bool isPlausibleAddress(std::string_view address) {
    if (std::count(address.begin(), address.end(), '@') != 1) return false;
    const auto at = address.find('@');
    const std::string_view local = address.substr(0, at), domain = address.substr(at + 1);
    if (local.empty() || domain.empty()) return false;
    if (domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.') return false;
    for (std::size_t i = 0; i < address.size();) {
        std::size_t length = 0;
        const char32_t c = Utf8::decode(address, i, length);
        if (isWhiteSpace(c) || c == ',' || c == ';' || c == '<' || c == '>') return false;
        i += std::max<std::size_t>(length, 1);
    }
    return true;
}

Recipients parseRecipients(std::string_view text) {
    Recipients out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',' && text[i] != ';' && text[i] != '\n') continue;
        const std::string piece(AsciiText::trimmingSpacesAndTabs(text.substr(start, i - start)));
        start = i + 1;
        if (piece.empty()) continue;
        (isPlausibleAddress(piece) ? out.accepted : out.rejected).push_back(piece);
    }
    return out;
}

int labelWidth(std::string_view label) {
    int width = 0;
    for (std::size_t i = 0; i < label.size();) {
        std::size_t length = 0;
        const char32_t c = Utf8::decode(label, i, length);
        i += std::max<std::size_t>(length, 1);
        const auto type = u_charType(static_cast<UChar32>(c));
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || c == 0x200B) continue;
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                          (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

std::pair<std::vector<std::string>, std::vector<std::string>> alignedRows(const Rows& first, const Rows& second) {
    int widest = 0;
    for (const auto* rows : {&first, &second})
        for (const auto& [label, value] : *rows) widest = std::max(widest, labelWidth(label));
    const auto lay = [&](const Rows& rows) {
        std::vector<std::string> lines;
        for (const auto& [label, value] : rows)
            lines.push_back(label + std::string(static_cast<std::size_t>(widest + 1 - labelWidth(label)), ' ') + value);
        return lines;
    };
    return {lay(first), lay(second)};
}

Message compose(const VerifyFolder::Result& r, std::string_view recipients, std::vector<std::string> attachments,
                ReportLanguage L) {
    Message message;
    message.recipients = parseRecipients(recipients).accepted;
    message.attachments = std::move(attachments);
    message.language = L;
    const std::string name = Bidi::isolated(PathText::lastComponent(r.folder));
    message.subject = in(L, r.passed() ? "VERIFIED: %@" : "NOT VERIFIED: %@", {name});

    std::string record =
        VerifyFolder::displayText(r.manifestKind).text(L) + " \u2014 " + PathText::lastComponent(r.manifestPath);
    if (r.recordCount >= 2) record += " " + in(L, "and %lld more of the same format", {r.recordCount - 1});
    std::string algorithms;
    for (ChecksumKind k : r.algorithms.empty() ? std::vector<ChecksumKind>{r.algorithm} : r.algorithms) {
        if (!algorithms.empty()) algorithms += ", ";
        algorithms += k.displayName();
    }
    const auto count = [](const auto& list) { return std::to_string(list.size()); };
    const auto [facts, counts] = alignedRows(
        {{in(L, "Folder:"), r.folder},
         {in(L, "Record:"), record},
         {in(L, "Algorithm:"), algorithms},
         {in(L, "Took:"), fmt::format("{:.1f} s", r.durationMs / 1000)}},
        {{in(L, "Matched:"), count(r.matched)},
         {in(L, "Corrupted:"), count(r.corrupted)},
         {in(L, "Missing:"), count(r.missing)},
         {in(L, "Renamed:"), count(r.renamed)},
         {in(L, "Unreadable:"), count(r.unreadable)},
         {in(L, "Extra:"), count(r.extra) + "   " + in(L, "(never a failure)")}});
    std::vector<std::string> lines{VerifyFolder::verdictText(r).text(L), ""};
    lines.insert(lines.end(), facts.begin(), facts.end());
    lines.emplace_back();
    lines.insert(lines.end(), counts.begin(), counts.end());
    if (!r.scanFailures.empty()) {
        lines.emplace_back();
        lines.push_back(in(L, "%lld place(s) in this folder could not be read, so the counts above are a floor, not a total.",
                           {static_cast<std::int64_t>(r.scanFailures.size())}));
    }
    if (r.recordSelfConsistent == false) {
        lines.emplace_back();
        lines.push_back(in(L, "NOTE: the manifest's own directory hashes do not agree with its own file hashes. That is "
                              "a finding about the RECORD, not about the folder."));
    }
    message.body = joinLines(lines);
    return message;
}

Message compose(const VerifyFolder::BatchReport& report, std::string_view recipients,
                std::vector<std::string> attachments, ReportLanguage L) {
    Message message;
    message.recipients = parseRecipients(recipients).accepted;
    message.attachments = std::move(attachments);
    message.language = L;
    const auto n = static_cast<std::int64_t>(report.items.size());
    message.subject = in(L, report.allSucceeded() ? "All passed: %@, %lld folders" : "Attention needed: %@, %lld folders",
                         {report.operationText, n});
    std::vector<std::string> lines{
        in(L, "%@: %lld of %@ succeeded.", {report.operationText, report.succeeded(), EngineText("%lld folders", {n})})};
    if (report.canceled) lines.push_back(in(L, "The batch was CANCELED, so it is not a pass whatever the counts say."));
    lines.emplace_back();
    for (const BatchItem& item : report.items) {
        const char* mark = item.passed ? "OK  " : item.outcome == BatchItem::Outcome::notAttempted ? "--  " : "FAIL";
        lines.push_back(std::string(mark) + " " + PathText::lastComponent(item.folder));
        lines.push_back("     " + item.detailText.text(L));
    }
    message.body = joinLines(lines);
    return message;
}

}  // namespace marlox::ReportMail
