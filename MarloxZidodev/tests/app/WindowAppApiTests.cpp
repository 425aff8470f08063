// The README's offload by curl, run against the window application itself: the program started
// offscreen on a private session bus with a fresh keyring and private home folders, its API
// switched on in the settings as the Automation tab leaves them, the token read from the keyring
// with secret-tool, and curl driving a small card-like folder to done, its record in the logs.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ChildProcess.h"
#include "Footage.h"
#include "FreeLoopbackPort.h"
#include "PrivateBus.h"
#include "RunTool.h"
#include "SessionChild.h"
#include "TempDir.h"
#include "platform/EngineInfo.h"
#include "model/ApiTokenKeyring.h"
#include "model/OrganizePrefs.h"
#include "platform/UserDefaults.h"
#include "records/Logs.h"

namespace marlox::test {
namespace {

namespace fs = std::filesystem;
using zidodev::ApiTokenKeyring;

struct Answer {
    int status = 0;
    std::string body;
};

// One curl request, the bearer header given on standard input so the token stays off the
// command line; `token` empty sends none.
Answer curl(std::uint16_t port, const std::string& token, const std::string& target,
            std::vector<std::string> options = {}) {
    QProcess process;
    QStringList arguments{"-s", "-H", "@-", "-w", "\n%{http_code}"};
    for (const auto& option : options) arguments << QString::fromStdString(option);
    arguments << QString::fromStdString(fmt::format("http://127.0.0.1:{}{}", port, target));
    process.start("curl", arguments);
    if (!process.waitForStarted()) return {};
    if (!token.empty()) process.write(QByteArray::fromStdString("Authorization: Bearer " + token + "\n"));
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const std::string output = process.readAllStandardOutput().toStdString();
    const auto split = output.rfind('\n');
    if (split == std::string::npos) return {};
    return {std::atoi(output.c_str() + split + 1), output.substr(0, split)};
}

std::string keyringToken() {
    const auto run = runChild({"secret-tool", "lookup", "service", ApiTokenKeyring::service(), "account",
                               std::string(ApiTokenKeyring::account)});
    std::string token = run.output;
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The transfer record the application wrote in its logs folder for this id.
std::optional<nlohmann::json> recordOf(const std::string& id) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(Logs::defaultLogsRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == id + ".json") return nlohmann::json::parse(slurp(it->path()), nullptr, false);
    }
    return std::nullopt;
}

TEST(WindowAppAPI, CurlDrivesAnOffloadThroughTheWindowApplication) {
    if (!inSessionChild()) {
        for (const char* tool : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool", "curl"})
            if (!toolExists(tool))
                GTEST_SKIP() << tool << " is missing (packages dbus-daemon, gnome-keyring, libsecret-tools, curl)";
        runCurrentTestWithKeyring(240000);
        return;
    }
    // The API switched on as the Automation tab leaves it, past the first launch's agreement.
    const std::uint16_t port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    zidodev::OrganizePrefs settings;
    settings.httpApiEnabled = true;
    settings.httpApiPort = port;
    settings.acceptedAgreementVersion = std::string(AgreementVersion::shipped);
    ASSERT_TRUE(UserDefaults(UserDefaults::standardPath())
                    .set(std::string(zidodev::OrganizePrefs::defaultsKey), *settings.encode()));

    TempDir dir;
    for (int i = 1; i <= 3; ++i)
        dir.write(fmt::format("A001/PRIVATE/M4ROOT/CLIP/C{:04d}.MP4", i), footage(4096 + i * 513, i));
    dir.write("A001/PRIVATE/M4ROOT/MEDIAPRO.XML", "<MediaProfile/>");
    fs::create_directories(dir / "T7" / "Shoot");
    const fs::path card = dir / "A001", destination = dir / "T7" / "Shoot";

    QProcess app;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(environment);
    app.start(MARLOX_APP_EXECUTABLE, {});
    ASSERT_TRUE(app.waitForStarted());
    const auto appSays = [&] { return app.readAllStandardError().toStdString(); };

    // The application makes the token and keeps it in the keyring, where a script finds it.
    std::string token;
    ASSERT_TRUE(pumpUntil([&] { return !(token = keyringToken()).empty() || app.state() != QProcess::Running; }, 60000))
        << appSays();
    ASSERT_FALSE(token.empty()) << appSays();
    ASSERT_TRUE(pumpUntil([&] { return curl(port, "", "/status").status == 401; }, 60000)) << appSays();

    EXPECT_EQ(curl(port, "not-" + token, "/status").status, 401);
    EXPECT_EQ(curl(port, "not-" + token, "/nowhere").status, 401);
    EXPECT_EQ(curl(port, token, "/nowhere").status, 404);
    const Answer status = curl(port, token, "/status");
    ASSERT_EQ(status.status, 200) << status.body;
    EXPECT_TRUE(nlohmann::json::parse(status.body, nullptr, false).contains("queue")) << status.body;

    const auto command = [&](const std::string& name, const nlohmann::json& body) {
        const Answer answer = curl(port, token, "/command/" + name, {"-d", body.dump()});
        const auto parsed = nlohmann::json::parse(answer.body, nullptr, false);
        EXPECT_EQ(answer.status, 200) << name << ": " << answer.body;
        return parsed.is_discarded() ? std::string() : parsed.value("outcome", std::string());
    };
    EXPECT_EQ(command("setSource", {{"paths", nlohmann::json::array({card.string()})}, {"label", "A001"}}), "ok (1 source)");
    EXPECT_EQ(command("setDestination", {{"path", destination.string()}}), "ok");
    const Answer added = curl(port, token, "/command/addTransfers", {"-X", "POST"});
    EXPECT_EQ(added.status, 200) << added.body;
    EXPECT_NE(added.body.find("ok (1 transfer queued)"), std::string::npos) << added.body;

    nlohmann::json queue, transfers;
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto document = nlohmann::json::parse(curl(port, token, "/status").body, nullptr, false);
            if (document.is_discarded()) return false;
            queue = document.value("queue", nlohmann::json::object());
            transfers = document.value("transfers", nlohmann::json::array());
            return queue.value("total", 0) == 1 && queue.value("queued", 1) == 0 && queue.value("inFlight", 1) == 0;
        },
        120000))
        << queue.dump() << appSays();
    EXPECT_EQ(queue.value("done", 0), 1) << transfers.dump();
    ASSERT_EQ(transfers.size(), 1u);

    // The card landed with its history, and the window application kept its record.
    for (int i = 1; i <= 3; ++i) {
        const std::string rel = fmt::format("PRIVATE/M4ROOT/CLIP/C{:04d}.MP4", i);
        EXPECT_EQ(slurp(destination / "A001" / rel), slurp(card / rel)) << rel;
    }
    EXPECT_TRUE(fs::is_directory(destination / "A001" / "ascmhl"));
    const auto record = recordOf(transfers[0].value("id", std::string()));
    ASSERT_TRUE(record && !record->is_discarded()) << transfers.dump();
    EXPECT_EQ(record->value("state", std::string()), "done");
    EXPECT_EQ(record->value("destPath", std::string()), (destination / "A001").string());

    // Quit by the API, as a script ends the session; the window's quit path exits 0.
    const Answer quit = curl(port, token, "/command/quit", {"-X", "POST"});
    EXPECT_EQ(quit.status, 200) << quit.body;
    if (!app.waitForFinished(60000)) {
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(60000)) << appSays();
    }
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << appSays();
}

}  // namespace
}  // namespace marlox::test
