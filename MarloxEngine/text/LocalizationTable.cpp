#include "text/LocalizationTable.h"

#include <mutex>

#include "base/FileIO.h"
#include "base/PropertyList.h"
#include "platform/ResourceFolder.h"
#include "text/CFormat.h"
#include "text/PreferredLanguages.h"

namespace marlox {
namespace {

struct Slots {
    std::mutex lock;
    LocalizationTable::Ptr english;
    Language appLanguage = Language::en;
    LocalizationTable::Ptr appTable;
    std::unordered_map<std::string, LocalizationTable::Ptr> folders;
};

Slots& slots() {
    static Slots s;
    return s;
}

// Table files are small; anything past this is not a strings table.
constexpr std::uintmax_t kMaxTableFileBytes = 32u << 20;

std::optional<std::filesystem::path> folderIn(std::string_view name) {
    auto root = applicationResourceFolder();
    if (!root) return std::nullopt;
    return *root / name;
}

// The first of the application's preferred localisations.
std::string preferredLocalizationCode();

}  // namespace

LocalizationTable::LocalizationTable(const std::optional<std::filesystem::path>& folder) {
    const nlohmann::json stringsFile = readDictionary("Localizable.strings", folder);
    for (auto& [key, value] : stringsFile.items())
        if (value.is_string()) strings.emplace(key, value.get<std::string>());
    const nlohmann::json pluralsFile = readDictionary("Localizable.stringsdict", folder);
    for (auto& [key, value] : pluralsFile.items())
        if (value.is_object()) plurals.emplace(key, value);
    std::error_code ec;
    if (folder && std::filesystem::exists(*folder, ec)) bundle = folder;
}

nlohmann::json LocalizationTable::readDictionary(std::string_view fileName,
                                                 const std::optional<std::filesystem::path>& folder) {
    if (!folder) return nlohmann::json::object();
    auto bytes = FileIO::readWhole(*folder / fileName, kMaxTableFileBytes);
    if (!bytes) return nlohmann::json::object();
    auto list = PropertyList::parse(*bytes);
    if (!list || !list->is_object()) return nlohmann::json::object();
    return std::move(*list);
}

LocalizationTable::Ptr LocalizationTable::english() {
    auto& s = slots();
    std::lock_guard g(s.lock);
    if (!s.english) s.english = std::make_shared<const LocalizationTable>(folderIn("en.lproj"));
    return s.english;
}

std::pair<Language, LocalizationTable::Ptr> LocalizationTable::forAppLanguage() {
    auto& s = slots();
    {
        std::lock_guard g(s.lock);
        if (s.appTable) return {s.appLanguage, s.appTable};
    }
    // Resolved without the lock; two threads racing here reach the same answer.
    const auto [language, folderName] = EngineLocalization::languageForPreferredCode(preferredLocalizationCode());
    Ptr table = language == Language::en ? english() : std::make_shared<const LocalizationTable>(folderIn(folderName));
    std::lock_guard g(s.lock);
    s.appLanguage = language;
    s.appTable = table;
    return {language, table};
}

LocalizationTable::Ptr LocalizationTable::load(const std::filesystem::path& folder) {
    auto& s = slots();
    std::lock_guard g(s.lock);
    auto& slot = s.folders[folder.string()];
    if (!slot) slot = std::make_shared<const LocalizationTable>(folder);
    return slot;
}

LocalizationTable::Ptr LocalizationTable::empty() {
    static const Ptr table = std::make_shared<const LocalizationTable>(std::nullopt);
    return table;
}

std::optional<std::string> LocalizationTable::format(const std::string& key,
                                                     const std::vector<LocalizedPayload::Arg>& args,
                                                     Language language) const {
    if (auto rule = plurals.find(key); rule != plurals.end()) {
        auto f = rule->second.find("NSStringLocalizedFormatKey");
        if (f != rule->second.end() && f->is_string())
            return CFormat::expandPlurals(f->get_ref<const std::string&>(), rule->second, args, language);
    }
    if (auto it = strings.find(key); it != strings.end()) return it->second;
    return std::nullopt;
}

namespace EngineLocalization {

Language appLanguage() { return LocalizationTable::forAppLanguage().first; }

std::pair<Language, std::string> languageForPreferredCode(std::string_view code) {
    if (code == "pt-PT") return {Language::pt, "pt-PT.lproj"};
    if (code == "pt") return {Language::en, "en.lproj"};
    if (auto l = Language::fromRawValue(code); l && *l != Language::en) return {*l, std::string(code) + ".lproj"};
    return {Language::en, "en.lproj"};
}

void reloadTables() {
    auto& s = slots();
    std::lock_guard g(s.lock);
    s.folders.clear();
    s.english.reset();
    s.appLanguage = Language::en;
    s.appTable.reset();
}

}  // namespace EngineLocalization

namespace {
std::string preferredLocalizationCode() {
    const auto preferred = applicationPreferredLocalizations();
    return preferred.empty() ? "en" : preferred.front();
}
}  // namespace

}  // namespace marlox
