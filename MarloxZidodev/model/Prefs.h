#pragma once
// The settings store: owns the live settings record, reads it from the user defaults at launch,
// writes the whole document back synchronously after every change, and tells every screen when
// it changed. One per process, made by the application model; main thread only. A demo run
// reads the user's settings but never writes them (nor touches the keyring).
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QObject>

#include "model/OrganizePrefs.h"
#include "model/SavedWorkspace.h"
#include "platform/UserDefaults.h"
#include "presets/Preset.h"

namespace marlox::zidodev {

class ApiTokenKeyring;

class Prefs : public QObject {
    Q_OBJECT

public:
    // Loads the stored document (an unreadable one is kept aside under its own key and the
    // defaults are used). `defaults` and `keyring` (none: there is no keyring) outlive the store.
    Prefs(bool demo, UserDefaults& defaults, ApiTokenKeyring* keyring, QObject* parent = nullptr);

    const OrganizePrefs& data() const { return data_; }
    // Every change saves the whole document, keeps the API token's keyring item in step, sets the
    // process-wide report language when `reportLanguage` changed, then emits `changed`.
    void setData(OrganizePrefs data);
    // One change of the record: `change` edits a copy, which is then set.
    template <class Change>
    void update(Change&& change) {
        OrganizePrefs next = data_;
        change(next);
        setData(std::move(next));
    }

    bool persists() const { return persists_; }
    // What the launch load had to report, in order; empty after a clean load.
    const std::vector<std::string>& decodeNotices() const { return decodeNotices_; }

    // Writes the document under "organizePrefs.v1" when the store persists; a record that cannot
    // be encoded writes nothing.
    void save();
    // Reads the stored document again and makes it the live record; returns what could not be read.
    std::vector<std::string> reload();
    // Records that the user accepted the shipped usage agreement, now (two changes).
    void acceptAgreement();

    // Naming elements of the settings for one transfer.
    std::vector<std::string> elementNames() const;
    // Element name → value: `provided` maps names to what the user typed; `date` is the shoot
    // date (none: the settings' effective date now); `counter` the queue's counter.
    std::map<std::string, std::string> elementValues(const std::map<std::string, std::string>& provided,
                                                     const std::optional<Moment>& date, std::int64_t counter) const;
    // Names the user has to type a value for: free-text elements of the settings and of every preset.
    std::set<std::string> freeTextElementNames() const;

    // Presets. New ones get a fresh id and normalised date tokens.
    Preset addPreset(Preset preset);
    std::variant<Preset, PresetFileError> importPreset(const std::filesystem::path& file);
    std::optional<Preset> duplicatePreset(std::string_view id);
    void updatePreset(Preset preset);
    Preset presetFromSettings(std::string name) const;
    void addPresetFromSettings(std::string name);
    std::string uniquePresetName(std::string_view name) const;
    // Saves even when no preset has the id.
    void deletePreset(std::string_view id);

    // Saved workspaces. Saving captures the verification mode given, the settings' queue mode
    // and the destination; a name that is blank once trimmed saves nothing.
    std::optional<SavedWorkspace> saveWorkspace(std::string_view typedName,
                                                const std::optional<std::string>& destinationPath, CopyMode mode);
    // Removes every workspace with the id; saves even when there is none.
    void deleteWorkspace(std::string_view id);
    // Whether a link is the run link of a stored workspace, which the link handler trusts as the
    // person at the computer.
    bool isWorkspaceRunLink(std::string_view link) const;

signals:
    // After every change of the record, with the record as it was before.
    void changed(const marlox::zidodev::OrganizePrefs& previous);

private:
    struct Stored;
    Stored readStored() const;
    // A token read from a document goes to the keyring; an empty one comes from there.
    void settleToken(OrganizePrefs& record);
    void adoptStoredToken(const std::string& token);

    UserDefaults& defaults_;
    ApiTokenKeyring* keyring_;
    bool persists_;
    OrganizePrefs data_;
    std::vector<std::string> decodeNotices_;
};

}  // namespace marlox::zidodev
