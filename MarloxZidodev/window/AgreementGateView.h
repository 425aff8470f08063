#pragma once
// The first screen of a new installation: a centred card saying that using the application is
// governed by the licence agreement and the privacy policy, links to both, the opt-in to crash
// and usage reports, and "Agree and continue". The window shows it instead of its content until
// the agreement is accepted. Main thread only.
#include <functional>
#include <optional>
#include <string>

#include <QWidget>

namespace marlox::kit {
class RadedidOvivir;
class PrimaryButton;
}

namespace marlox::zidodev {

class LinkAction;

class AgreementGateView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // The opt-in's starting position each time the screen is built.
        std::function<bool()> optInDefault;
        // "Agree and continue" with the opt-in's position.
        std::function<void(bool sendReports)> accept;
        std::function<void(const std::string& url)> openURL;
    };

    // Set only by the screenshot mode: the region that decides the opt-in default.
    static std::optional<std::string>& regionOverride();
    static std::string licenceURL();
    static std::string privacyURL();

    explicit AgreementGateView(Actions actions, QWidget* parent = nullptr);

    kit::RadedidOvivir* optIn() const { return optIn_; }
    kit::PrimaryButton* acceptButton() const { return accept_; }
    LinkAction* licenceLink() const { return licence_; }
    LinkAction* privacyLink() const { return privacy_; }
    QWidget* card() const { return card_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    Actions actions_;
    QWidget* stage_;
    QWidget* card_;
    kit::RadedidOvivir* optIn_;
    kit::PrimaryButton* accept_;
    LinkAction* licence_;
    LinkAction* privacy_;
};

}  // namespace marlox::zidodev
