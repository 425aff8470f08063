#pragma once
// The General page: the interface language, the clock of documents, automatic source assignment
// and auto-start, the offers made when a copy completes, the queue mode, desktop notifications,
// the effective shooting date with its day rollover, and crash and usage reports. Every control
// writes one settings field at once (the language goes to the host); the queue mode, the
// notification and crash-report switches also act on their live service. Main thread only.
#include <optional>
#include <string>

#include "settings/SettingsPage.h"
#include "text/Clock.h"

namespace marlox::kit {
class KitText;
class StatusChip;
}  // namespace marlox::kit

namespace marlox::zidodev::settings {

class MonoDateField;
class NoteSlot;
class SettingsTextField;

class GeneralTab : public SettingsPage {
    Q_OBJECT
public:
    explicit GeneralTab(SettingsView& view, QWidget* parent = nullptr);

    // The licence agreement and the privacy policy on the maker's web site.
    static std::string legalPageURL(std::string_view path);
    // What the rollover field shows for a stored number of minutes: that time today, local.
    static Moment rolloverMoment(std::optional<std::int64_t> minutes, Moment now);
    // Minutes after local midnight of a moment typed into the rollover field.
    static std::int64_t rolloverMinutes(Moment typed);
    // "Now resolves to: 2026-01-31" for the stored date settings.
    static QString livePreview(const EffectiveDatePrefs& prefs, Moment now);

    MenuButton* languageButton() const { return language_; }
    kit::HelperText* relaunchHelp() const { return relaunch_; }
    kit::PillPair* clockPills() const { return clock_; }
    SettingsTextField* patternsField() const { return patterns_; }
    kit::PillPair* queuePills() const { return queue_; }
    Slot* safeEraseCaution() const { return safeEraseCaution_; }
    kit::HelperText* safeEraseHelp() const { return safeEraseHelp_; }
    NoteSlot* notificationCaution() const { return notificationCaution_; }
    QWidget* effectiveRow() const { return effectiveRow_; }
    MonoDateField* effectiveField() const { return effective_; }
    QWidget* rolloverRow() const { return rolloverRow_; }
    MonoDateField* rolloverField() const { return rollover_; }
    kit::KitText* preview() const { return preview_; }
    Slot* crashStatus() const { return crashStatus_; }

private:
    void languageSection();
    void timeFormatSection();
    void autoSourceSection();
    void copyCompletesSection();
    void queueSection();
    void notificationsSection();
    void dateSection();
    void crashSection();

    MenuButton* language_ = nullptr;
    kit::HelperText* relaunch_ = nullptr;
    kit::PillPair* clock_ = nullptr;
    SettingsTextField* patterns_ = nullptr;
    kit::PillPair* queue_ = nullptr;
    Slot* safeEraseCaution_ = nullptr;
    kit::HelperText* safeEraseHelp_ = nullptr;
    NoteSlot* notificationCaution_ = nullptr;
    QWidget* effectiveRow_ = nullptr;
    MonoDateField* effective_ = nullptr;
    QWidget* rolloverRow_ = nullptr;
    MonoDateField* rollover_ = nullptr;
    kit::KitText* preview_ = nullptr;
    Slot* crashStatus_ = nullptr;
};

}  // namespace marlox::zidodev::settings
