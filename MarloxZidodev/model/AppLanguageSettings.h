#pragma once
// The interface language the user chose in the settings, apart from the system's. The choice
// is stored for the next launch; the running program keeps its language, so a change only
// marks that a relaunch is needed. A demo model stops the writing: its choice lives for the run
// only. Main thread only.
#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/AppLanguageStore.h"
#include "text/Language.h"

namespace marlox::zidodev {

// The localisations a program ships and the order it uses them in this process.
struct LanguageBundle {
    std::vector<std::string> localizations;           // the "<code>.lproj" folder names
    std::vector<std::string> preferredLocalizations;  // the running process's, best first

    // This program's, from its resources folder, the settings store and the environment.
    static LanguageBundle main();
};

class AppLanguageSettings : public QObject {
    Q_OBJECT
public:
    using DevicePreferences = std::function<std::optional<std::vector<std::string>>()>;

    // `domain` is the store the system reads the choice from at launch; null means `defaults`.
    // `devicePreferences` gives the system's preferred languages (or none).
    AppLanguageSettings(UserDefaults& defaults, const LanguageBundle& bundle, const UserDefaults* domain,
                        const DevicePreferences& devicePreferences);

    // The process's instance over the application's own settings store; made on first use.
    static AppLanguageSettings& shared();

    // The language chosen in the settings; none follows the system's language.
    std::optional<Language> override() const { return override_; }
    // True once the choice changed in this process.
    bool relaunchNeeded() const { return relaunchNeeded_; }
    // The language the running process uses.
    Language current() const { return current_; }
    // The supported language that best matches the system's preferred languages.
    Language deviceLanguage() const { return deviceLanguage_; }

    // The settings' language picker: a language, or none to follow the system.
    void choose(std::optional<Language> language);

    // Whether a choice is written to the store (true until a demo model turns it off).
    bool writesDefaults() const { return writesDefaults_; }
    void setWritesDefaults(bool writes) { writesDefaults_ = writes; }

signals:
    void overrideChanged();
    void relaunchNeededChanged();

private:
    AppLanguageStore store_;
    std::optional<Language> override_;
    bool relaunchNeeded_ = false;
    bool writesDefaults_ = true;
    Language current_;
    Language deviceLanguage_;
};

}  // namespace marlox::zidodev
