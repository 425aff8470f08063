#pragma once
// The settings sheet: a rail of eight tabs beside the page of the selected one, under a header of
// the tab's title and description, with the "changes save as you make them" banner, the tab's
// two-click reset and "Done" in the footer. Every control writes its setting at once through
// the settings store; the sheet only chooses the page, keeps the view state the pages share,
// mirrors the queue's roll counter and runs the per-tab reset. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include <QAbstractButton>
#include <QWidget>

#include "kit/Glyphs.h"
#include "presets/Preset.h"

class QScrollArea;
class QVBoxLayout;

namespace marlox::kit {
class KitText;
class SheetChrome;
}  // namespace marlox::kit

namespace marlox::zidodev {

class SettingsHost;

namespace settings {
class ResetButton;
class RailRowBackground;

// One rail row: the tab's glyph and title on the rail highlight; a click selects the tab.
class RailRow : public QAbstractButton {
    Q_OBJECT
public:
    RailRow(kit::Glyph glyph, const QString& title, bool active, QWidget* parent = nullptr);
    bool active() const { return active_; }
    void setActive(bool active);
    kit::GlyphIcon* icon() const { return icon_; }
    kit::KitText* titleText() const { return title_; }
    RailRowBackground* background() const { return background_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    bool active_;
    RailRowBackground* background_;
    kit::GlyphIcon* icon_;
    kit::KitText* title_;
};
}  // namespace settings

class SettingsView : public QWidget {
    Q_OBJECT
public:
    // Rail order.
    enum class Tab { general, organize, verification, reports, automation, disks, presets, account };
    static const std::array<Tab, 8>& allTabs();
    static std::string_view rawValue(Tab tab);
    // Case-insensitive raw value ("verify" for the verification tab).
    static std::optional<Tab> tabFromRaw(std::string_view raw);
    static QString title(Tab tab);
    static QString subtitle(Tab tab);
    static kit::Glyph glyph(Tab tab);

    // Builds a tab's page for the sheet; the sheet owns what it returns.
    using BodyFactory = std::function<QWidget*(SettingsView& view)>;
    // Builds a sheet shown over the settings sheet; `dismiss` closes it.
    using PresetSheetFactory =
        std::function<QWidget*(SettingsView& view, const Preset& preset, std::function<void()> dismiss)>;
    using SheetFactory = std::function<QWidget*(SettingsView& view, std::function<void()> dismiss)>;
    struct Bodies {
        std::array<BodyFactory, 8> tabs;  // by Tab; an empty one leaves the page blank
        SheetFactory templateForm;        // the new-preset-from-template sheet (480 × 860)
        PresetSheetFactory presetEditor;  // the preset editor sheet (560 × 640)
    };

    SettingsView(SettingsHost& host, Bodies bodies, Tab tab = Tab::general, QSize sheetSize = {900, 640},
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsHost& host() const { return host_; }
    Tab tab() const { return tab_; }
    // What a rail click does: show the tab and disarm the reset.
    void selectTab(Tab tab);
    // The queue's roll counter as last published.
    std::int64_t counter() const { return counter_; }
    bool resetArmed() const { return resetArmed_; }
    void setResetArmed(bool armed);
    // Runs the per-tab reset for the tab on screen.
    void resetCurrentTab();
    void close();

    // View state shared by the pages.
    bool revealHTTPToken = false;
    QString newWorkspaceName;
    bool showTemplateForm() const { return showTemplateForm_; }
    void openTemplateForm();
    const std::optional<Preset>& editingPreset() const { return editingPreset_; }
    void editPreset(const Preset& preset);

    // What the sheet is made of, for the screenshot mode and the tests.
    kit::SheetChrome* chrome() const { return chrome_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* body() const { return body_; }
    settings::ResetButton* resetButton() const { return reset_; }
    const std::array<settings::RailRow*, 8>& railRows() const { return rows_; }
    kit::KitText* signInText() const { return signInText_; }
    QWidget* sheetOverlay() const { return overlay_; }

signals:
    void tabChanged(Tab tab);
    void counterChanged(std::int64_t counter);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildRail();
    QWidget* buildFooter();
    void showBody();
    void refreshSignIn();
    void closeOverlay();

    SettingsHost& host_;
    Bodies bodies_;
    Tab tab_;
    std::int64_t counter_;
    bool resetArmed_ = false;
    std::optional<Preset> editingPreset_;
    kit::SheetChrome* chrome_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* body_ = nullptr;
    settings::ResetButton* reset_ = nullptr;
    std::array<settings::RailRow*, 8> rows_{};
    QWidget* signInDot_ = nullptr;
    kit::KitText* signInText_ = nullptr;
    bool showTemplateForm_ = false;
    QWidget* overlay_ = nullptr;
};

}  // namespace marlox::zidodev
