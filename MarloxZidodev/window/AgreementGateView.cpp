#include "window/AgreementGateView.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/BrandFonts.h"
#include "kit/Buttons.h"
#include "kit/Glyphs.h"
#include "kit/KitText.h"
#include "kit/Notes.h"
#include "kit/SheetChrome.h"
#include "kit/Surfaces.h"
#include "kit/Theme.h"
#include "platform/EngineInfo.h"
#include "window/CentredText.h"
#include "window/LinkAction.h"
#include "window/UpdateInstaller.h"
#include "window/WindowText.h"

namespace marlox::zidodev {

using kit::Theme::rgb;

namespace {

class GateCard : public QWidget {
public:
    explicit GateCard(QWidget* parent) : QWidget(parent) {
        setObjectName("gateCard");
        setMaximumWidth(560);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 153));
        shadow->setBlurRadius(40);
        shadow->setOffset(0, 32);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        kit::paintSurface(painter, rect(), {18, rgb(0x15141B, 0.98), rgb(0xFAFAF9, 0.13), 1});
    }
};

QWidget* centred(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    return new CentredText(text, font, color, parent);
}

}  // namespace

std::optional<std::string>& AgreementGateView::regionOverride() {
    static std::optional<std::string> region;
    return region;
}

std::string AgreementGateView::licenceURL() {
    static const std::string url = std::string(productSite) + "/legal/app-license";
    return url;
}

std::string AgreementGateView::privacyURL() {
    static const std::string url = std::string(productSite) + "/legal/privacy";
    return url;
}

AgreementGateView::AgreementGateView(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("agreementGate");
    stage_ = new kit::StageBackground(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(0);
    outer->addStretch(1);
    card_ = new GateCard(this);
    outer->addWidget(card_, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    stage_->lower();

    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    column->addWidget(new kit::GlyphIcon(kit::Glyph::document, 34, 1.4, kit::Theme::accent, std::nullopt, card_), 0,
                      Qt::AlignHCenter);
    column->addWidget(centred(tx("Before you start"), kit::brandFont(kit::FontWeight::semibold, 19, -0.02), kit::Theme::ink, card_));

    auto* actionsColumn = new QVBoxLayout;
    actionsColumn->setSpacing(14);
    auto* links = new QVBoxLayout;
    links->setSpacing(6);
    // The two titles are the documents' names and stay in English.
    licence_ = new LinkAction("Marlox App License Agreement", 12, kit::Theme::ink, card_);
    privacy_ = new LinkAction("Marlox Privacy Policy", 12, kit::Theme::ink, card_);
    connect(licence_, &QAbstractButton::clicked, this, [this] { actions_.openURL(licenceURL()); });
    connect(privacy_, &QAbstractButton::clicked, this, [this] { actions_.openURL(privacyURL()); });
    links->addWidget(licence_, 0, Qt::AlignHCenter);
    links->addWidget(privacy_, 0, Qt::AlignHCenter);
    actionsColumn->addLayout(links);

    auto* optInBlock = new QWidget(card_);
    optInBlock->setMaximumWidth(420);
    auto* optInColumn = new QVBoxLayout(optInBlock);
    optInColumn->setContentsMargins(0, 0, 0, 0);
    optInColumn->setSpacing(8);
    optIn_ = new kit::RadedidOvivir(actions_.optInDefault ? actions_.optInDefault() : false, kit::RadedidOvivirRole::standard);
    optIn_->setAccessibleName(tx("Send crash and usage reports"));
    optInColumn->addWidget(new kit::SettingsRow(tx("Send crash and usage reports"), optIn_, nullptr, optInBlock));
    auto* helper = new kit::HelperText(
        tx("Anonymous crash reports, plus counts of which features get used. Never footage, file, card or drive names, "
           "or account details. You can change this any time in Settings."),
        420, optInBlock);
    helper->setMinimumHeight(helper->heightForWidth(420));
    optInColumn->addWidget(helper);
    optInBlock->setFixedWidth(420);
    actionsColumn->addWidget(optInBlock, 0, Qt::AlignHCenter);

    accept_ = new kit::PrimaryButton(tx("Agree and continue"));
    accept_->setAccessibleName(tx("Agree and continue"));
    connect(accept_, &QAbstractButton::clicked, this, [this] { actions_.accept(optIn_->isChecked()); });
    actionsColumn->addWidget(accept_, 0, Qt::AlignHCenter);
    const auto version = std::string(AgreementVersion::shipped);
    actionsColumn->addWidget(centred(tx("Version %@ of the Agreement.", {version}), kit::monoFont(10), rgb(0x56535F), card_));
    column->addLayout(actionsColumn);
}

void AgreementGateView::resizeEvent(QResizeEvent*) { stage_->setGeometry(rect()); }

}  // namespace marlox::zidodev
