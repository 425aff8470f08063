#include "model/Prefs.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QPointer>
#include <QThread>

#include "model/ApiTokenKeyring.h"
#include "platform/EngineInfo.h"
#include "presets/DateTokenNormalizer.h"
#include "records/Notifications.h"
#include "text/EngineText.h"
#include "text/Language.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev {

namespace {

Moment now() { return std::chrono::system_clock::now(); }

void applyReportLanguage(const std::string& lproj) { ReportLanguage::setCurrent(ReportLanguage::fromLproj(lproj)); }

// Puts a dash between date tokens that stand directly next to each other; true when anything changed.
bool normalizeDateTokens(OrganizePrefs& prefs) {
    bool changed = false;
    auto normalize = [&changed](std::string& format) {
        std::string dashed = DateTokenNormalizer::dashAdjacentDates(format);
        if (dashed == format) return;
        format = std::move(dashed);
        changed = true;
    };
    normalize(prefs.folderFormat);
    normalize(prefs.renameFormat);
    for (Preset& preset : prefs.presets) {
        normalize(preset.folderFormat);
        normalize(preset.renameFormat);
    }
    return changed;
}

std::set<std::string> presetNames(const std::vector<Preset>& presets, std::string_view exceptId = {}) {
    std::set<std::string> names;
    for (const Preset& preset : presets)
        if (exceptId.empty() || preset.id != exceptId) names.insert(preset.name);
    return names;
}

}  // namespace

// The stored value under the settings key: absent, a readable document, or something that is not one.
struct Prefs::Stored {
    std::optional<nlohmann::json> value;
    std::optional<OrganizePrefs> record;
    PrefsDecodeNotes notes;
    bool unreadable() const { return value && !record; }
};

Prefs::Stored Prefs::readStored() const {
    Stored stored;
    stored.value = defaults_.value(std::string(OrganizePrefs::defaultsKey));
    // The document is kept as its UTF-8 text; any other kind of value is not one.
    if (stored.value && stored.value->is_string())
        stored.record = OrganizePrefs::decode(stored.value->get_ref<const std::string&>(), &stored.notes);
    return stored;
}

Prefs::Prefs(bool demo, UserDefaults& defaults, ApiTokenKeyring* keyring, QObject* parent)
    : QObject(parent), defaults_(defaults), keyring_(keyring), persists_(!demo) {
    Stored stored = readStored();
    OrganizePrefs record = stored.record.value_or(OrganizePrefs());
    std::vector<std::string> notices = std::move(stored.notes.notices);

    if (stored.unreadable()) {
        // Kept aside byte for byte before anything can replace it. Where that fails, this run
        // writes nothing at all, so the unreadable document stays where it is.
        bool keptAside = false;
        if (persists_) {
            keptAside = defaults_.set(std::string(OrganizePrefs::unreadableDefaultsKey), *stored.value);
            persists_ = keptAside;
        }
        const std::string_view key = keptAside ? OrganizePrefs::unreadableDefaultsKey : OrganizePrefs::defaultsKey;
        notices.push_back(EngineText("The saved settings could not be read at all, so this launch uses the defaults. "
                                     "The unreadable copy is kept unchanged in this app's preferences under %@.",
                                     {key})
                              .app());
    } else if (!stored.value && std::filesystem::exists(defaults_.path()) && !defaults_.persistentDomain()) {
        // The whole preferences file is damaged: it is never overwritten, so nothing set here lasts.
        notices.push_back(EngineText("The preferences file %@ could not be read, so this launch uses the default "
                                     "settings and leaves the file as it is. Changes made now are not kept after "
                                     "the app quits.",
                                     {defaults_.path().string()})
                              .app());
    }
    decodeNotices_ = std::move(notices);

    bool mustSave = normalizeDateTokens(record);
    data_ = std::move(record);
    if (!data_.httpApiToken.empty()) {
        // A document from before the token was kept apart: move it into the keyring.
        if (persists_ && keyring_) {
            keyring_->save(data_.httpApiToken);
            mustSave = true;
        }
    } else if (keyring_ && !demo) {
        QPointer<Prefs> self(this);
        keyring_->load([self](const KeychainOutcome& outcome) {
            const auto* found = std::get_if<KeychainOutcome::Found>(&outcome.value());
            if (self && found && !found->secret.empty()) self->adoptStoredToken(found->secret);
        });
    }
    if (mustSave) save();
    applyReportLanguage(data_.reportLanguage);
}

void Prefs::adoptStoredToken(const std::string& token) {
    // A token the user set meanwhile wins; the keyring already holds the one read, and the
    // document carries none, so there is nothing to write.
    if (!data_.httpApiToken.empty()) return;
    OrganizePrefs previous = data_;
    data_.httpApiToken = token;
    emit changed(previous);
}

void Prefs::setData(OrganizePrefs data) {
    OrganizePrefs previous = std::exchange(data_, std::move(data));
    save();
    if (data_.httpApiToken != previous.httpApiToken && persists_ && keyring_) {
        if (data_.httpApiToken.empty())
            keyring_->remove();
        else
            keyring_->save(data_.httpApiToken);
    }
    if (data_.reportLanguage != previous.reportLanguage) applyReportLanguage(data_.reportLanguage);
    emit changed(previous);
}

void Prefs::save() {
    if (!persists_) return;
    if (const auto document = data_.encode()) defaults_.set(std::string(OrganizePrefs::defaultsKey), *document);
}

std::vector<std::string> Prefs::reload() {
    Stored stored = readStored();
    if (stored.unreadable())
        return {EngineText("The saved settings could not be read at all, so nothing was reloaded and the settings "
                           "in use are unchanged.",
                           {})
                    .app()};
    if (!stored.record) return {};
    // The keyring item mirrors the token in memory; a token still found in the document replaces it.
    if (stored.record->httpApiToken.empty()) stored.record->httpApiToken = data_.httpApiToken;
    setData(std::move(*stored.record));
    return std::move(stored.notes.notices);
}

void Prefs::acceptAgreement() {
    update([](OrganizePrefs& prefs) { prefs.acceptedAgreementVersion = std::string(AgreementVersion::shipped); });
    update([](OrganizePrefs& prefs) { prefs.acceptedAgreementDate = now(); });
}

std::vector<std::string> Prefs::elementNames() const {
    Q_ASSERT(QThread::currentThread() == thread());
    std::vector<std::string> names;
    for (const TransferElement& element : data_.elements)
        if (!element.name.empty()) names.push_back(element.name);
    return names;
}

std::map<std::string, std::string> Prefs::elementValues(const std::map<std::string, std::string>& provided,
                                                        const std::optional<Moment>& date, std::int64_t counter) const {
    Q_ASSERT(QThread::currentThread() == thread());
    const Moment effective = date ? *date : Clock::effectiveDate(data_.effectiveDate, now());
    std::map<std::string, std::string> values;
    for (const TransferElement& element : data_.elements) {
        if (element.name.empty()) continue;
        if (element.isSelfResolving()) {
            values[element.name] = element.value(std::nullopt, effective, counter);
        } else if (element.hidden) {
            values[element.name] = element.defaultValue;
        } else {
            const auto typed = provided.find(element.name);
            values[element.name] =
                typed != provided.end() && !typed->second.empty() ? typed->second : element.defaultValue;
        }
    }
    // Names that only presets define get what was typed for them, when anything was.
    for (const Preset& preset : data_.presets)
        for (const TransferElement& element : preset.elements) {
            if (element.name.empty() || values.contains(element.name)) continue;
            const auto typed = provided.find(element.name);
            if (typed == provided.end()) continue;
            std::string value = UnicodeText::trimmingWhitespace(typed->second);
            if (!value.empty()) values[element.name] = std::move(value);
        }
    return values;
}

std::set<std::string> Prefs::freeTextElementNames() const {
    Q_ASSERT(QThread::currentThread() == thread());
    std::set<std::string> names = TransferElement::freeTextNames(data_.elements);
    std::set<std::string> own;
    for (const TransferElement& element : data_.elements) own.insert(element.name);
    for (const Preset& preset : data_.presets)
        for (const TransferElement& element : preset.elements)
            if (!element.name.empty() && !own.contains(element.name)) names.insert(element.name);
    return names;
}

Preset Prefs::addPreset(Preset preset) {
    Preset added = DateTokenNormalizer::normalized(std::move(preset));
    added.id = AppNotification::freshId();
    added.name = uniquePresetName(added.name);
    update([&added](OrganizePrefs& prefs) { prefs.presets.push_back(added); });
    return added;
}

std::variant<Preset, PresetFileError> Prefs::importPreset(const std::filesystem::path& file) {
    auto read = PresetFile::read(file);
    if (auto* error = std::get_if<PresetFileError>(&read)) return std::move(*error);
    Preset imported = DateTokenNormalizer::normalized(std::get<PresetFile>(std::move(read)).preset);
    imported.id = AppNotification::freshId();
    update([&imported](OrganizePrefs& prefs) { prefs.presets.push_back(imported); });
    return imported;
}

std::optional<Preset> Prefs::duplicatePreset(std::string_view id) {
    const auto found = std::find_if(data_.presets.begin(), data_.presets.end(),
                                    [id](const Preset& preset) { return preset.id == id; });
    if (found == data_.presets.end()) return std::nullopt;
    const auto position = found - data_.presets.begin();
    Preset copy = *found;
    copy.id = AppNotification::freshId();
    copy.name = uniquePresetName(EngineText("%@ copy", {found->name}).app());
    update([&](OrganizePrefs& prefs) { prefs.presets.insert(prefs.presets.begin() + position + 1, copy); });
    return copy;
}

void Prefs::updatePreset(Preset preset) {
    const auto found = std::find_if(data_.presets.begin(), data_.presets.end(),
                                    [&preset](const Preset& stored) { return stored.id == preset.id; });
    if (found == data_.presets.end()) return;
    const auto position = found - data_.presets.begin();
    Preset updated = DateTokenNormalizer::normalized(std::move(preset));
    // Only a new name is made unique: editing another field of a preset that shares its name with
    // an imported one must not rename it behind the person's back.
    if (updated.name != found->name)
        updated.name = PresetNaming::uniqueName(updated.name, presetNames(data_.presets, updated.id));
    update([&](OrganizePrefs& prefs) { prefs.presets[position] = std::move(updated); });
}

Preset Prefs::presetFromSettings(std::string name) const {
    const auto sameName = std::find_if(data_.presets.begin(), data_.presets.end(),
                                       [&name](const Preset& preset) { return preset.name == name; });
    const bool found = sameName != data_.presets.end();
    return Preset(AppNotification::freshId(), std::move(name), data_.folderFormat, data_.renameFormat, data_.elements,
                  data_.ignore, CopyMode::pro, std::string(data_.queueMode.rawValue()), {}, {},
                  found ? std::string_view(sameName->cardName) : std::string_view(),
                  found ? sameName->reports : ReportDeliveryOverride{});
}

void Prefs::addPresetFromSettings(std::string name) {
    Preset preset = DateTokenNormalizer::normalized(presetFromSettings(std::move(name)));
    update([&preset](OrganizePrefs& prefs) { prefs.presets.push_back(std::move(preset)); });
}

std::string Prefs::uniquePresetName(std::string_view name) const {
    return PresetNaming::uniqueName(name, presetNames(data_.presets));
}

void Prefs::deletePreset(std::string_view id) {
    update([id](OrganizePrefs& prefs) {
        std::erase_if(prefs.presets, [id](const Preset& preset) { return preset.id == id; });
    });
}

std::optional<SavedWorkspace> Prefs::saveWorkspace(std::string_view typedName,
                                                   const std::optional<std::string>& destinationPath, CopyMode mode) {
    std::string name = UnicodeText::trimmingWhitespace(typedName);
    if (name.empty()) return std::nullopt;
    SavedWorkspace workspace = SavedWorkspace::capture(std::move(name), destinationPath, mode, data_.queueMode);
    update([&workspace](OrganizePrefs& prefs) { prefs.workspaces.push_back(workspace); });
    return workspace;
}

void Prefs::deleteWorkspace(std::string_view id) {
    update([id](OrganizePrefs& prefs) {
        std::erase_if(prefs.workspaces, [id](const SavedWorkspace& workspace) { return workspace.id == id; });
    });
}

bool Prefs::isWorkspaceRunLink(std::string_view link) const {
    return std::any_of(data_.workspaces.begin(), data_.workspaces.end(), [link](const SavedWorkspace& workspace) {
        return SavedWorkspace::runLink(workspace.actionsJSON) == link;
    });
}

}  // namespace marlox::zidodev
