#pragma once
// The header bar at the top of the working window: the wordmark, the version, a "DEMO" chip in
// demo mode, and the toolbar. The desktop's window manager draws the window buttons in its own
// title bar, so the row starts at the window's edge. The labelled toolbar shows while the whole
// labelled row fits, else the glyph-only one (also when that does not fit either). Main thread
// only.
#include <functional>

#include <QWidget>

#include "window/ToolCatalogue.h"

namespace marlox::zidodev {

class WindowToolbar;
class NotificationStore;

class HeaderBar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool demo = false;
        std::string clock = "twelveHour";
    };

    HeaderBar(const Options& options, NotificationStore& store, const ToolSheets& sheets,
              std::function<void(AppModel::ActiveSheet)> open, QWidget* parent = nullptr);

    bool showsLabelled() const;
    WindowToolbar* toolbar() const;  // the one shown now
    WindowToolbar* labelledToolbar() const { return labelledToolbar_; }
    WindowToolbar* glyphToolbar() const { return glyphToolbar_; }
    QWidget* labelledRow() const { return labelledRow_; }
    QWidget* glyphRow() const { return glyphRow_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* makeRow(const Options& options, bool labelled, WindowToolbar*& toolbar, NotificationStore& store,
                     const ToolSheets& sheets, const std::function<void(AppModel::ActiveSheet)>& open);
    void choose();

    QWidget* labelledRow_;
    QWidget* glyphRow_;
    WindowToolbar* labelledToolbar_ = nullptr;
    WindowToolbar* glyphToolbar_ = nullptr;
};

}  // namespace marlox::zidodev
