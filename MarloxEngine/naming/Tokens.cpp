#include "naming/Tokens.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include "base/AsciiText.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::Tokens {
namespace {

// The scalar starting at `at` and its length in bytes; a byte that does not start a well-formed
// sequence reads as -1 with length 1.
struct Scalar {
    UChar32 value;
    std::size_t length;
};

Scalar scalarAt(std::string_view s, std::size_t at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    std::size_t i = at;
    UChar32 c = 0;
    U8_NEXT(bytes, i, s.size(), c);
    if (c < 0) return {-1, 1};
    return {c, i - at};
}

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// MARK: Component cleaning

bool isDropped(UChar32 c) {
    if (c < 0) return false;  // a stray byte of a non-UTF-8 name is kept as it is
    if (c < 0x20) return true;
    switch (c) {
        case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': case '/': return true;
        default: return false;
    }
}

std::string dropForbidden(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Scalar s = scalarAt(text, i);
        if (!isDropped(s.value)) out.append(text.substr(i, s.length));
        i += s.length;
    }
    return out;
}

// A per-thread grapheme iterator: building one is costly, and ICU iterators are not shareable.
icu::BreakIterator* graphemeIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    return iterator.get();
}

// Appends the user-perceived characters of a well-formed UTF-8 run.
void appendGraphemes(std::string_view run, std::vector<std::string_view>& out) {
    icu::BreakIterator* it = graphemeIterator();
    UErrorCode status = U_ZERO_ERROR;
    UText* text = it ? utext_openUTF8(nullptr, run.data(), static_cast<int64_t>(run.size()), &status) : nullptr;
    if (text) it->setText(text, status);
    if (!text || U_FAILURE(status)) {
        for (std::size_t i = 0; i < run.size();) {
            const Scalar s = scalarAt(run, i);
            out.push_back(run.substr(i, s.length));
            i += s.length;
        }
    } else {
        // UTF-8 text gives byte offsets.
        for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
            out.push_back(run.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    }
    if (text) utext_close(text);
}

// Splits into characters (grapheme clusters); each byte that is not part of well-formed UTF-8 is
// a character of its own, so file names from disk keep their bytes.
std::vector<std::string_view> characters(std::string_view s) {
    std::vector<std::string_view> out;
    out.reserve(s.size());
    if (AsciiText::isAscii(s)) {
        // No control characters survive the first step, so no CR LF pair: one byte, one character.
        for (std::size_t i = 0; i < s.size(); ++i) out.push_back(s.substr(i, 1));
        return out;
    }
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Scalar c = scalarAt(s, i);
        if (c.value >= 0) {
            i += c.length;
            continue;
        }
        if (i > runStart) appendGraphemes(s.substr(runStart, i - runStart), out);
        out.push_back(s.substr(i, 1));
        runStart = ++i;
    }
    if (runStart < s.size()) appendGraphemes(s.substr(runStart), out);
    return out;
}

bool isSeparator(std::string_view c) { return c == " " || c == "_" || c == "-"; }

void collapseSeparators(std::vector<std::string_view>& chars) {
    std::vector<std::string_view> out;
    out.reserve(chars.size());
    bool afterKeptSeparator = false;
    for (std::string_view c : chars) {
        const bool separator = isSeparator(c);
        if (separator && afterKeptSeparator) continue;
        out.push_back(c);
        afterKeptSeparator = separator;
    }
    const auto first = std::find_if_not(out.begin(), out.end(), isSeparator);
    out.erase(out.begin(), first);
    while (!out.empty() && isSeparator(out.back())) out.pop_back();
    chars = std::move(out);
}

void trimDots(std::vector<std::string_view>& chars) {
    const auto first = std::find_if_not(chars.begin(), chars.end(), [](std::string_view c) { return c == "."; });
    chars.erase(chars.begin(), first);
    while (!chars.empty() && chars.back() == ".") chars.pop_back();
}

// MARK: Token values

constexpr std::array<std::string_view, 7> kDateParts{"YYYY", "YY", "MM", "DD", "hh", "mm", "ss"};

bool isDatePart(std::string_view name) {
    return std::find(kDateParts.begin(), kDateParts.end(), name) != kDateParts.end();
}

struct DateFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

DateFields fieldsOf(Moment moment) {
    DateFields f;
    auto calendar = Clock::calendar();
    if (!calendar) return f;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(epochSeconds(moment) * 1000.0, status);
    if (U_FAILURE(status)) return f;
    const auto get = [&](UCalendarDateFields field) {
        UErrorCode s = U_ZERO_ERROR;
        const int32_t v = calendar->get(field, s);
        return U_SUCCESS(s) ? v : 0;
    };
    f.year = get(UCAL_YEAR);
    f.month = get(UCAL_MONTH) + 1;
    f.day = get(UCAL_DATE);
    f.hour = get(UCAL_HOUR_OF_DAY);
    f.minute = get(UCAL_MINUTE);
    f.second = get(UCAL_SECOND);
    return f;
}

std::string datePart(const DateFields& f, std::string_view part) {
    if (part == "YYYY") return fmt::format("{:04d}", f.year);
    if (part == "YY") return fmt::format("{:02d}", f.year % 100);
    if (part == "MM") return fmt::format("{:02d}", f.month);
    if (part == "DD") return fmt::format("{:02d}", f.day);
    if (part == "hh") return fmt::format("{:02d}", f.hour);
    if (part == "mm") return fmt::format("{:02d}", f.minute);
    return fmt::format("{:02d}", f.second);
}

std::string padded3(std::int64_t n) { return fmt::format("{:03d}", std::max<std::int64_t>(n, 0)); }

// One expansion's token values; the calendar fields of each date are worked out once.
class Expander {
public:
    explicit Expander(const TokenContext& ctx) : ctx_(ctx) {}

    std::string value(std::string_view name) {
        if (name == "Source Name") return ctx_.sourceName;
        if (name == "Counter") return padded3(ctx_.counter);
        if (name == "File Counter") return padded3(ctx_.fileCounter);
        if (name == "Label") return cleanComponent(ctx_.label);
        if (name == "Filename") return ctx_.fileName.value_or(std::string());
        if (name == "File Extension") return ctx_.fileExtension.value_or(std::string());
        if (name.starts_with("File ")) {
            if (!ctx_.fileDate) return {};
            if (const auto rest = name.substr(5); isDatePart(rest)) return datePart(fields(file_, *ctx_.fileDate), rest);
        } else if (name.starts_with("Content ")) {
            if (!ctx_.contentDate) return {};
            if (const auto rest = name.substr(8); isDatePart(rest))
                return datePart(fields(content_, *ctx_.contentDate), rest);
        }
        if (isDatePart(name)) return datePart(fields(effective_, ctx_.effectiveDate), name);
        if (isProductionToken(name)) {
            const auto it = ctx_.production.find(std::string(name));
            return it == ctx_.production.end() ? std::string() : cleanComponent(it->second);
        }
        const auto it = ctx_.elements.find(std::string(name));
        if (it == ctx_.elements.end()) return {};
        return ctx_.freeTextElements.contains(it->first) ? cleanComponent(it->second) : it->second;
    }

private:
    static const DateFields& fields(std::optional<DateFields>& slot, Moment moment) {
        if (!slot) slot = fieldsOf(moment);
        return *slot;
    }

    const TokenContext& ctx_;
    std::optional<DateFields> effective_, file_, content_;
};

// Calls `onToken` with each "{name}" of the format and `onLiteral` with every other byte, in
// order. A "{" with no "}" after it is a literal.
template <class OnToken, class OnLiteral>
void walkFormat(std::string_view format, OnToken&& onToken, OnLiteral&& onLiteral) {
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] == '{') {
            const std::size_t close = format.find('}', i + 1);
            if (close != std::string_view::npos) {
                onToken(format.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
        }
        onLiteral(format[i]);
        ++i;
    }
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](std::string_view n) { return text.find(n) != std::string_view::npos; });
}

bool usesContent(std::string_view format) {
    return containsAny(format, {"{Content YYYY}", "{Content YY}", "{Content MM}", "{Content DD}", "{Content hh}",
                                "{Content mm}", "{Content ss}"});
}

TokenContext previewContext(std::string_view sourceName, std::int64_t counter, std::string_view label,
                            Moment effectiveDate, const std::map<std::string, std::string>& elements,
                            const std::map<std::string, std::string>& production,
                            const std::set<std::string>& freeTextElements, std::string_view sampleFileName) {
    TokenContext ctx;
    ctx.sourceName = sourceName;
    ctx.counter = counter;
    ctx.fileCounter = 1;
    ctx.label = label;
    ctx.effectiveDate = effectiveDate;
    ctx.fileDate = effectiveDate;
    ctx.contentDate = effectiveDate;
    ctx.fileName = std::string(stemOf(sampleFileName));
    ctx.fileExtension = std::string(extensionOf(sampleFileName));
    ctx.elements = elements;
    ctx.freeTextElements = freeTextElements;
    ctx.production = production;
    return ctx;
}

// MARK: Date formatter cache

class FormatterCache {
public:
    static FormatterCache& shared() {
        static FormatterCache cache;
        return cache;
    }

    std::string format(Moment date, const std::string& pattern) {
        std::lock_guard guard(lock_);
        auto it = formatters_.find(pattern);
        if (it == formatters_.end()) {
            auto formatter = Clock::formatter(pattern, icu::Locale("en_US_POSIX"));
            if (!formatter) return {};
            if (formatters_.size() > kLimit) formatters_.clear();
            it = formatters_.emplace(pattern, std::move(formatter)).first;
        }
        // Follow changes of the system zone since the formatter was made.
        it->second->adoptTimeZone(icu::TimeZone::createDefault());
        icu::UnicodeString out;
        it->second->format(epochSeconds(date) * 1000.0, out);
        return toUtf8(out);
    }

private:
    static constexpr std::size_t kLimit = 64;  // emptied before it would pass 65 formatters
    std::mutex lock_;
    std::unordered_map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formatters_;
};

}  // namespace

// MARK: Expansion

std::string expandTokens(std::string_view format, const TokenContext& ctx) {
    Expander expander(ctx);
    std::string out;
    out.reserve(format.size());
    walkFormat(format, [&](std::string_view name) { out += expander.value(name); }, [&](char c) { out += c; });
    return out;
}

std::string cleanComponent(std::string_view text) {
    const std::string kept = dropForbidden(text);
    std::vector<std::string_view> chars = characters(kept);
    collapseSeparators(chars);
    for (;;) {
        const std::size_t before = chars.size();
        trimDots(chars);
        collapseSeparators(chars);
        if (chars.size() == before) break;  // only removals happen, so an equal count means no change
    }
    std::string out;
    out.reserve(kept.size());
    for (std::string_view c : chars) out += c;
    return out;
}

std::string cleanPath(std::string_view raw) {
    std::string out;
    std::size_t start = 0;
    while (start <= raw.size()) {
        std::size_t end = raw.find('/', start);
        if (end == std::string_view::npos) end = raw.size();
        if (end > start) {
            const std::string piece = cleanComponent(raw.substr(start, end - start));
            if (!piece.empty()) {
                if (!out.empty()) out += '/';
                out += piece;
            }
        }
        start = end + 1;
    }
    return out;
}

std::string expandFolder(std::string_view format, const TokenContext& ctx) {
    return cleanPath(expandTokens(format, ctx));
}

std::string expandLabel(std::string_view format, const TokenContext& ctx) {
    const std::string_view used = UnicodeText::trimHorizontal(format).empty() ? std::string_view("{Source Name}") : format;
    std::string label = cleanPath(expandTokens(used, ctx));
    return label.empty() ? ctx.sourceName : label;
}

std::optional<std::string> expandRename(std::string_view renameFormat, const TokenContext& ctx) {
    if (UnicodeText::trimHorizontal(renameFormat).empty()) return std::nullopt;
    std::string name = cleanComponent(expandTokens(renameFormat, ctx));
    if (name.empty()) return std::nullopt;
    return name;
}

std::string finalName(std::string_view original, std::string_view renameFormat, const TokenContext& ctx) {
    if (original.starts_with('.')) return std::string(original);
    auto renamed = expandRename(renameFormat, ctx);
    if (!renamed) return std::string(original);
    const std::string_view extension = extensionOf(original);
    if (extension.empty()) return *renamed;
    const std::string suffix = UnicodeText::lowercased(fmt::format(".{}", extension));
    if (UnicodeText::lowercased(*renamed).ends_with(suffix)) return *renamed;
    return fmt::format("{}.{}", *renamed, extension);
}

// MARK: Previews

std::string previewFolder(std::string_view folderFormat, std::string_view sourceName, std::int64_t counter,
                          std::string_view label, Moment effectiveDate,
                          const std::map<std::string, std::string>& elements,
                          const std::map<std::string, std::string>& production,
                          const std::set<std::string>& freeTextElements, std::string_view sampleFileName) {
    const TokenContext ctx = previewContext(sourceName, counter, label, effectiveDate, elements, production,
                                            freeTextElements, sampleFileName);
    const std::string path = expandFolder(folderFormat.empty() ? std::string_view("{Source Name}") : folderFormat, ctx);
    return path.empty() ? std::string(sourceName) : path;
}

std::string previewRename(std::string_view renameFormat, std::string_view sourceName, std::int64_t counter,
                          std::string_view label, Moment effectiveDate,
                          const std::map<std::string, std::string>& elements,
                          const std::map<std::string, std::string>& production,
                          const std::set<std::string>& freeTextElements, std::string_view sampleFileName) {
    const TokenContext ctx = previewContext(sourceName, counter, label, effectiveDate, elements, production,
                                            freeTextElements, sampleFileName);
    return finalName(sampleFileName, renameFormat, ctx);
}

// MARK: Format tests

std::vector<std::string> referencedElements(const std::vector<std::string>& formats,
                                            const std::vector<std::string>& knownElements) {
    std::vector<std::string> used;
    for (const std::string& format : formats) {
        walkFormat(
            format,
            [&](std::string_view name) {
                const bool known = std::find(knownElements.begin(), knownElements.end(), name) != knownElements.end();
                if (known && !isProductionToken(name) && std::find(used.begin(), used.end(), name) == used.end())
                    used.emplace_back(name);
            },
            [](char) {});
    }
    return used;
}

bool folderIsPerFile(std::string_view folderFormat) {
    return containsAny(folderFormat, {"{Filename}", "{File Extension}", "{File YYYY}", "{File YY}", "{File MM}",
                                      "{File DD}", "{File hh}", "{File mm}", "{File ss}"});
}

bool usesContentTokens(std::initializer_list<std::string_view> formats) {
    return std::any_of(formats.begin(), formats.end(), usesContent);
}

bool usesContentTokens(const std::vector<std::string>& formats) {
    return std::any_of(formats.begin(), formats.end(), [](const std::string& f) { return usesContent(f); });
}

bool isProductionToken(std::string_view name) {
    return std::find(productionFields.begin(), productionFields.end(), name) != productionFields.end();
}

// MARK: Production-field labels

namespace {
bool hasFieldLabel(std::string_view name) {
    return isProductionToken(name) || name == "Camera" || name == "Notes";
}
}  // namespace

std::string productionFieldLabel(std::string_view name) {
    if (!hasFieldLabel(name)) return std::string(name);
    return EngineText(std::string(name), {}).app();
}

std::string productionFieldLabel(std::string_view name, ReportLanguage language) {
    if (!hasFieldLabel(name)) return std::string(name);
    return LocalizedPayload::keyed(std::string(name)).text(language);
}

// MARK: Dates and counters

std::string formatDate(Moment date, std::string_view pattern) {
    const std::string trimmed = UnicodeText::trimHorizontal(pattern);
    if (trimmed.empty()) return {};
    return FormatterCache::shared().format(date, trimmed);
}

std::string formatCounter(std::int64_t counter, std::string_view startingAt) {
    const std::string start = UnicodeText::trimHorizontal(startingAt);
    std::size_t digits = 0;
    while (digits < start.size() && start[digits] >= '0' && start[digits] <= '9') ++digits;
    if (digits < 1 || digits > 18) return padded3(counter);

    std::int64_t first = 0;
    for (std::size_t i = 0; i < digits; ++i) first = first * 10 + (start[i] - '0');
    const std::int64_t step = std::max<std::int64_t>(counter, 1) - 1;
    const std::int64_t value =
        first > std::numeric_limits<std::int64_t>::max() - step ? std::numeric_limits<std::int64_t>::max() : first + step;
    return fmt::format("{:0{}d}", value, digits);
}

// MARK: Text helpers

std::string_view extensionOf(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string_view stemOf(std::string_view name) {
    const std::string_view extension = extensionOf(name);
    return extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
}

}  // namespace marlox::Tokens
