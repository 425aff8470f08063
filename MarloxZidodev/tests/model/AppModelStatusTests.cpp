// The status document, and the API switch: token, port checks, the server's replacement rule
// and its reports.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "model/ApiTokenKeyring.h"

namespace marlox::test {
namespace {

// What a server the model made was asked, kept by the test after the model let the server go.
struct ServerRecord {
    std::uint16_t port = 0;
    std::string token;
    zidodev::APIServerCallbacks callbacks;
    std::function<void()> onReady;
    std::function<void(const std::string&)> onFailure;
    const zidodev::APIServer* server = nullptr;
    bool stopped = false;
};

struct RecordedServer final : zidodev::APIServer {
    std::shared_ptr<ServerRecord> record;
    explicit RecordedServer(std::shared_ptr<ServerRecord> r) : record(std::move(r)) { record->server = this; }
    std::optional<StartError> start() override {
        record->onReady = onReady;
        record->onFailure = onFailure;
        return std::nullopt;
    }
    void stop() override { record->stopped = true; }
    std::uint16_t port() const override { return record->port; }
    const std::string& token() const override { return record->token; }
};

struct ApiFixture : ModelFixture {
    std::vector<std::shared_ptr<ServerRecord>> servers;

    zidodev::AppModel& makeWithServers() {
        zidodev::AppModel::Services extra;
        extra.apiServerFactory = [this](std::uint16_t port, std::string token, zidodev::APIServerCallbacks cb) {
            auto record = std::make_shared<ServerRecord>();
            record->port = port;
            record->token = std::move(token);
            record->callbacks = std::move(cb);
            servers.push_back(record);
            return std::make_unique<RecordedServer>(record);
        };
        return make(false, std::move(extra));
    }
};

TEST(AppModelStatus, AnIdleModelReportsEmptyListsAndZeroCounts) {
    ModelFixture f;
    auto& model = f.make();
    const auto status = model.apiStatus();
    EXPECT_EQ(status.size(), 17u);
    EXPECT_EQ(status["ok"], true);
    EXPECT_EQ(status["counts"], (nlohmann::json{{"volumes", 0}, {"sources", 0}, {"destinations", 0}}));
    for (const char* key : {"volumes", "transfers", "cards", "waiting", "verificationIssues", "toolResults"})
        EXPECT_EQ(status[key], nlohmann::json::array()) << key;
    EXPECT_EQ(status["mode"], "pro");
}

TEST(AppModelStatus, RolesAndCountsFollowTheSelection) {
    ModelFixture f;
    const auto a = f.card("A001");
    const auto t7 = f.folder("T7");
    auto& model = f.make();
    const S3Config bucket("b", "Vault", "us-east-1", "vault", "", "AKID");
    model.prefs().update([&](zidodev::OrganizePrefs& p) { p.s3Configs = {bucket}; });
    f.mount({testVolume("A001", a), testVolume("T7", t7, VolumeKind::ssd)});
    ASSERT_TRUE(model.addSource(a.string()));
    ASSERT_TRUE(model.addDestination(t7.string()));
    ASSERT_TRUE(model.addDestination(bucket.uri()));
    ASSERT_EQ(model.assignSource(f.folder("Footage").string(), std::nullopt), std::nullopt);
    const auto status = model.apiStatus();
    EXPECT_EQ(status["counts"], (nlohmann::json{{"volumes", 2}, {"sources", 2}, {"destinations", 2}}));
    EXPECT_EQ(status["volumes"][0]["role"], "source");
    EXPECT_EQ(status["volumes"][1]["role"], "destination");
}

TEST(AppModelHTTPAPI, AnInvalidPortStartsNothingAndSaysSo) {
    ApiFixture f;
    auto& model = f.makeWithServers();
    model.prefs().update([](zidodev::OrganizePrefs& p) { p.httpApiPort = 0; });
    model.setHTTPAPIEnabled(true);
    EXPECT_EQ(model.httpApiError(), "invalid port 0");
    EXPECT_TRUE(f.servers.empty());
    model.prefs().update([](zidodev::OrganizePrefs& p) { p.httpApiPort = 8765; });
    model.applyHTTPAPISettings();
    // The start waits for the token the keyring may hold.
    ASSERT_TRUE(waitUntil([&] { return !f.servers.empty(); }));
    EXPECT_EQ(model.httpApiError(), std::nullopt);
    EXPECT_EQ(model.httpServer(), f.servers[0]->server);
}

TEST(AppModelHTTPAPI, OneTokenIsMadeAndKeptAndTheServerIsReplacedOnlyWhenItChanges) {
    ApiFixture f;
    auto& model = f.makeWithServers();
    model.setHTTPAPIEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !f.servers.empty(); }));
    const std::string token = f.servers[0]->token;
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(model.ensureHTTPAPIToken(), token);
    EXPECT_EQ(model.dashboardURL(), "http://127.0.0.1:8765/?token=" + token);
    EXPECT_EQ(model.dashboardAddress(), "http://127.0.0.1:8765");
    // The token never goes into the settings file.
    model.prefs().save();
    EXPECT_EQ(readFile(f.settingsFile()).find(token), std::string::npos);

    model.applyHTTPAPISettings();
    EXPECT_EQ(f.servers.size(), 1u);
    model.regenerateHTTPAPIToken();
    ASSERT_EQ(f.servers.size(), 2u);
    EXPECT_TRUE(f.servers[0]->stopped);
    EXPECT_NE(f.servers[1]->token, token);

    // A failure reported by the server already replaced changes nothing.
    f.servers[0]->onFailure("port 8765 unavailable (old)");
    bool landed = false;  // queued after the report, so it runs once the report was handled
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { landed = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return landed; }));
    EXPECT_EQ(model.httpServer(), f.servers[1]->server);
    EXPECT_EQ(model.httpApiError(), std::nullopt);
    f.servers[1]->onFailure("listener failed: gone");
    ASSERT_TRUE(waitUntil([&] { return model.httpServer() == nullptr; }));
    EXPECT_EQ(model.httpApiError(), "listener failed: gone");
}

TEST(AppModelHTTPAPI, CommandsThroughTheServerAreLoggedWithoutTheToken) {
    ApiFixture f;
    const auto t7 = f.folder("T7");
    auto& model = f.makeWithServers();
    f.mount({testVolume("T7", t7, VolumeKind::ssd)});
    model.setHTTPAPIEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !f.servers.empty(); }));
    std::optional<HTTPAPIMapper::APIOutcome> outcome;
    f.servers[0]->callbacks.executor(APICommand::SetDestination{t7.string()},
                                     [&](const HTTPAPIMapper::APIOutcome& o) { outcome = o; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, HTTPAPIMapper::APIOutcome::ok("ok"));
    const auto log = readFile(f.logsRoot() / "api-log.jsonl");
    EXPECT_NE(log.find("\"command\":\"setDestination\""), std::string::npos);
    EXPECT_EQ(log.find(f.servers[0]->token), std::string::npos);
    EXPECT_EQ(f.servers[0]->callbacks.statusProvider()["counts"]["destinations"], 1);
}

TEST(AppModelHTTPAPI, ATokenInTheKeyringIsUsedRatherThanReplaced) {
    ApiFixture f;
    f.secrets->inner.items[{zidodev::ApiTokenKeyring::service(), std::string(zidodev::ApiTokenKeyring::account)}] =
        "0123456789abcdef0123456789abcdef";
    auto& model = f.makeWithServers();
    model.setHTTPAPIEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return !f.servers.empty(); }));
    EXPECT_EQ(f.servers[0]->token, "0123456789abcdef0123456789abcdef");
}

TEST(AppModelHTTPAPI, WithoutAServerInTheBuildTheSwitchSaysSo) {
    ModelFixture f;
    auto& model = f.make();
    model.setHTTPAPIEnabled(true);
    ASSERT_TRUE(waitUntil([&] { return model.httpApiError().has_value(); }));
    EXPECT_EQ(model.httpApiError(), "The HTTP API server is not part of this build.");
    EXPECT_EQ(model.httpServer(), nullptr);
}

}  // namespace
}  // namespace marlox::test
