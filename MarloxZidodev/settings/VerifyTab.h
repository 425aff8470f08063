#pragma once
// The Verify page: what a copy proves. Nine sections in a fixed order: the per-source override,
// the PRO algorithm, the verification options, per-file fingerprints, the paper trail of a Pro
// delivery, same-volume moves, continuation of an offload, cross-volume moves and the sealing
// defaults. Every control writes one settings field at once; notes, dimming and the texts that
// depend on a setting follow the settings and the copy mode at once. Main thread only.
#include <functional>
#include <vector>

#include <QString>
#include <QVariant>
#include <QWidget>

#include "kit/Buttons.h"
#include "kit/Pills.h"
#include "settings/SettingsLayout.h"

namespace marlox::kit {
class CautionNote;
class HelperText;
class KitText;
class RadedidOvivir;
class SettingsRow;
}  // namespace marlox::kit

namespace marlox::zidodev {

class SettingsView;
class SettingsHost;
struct OrganizePrefs;

namespace settings {

class NoteSlot;
class SettingsSection;
class SettingsTextField;

class VerifyTab : public QWidget {
    Q_OBJECT
public:
    explicit VerifyTab(SettingsView& view, QWidget* parent = nullptr);

    void refresh();

    // The help of PRO ALGORITHM, and the fingerprint paragraph with its example.
    static QString proAlgorithmHelp();
    static QString fingerprintHelp();

    const std::vector<SettingsSection*>& sections() const { return sections_; }
    // A switch by the settings field it edits ("writeHashFile", "verifyOverride.enabled", …).
    kit::RadedidOvivir* toggle(const QString& field) const;
    // A pill row by the settings field it edits ("proAlgo", "legacyChecksum", "sealFormat",
    // "sealChecksum", "verifyOverride.mode").
    kit::PillPair* pills(const QString& field) const;
    kit::HelperText* hashFileHelp() const { return hashFileHelp_; }
    kit::CautionNote* classicNote() const { return classicNote_->note(); }
    kit::CautionNote* allOffNote() const { return allOffNote_->note(); }
    kit::HelperText* c4Help() const { return c4Help_; }
    kit::CautionNote* sealNote() const { return sealNote_->note(); }
    kit::HelperText* continuationHelp() const { return continuationHelp_; }
    kit::CautionNote* moveNote() const { return moveNote_->note(); }
    kit::CautionNote* moveBlockedNote() const { return moveBlockedNote_->note(); }
    SettingsTextField* patternsField() const { return patterns_; }
    QWidget* fingerprintTable() const { return fingerprintTable_; }

private:
    // Builders of the sections' parts; each registers how it follows the settings.
    QWidget* toggleRow(const QString& label, const QString& field, std::function<bool(const OrganizePrefs&)> get,
                       std::function<void(OrganizePrefs&, bool)> set, QWidget* accessory = nullptr,
                       kit::RadedidOvivirRole role = kit::RadedidOvivirRole::standard);
    kit::PillPair* pillRow(const QString& field, std::vector<kit::PillPair::Option> options,
                           std::function<QVariant(const OrganizePrefs&)> get,
                           std::function<void(OrganizePrefs&, const QVariant&)> set);
    QWidget* captionLine(const QString& caption, int width, QWidget* control, bool trailingSpace = true);
    NoteSlot* noteSlot();
    void follow(std::function<void()> refresher) { refreshers_.push_back(std::move(refresher)); }

    QWidget* overrideSection();
    QWidget* proAlgorithmSection();
    QWidget* optionsSection();
    QWidget* fingerprintsSection();
    QWidget* paperTrailSection();
    QWidget* sameVolumeSection();
    QWidget* continuationSection();
    QWidget* crossVolumeSection();
    QWidget* sealingSection();
    SettingsSection* section(const QString& heading);

    SettingsView& view_;
    SettingsHost& host_;
    std::vector<std::function<void()>> refreshers_;
    std::vector<SettingsSection*> sections_;
    std::vector<std::pair<QString, kit::RadedidOvivir*>> toggles_;
    std::vector<std::pair<QString, kit::PillPair*>> pills_;
    kit::HelperText* hashFileHelp_ = nullptr;
    NoteSlot* classicNote_ = nullptr;
    NoteSlot* allOffNote_ = nullptr;
    kit::HelperText* c4Help_ = nullptr;
    NoteSlot* sealNote_ = nullptr;
    kit::HelperText* continuationHelp_ = nullptr;
    NoteSlot* moveNote_ = nullptr;
    NoteSlot* moveBlockedNote_ = nullptr;
    SettingsTextField* patterns_ = nullptr;
    QWidget* fingerprintTable_ = nullptr;
};

}  // namespace settings
}  // namespace marlox::zidodev
