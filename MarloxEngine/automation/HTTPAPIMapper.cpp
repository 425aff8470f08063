#include "automation/HTTPAPIMapper.h"

#include <algorithm>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "automation/UrlComponents.h"
#include "base/JsonRead.h"
#include "base/JsonWriter.h"
#include "base/RandomId.h"
#include "hashing/Hashing.h"
#include "text/UnicodeText.h"

namespace marlox::HTTPAPIMapper {

std::string APIOutcome::text() const {
    switch (kind) {
    case Kind::ok: return message;
    case Kind::refused: return "refused: " + message;
    case Kind::error: break;
    }
    return "error: " + message;
}

int APIOutcome::httpStatus() const {
    switch (kind) {
    case Kind::ok: return 200;
    case Kind::refused: return 403;
    case Kind::error: break;
    }
    return 422;
}

APIOutcome AddOutcome::apiOutcome() const {
    switch (kind) {
    case Kind::queued:
        if (queuedCount < 1) return APIOutcome::error("nothing was queued");
        return APIOutcome::ok(fmt::format("ok ({} transfer{} queued)", queuedCount, queuedCount == 1 ? "" : "s"));
    case Kind::refused: return APIOutcome::refused(message);
    case Kind::needsReview: break;
    }
    return APIOutcome::error(message);
}

APICommand command(std::string_view, std::string_view target, const std::optional<std::string>& body) {
    const auto parts = UrlComponents::parse(target);
    if (!parts) return APICommand::Invalid{"Unparseable request target"};
    if (!parts->path.starts_with(commandPrefix))
        return APICommand::Invalid{"Not an automation command path: " + (parts->path.empty() ? "(none)" : parts->path)};
    const std::string written = parts->path.substr(commandPrefix.size());
    const std::string name = UnicodeText::lowercased(written);
    if (name.empty()) return APICommand::Invalid{"Missing command name"};

    std::map<std::string, std::string> params;
    for (auto& item : parts->queryItems())
        if (item.name != "token") params[item.name] = item.value.value_or("");

    const bool hasBody = body && body->find_first_not_of(" \t\n\r") != std::string::npos;
    if (hasBody) {
        static const APICommand::Invalid notJSON{"request body is not valid JSON"};
        auto parsed = JsonRead::parse(*body, {body->size(), AutomationJson::maxDepth});
        if (const auto* refusal = std::get_if<JsonRead::Refusal>(&parsed)) {
            if (refusal->kind == JsonRead::Refusal::Kind::tooDeep)
                return APICommand::Invalid{fmt::format("request body nests deeper than {} levels", AutomationJson::maxDepth)};
            return notJSON;
        }
        const auto* json = &std::get<nlohmann::json>(parsed);
        if (json->is_object()) {
            for (const auto& [key, value] : json->items())
                if (key != "token") params[key] = AutomationJson::parameterText(value);
        } else if (json->is_array()) {
            if (name != "actions")
                return APICommand::Invalid{
                    "a JSON array body is only accepted by actions — send an object of parameters to " + written};
            params["json"] = *body;  // the parser accepted it, so it is UTF-8
        } else {
            return APICommand::Invalid{"request body must be a JSON object of parameters (or, for actions, an array)"};
        }
    }
    return APIParser::parse(name, params);
}

std::string label(const APICommand& command) {
    static constexpr std::array<std::string_view, 11> labels{
        "quit",    "setSource", "setDestination", "restartTransfer", "reset",        "setPreferences",
        "actions", "invalid",   "open",           "addTransfers",    "reloadPresets"};
    return std::string(labels[command.value.index()]);
}

std::string batchStopNote(int index, int count, std::string_view label) {
    return fmt::format("[batch stopped at action {} of {} ({}): {} ran before it, {} not run]", index + 1, count, label,
                       index, count - index - 1);
}

APIOutcome runBatch(const std::vector<APICommand>& commands, const std::function<APIOutcome(const APICommand&)>& apply) {
    const int count = static_cast<int>(commands.size());
    for (int i = 0; i < count; ++i) {
        APIOutcome outcome = apply(commands[static_cast<std::size_t>(i)]);
        if (outcome.isOK()) continue;
        outcome.message += " " + batchStopNote(i, count, label(commands[static_cast<std::size_t>(i)]));
        return outcome;
    }
    return APIOutcome::ok(fmt::format("ok ({} actions)", count));
}

std::optional<std::string> quitRefusal(int busyTransfers, bool force) {
    if (force || busyTransfers < 1) return std::nullopt;
    const bool one = busyTransfers == 1;
    return fmt::format("{} transfer{} still running — quitting now would stop {} mid-copy. Wait for the queue to "
                       "finish, or send quit with force=true to stop them anyway.",
                       busyTransfers, one ? " is" : "s are", one ? "it" : "them");
}

std::string pathOnly(std::string_view target) {
    const auto parts = UrlComponents::parse(target);
    return parts ? parts->path : std::string(target);
}

std::optional<std::string> queryToken(std::string_view target) {
    const auto parts = UrlComponents::parse(target);
    if (!parts) return std::nullopt;
    for (const auto& item : parts->queryItems())
        if (item.name == "token") return item.value;
    return std::nullopt;
}

std::optional<std::string> extractToken(const std::optional<std::string>& authorizationHeader,
                                        const std::optional<std::string>& queryToken) {
    if (authorizationHeader) {
        const std::string header = UnicodeText::trimHorizontal(*authorizationHeader);
        const std::string word = UnicodeText::lowercased(header.substr(0, 7));
        if (word == "bearer") {
            // The scheme with nothing after it: fall back to the query.
        } else if (header.size() > 6 && word == "bearer ") {
            const std::string token = UnicodeText::trimHorizontal(std::string_view(header).substr(7));
            if (!token.empty()) return token;
        } else if (!header.empty()) {
            return header;
        }
    }
    if (queryToken && !queryToken->empty()) return queryToken;
    return std::nullopt;
}

bool tokenMatches(const std::optional<std::string>& provided, std::string_view expected) {
    if (!provided || expected.empty()) return false;
    SHA256Hasher a, b;
    a.update(*provided);
    b.update(expected);
    const std::string da = a.finalizeHex(), db = b.finalizeHex();
    return da.size() == db.size() && CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

std::string generateToken() {
    std::string token;
    for (unsigned char b : randomBytes16()) token += fmt::format("{:02x}", b);
    return token;
}

bool mayAccept(int activeConnections) { return activeConnections < maxConcurrentConnections; }

std::optional<double> bindRetryDelay(int failedAttempt, bool addressInUse) {
    if (!addressInUse || failedAttempt < 0 || failedAttempt >= static_cast<int>(bindRetryDelays.size()))
        return std::nullopt;
    return bindRetryDelays[static_cast<std::size_t>(failedAttempt)];
}

bool needsRestart(std::optional<std::uint16_t> runningPort, const std::optional<std::string>& runningToken,
                  bool runningHealthy, std::uint16_t wantedPort, std::string_view wantedToken) {
    return !(runningPort && runningToken && runningHealthy && *runningPort == wantedPort && *runningToken == wantedToken);
}

std::vector<std::pair<std::string, std::string>> answerHeaders(AnswerBody body) {
    std::vector<std::pair<std::string, std::string>> headers{
        {"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}, {"Referrer-Policy", "no-referrer"}};
    if (body == AnswerBody::json) headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    if (body == AnswerBody::page) {
        headers.emplace_back("Content-Type", "text/html; charset=utf-8");
        headers.emplace_back("X-Frame-Options", "DENY");
    }
    return headers;
}

std::string logURL(const APICommand& command, int port) {
    const std::string name = label(command);
    std::vector<std::pair<std::string, std::string>> items;
    const auto joined = [](std::vector<std::string> words, bool sort) {
        if (sort) std::sort(words.begin(), words.end());
        std::string out;
        for (const auto& w : words) out += (out.empty() ? "" : ",") + w;
        return out;
    };
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, APICommand::Quit>) {
                if (c.force) items.emplace_back("force", "true");
            } else if constexpr (std::is_same_v<T, APICommand::SetSource>) {
                const auto paths = writeJson(nlohmann::json(c.paths), JsonStyle{false, true, false});
                items.emplace_back("paths", paths.value_or("[]"));
                if (c.label) items.emplace_back("label", *c.label);
            } else if constexpr (std::is_same_v<T, APICommand::SetDestination>) {
                items.emplace_back("path", c.path);
            } else if constexpr (std::is_same_v<T, APICommand::RestartTransfer>) {
                items.emplace_back("id", c.id);
            } else if constexpr (std::is_same_v<T, APICommand::Reset>) {
                items.emplace_back("type", std::string(resetTargetWire(c.target)));
            } else if constexpr (std::is_same_v<T, APICommand::SetPreferences>) {
                std::vector<std::string> keys;
                for (const auto& [key, value] : c.accepted) keys.push_back(key);
                items.emplace_back("keys", joined(keys, true));
                if (!c.rejected.empty()) items.emplace_back("rejected", joined(c.rejected, true));
            } else if constexpr (std::is_same_v<T, APICommand::Actions>) {
                std::vector<std::string> labels;
                for (const auto& element : c.commands) labels.push_back(label(element));
                items.emplace_back("commands", joined(labels, false));
            }
        },
        command.value);

    std::string url = fmt::format("http://127.0.0.1:{}{}{}", port, commandPrefix, Url::percentEncoded(name));
    // Query values keep the characters a query may hold as they are; "&", "=", "+" and "#" are escaped.
    constexpr std::string_view keep = "!$'()*,;:@/?";
    for (std::size_t i = 0; i < items.size(); ++i)
        url += (i == 0 ? "?" : "&") + Url::percentEncoded(items[i].first, keep) + "=" +
               Url::percentEncoded(items[i].second, keep);
    return url;
}

}  // namespace marlox::HTTPAPIMapper
