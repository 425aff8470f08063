#include "naming/IgnoreRules.h"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "base/AsciiText.h"
#include "naming/Tokens.h"
#include "text/UnicodeText.h"

namespace marlox {
namespace {

// Full case folding in NFC, as UTF-16 for searching.
icu::UnicodeString folded(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    s.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return s;
    icu::UnicodeString normal = nfc->normalize(s, status);
    return U_SUCCESS(status) ? normal : s;
}

bool containsIgnoringCase(std::string_view name, std::string_view fragment) {
    if (AsciiText::isAscii(name) && AsciiText::isAscii(fragment)) {
        return std::search(name.begin(), name.end(), fragment.begin(), fragment.end(), [](char a, char b) {
                   return AsciiText::lowercased(a) == AsciiText::lowercased(b);
               }) != name.end();
    }
    return folded(name).indexOf(folded(fragment)) >= 0;
}

std::optional<std::vector<std::string>> stringList(const nlohmann::json& json) {
    if (!json.is_array()) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(json.size());
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        out.push_back(element.get<std::string>());
    }
    return out;
}

}  // namespace

bool IgnoreRules::shouldCopy(std::string_view name) const {
    std::vector<std::string> extensions;
    for (const std::string& entry : skipExtensions) {
        std::string e = UnicodeText::lowercased(UnicodeText::trimHorizontal(entry));
        if (e.starts_with('.')) e.erase(0, 1);
        if (!e.empty()) extensions.push_back(std::move(e));
    }
    if (!extensions.empty()) {
        const std::string extension = UnicodeText::lowercased(Tokens::extensionOf(name));
        const bool listed = std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
        if (listed != invertExtensions) return false;
    }
    for (const std::string& fragment : skipFragments)
        if (!fragment.empty() && containsIgnoringCase(name, fragment)) return false;
    return true;
}

nlohmann::json IgnoreRules::toJson() const {
    return {
        {"skipExtensions", skipExtensions},
        {"invertExtensions", invertExtensions},
        {"skipFragments", skipFragments},
        {"skipEmptyFolders", skipEmptyFolders},
        {"flatten", flatten},
    };
}

std::optional<IgnoreRules> IgnoreRules::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    const auto flag = [&](const char* key) -> std::optional<bool> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_boolean()) return std::nullopt;
        return it->get<bool>();
    };
    const auto list = [&](const char* key) -> std::optional<std::vector<std::string>> {
        const auto it = json.find(key);
        if (it == json.end()) return std::nullopt;
        return stringList(*it);
    };
    auto extensions = list("skipExtensions");
    auto fragments = list("skipFragments");
    const auto invert = flag("invertExtensions"), skipEmpty = flag("skipEmptyFolders"), flat = flag("flatten");
    if (!extensions || !fragments || !invert || !skipEmpty || !flat) return std::nullopt;
    return IgnoreRules{std::move(*extensions), *invert, std::move(*fragments), *skipEmpty, *flat};
}

}  // namespace marlox
