#pragma once
// The Reports page: the logo in the report header and which logo, report e-mail recipients, the
// PDF page size, the report language, which transfer reports, text receipts and camera reports
// are written and where (one shared custom folder), clip probing and automatic proxies, and the
// ways out to the day report and the proxies window. Every control writes one settings field at
// once (the sheet hands the queue the new receipt placement when the receipt's switch, place or
// the custom folder changes). Main thread only.
#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QImage>

#include "presets/ReportDelivery.h"
#include "settings/ReportLogo.h"
#include "settings/SettingsPage.h"
#include "text/Language.h"

namespace marlox::zidodev::settings {

class ChoiceList;
class NoteSlot;
class SettingsLinkButton;
class SettingsTextField;

// One tile of the REPORT LOGO row: a 72 × 44 face with the logo (or "MARLOX", or "Choose…" on the
// dashed add tile) over its title; the custom tile carries the remove button at its corner.
class LogoTile : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { logo, add };
    LogoTile(Kind kind, const QString& title, QWidget* parent = nullptr);
    void show(const QImage& image, bool selected);
    bool selected() const { return selected_; }
    Kind kind() const { return kind_; }
    // The corner remove button, made on first request.
    QAbstractButton* removeButton();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Kind kind_;
    QImage image_;
    bool selected_ = false;
    QAbstractButton* remove_ = nullptr;
};

class ReportsTab : public SettingsPage {
    Q_OBJECT
public:
    explicit ReportsTab(SettingsView& view, QWidget* parent = nullptr);

    // The caution under the recipients: none when every entry is a usable address.
    static std::optional<QString> recipientsCaution(const std::string& stored);
    // The language the menu shows for a stored code, and the code a choice stores.
    static Language reportLanguage(const std::string& stored);
    static std::string reportLanguageCode(Language language);
    // The help under a place list for the stored place.
    static QString transferReportExplanation(const std::string& stored);
    static QString cameraReportExplanation(const std::string& stored);
    // The custom folder as the blocks show it: at most 44 characters, cut in the middle.
    static QString folderText(const std::string& path);

    LogoTile* defaultTile() const { return defaultTile_; }
    LogoTile* customTile() const { return customTile_; }
    LogoTile* addTile() const { return addTile_; }
    QWidget* logoPathRow() const { return logoPathRow_; }
    MonoLine* logoPath() const { return logoPath_; }
    SettingsTextField* recipientsField() const { return recipients_; }
    NoteSlot* recipientsNote() const { return recipientsNote_; }
    kit::PillPair* pageSizePills() const { return pageSize_; }
    MenuButton* languageButton() const { return language_; }
    struct Output {
        kit::PillPair* format = nullptr;  // none for the receipt
        ChoiceList* places = nullptr;
        QWidget* folderBlock = nullptr;
        MonoLine* folder = nullptr;
        SettingsLinkButton* choose = nullptr;
        SettingsLinkButton* clear = nullptr;
        kit::HelperText* explanation = nullptr;  // none for the receipt
    };
    const Output& transferReport() const { return transferReport_; }
    const Output& transferLog() const { return transferLog_; }
    const Output& cameraReport() const { return cameraReport_; }
    SettingsTextField* nameFormatField() const { return nameFormat_; }
    kit::PillPair* codecPills() const { return codec_; }
    kit::PillPair* sizePills() const { return size_; }

private:
    void headerSection();
    void logoSection();
    void mailSection();
    void pageSizeSection();
    void languageSection();
    void outputSection(const QString& title, Output& output, const QString& toggleLabel, bool OrganizePrefs::*enabled,
                       std::string OrganizePrefs::*format, std::string OrganizePrefs::*place, bool placesFollowSwitch);
    QWidget* folderBlock(Output& output);
    void cameraNameBlock();
    void clipSection();
    void proxiesSection();
    void chooseLogo();
    std::optional<std::string> customLogoPath() const;

    LogoTile* defaultTile_ = nullptr;
    LogoTile* customTile_ = nullptr;
    LogoTile* addTile_ = nullptr;
    QWidget* logoPathRow_ = nullptr;
    MonoLine* logoPath_ = nullptr;
    ReportLogo::TileCache tiles_;
    std::optional<QImage> lockup_;
    SettingsTextField* recipients_ = nullptr;
    NoteSlot* recipientsNote_ = nullptr;
    kit::PillPair* pageSize_ = nullptr;
    MenuButton* language_ = nullptr;
    Output transferReport_, transferLog_, cameraReport_;
    SettingsTextField* nameFormat_ = nullptr;
    kit::PillPair* codec_ = nullptr;
    kit::PillPair* size_ = nullptr;
};

}  // namespace marlox::zidodev::settings
