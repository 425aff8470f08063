#pragma once
// The main window's content: the agreement screen until the agreement is accepted, then the
// working window: the stage backdrop, the column of header bar, banners and work area with the
// progress line over its top padding, the floating panels above it, and the tool sheet over
// everything. Everything follows the application model; the model's launch work starts each time
// the working window appears. Main thread only.
#include <map>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "model/AppModel.h"
#include "window/WindowServices.h"

namespace marlox::zidodev {

class AgreementGateView;
class HeaderBar;
class WindowProgressLine;
class WorkArea;

class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(AppModel& model, WindowServices services, QWidget* parent = nullptr);

    // The stored version's leading number is the shipped agreement's.
    static bool agreementAccepted(const OrganizePrefs& prefs);

    AppModel& model() const { return model_; }
    const WindowServices& services() const { return services_; }
    bool showsAgreement() const { return gate_ != nullptr; }
    AgreementGateView* gate() const { return gate_; }
    QWidget* working() const { return working_; }
    HeaderBar* header() const { return header_; }
    WorkArea* workArea() const { return workArea_; }
    WindowProgressLine* progressLine() const { return progressLine_; }
    QWidget* updateBanner() const { return updateBanner_; }
    QWidget* safeEraseBanner() const { return safeEraseBanner_; }
    bool safeEraseNeedsOnboarding() const { return safeEraseNeedsOnboarding_; }
    // The tool sheet shown, with its scrim; null while none is.
    QWidget* sheet() const { return sheet_; }
    std::optional<AppModel::ActiveSheet> shownSheet() const { return shownSheet_; }

    // Floats `panel` over the column (replacing one of the same kind); null removes it. A
    // safe-erase confirmation waits while the Safe Erase sheet is the active sheet.
    void setFloatingPanel(FloatingPanel kind, QWidget* panel);
    QWidget* floatingPanel(FloatingPanel kind) const;

    // Rebuilds what changed from the model (its changes call it).
    void refresh();

signals:
    void acceptanceChanged(bool accepted);

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void showGate();
    void showWorking();
    void buildWorking();
    void refreshBanners();
    void refreshSheet();
    void layOut();
    void acceptAgreement(bool sendReports);
    void offerSafeEraseOnboarding();

    AppModel& model_;
    WindowServices services_;
    std::optional<bool> accepted_;
    AgreementGateView* gate_ = nullptr;
    QWidget* working_ = nullptr;
    QWidget* stage_ = nullptr;
    QWidget* column_ = nullptr;
    HeaderBar* header_ = nullptr;
    QWidget* banners_ = nullptr;
    QWidget* updateBanner_ = nullptr;
    QWidget* safeEraseBanner_ = nullptr;
    QWidget* workHolder_ = nullptr;
    WorkArea* workArea_ = nullptr;
    WindowProgressLine* progressLine_ = nullptr;
    std::map<FloatingPanel, QPointer<QWidget>> panels_;
    QPointer<QWidget> sheet_;
    std::optional<AppModel::ActiveSheet> shownSheet_;
    std::optional<std::string> shownUpdate_;
    std::optional<std::string> dismissedUpdate_;
    bool safeEraseNeedsOnboarding_ = false;
    bool onboardingOffered_ = false;
    bool refreshing_ = false;
};

}  // namespace marlox::zidodev
