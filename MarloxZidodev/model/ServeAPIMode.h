#pragma once
// --serve-api: the loopback HTTP API and its dashboard without a window, on demo data.
//
//   --serve-api <port> <token>   the token as an argument (visible in the process list)
//   --serve-api <port> -         the token is the first line of standard input
//   --serve-api <port>           the token is $MARLOX_API_TOKEN
//
// The model runs in demo mode on the default settings, never the user's saved ones, with a sample
// offload looping (DemoOffloadLoop). The port is read as
// 0–65535, but the server listens only on 1–65535: port 0, like a port still busy after the
// server's retries, ends the process with the server's reason and exit status 2. A quit command
// ends the process. Main thread only.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::zidodev {

inline constexpr std::string_view serveAPITokenVariable = "MARLOX_API_TOKEN";
inline constexpr std::string_view serveAPIUsage = "--serve-api <port> <token>";

struct ServeAPIArguments {
    enum class TokenFrom { argument, standardInput, environment };
    std::uint16_t port = 0;
    TokenFrom tokenFrom = TokenFrom::argument;
    std::string token;  // empty while it is still to be read from standard input
    friend bool operator==(const ServeAPIArguments&, const ServeAPIArguments&) = default;
};

// Decimal 0–65535; a leading "+" is allowed, a "-" only before a value of zero.
std::optional<std::uint16_t> parseServeAPIPort(std::string_view text);
// The arguments after the flag (those after the second are ignored) and the environment's
// token; none when they ask for the usage line.
std::optional<ServeAPIArguments> parseServeAPIArguments(const std::vector<std::string>& arguments,
                                                        const std::optional<std::string>& environmentToken);
// The first line of `input`, at most 4096 bytes, without its line end and surrounding spaces.
std::string readTokenLine(std::FILE* input);

// The two lines printed once the server listens; the token itself is never printed.
std::string serveAPIReadyLines(std::uint16_t port);

// The mode's handler: runs until killed, or answers exit status 2.
int runServeAPI(const std::vector<std::string>& arguments);

}  // namespace marlox::zidodev
