#pragma once
// The small information button placed where a person picks a verification tier (the new-transfer
// panel's header row, the settings window's Verify tab). Hovering shows the tiers' overview; a
// click opens a popover that explains, tier by tier, what each one proves. All wording is the
// transfer model's, read afresh each time the popover opens, so it lists exactly the tiers the
// application offers. Pure presentation: it holds no model and writes nothing. Main thread only.
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include "text/Language.h"

class QScrollArea;

namespace marlox::kit {
class GlyphIcon;
}

namespace marlox::zidodev {

// What the popover explains, in the interface language.
struct VerificationTierText {
    struct Tier {
        std::string name, evidence, explanation;
    };
    std::string overview;
    std::vector<Tier> tiers;
    // Every tier the application offers, in their fixed order.
    static VerificationTierText current();
};

// The popover's content: header, overview, hairline and the tiers, 400 points wide. The tiers
// scroll inside a list at most 380 points high while the rest stays put. Laid out in
// `language`'s direction whatever the window's; tier names are upper-cased in its locale and
// tracked as its display copy is. The popover window paints the surface behind it.
class VerificationTierPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 400;
    static constexpr int listMaxHeight = 380;

    VerificationTierPanel(const VerificationTierText& text, Language language, QWidget* parent = nullptr);
    QScrollArea* tierList() const { return list_; }

private:
    QScrollArea* list_;
};

class VerificationInfoButton : public QAbstractButton {
    Q_OBJECT
public:
    // `size`: the info glyph's point size (the callers place it at 14).
    explicit VerificationInfoButton(double size = 14, QWidget* parent = nullptr);
    ~VerificationInfoButton() override;

    bool showing() const { return showing_; }
    // Opens the popover under the button, or closes it.
    void setShowing(bool showing);
    // The open popover window, or none.
    QWidget* popover() const { return popover_; }
    const QColor& glyphColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void showingChanged(bool showing);

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    void popoverClosed();

    kit::GlyphIcon* glyph_;
    bool showing_ = false;
    QPointer<QWidget> popover_;
};

}  // namespace marlox::zidodev
