#include "model/TelemetryConfiguration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "ModelFixture.h"
#include "platform/EngineInfo.h"

namespace marlox::zidodev {
namespace {

TEST(TelemetryConfiguration, TheRegionIsTheLocalesTerritoryOrNone) {
    EXPECT_EQ(localeRegion(QLocale("en_GB")), "GB");
    EXPECT_EQ(localeRegion(QLocale("pt_BR")), "BR");
    EXPECT_EQ(localeRegion(QLocale::c()), std::nullopt);
}

TEST(TelemetryConfiguration, TheIngestKeyIs32LettersAndDigits) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dE", true}, {"", false},
        {"aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1d", false},  // 31
        {"aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1dEf", false},  // 33
        {"aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1d-", false}, {"aB3dE5gH7jK9mN1pQ3sT5vW7yZ9bC1d\xc3", false}};
    for (const auto& [key, kept] : cases) EXPECT_EQ(wellFormedIngestKey(key).has_value(), kept) << key;
}

TEST(TelemetryConfiguration, TheServiceAddressMustBeHTTPS) {
    EXPECT_EQ(httpsServiceAddress("https://cloud.example.com/api/"), "https://cloud.example.com/api/");
    for (const char* refused : {"", "http://cloud.example.com", "cloud.example.com", "https://", "ftp://x.example",
                                "https://exa mple.com"})
        EXPECT_EQ(httpsServiceAddress(refused), std::nullopt) << refused;
}

TEST(TelemetryConfiguration, TheApplicationsValuesAndNoOverrides) {
    const auto configuration = makeTelemetryConfiguration();
    EXPECT_EQ(configuration.appVersion, EngineInfo::version);
    EXPECT_EQ(configuration.osName, TelemetryOSName::linuxDesktop);
    EXPECT_EQ(configuration.osVersion, EngineInfo::currentSystemVersion());
    EXPECT_FALSE(configuration.deviceModel.empty());
    EXPECT_EQ(configuration.storageDirectory, std::nullopt);
    EXPECT_FALSE(configuration.installsCrashHandlers);
    EXPECT_FALSE(configuration.capturesCrashesWithoutConsent);
    EXPECT_FALSE(configuration.heldUntilAnswered);
    ASSERT_TRUE(configuration.regionProvider);
    EXPECT_EQ(configuration.regionProvider().storefrontRegion, std::nullopt);
    ASSERT_TRUE(configuration.now);
    const auto drift = configuration.now() - Moment(std::chrono::system_clock::now());
    EXPECT_LT(std::abs(drift.count()), 60.0);
    // The tests run with LC_ALL=C.UTF-8: no region, whatever the machine's own is.
    EXPECT_EQ(configuration.regionProvider().localeRegion, std::nullopt);
}

struct CountingClient final : UsageCounters {
    std::vector<std::string> events;
    void record(const std::string& event, const std::string& payload) override { events.push_back(event + ":" + payload); }
};

TEST(TelemetryConfiguration, ALiveModelMakesItsClientFromItAndADemoModelMakesNone) {
    int made = 0;
    std::optional<std::string> version;
    AppModel::Services services;
    services.telemetryClient = [&](const TelemetryConfiguration& configuration) {
        ++made;
        version = configuration.appVersion;
        return std::make_shared<CountingClient>();
    };
    test::ModelFixture live;
    live.make(false, services);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(version, std::string(EngineInfo::version));

    test::ModelFixture demo;
    demo.make(true, services);
    EXPECT_EQ(made, 1);
}

}  // namespace
}  // namespace marlox::zidodev
