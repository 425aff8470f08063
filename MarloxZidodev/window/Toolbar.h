#pragma once
// The window toolbar at the trailing end of the header bar: the notification bell, then one glyph
// button per tool. In its labelled form a small word stands under each glyph; the glyph-only form
// sets them further apart. Every button opens its tool through the model, which may refuse; a
// tool this build cannot open is disabled and its tooltip says so. Main thread only.
#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QWidget>

#include "kit/Glyphs.h"
#include "window/ToolCatalogue.h"

namespace marlox::zidodev {

class NotificationBell;
class NotificationStore;

// A glyph with, in the labelled form, its word 3 points under it. The whole rectangle is the
// click target.
class ToolbarGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolbarGlyphButton(kit::Glyph glyph, const QString& title, bool labelled, QWidget* parent = nullptr);

    kit::Glyph glyph() const { return glyph_; }
    bool labelled() const { return labelled_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    kit::Glyph glyph_;
    bool labelled_;
};

class WindowToolbar : public QWidget {
    Q_OBJECT
public:
    WindowToolbar(bool labelled, NotificationStore& store, const std::string& clock, const ToolSheets& sheets,
                  std::function<void(AppModel::ActiveSheet)> open, QWidget* parent = nullptr);

    bool labelled() const { return labelled_; }
    NotificationBell* bell() const { return bell_; }
    // In toolbar order, after the bell.
    const std::vector<ToolbarGlyphButton*>& buttons() const { return buttons_; }
    ToolbarGlyphButton* button(AppModel::ActiveSheet sheet) const;

private:
    bool labelled_;
    NotificationBell* bell_;
    std::vector<ToolbarGlyphButton*> buttons_;
};

}  // namespace marlox::zidodev
