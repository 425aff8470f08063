#pragma once
// The live transfer dashboard: one self-contained page (inline style and script, nothing
// loaded from elsewhere) that polls GET /status once a second. Words are localised per
// language and escaped; the script's words travel as one JSON object. Pure apart from the
// one-time page of the application language; any thread.
#include <optional>
#include <string>

#include "text/Language.h"

namespace marlox::Dashboard {

struct Words {
    std::string lang, dir, letterSpacing, title, subtitle, connecting, inFlight, overall, throughput, eta, copied,
        transfers, noTransfers, noTransfersDetail, volumes, queue, total, queued, done, failed, footLock, footPolling,
        script;
};

// No language: the application language.
Words words(std::optional<ReportLanguage> language = std::nullopt);
std::string page(std::optional<ReportLanguage> language);
// The application language's page, built once per process.
const std::string& page();

// The script of the page, after its word table (which the page builder writes).
const std::string& script();

}  // namespace marlox::Dashboard
