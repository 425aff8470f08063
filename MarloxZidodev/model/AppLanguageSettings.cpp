#include "model/AppLanguageSettings.h"

#include "platform/ResourceFolder.h"
#include "platform/UserDefaults.h"
#include "text/PreferredLanguages.h"

namespace marlox::zidodev {
namespace {

// "pt-PT" is Portuguese (Portugal); a bare "pt" and unknown codes run as English.
Language runningLanguage(const std::vector<std::string>& preferredLocalizations) {
    if (preferredLocalizations.empty()) return Language::en;
    return Language::fromLproj(preferredLocalizations.front()).value_or(Language::en);
}

}  // namespace

LanguageBundle LanguageBundle::main() {
    const auto folder = applicationResourceFolder();
    return {shippedLocalizations(folder), applicationPreferredLocalizations(folder)};
}

AppLanguageSettings::AppLanguageSettings(UserDefaults& defaults, const LanguageBundle& bundle,
                                         const UserDefaults* domain, const DevicePreferences& devicePreferences)
    : store_(defaults, domain ? *domain : defaults),
      override_(store_.override()),
      current_(runningLanguage(bundle.preferredLocalizations)),
      deviceLanguage_(AppLanguageStore::deviceLanguage(devicePreferences(), override_.has_value(), bundle.localizations,
                                                       environmentLanguages())) {}

AppLanguageSettings& AppLanguageSettings::shared() {
    static AppLanguageSettings settings(UserDefaults::standard(), LanguageBundle::main(), nullptr,
                                        [] { return AppLanguageStore::globalDevicePreferences(); });
    return settings;
}

void AppLanguageSettings::choose(std::optional<Language> language) {
    // Without writing, the store keeps what it held at launch; only the choice of this run counts.
    if (!store_.isChange(language) && (writesDefaults_ || language == override_)) return;
    if (writesDefaults_) store_.write(language);
    override_ = language;
    emit overrideChanged();
    if (!relaunchNeeded_) {
        relaunchNeeded_ = true;
        emit relaunchNeededChanged();
    }
}

}  // namespace marlox::zidodev
