#include "model/ServeAPIMode.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "model/AppModel.h"
#include "model/DemoOffloadLoop.h"
#include "model/HTTPAPIServer.h"
#include "platform/UserDefaults.h"
#include "queue/EngineCopyRunner.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev {
namespace {

constexpr std::size_t maxTokenLineBytes = 4096;

int usageFailure() {
    std::fprintf(stderr, "serve-api: usage: %.*s\n", static_cast<int>(serveAPIUsage.size()), serveAPIUsage.data());
    return 2;
}

int startFailure(const std::string& message) {
    std::fprintf(stderr, "serve-api: %s\n", message.c_str());
    std::fflush(stderr);
    return 2;
}

// No window: a quit command ends the process once its answer is out.
class HeadlessDesktop final : public Desktop {
public:
    void terminate() override { QCoreApplication::exit(0); }
};

// The volumes the commands name are all the mode knows of.
class NoListedVolumes final : public VolumeSource {
public:
    std::vector<Volume> snapshot() override { return {}; }
};

}  // namespace

std::optional<std::uint16_t> parseServeAPIPort(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<ServeAPIArguments> parseServeAPIArguments(const std::vector<std::string>& arguments,
                                                        const std::optional<std::string>& environmentToken) {
    if (arguments.empty()) return std::nullopt;
    const auto port = parseServeAPIPort(arguments[0]);
    if (!port) return std::nullopt;
    using From = ServeAPIArguments::TokenFrom;
    if (arguments.size() < 2) {
        if (!environmentToken || environmentToken->empty()) return std::nullopt;
        return ServeAPIArguments{*port, From::environment, *environmentToken};
    }
    if (arguments[1] == "-") return ServeAPIArguments{*port, From::standardInput, {}};
    if (arguments[1].empty()) return std::nullopt;
    return ServeAPIArguments{*port, From::argument, arguments[1]};
}

std::string readTokenLine(std::FILE* input) {
    std::string line;
    for (int c; line.size() < maxTokenLineBytes && (c = std::fgetc(input)) != EOF && c != '\n';)
        line += static_cast<char>(c);
    return UnicodeText::trimmingWhitespace(line);
}

std::string serveAPIReadyLines(std::uint16_t port) {
    return fmt::format("serve-api: listening on http://127.0.0.1:{0}/ (loopback only) — bearer token required\n"
                       "serve-api: dashboard at http://127.0.0.1:{0}/?token=\n",
                       port);
}

int runServeAPI(const std::vector<std::string>& arguments) {
    const char* variable = std::getenv(std::string(serveAPITokenVariable).c_str());
    auto parsed = parseServeAPIArguments(arguments, variable ? std::optional<std::string>(variable) : std::nullopt);
    if (!parsed) return usageFailure();
    if (parsed->tokenFrom == ServeAPIArguments::TokenFrom::standardInput) {
        parsed->token = readTokenLine(stdin);
        if (parsed->token.empty()) return usageFailure();
    }

    // The model on sample data and the default settings: it reads and writes nothing of the
    // user's, and starts no server of its own. The offloads a script runs here never take a
    // naming format, checksum list or other choice from the user's saved settings.
    UserDefaults noSavedSettings;
    AppModel::Services services;
    services.defaults = &noSavedSettings;
    services.desktop = std::make_shared<HeadlessDesktop>();
    // The folders an API command names are real: they are listed as the commands name them and
    // copied by the copy engine, never by the demo's scripted runner.
    services.volumeSource = std::make_shared<NoListedVolumes>();
    services.copyRunner = std::make_shared<EngineCopyRunner>();
    AppModel model(std::move(services), /*demo=*/true);
    model.start();
    DemoOffloadLoop loop(model);
    loop.start();

    APIServerCallbacks callbacks;
    callbacks.statusProvider = [&model] { return model.apiStatus(); };
    // Unlike the window's executor, no API log line and no usage count.
    callbacks.executor = [&model](const APICommand& command, const APIServerCallbacks::Reply& reply) {
        model.dispatch(command, std::nullopt, reply);
    };
    HTTPAPIServer server(parsed->port, parsed->token, callbacks);
    server.onReady = [&server] {
        const std::string lines = serveAPIReadyLines(server.port());
        std::fputs(lines.c_str(), stdout);
        std::fflush(stdout);  // standard output is often a pipe a script waits on
    };
    server.onFailure = [](const std::string& message) { QCoreApplication::exit(startFailure(message)); };
    if (const auto error = server.start()) return startFailure(error->message);
    return QCoreApplication::exec();
}

}  // namespace marlox::zidodev
