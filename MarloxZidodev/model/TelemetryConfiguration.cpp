#include "model/TelemetryConfiguration.h"

#include <QUrl>

#include <sys/utsname.h>

#include <algorithm>
#include <chrono>

#include "base/FileIO.h"
#include "platform/EngineInfo.h"
#include "text/UnicodeText.h"

#ifndef MARLOX_TELEMETRY_INGEST_KEY
#define MARLOX_TELEMETRY_INGEST_KEY ""
#endif
#ifndef MARLOX_SERVICE_BASE_URL
#define MARLOX_SERVICE_BASE_URL ""
#endif

namespace marlox::zidodev {

std::optional<std::string> localeRegion(const QLocale& locale) {
    if (locale.territory() == QLocale::AnyTerritory) return std::nullopt;
    const QString code = QLocale::territoryToCode(locale.territory());
    if (code.isEmpty()) return std::nullopt;
    return code.toStdString();
}

std::optional<std::string> wellFormedIngestKey(std::string_view key) {
    const bool wellFormed = key.size() == 32 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!wellFormed) return std::nullopt;
    return std::string(key);
}

std::optional<std::string> httpsServiceAddress(std::string_view address) {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

namespace TelemetrySystem {

std::string osVersion() { return EngineInfo::currentSystemVersion(); }

std::string deviceModel() {
    if (const auto text = FileIO::readWhole("/sys/devices/virtual/dmi/id/product_name", 4096)) {
        const std::string name = UnicodeText::trimmingWhitespace(*text);
        if (!name.empty()) return name;
    }
    utsname system{};
    if (::uname(&system) == 0) return system.machine;
    return "unknown";
}

}  // namespace TelemetrySystem

TelemetryConfiguration makeTelemetryConfiguration() {
    static const std::optional<std::string> baseURL = httpsServiceAddress(MARLOX_SERVICE_BASE_URL);
    TelemetryConfiguration configuration;
    configuration.appVersion = std::string(EngineInfo::version);
    configuration.osName = TelemetryOSName::linuxDesktop;
    configuration.osVersion = TelemetrySystem::osVersion();
    configuration.deviceModel = TelemetrySystem::deviceModel();
    configuration.regionProvider = [] { return RegionSignal{localeRegion(QLocale::system()), std::nullopt}; };
    configuration.ingestKey = wellFormedIngestKey(MARLOX_TELEMETRY_INGEST_KEY);
    configuration.baseURL = baseURL;
    configuration.now = [] { return Moment(std::chrono::system_clock::now()); };
    return configuration;
}

}  // namespace marlox::zidodev
