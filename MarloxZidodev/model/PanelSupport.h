#pragma once
// What the transfer panel, its bar and the shoot-date control ask of the model beyond its own
// members: where a card's files will land, how many transfers a start makes, reopening the
// panel, and the shoot-date pin. Main thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "text/Clock.h"

namespace marlox::zidodev {

class AppModel;

namespace PanelSupport {

// The destination folder text for a source (absent: the first selected source, else the first
// folder source): its preset's folder format, else the settings', expanded for the effective
// shoot date of `now`, the queue's counter, the card label (the typed one, else the model's)
// and the element values with the typed ones laid over them.
std::string destinationPreview(AppModel& model, const std::map<std::string, std::string>& values,
                               const std::optional<std::string>& label, const std::optional<std::string>& path,
                               Moment now);

// (selected source volumes + folder sources) × selected destinations.
std::int64_t transferCount(AppModel& model);

// Brings the panel back when there is a source × destination pair; nothing is queued.
void requestPanel(AppModel& model);

// A pinned shoot date whose day is not today's.
bool isBackdated(AppModel& model, Moment now);
// The effective shoot date now and its day key.
Moment effectiveDate(AppModel& model, Moment now);
// Now minus one calendar day (now itself when that cannot be formed).
Moment yesterday(Moment now);
void pinShootDateToYesterday(AppModel& model, Moment now);
void clearShootDate(AppModel& model);
bool isPinned(AppModel& model);

}  // namespace PanelSupport

}  // namespace marlox::zidodev
