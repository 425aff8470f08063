#include "model/HTTPAPIServer.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "FreeLoopbackPort.h"
#include "ModelFixture.h"
#include "PumpedChild.h"
#include "automation/Dashboard.h"

namespace marlox::zidodev {
namespace {

constexpr std::string_view token = "3f2c1b0a9e8d7c6b5a4f3e2d1c0b9a8f";
const std::string rawClient = std::string(MARLOX_APP_TEST_DATA) + "/httpapi/raw_client.py";

bool onPath(const char* program) {
    return test::runChild({"/bin/sh", "-c", fmt::format("command -v {}", program)}).exitCode == 0;
}

struct Reply {
    int status = 0;
    std::vector<std::string> headers;  // "Name: value", in order
    std::string body;

    bool hasHeader(std::string_view line) const {
        return std::find(headers.begin(), headers.end(), line) != headers.end();
    }
    nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

Reply parseReply(const std::string& raw) {
    Reply reply;
    const auto end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, end);
    reply.body = end == std::string::npos ? "" : raw.substr(end + 4);
    std::size_t start = 0;
    for (bool first = true; start <= head.size(); first = false) {
        const auto stop = std::min(head.find("\r\n", start), head.size());
        const std::string line = head.substr(start, stop - start);
        if (first && line.starts_with("HTTP/1.1 ")) reply.status = std::stoi(line.substr(9, 3));
        else if (!first) reply.headers.push_back(line);
        start = stop + 2;
    }
    return reply;
}

// A server on a free port whose status and commands come from this fixture.
class HTTPAPIServerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!onPath("curl") || !onPath("python3")) GTEST_SKIP() << "curl and python3 are needed as loopback clients";
        APIServerCallbacks callbacks;
        callbacks.statusProvider = [this] {
            ++statusCalls;
            return nlohmann::json{{"ok", false},
                                  {"volumes", nlohmann::json::array({"A7S"})},
                                  {"speed", std::numeric_limits<double>::quiet_NaN()}};
        };
        callbacks.executor = [this](const APICommand& command, const APIServerCallbacks::Reply& reply) {
            executed.push_back(HTTPAPIMapper::label(command));
            if (command.is<APICommand::Quit>()) {
                // Answered later, as queueing does after its workers.
                QTimer::singleShot(200, [reply] { reply(HTTPAPIMapper::APIOutcome::ok("quitting")); });
                return;
            }
            const auto* reset = command.as<APICommand::Reset>();
            if (reset && reset->target == APICommand::ResetTarget::destinations)
                return reply(HTTPAPIMapper::APIOutcome::refused("a transfer is running"));
            if (reset && reset->target == APICommand::ResetTarget::all)
                return reply(HTTPAPIMapper::APIOutcome::error("the selection is locked"));
            reply(HTTPAPIMapper::APIOutcome::ok("ok"));
        };
        server = std::make_unique<HTTPAPIServer>(test::freeLoopbackPort(), std::string(token), callbacks);
        server->onReady = [this] { ++readyCount; };
        server->onFailure = [this](const std::string& message) { failures.push_back(message); };
        ASSERT_FALSE(server->start().has_value());
        ASSERT_TRUE(test::waitUntil([this] { return readyCount > 0; }));
        port = *server->boundPort();
        base = fmt::format("http://127.0.0.1:{}", port);
    }

    // curl's arguments; "{base}" and "{token}" are filled in.
    Reply curl(std::vector<std::string> arguments) {
        std::vector<std::string> argv{"curl", "-s", "-i", "--max-time", "30"};
        for (auto& argument : arguments) {
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"{base}", base}, {"{token}", std::string(token)}})
                for (auto at = argument.find(key); at != std::string::npos; at = argument.find(key))
                    argument.replace(at, key.size(), value);
            argv.push_back(argument);
        }
        const auto run = test::runChildPumping(argv);
        EXPECT_TRUE(run.finished);
        return parseReply(run.output);
    }

    nlohmann::json raw(std::string_view scenario, std::string argument = {}) {
        std::vector<std::string> argv{"python3", rawClient, std::to_string(port), std::string(token), std::string(scenario)};
        if (!argument.empty()) argv.push_back(argument);
        const auto run = test::runChildPumping(argv, 90000);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return nlohmann::json::parse(run.output, nullptr, false);
    }

    // curl's own head cut to Host, Authorization and Content-Length, so the whole request has
    // an exact size.
    Reply curlOfExactSize(std::size_t size) {
        const std::string target = "/command/reset?type=sources";
        std::size_t bodyLength = 0;
        for (int round = 0; round < 3; ++round)
            bodyLength = size - fmt::format("POST {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\n"
                                            "Content-Length: {}\r\n\r\n",
                                            target, port, token, bodyLength)
                                    .size();
        char folder[] = "/tmp/httpapi-XXXXXX";
        if (!::mkdtemp(folder)) return {};
        const std::string file = std::string(folder) + "/body.json";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        const std::string body = "{}" + std::string(bodyLength - 2, ' ');
        std::fwrite(body.data(), 1, body.size(), out);
        std::fclose(out);
        auto reply = curl({"-H", "User-Agent:", "-H", "Accept:", "-H", "Content-Type:", "-H", "Expect:", "-H",
                           "Authorization: Bearer {token}", "--data-binary", "@" + file, base + target});
        std::filesystem::remove_all(folder);
        return reply;
    }

    std::unique_ptr<HTTPAPIServer> server;
    std::uint16_t port = 0;
    std::string base;
    int readyCount = 0;
    int statusCalls = 0;
    std::vector<std::string> failures;
    std::vector<std::string> executed;
};

struct RouteCase {
    const char* name;
    std::vector<std::string> curlArguments;
    int status;
    std::string body;  // exact; empty: not compared
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class HTTPAPIServerRoutes : public HTTPAPIServerTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(HTTPAPIServerRoutes, AnswersEachRouteWithItsStatusAndText) {
    const auto& c = GetParam();
    const auto reply = curl(c.curlArguments);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    if (!c.body.empty()) {
        EXPECT_EQ(reply.body, c.body);
    }
    if (reply.status != 200 || reply.body.starts_with("{")) {
        EXPECT_TRUE(reply.hasHeader("Content-Type: application/json; charset=utf-8"));
    }
    for (const char* line : {"Connection: close", "Cache-Control: no-store", "X-Content-Type-Options: nosniff",
                             "Referrer-Policy: no-referrer"})
        EXPECT_TRUE(reply.hasHeader(line)) << line;
    EXPECT_EQ(reply.hasHeader("WWW-Authenticate: Bearer"), c.status == 401);
}

const std::string unauthorized = R"({"error":"unauthorized: missing or invalid bearer token","ok":false})";
const std::string bearer = "Authorization: Bearer {token}";

INSTANTIATE_TEST_SUITE_P(
    Cases, HTTPAPIServerRoutes,
    testing::Values(
        RouteCase{"NoToken", {"{base}/status"}, 401, unauthorized},
        RouteCase{"UnauthorizedBeforeNotFound", {"{base}/no/such/path"}, 401, unauthorized},
        RouteCase{"UnauthorizedBeforeMethodCheck", {"-X", "DELETE", "{base}/status"}, 401, unauthorized},
        RouteCase{"WrongHeaderNotRescuedByQuery", {"-H", "Authorization: Bearer nope", "{base}/status?token={token}"}, 401,
                  unauthorized},
        RouteCase{"EmptyQueryToken", {"{base}/status?token="}, 401, unauthorized},
        RouteCase{"BearerWordAnyCaseSpacesAround", {"-H", "Authorization:  bEARer   {token}  ", "{base}/status"}, 200, ""},
        RouteCase{"BareHeaderToken", {"-H", "Authorization: {token}", "{base}/status"}, 200, ""},
        RouteCase{"QueryToken", {"{base}/status?token={token}"}, 200, ""},
        RouteCase{"StatusTrailingSlash", {"-H", bearer, "{base}/status/"}, 404,
                  R"({"error":"not found: /status/","ok":false})"},
        RouteCase{"UnknownPath", {"-H", bearer, "{base}/api/v2"}, 404, R"({"error":"not found: /api/v2","ok":false})"},
        RouteCase{"PostStatus", {"-H", bearer, "-X", "POST", "{base}/status"}, 405,
                  R"({"error":"use GET for /status","ok":false})"},
        RouteCase{"HeadStatus", {"-H", bearer, "-I", "{base}/status"}, 405, ""},
        RouteCase{"PutDashboard", {"-H", bearer, "-X", "PUT", "{base}/dashboard"}, 405,
                  R"({"error":"use GET for the dashboard","ok":false})"},
        RouteCase{"DeleteCommand", {"-H", bearer, "-X", "DELETE", "{base}/command/reset?type=all"}, 405,
                  R"({"error":"use GET or POST for commands","ok":false})"},
        RouteCase{"MissingCommandName", {"-H", bearer, "{base}/command/"}, 400,
                  R"({"error":"Missing command name","ok":false})"},
        RouteCase{"UnknownCommand", {"-H", bearer, "{base}/command/frobnicate"}, 400,
                  R"({"error":"Unknown command: frobnicate","ok":false})"},
        RouteCase{"BodyNotJSON", {"-H", bearer, "--data-binary", "{nope", "{base}/command/reset"}, 400,
                  R"({"error":"request body is not valid JSON","ok":false})"},
        RouteCase{"CommandOK", {"-H", bearer, "{base}/command/reset?type=sources"}, 200,
                  R"({"command":"reset","ok":true,"outcome":"ok"})"},
        RouteCase{"CommandRefused", {"-H", bearer, "--data-binary", R"({"type":"destinations"})", "{base}/command/reset"},
                  403, R"({"command":"reset","ok":false,"outcome":"refused: a transfer is running"})"},
        RouteCase{"CommandError", {"-H", bearer, "-X", "POST", "{base}/command/RESET?type=all"}, 422,
                  R"({"command":"reset","ok":false,"outcome":"error: the selection is locked"})"},
        RouteCase{"CommandAnsweredLater", {"-H", bearer, "{base}/command/quit"}, 200,
                  R"({"command":"quit","ok":true,"outcome":"quitting"})"},
        RouteCase{"ChunkedBody", {"-H", bearer, "-H", "Transfer-Encoding: chunked", "--data-binary", "{}", "{base}/command/reset"},
                  411,
                  R"({"error":"Transfer-Encoding 'chunked' is not supported — send the body with a Content-Length","ok":false})"},
        RouteCase{"TwoContentLengths",
                  {"-H", bearer, "-H", "Content-Length: 2", "-H", "Content-Length: 3", "--data-binary", "{}x", "{base}/command/reset"},
                  400,
                  R"({"error":"malformed request: the request carries 2 Content-Length headers that disagree ('2', '3'), so its body could be framed more than one way","ok":false})"},
        RouteCase{"BadContentLength", {"-H", bearer, "-H", "Content-Length: -1", "{base}/command/reset"}, 400,
                  R"({"error":"malformed request: Content-Length '-1' is not a non-negative integer","ok":false})"}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(HTTPAPIServerTest, StatusIsTheProvidersDocumentWithOkTrueAndNoNonFiniteNumbers) {
    const auto reply = curl({"-H", bearer, "{base}/status"});
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"ok":true,"speed":null,"volumes":["A7S"]})");
    EXPECT_EQ(statusCalls, 1);
    EXPECT_TRUE(executed.empty());
}

TEST_F(HTTPAPIServerTest, DashboardServesThePageAndHeadOnlyItsLength) {
    for (const char* path : {"{base}/?token={token}", "{base}/dashboard?token={token}", "{base}?token={token}"}) {
        const auto reply = curl({path});
        EXPECT_EQ(reply.status, 200) << path;
        EXPECT_EQ(reply.body, Dashboard::page()) << path;
        EXPECT_TRUE(reply.hasHeader("Content-Type: text/html; charset=utf-8"));
    }
    const auto head = curl({"-I", "-H", bearer, "{base}/dashboard"});
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.hasHeader(fmt::format("Content-Length: {}", Dashboard::page().size())));
    EXPECT_EQ(head.body, "");
}

TEST_F(HTTPAPIServerTest, RequestOf262144BytesIsServedAndOneByteMoreIs413) {
    const auto fits = curlOfExactSize(262'144);
    EXPECT_EQ(fits.status, 200) << fits.body;
    const auto over = curlOfExactSize(262'145);
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.body, R"({"error":"request too large","ok":false})");

    // The same bounds from a raw socket, which counts every byte itself.
    EXPECT_EQ(raw("exact-size", "262144")["status"], 200);
    EXPECT_EQ(raw("exact-size", "262145")["status"], 413);
}

TEST_F(HTTPAPIServerTest, RequestSplitAcrossPacketsIsAnsweredOnceComplete) {
    const auto reply = raw("split");
    EXPECT_EQ(reply["status"], 200);
    EXPECT_EQ(reply["body"], R"({"ok":true,"speed":null,"volumes":["A7S"]})");
}

TEST_F(HTTPAPIServerTest, HalfCloseMidRequestIs400AndAfterIsStillAnswered) {
    const auto partial = raw("half-close");
    EXPECT_EQ(partial["status"], 400);
    EXPECT_EQ(partial["body"], R"({"error":"incomplete request","ok":false})");
    const auto whole = raw("complete-then-half-close");
    EXPECT_EQ(whole["status"], 200);
}

TEST_F(HTTPAPIServerTest, TwoContentLengthsFromARawSocketAre400) {
    const auto reply = raw("two-lengths");
    EXPECT_EQ(reply["status"], 400);
    EXPECT_TRUE(reply["body"].get<std::string>().starts_with(
        R"({"error":"malformed request: the request carries 2 Content-Length headers that disagree ('2', '3'))"));
}

TEST_F(HTTPAPIServerTest, SeventeenthConnectionIsClosedUnansweredAndIdleOnesMeetTheDeadline) {
    const auto result = raw("seventeen");
    EXPECT_TRUE(result["extraClosed"].get<bool>());
    EXPECT_EQ(result["extraBytes"], 0);
    EXPECT_EQ(result["fresh"]["status"], 200);  // a slot freed is a slot taken
    ASSERT_EQ(result["idleBytes"].size(), 15u);
    for (const auto& bytes : result["idleBytes"]) EXPECT_EQ(bytes, 0);  // closed, never answered
}

TEST_F(HTTPAPIServerTest, OneByteAtATimeClientIsServedWithoutBurningCPU) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto reply = raw("trickle");
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(reply["status"], 200);
    const auto seconds = [](const rusage& usage) {
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double cpu = seconds(after) - seconds(before);
    const double wall = reply["seconds"].get<double>();
    // The whole test process (server thread and event loop) over the client's trickle: a server
    // polling or re-parsing would keep a core busy.
    std::printf("one-byte client: %d bytes in %.2f s, server process CPU %.3f s (%.1f%%)\n",
                reply["sentBytes"].get<int>(), wall, cpu, 100 * cpu / wall);
    EXPECT_LT(cpu, 0.25 * wall);
}

// A listening socket on 127.0.0.1 that keeps a port taken.
struct PortBlocker {
    int fd = -1;
    std::uint16_t port = 0;
    PortBlocker() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd, 1);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    void release() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~PortBlocker() { release(); }
};

struct Reports {
    int ready = 0;
    std::vector<std::string> failures;
};

std::unique_ptr<HTTPAPIServer> serverOn(std::uint16_t port, Reports& reports) {
    auto server = std::make_unique<HTTPAPIServer>(port, std::string(token), APIServerCallbacks{});
    server->onReady = [&reports] { ++reports.ready; };
    server->onFailure = [&reports](const std::string& message) { reports.failures.push_back(message); };
    return server;
}

// A server started on a port another socket holds.
class HTTPAPIServerBusyPort : public testing::Test {
protected:
    void SetUp() override {
        server = serverOn(blocker.port, reports);
        ASSERT_FALSE(server->start().has_value());
    }
    PortBlocker blocker;
    Reports reports;
    std::unique_ptr<HTTPAPIServer> server;
};

TEST_F(HTTPAPIServerBusyPort, IsRetriedFiveTimesThenFailsOnce) {
    ASSERT_TRUE(test::waitUntil([&] { return !reports.failures.empty(); }));
    test::pumpFor(300);  // nothing more comes after the final failure
    EXPECT_EQ(reports.ready, 0);
    ASSERT_EQ(reports.failures.size(), 1u);
    EXPECT_EQ(reports.failures[0], fmt::format("port {} unavailable (Address already in use)", blocker.port));
    EXPECT_FALSE(server->boundPort().has_value());
}

TEST_F(HTTPAPIServerBusyPort, FreedDuringRetriesIsTakenWithoutAFailure) {
    QTimer::singleShot(250, [&] { blocker.release(); });
    ASSERT_TRUE(test::waitUntil([&] { return reports.ready > 0; }));
    test::pumpFor(2000);  // past the last retry
    EXPECT_EQ(reports.ready, 1);
    EXPECT_TRUE(reports.failures.empty());
    EXPECT_EQ(server->boundPort(), blocker.port);
}

TEST_F(HTTPAPIServerBusyPort, StopDuringAPendingRetryEndsIt) {
    test::pumpFor(50);
    server->stop();
    server->stop();
    blocker.release();
    test::pumpFor(2200);
    EXPECT_EQ(reports.ready, 0);
    EXPECT_TRUE(reports.failures.empty());
    EXPECT_FALSE(server->boundPort().has_value());
    EXPECT_TRUE(server->start().has_value());  // an instance listens once
}

TEST(HTTPAPIServerBind, PortZeroIsRefusedAndNothingListens) {
    Reports reports;
    auto server = serverOn(0, reports);
    const auto error = server->start();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, "invalid port 0: must be 1–65535");
    test::pumpFor(200);
    EXPECT_EQ(reports.ready, 0);
    EXPECT_TRUE(reports.failures.empty());
    EXPECT_FALSE(server->boundPort().has_value());
}

TEST(HTTPAPIServerBind, StoppedServerFreesItsPortForANewOne) {
    Reports first, second;
    auto server = serverOn(test::freeLoopbackPort(), first);
    ASSERT_FALSE(server->start().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return first.ready > 0; }));
    const auto port = *server->boundPort();
    server->stop();
    auto next = serverOn(port, second);
    ASSERT_FALSE(next->start().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return second.ready > 0 || !second.failures.empty(); }));
    EXPECT_EQ(second.ready, 1);
    EXPECT_TRUE(second.failures.empty());
}

}  // namespace
}  // namespace marlox::zidodev
