#pragma once
// What the agreement screen's opt-in starts at and what its "Agree and continue" does beyond the
// settings: the consent answer to the telemetry client, the onboarding event, and the acceptance
// record. Shared by the window and the screenshot mode. Main thread only.
#include <optional>
#include <string>

namespace marlox::zidodev {

class AppModel;
class TelemetryClient;

// With the screenshot's region override: reporting needs no explicit yes there. Otherwise the
// client suggests reporting on (consent state defaultOn). False without a client.
bool agreementOptInDefault(const TelemetryClient* client, const std::optional<std::string>& regionOverride);

// Called after the settings stored the acceptance: an unanswered client takes the switch's
// position, an answered one is only ever switched off from here; then one onboarding event and
// a press record for the stored version (none in demo mode, where delivery is skipped too).
void agreementAccepted(TelemetryClient* client, AppModel& model, bool sendReports);

}  // namespace marlox::zidodev
