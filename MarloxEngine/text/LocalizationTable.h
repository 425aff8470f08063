#pragma once
// Strings tables: one `<code>.lproj` folder per language with Localizable.strings (key to
// wording) and Localizable.stringsdict (key to plural rule dictionary). Loaded tables are
// immutable and shared; the process-wide slots are guarded by one lock.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "text/EngineText.h"
#include "text/Language.h"

namespace marlox {

class LocalizationTable {
public:
    using Ptr = std::shared_ptr<const LocalizationTable>;

    // An absent or missing folder gives a table with no entries and no bundle.
    explicit LocalizationTable(const std::optional<std::filesystem::path>& folder);

    std::unordered_map<std::string, std::string> strings;
    std::unordered_map<std::string, nlohmann::json> plurals;  // rule dictionaries, as JSON objects
    std::optional<std::filesystem::path> bundle;              // the folder, when it exists

    // A property-list dictionary file of the folder as a JSON object; {} when unreadable.
    static nlohmann::json readDictionary(std::string_view fileName, const std::optional<std::filesystem::path>& folder);

    static Ptr english();
    static std::pair<Language, Ptr> forAppLanguage();
    // A report language's table, cached per folder path.
    static Ptr load(const std::filesystem::path& folder);
    static Ptr empty();

    // The wording for a key in this table (plural rules resolved), or none.
    std::optional<std::string> format(const std::string& key, const std::vector<LocalizedPayload::Arg>& args,
                                      Language language) const;
};

namespace EngineLocalization {
// The language `EngineText::app` is rendered in, decided once per process (until a reload).
Language appLanguage();
// The application language and its table folder name for a preferred localisation code:
// "pt-PT" is Portuguese (Portugal), a bare "pt" and unknown codes are English.
std::pair<Language, std::string> languageForPreferredCode(std::string_view code);
// Forgets every cached table and the application language.
void reloadTables();
}  // namespace EngineLocalization

}  // namespace marlox
