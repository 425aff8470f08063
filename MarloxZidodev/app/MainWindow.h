#pragma once
// The one main window: titled "Marlox Vudoduz", 1240 × 820 at first, laid out right to left for
// right-to-left interface languages, its central area filled by the window's content.
// Main thread only.
#include <QMainWindow>

#include <functional>

#include "text/Language.h"

namespace marlox::zidodev {

class MainWindowGuard;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{1240, 820};

    MainWindow(MainWindowGuard& guard, Language interfaceLanguage, QWidget* parent = nullptr);

    // The central area the screens fill.
    QWidget* workArea() const { return workArea_; }
    // Puts the window's content into the central area, filling it.
    void setContent(QWidget* content);
    // Asked when the window is closed; false keeps it open.
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    MainWindowGuard& guard_;
    QWidget* workArea_;
    std::function<bool()> closeGuard_;
};

}  // namespace marlox::zidodev
