#pragma once
// What the window asks of the telemetry client: the user's consent, the usage event of the
// agreement screen, the flushes, and one fatal diagnostic report per crash. The client itself
// (storage, envelopes, the post to the maker's service) belongs to the telemetry module; until it
// is built the application runs on `InertTelemetryClient`, which sends nothing and never says it
// did. Implementations may be called on the main thread only; completions may arrive on any.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marlox::zidodev {

enum class TelemetryConsentState { notAsked, defaultOn, granted, declined, switchedOff };

class TelemetryClient {
public:
    virtual ~TelemetryClient() = default;
    virtual TelemetryConsentState consentState() const = 0;
    // Usage and diagnostic data may be sent.
    virtual bool isEnabled() const = 0;
    // The user's first answer.
    virtual void recordInitialConsent(bool enabled) = 0;
    virtual void setEnabled(bool enabled) = 0;
    // Counts the agreement screen's onboarding step ("welcome") once.
    virtual void recordOnboardingWelcome() = 0;
    virtual void appDidLaunch() = 0;
    // Sends what is queued; the hourly flush.
    virtual void flushPeriodic() = 0;
    // Ends the session and flushes; `done` runs when finished.
    virtual void appWillTerminate(std::function<void()> done) = 0;
    // Sends one fatal report; `done` learns whether it arrived (false at once when sending is off
    // or both texts are empty).
    virtual void report(const std::string& message, const std::string& stack, std::function<void(bool)> done) = 0;
};

// The stand-in until the telemetry module exists: it keeps the consent answer for this run,
// is never enabled and sends nothing, so no crash-report pass runs and no report counts as sent.
class InertTelemetryClient final : public TelemetryClient {
public:
    TelemetryConsentState consentState() const override { return state_; }
    bool isEnabled() const override { return false; }
    void recordInitialConsent(bool enabled) override;
    void setEnabled(bool enabled) override;
    void recordOnboardingWelcome() override {}
    void appDidLaunch() override {}
    void flushPeriodic() override {}
    void appWillTerminate(std::function<void()> done) override { done(); }
    void report(const std::string&, const std::string&, std::function<void(bool)> done) override { done(false); }

private:
    TelemetryConsentState state_ = TelemetryConsentState::notAsked;
};

// Whether usage reporting in a region (an ISO 3166-1 alpha-2 or alpha-3 code) needs an explicit
// yes: true for the European Economic Area, the United Kingdom, Switzerland, Canada and their
// territories, and for anything that is not an assigned country code (absent, blank, EU, XK, ZZ).
bool consentRequired(const std::optional<std::string>& region);

}  // namespace marlox::zidodev
