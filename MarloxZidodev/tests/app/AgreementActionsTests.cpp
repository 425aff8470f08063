#include "app/AgreementActions.h"

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "app/AcceptanceRecord.h"
#include "app/TelemetryClient.h"

namespace marlox::zidodev {
namespace {

class ConsentClient final : public TelemetryClient {
public:
    explicit ConsentClient(TelemetryConsentState state) : state_(state) {}
    std::vector<std::string> calls;
    TelemetryConsentState consentState() const override { return state_; }
    bool isEnabled() const override { return state_ == TelemetryConsentState::granted; }
    void recordInitialConsent(bool on) override { calls.push_back(on ? "initial on" : "initial off"); }
    void setEnabled(bool on) override { calls.push_back(on ? "enabled on" : "enabled off"); }
    void recordOnboardingWelcome() override { calls.push_back("welcome"); }
    void appDidLaunch() override {}
    void flushPeriodic() override {}
    void appWillTerminate(std::function<void()> done) override { done(); }
    void report(const std::string&, const std::string&, std::function<void(bool)> done) override { done(false); }

private:
    TelemetryConsentState state_;
};

TEST(AgreementActions, AnAnsweredConsentIsOnlyEverSwitchedOffFromTheGate) {
    using enum TelemetryConsentState;
    const struct {
        TelemetryConsentState state;
        bool send;
        std::vector<std::string> calls;
    } cases[] = {
        {notAsked, false, {"initial off", "welcome"}},
        {notAsked, true, {"initial on", "welcome"}},
        {granted, true, {"welcome"}},
        {granted, false, {"enabled off", "welcome"}},
        {declined, true, {"welcome"}},
    };
    test::ModelFixture fixture;
    auto& model = fixture.make(true);
    model.prefs().acceptAgreement();
    const auto before = AcceptanceRecorder::shared().outbox();
    for (const auto& c : cases) {
        ConsentClient client(c.state);
        agreementAccepted(&client, model, c.send);
        EXPECT_EQ(client.calls, c.calls);
    }
    // A demo run records no acceptance.
    EXPECT_EQ(AcceptanceRecorder::shared().outbox(), before);
    EXPECT_TRUE(agreementOptInDefault(nullptr, "US"));
    EXPECT_TRUE(agreementOptInDefault(&*std::make_unique<ConsentClient>(defaultOn), std::nullopt));
    EXPECT_FALSE(agreementOptInDefault(&*std::make_unique<ConsentClient>(notAsked), std::nullopt));
}

}  // namespace
}  // namespace marlox::zidodev
