#pragma once
// Naming formats: the destination folder, per-file renames and card labels, expanded from
// user-written formats such as "01 Footage/{YYYY}-{MM}-{DD}/{Label}" and cleaned into safe
// relative paths by dropping characters, never by escaping them. Everything here is a pure
// function of its arguments and may run on any thread; formatDate shares one lock-guarded
// formatter cache.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "text/Clock.h"
#include "text/Language.h"

namespace marlox {

// The values one offload, or one delivered file of it, expands its formats from.
struct TokenContext {
    std::string sourceName;
    std::int64_t counter = 0;      // roll counter of the offload
    std::int64_t fileCounter = 0;  // 1-based number of the file within the offload
    // The card label as the caller cleaned it from the user's typing; expansion cleans it again
    // as one name component.
    std::string label;
    Moment effectiveDate{};
    std::optional<Moment> fileDate;            // modification time of the file being delivered
    std::optional<Moment> contentDate;         // oldest file of the source (ContentDate.h)
    std::optional<std::string> fileName;       // without its extension
    std::optional<std::string> fileExtension;  // without the dot
    std::map<std::string, std::string> elements;    // naming-element values by element name
    std::set<std::string> freeTextElements;         // elements whose values were typed by hand
    std::map<std::string, std::string> production;  // production-field values by field name

    friend bool operator==(const TokenContext&, const TokenContext&) = default;
};

namespace Tokens {

// Token names without braces, in the order the settings offer them.
inline constexpr std::array<std::string_view, 25> palette{
    "Source Name", "Counter", "YYYY", "YY", "MM", "DD", "hh", "mm", "ss",
    "Filename", "File Extension",
    "File YYYY", "File YY", "File MM", "File DD", "File hh", "File mm", "File ss",
    "Content YYYY", "Content YY", "Content MM", "Content DD", "Content hh", "Content mm", "Content ss",
};
inline constexpr std::array<std::string_view, 1> renameOnlyPalette{"File Counter"};
inline constexpr std::array<std::string_view, 1> cardNamePalette{"Label"};
// Reserved: an element with one of these names is never consulted.
inline constexpr std::array<std::string_view, 5> productionFields{"Production", "Client", "Director", "DP", "Location"};
inline constexpr std::array<std::string_view, 5> productionPalette = productionFields;

// Token pass then path cleaning. No fallback: an empty result stays empty.
std::string expandFolder(std::string_view format, const TokenContext& ctx);
// Token pass only: each "{name}" replaced by its value, everything else copied.
std::string expandTokens(std::string_view format, const TokenContext& ctx);
// Splits at "/", cleans each piece as a component, drops empty pieces, joins with "/".
std::string cleanPath(std::string_view raw);
// One name component: control characters, \:*?"<>| and "/" dropped, runs of space, "_" and "-"
// cut to their first member, separators and dots trimmed from both ends. May be empty.
std::string cleanComponent(std::string_view text);

// A card label; a blank format means "{Source Name}", and an empty result the source name.
std::string expandLabel(std::string_view format, const TokenContext& ctx);
// The new file name cleaned as one component; none when the format is blank or cleans to nothing.
std::optional<std::string> expandRename(std::string_view renameFormat, const TokenContext& ctx);
// The delivered name: hidden files and blank formats keep the original; a new name gets the
// original's extension unless it already ends with it (compared without case).
std::string finalName(std::string_view original, std::string_view renameFormat, const TokenContext& ctx);

// Settings previews: file and content dates are the effective date, the file counter is 1 and
// the file facts come from `sampleFileName`.
std::string previewFolder(std::string_view folderFormat, std::string_view sourceName, std::int64_t counter,
                          std::string_view label, Moment effectiveDate,
                          const std::map<std::string, std::string>& elements,
                          const std::map<std::string, std::string>& production,
                          const std::set<std::string>& freeTextElements, std::string_view sampleFileName);
std::string previewRename(std::string_view renameFormat, std::string_view sourceName, std::int64_t counter,
                          std::string_view label, Moment effectiveDate,
                          const std::map<std::string, std::string>& elements,
                          const std::map<std::string, std::string>& production,
                          const std::set<std::string>& freeTextElements, std::string_view sampleFileName);

// Names of `knownElements` the formats use, production fields excluded, in order of first use.
std::vector<std::string> referencedElements(const std::vector<std::string>& formats,
                                            const std::vector<std::string>& knownElements);
// Whether the folder depends on the file being delivered (file name, extension or file date).
bool folderIsPerFile(std::string_view folderFormat);
// Whether any format holds a "{Content …}" date token, so the content date must be worked out.
bool usesContentTokens(std::initializer_list<std::string_view> formats);
bool usesContentTokens(const std::vector<std::string>& formats);
bool isProductionToken(std::string_view name);

// Labels of the production fields (and of "Camera" and "Notes"); any other name is returned as it is.
std::string productionFieldLabel(std::string_view name);                            // interface language
std::string productionFieldLabel(std::string_view name, ReportLanguage language);  // document language

// An ICU date pattern in en_US_POSIX, Gregorian calendar, the system's current zone. A blank
// pattern, or one ICU refuses, gives empty text.
std::string formatDate(Moment date, std::string_view pattern);
// A counter element's value: the start text's leading digits (1 to 18) give the first number and
// the width ("001" → 001, 002, …); without them, the counter itself padded to three digits.
std::string formatCounter(std::int64_t counter, std::string_view startingAt);

// Text helpers shared by the naming and the ignore rules.

// The text after a name's last dot; empty without a dot, or when the only dot starts the name
// (".DS_Store" has none).
std::string_view extensionOf(std::string_view name);
// The name without "." and its extension.
std::string_view stemOf(std::string_view name);

}  // namespace Tokens
}  // namespace marlox
