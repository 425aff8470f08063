#include "app/AgreementActions.h"

#include <chrono>

#include "app/AcceptanceRecord.h"
#include "app/TelemetryClient.h"
#include "model/AppModel.h"
#include "platform/EngineInfo.h"

namespace marlox::zidodev {

bool agreementOptInDefault(const TelemetryClient* client, const std::optional<std::string>& regionOverride) {
    if (regionOverride) return !consentRequired(regionOverride);
    return client && client->consentState() == TelemetryConsentState::defaultOn;
}

void agreementAccepted(TelemetryClient* client, AppModel& model, bool sendReports) {
    if (client) {
        if (client->consentState() == TelemetryConsentState::notAsked)
            client->recordInitialConsent(sendReports);
        else if (!sendReports)
            client->setEnabled(false);
        client->recordOnboardingWelcome();
    }
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    auto& recorder = AcceptanceRecorder::shared();
    recorder.recordPress(model.prefs().data().acceptedAgreementVersion.value_or(std::string(AgreementVersion::shipped)),
                         now, model.isDemo());
    if (!model.isDemo()) recorder.deliverPending(now);
}

}  // namespace marlox::zidodev
