#include "window/ContentView.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "kit/SheetChrome.h"
#include "kit/Theme.h"
#include "platform/EngineInfo.h"
#include "text/LocalizationTable.h"
#include "window/AgreementGateView.h"
#include "window/Banners.h"
#include "window/HeaderBar.h"
#include "window/QueueProgress.h"
#include "window/WindowText.h"
#include "window/WorkArea.h"

namespace marlox::zidodev {

using kit::Theme::rgb;

namespace {

class Hairline : public QWidget {
public:
    Hairline(double opacity, QWidget* parent) : QWidget(parent), color_(rgb(0xFAFAF9, opacity)) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// The scrim over the window with the sheet's content centred on it; it takes every click.
class SheetLayer : public QWidget {
public:
    SheetLayer(QWidget* content, std::optional<int> width, std::optional<int> height, QWidget* parent)
        : QWidget(parent), content_(content), width_(width), height_(height) {
        setObjectName("toolSheet");
        content->setParent(this);
    }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kit::Theme::scrim); }
    void resizeEvent(QResizeEvent*) override {
        const int w = std::min(width_.value_or(width() - 80), width() - 40);
        const int h = std::min(height_.value_or(height() - 80), height() - 40);
        content_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

private:
    QWidget* content_;
    std::optional<int> width_, height_;
};

}  // namespace

bool ContentView::agreementAccepted(const OrganizePrefs& prefs) {
    if (!prefs.acceptedAgreementVersion) return false;
    const auto accepted = AgreementVersion::firstNumber(*prefs.acceptedAgreementVersion);
    const auto shipped = AgreementVersion::firstNumber(AgreementVersion::shipped);
    return accepted && shipped && *accepted == *shipped;
}

ContentView::ContentView(AppModel& model, WindowServices services, QWidget* parent)
    : QWidget(parent), model_(model), services_(std::move(services)) {
    setObjectName("contentView");
    setLayoutDirection(EngineLocalization::appLanguage().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    connect(&model_, &AppModel::changed, this, &ContentView::refresh);
    connect(&model_.prefs(), &Prefs::changed, this, &ContentView::refresh);
    connect(&model_.notifications(), &NotificationStore::changed, this, [this] { update(); });
    refresh();
}

void ContentView::refresh() {
    if (refreshing_) return;
    refreshing_ = true;
    const bool accepted = agreementAccepted(model_.prefs().data());
    const bool changed = accepted_ && *accepted_ != accepted;
    if (!accepted_ || changed) {
        accepted_ = accepted;
        accepted ? showWorking() : showGate();
    }
    if (working_) {
        workArea_->refresh();
        progressLine_->setCards(transferCards(model_.manager()));
        refreshBanners();
        refreshSheet();
        for (auto& [kind, panel] : panels_)
            if (kind == FloatingPanel::safeEraseConfirm && panel)
                panel->setVisible(model_.activeSheet() != AppModel::ActiveSheet::safeErase);
    }
    layOut();
    refreshing_ = false;
    // Links queued behind the agreement screen go out the moment it is accepted.
    if (changed) emit acceptanceChanged(accepted);
}

void ContentView::showGate() {
    if (working_) {
        working_->hide();
        working_->hide();
        working_->deleteLater();
        working_ = nullptr;
        header_ = nullptr;
        workArea_ = nullptr;
        progressLine_ = nullptr;
        updateBanner_ = safeEraseBanner_ = nullptr;
    }
    if (sheet_) {
        sheet_->hide();
        sheet_->deleteLater();
    }
    AgreementGateView::Actions actions;
    actions.optInDefault = services_.optInDefault;
    actions.accept = [this](bool send) { acceptAgreement(send); };
    actions.openURL = [this](const std::string& url) {
        if (services_.openURL) services_.openURL(url);
    };
    gate_ = new AgreementGateView(std::move(actions), this);
    gate_->show();
}

void ContentView::acceptAgreement(bool sendReports) {
    model_.prefs().update([&](OrganizePrefs& p) { p.sendCrashReports = sendReports; });
    model_.prefs().acceptAgreement();
    if (services_.agreementAccepted) services_.agreementAccepted(sendReports);
}

void ContentView::showWorking() {
    if (gate_) {
        gate_->hide();
        gate_->hide();
        gate_->deleteLater();
        gate_ = nullptr;
    }
    buildWorking();
    working_->show();
    offerSafeEraseOnboarding();
    // The model's launch work never runs behind the agreement screen.
    model_.start();
}

void ContentView::showEvent(QShowEvent*) {
    if (working_) model_.start();
}

void ContentView::offerSafeEraseOnboarding() {
    if (onboardingOffered_ || model_.isDemo()) return;
    onboardingOffered_ = true;
    const auto& prefs = model_.prefs().data();
    if (prefs.safeEraseOnboardingSeen || !prefs.safeEraseBackupRoots.empty()) return;
    model_.prefs().update([](OrganizePrefs& p) { p.safeEraseOnboardingSeen = true; });
    safeEraseNeedsOnboarding_ = true;
}

void ContentView::buildWorking() {
    working_ = new QWidget(this);
    working_->setObjectName("workingWindow");
    stage_ = new kit::StageBackground(working_);
    column_ = new QWidget(working_);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    HeaderBar::Options options;
    options.demo = model_.isDemo();
    options.clock = model_.prefs().data().clockFormat;
    // Toolbar buttons go through the model's refusals like the Tools menu.
    header_ = new HeaderBar(options, model_.notifications(), services_.sheets,
                            [this](AppModel::ActiveSheet sheet) { model_.openTool(sheet); }, column_);
    column->addWidget(header_);
    column->addWidget(new Hairline(0.07, column_));
    banners_ = new QWidget(column_);
    auto* bannerColumn = new QVBoxLayout(banners_);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerColumn->setSpacing(0);
    column->addWidget(banners_);
    workHolder_ = new QWidget(column_);
    auto* holder = new QVBoxLayout(workHolder_);
    holder->setContentsMargins(24, 20, 24, 24);
    workArea_ = new WorkArea(model_, services_.screens, workHolder_);
    holder->addWidget(workArea_);
    progressLine_ = new WindowProgressLine(
        [this](const std::string& path) {
            if (services_.cardSettled) services_.cardSettled(path);
        },
        workHolder_);
    column->addWidget(workHolder_, 1);
    if (services_.screens.diskSheets)
        services_.screens.diskSheets(model_, [this](FloatingPanel kind, QWidget* panel) { setFloatingPanel(kind, panel); },
                                     working_);
    for (auto& [kind, panel] : panels_)
        if (panel) panel->raise();
}

void ContentView::refreshBanners() {
    const auto& offer = model_.updateAvailable();
    const bool offered = offer && offer->kind == UpdateService::Availability::Kind::newer &&
                         dismissedUpdate_ != offer->version;
    if (!offer || offer->version != dismissedUpdate_.value_or("")) dismissedUpdate_.reset();
    auto* bannerColumn = static_cast<QVBoxLayout*>(banners_->layout());
    const std::optional<std::string> wanted = offered ? std::optional(offer->version) : std::nullopt;
    const bool rebuild = wanted != shownUpdate_ || (safeEraseBanner_ != nullptr) != safeEraseNeedsOnboarding_;
    if (!rebuild) return;
    while (auto* item = bannerColumn->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    updateBanner_ = safeEraseBanner_ = nullptr;
    if (offered) {
        UpdateInstaller::Environment environment;
        environment.busyTransfers = model_.busyTransferCount();
        environment.safeEraseOpen = model_.isPromptShowing();
        environment.toolsOpen = model_.toolsBlockingUpdate();
        const bool downloadOnly = UpdateInstaller::downloadOnly(services_.installer->canOneClick(*offer, environment));
        const auto release = *offer;
        updateBanner_ = new UpdateBanner(
            release, downloadOnly,
            [this, release, downloadOnly] {
                if (!downloadOnly) return model_.openUpdateSheet();
                const auto page = UpdateInstaller::safeHTTPSURL(release.pageURL);
                if (services_.openURL) services_.openURL(page ? *page : std::string(productSite) + "/download.html");
            },
            [this, version = release.version] {
                dismissedUpdate_ = version;
                QTimer::singleShot(0, this, &ContentView::refresh);
            },
            banners_);
        bannerColumn->addWidget(updateBanner_);
        bannerColumn->addWidget(new Hairline(0.08, banners_));
        updateBanner_->show();
        bannerColumn->itemAt(bannerColumn->count() - 1)->widget()->show();
    }
    if (safeEraseNeedsOnboarding_) {
        auto close = [this] {
            safeEraseNeedsOnboarding_ = false;
            QTimer::singleShot(0, this, &ContentView::refresh);
        };
        safeEraseBanner_ = new SafeEraseBanner(
            [this, close] {
                close();
                if (model_.isDemo() || !services_.chooseFolders) return;
                const auto picked = services_.chooseFolders(
                    tx("Watch Folder"),
                    tx("Choose backup destination folder(s). A card can only be erased once every file on it exists in one of these."));
                if (picked.empty()) return;
                model_.prefs().update([&](OrganizePrefs& p) {
                    for (const auto& folder : picked)
                        if (std::find(p.safeEraseBackupRoots.begin(), p.safeEraseBackupRoots.end(), folder.string()) ==
                            p.safeEraseBackupRoots.end())
                            p.safeEraseBackupRoots.push_back(folder.string());
                });
            },
            close, banners_);
        bannerColumn->addWidget(safeEraseBanner_);
        bannerColumn->addWidget(new Hairline(0.08, banners_));
        safeEraseBanner_->show();
        bannerColumn->itemAt(bannerColumn->count() - 1)->widget()->show();
    }
    shownUpdate_ = wanted;
}

void ContentView::refreshSheet() {
    const auto active = model_.activeSheet();
    if (active == shownSheet_) return;
    if (sheet_) {
        sheet_->hide();
        sheet_->deleteLater();
    }
    sheet_ = nullptr;
    shownSheet_.reset();
    if (!active) return;
    const auto found = services_.sheets.find(*active);
    if (found == services_.sheets.end()) {
        // A tool this build cannot open shows nothing; the model forgets it was asked for.
        QTimer::singleShot(0, this, [this, tool = *active] { model_.showSheet(tool, false); });
        return;
    }
    QWidget* content = found->second.make([this, tool = *active] { model_.showSheet(tool, false); }, nullptr);
    sheet_ = new SheetLayer(content, found->second.width, found->second.height, this);
    shownSheet_ = active;
    sheet_->show();
    layOut();
}

void ContentView::setFloatingPanel(FloatingPanel kind, QWidget* panel) {
    if (auto old = panels_[kind]; old && old != panel) {
        old->hide();
        old->deleteLater();
    }
    panels_[kind] = panel;
    if (panel) {
        panel->setParent(this);
        panel->show();
    }
    refresh();
}

QWidget* ContentView::floatingPanel(FloatingPanel kind) const {
    const auto found = panels_.find(kind);
    return found == panels_.end() ? nullptr : found->second.data();
}

void ContentView::resizeEvent(QResizeEvent*) { layOut(); }

void ContentView::layOut() {
    if (gate_) gate_->setGeometry(rect());
    if (working_) {
        working_->setGeometry(rect());
        stage_->setGeometry(working_->rect());
        column_->setGeometry(working_->rect());
        // The line lies in the work area's 20-point top padding and covers none of it.
        progressLine_->setGeometry(24, 0, workHolder_->width() - 48, 20);
        progressLine_->raise();
    }
    // Panels by stacking order (the map is ordered), then the sheet over everything.
    for (auto& [kind, panel] : panels_) {
        if (!panel) continue;
        panel->setGeometry(rect());
        panel->raise();
    }
    if (sheet_) {
        sheet_->setGeometry(rect());
        sheet_->raise();
    }
}

}  // namespace marlox::zidodev
