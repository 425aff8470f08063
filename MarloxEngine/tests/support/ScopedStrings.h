#pragma once
// A private resources folder with strings tables, made current for the lifetime of the object,
// optionally with the application language chosen through LANGUAGE. Tables are reloaded on the
// way in and out.
#include <map>
#include <optional>
#include <string>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "text/LocalizationTable.h"

namespace marlox::test {

class ScopedStrings {
public:
    // A folder code ("en", "fr") to key → wording pairs.
    using Tables = std::map<std::string, std::map<std::string, std::string>>;

    explicit ScopedStrings(const Tables& tables,
                           std::optional<std::string> appLanguage = std::nullopt)
        : resources_("MARLOX_RESOURCES", dir_.path().string()), language_("LANGUAGE", appLanguage) {
        for (const auto& [code, entries] : tables) {
            std::string strings;
            for (const auto& [key, wording] : entries) strings += quoted(key) + " = " + quoted(wording) + ";\n";
            dir_.write(code + ".lproj/Localizable.strings", strings);
            dir_.write(code + ".lproj/Localizable.stringsdict", "<plist><dict></dict></plist>");
        }
        EngineLocalization::reloadTables();
    }
    ~ScopedStrings() { EngineLocalization::reloadTables(); }
    ScopedStrings(const ScopedStrings&) = delete;
    ScopedStrings& operator=(const ScopedStrings&) = delete;

private:
    static std::string quoted(const std::string& s) {
        std::string out = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        return out + "\"";
    }

    TempDir dir_;
    ScopedEnv resources_;
    ScopedEnv language_;
};

}  // namespace marlox::test
