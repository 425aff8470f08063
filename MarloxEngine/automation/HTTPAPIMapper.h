#pragma once
// Everything about the loopback HTTP API that is decided without the network or the
// application's state: requests to commands, outcomes and their status codes, the batch rule,
// the bearer token, the listener's limits and the token-free URL of the command log. Pure
// (apart from generateToken); any thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/APICommand.h"

namespace marlox::HTTPAPIMapper {

inline constexpr std::string_view commandPrefix = "/command/";
inline constexpr double readDeadlineSeconds = 10;
inline constexpr int maxConcurrentConnections = 16;
inline constexpr std::array<double, 5> bindRetryDelays{0.1, 0.2, 0.3, 0.5, 0.8};

struct APIOutcome {
    enum class Kind { ok, refused, error };
    Kind kind = Kind::ok;
    std::string message;

    static APIOutcome ok(std::string m) { return {Kind::ok, std::move(m)}; }
    static APIOutcome refused(std::string m) { return {Kind::refused, std::move(m)}; }
    static APIOutcome error(std::string m) { return {Kind::error, std::move(m)}; }

    bool operator==(const APIOutcome&) const = default;
    bool isOK() const { return kind == Kind::ok; }
    // The message; "refused: …" / "error: …" otherwise.
    std::string text() const;
    // 200, 403, 422.
    int httpStatus() const;
};

// What queueing reports for addTransfers.
struct AddOutcome {
    enum class Kind { queued, refused, needsReview };
    Kind kind = Kind::queued;
    int queuedCount = 0;
    std::string message;

    static AddOutcome queued(int n) { return {Kind::queued, n, {}}; }
    static AddOutcome refused(std::string m) { return {Kind::refused, 0, std::move(m)}; }
    static AddOutcome needsReview(std::string m) { return {Kind::needsReview, 0, std::move(m)}; }

    bool operator==(const AddOutcome&) const = default;
    bool didEnqueue() const { return kind == Kind::queued && queuedCount > 0; }
    APIOutcome apiOutcome() const;
};

// The command a request asks for; the method plays no part. An absent body and a body of only
// white space are the same.
APICommand command(std::string_view method, std::string_view target, const std::optional<std::string>& body);
// "quit", "setSource", …, "invalid", "open", "addTransfers", "reloadPresets".
std::string label(const APICommand& command);

// Applies the commands in order and stops at the first outcome that is not ok.
APIOutcome runBatch(const std::vector<APICommand>& commands, const std::function<APIOutcome(const APICommand&)>& apply);
std::string batchStopNote(int index, int count, std::string_view label);
std::optional<std::string> quitRefusal(int busyTransfers, bool force);

// The target's path; the target itself when it does not parse.
std::string pathOnly(std::string_view target);
std::optional<std::string> queryToken(std::string_view target);
// "Bearer <token>" (any case), else a bare header token, else the query token.
std::optional<std::string> extractToken(const std::optional<std::string>& authorizationHeader,
                                        const std::optional<std::string>& queryToken);
// False for no token or an empty expected one. Compares SHA-256 digests of both in constant
// time, so neither the place of the first difference nor the lengths show in the timing.
bool tokenMatches(const std::optional<std::string>& provided, std::string_view expected);
// 16 bytes from the kernel's random source as 32 lower-case hexadecimal digits.
std::string generateToken();

bool mayAccept(int activeConnections);
std::optional<double> bindRetryDelay(int failedAttempt, bool addressInUse);
bool needsRestart(std::optional<std::uint16_t> runningPort, const std::optional<std::string>& runningToken,
                  bool runningHealthy, std::uint16_t wantedPort, std::string_view wantedToken);

// What an answer carries. Every answer: Cache-Control: no-store, X-Content-Type-Options: nosniff,
// Referrer-Policy: no-referrer, and its content type; the dashboard page also
// X-Frame-Options: DENY, so no other page can frame it and trick a click.
enum class AnswerBody { json, page, none };
std::vector<std::pair<std::string, std::string>> answerHeaders(AnswerBody body);

// http://127.0.0.1:<port>/command/<label> with the command's parameters, never a token.
std::string logURL(const APICommand& command, int port);

}  // namespace marlox::HTTPAPIMapper
