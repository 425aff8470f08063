#include "automation/HTTPAPIMapper.h"

#include <set>

#include <gtest/gtest.h>

namespace marlox {
namespace {

using C = APICommand;
using namespace HTTPAPIMapper;

APICommand invalid(std::string message) { return C::Invalid{std::move(message)}; }

TEST(HTTPAPIMapperTests, RequestsToCommands) {
    struct Case {
        std::string target;
        std::optional<std::string> body;
        APICommand expected;
    };
    const Case cases[] = {
        {"/command/setDestination?path=/Volumes/RAID&token=abc", std::nullopt, C::SetDestination{"/Volumes/RAID"}},
        {"/command/SETSOURCE", R"({"paths":["/Volumes/A001"],"token":"abc"})", C::SetSource{{"/Volumes/A001"}, std::nullopt}},
        {"/command/setDestination?path=/q", R"({"path":"/body"})", C::SetDestination{"/body"}},
        {"/command/actions", R"([{"command":"open"}])", C::Actions{{C::Open{}}}},
        {"/command/Open", R"([{"command":"open"}])",
         invalid("a JSON array body is only accepted by actions — send an object of parameters to Open")},
        {"/command/open", " \r\n\t ", C::Open{}},
        {"/command/open", "5", invalid("request body must be a JSON object of parameters (or, for actions, an array)")},
        {"/command/open", "null", invalid("request body must be a JSON object of parameters (or, for actions, an array)")},
        {"/command/open", "{nope", invalid("request body is not valid JSON")},
        {"/command/", std::nullopt, invalid("Missing command name")},
        {"/other", std::nullopt, invalid("Not an automation command path: /other")},
        {"", std::nullopt, invalid("Not an automation command path: (none)")},
        {"/command/open/extra", std::nullopt, invalid("Unknown command: open/extra")},
        {"/command/a b", std::nullopt, invalid("Unparseable request target")},
        {"/command/quit", R"({"force":true})", C::Quit{true}},
        {"/command/actions", std::string(65, '[') + std::string(65, ']'), invalid("request body nests deeper than 64 levels")},
    };
    for (const auto& c : cases) EXPECT_EQ(command("POST", c.target, c.body), c.expected) << c.target;
}

// JSONTestSuite-style bodies: each must be refused as invalid JSON without crashing.
TEST(HTTPAPIMapperTests, HostileBodiesAreRefused) {
    const std::string bad[] = {
        "{\"a\":1,}", "[1,]", "{'a':1}", "{\"a\" 1}", "[\"\\x41\"]", "[\"\xFF\"]", "[1e]", "[-]", "[.5]", "[01]",
        "[\"\\uD800\"x]", "{\"a\":NaN}", "[Infinity]", "[1]]", "\"unterminated", "[\"a\"\n", "{\"a\":1}}",
        std::string("[\"a\0b\"]", 7),
    };
    for (const auto& body : bad)
        EXPECT_EQ(command("POST", "/command/open", body), invalid("request body is not valid JSON")) << body;
    // Deep nesting anywhere in a body is refused up front.
    const std::string deep = "{\"paths\":" + std::string(262000, '[') + "}";
    EXPECT_EQ(command("POST", "/command/setSource", deep), invalid("request body nests deeper than 64 levels"));
}

TEST(HTTPAPIMapperTests, OutcomesAndBatches) {
    EXPECT_EQ(APIOutcome::ok("ok").httpStatus(), 200);
    EXPECT_EQ(APIOutcome::refused("no").text(), "refused: no");
    EXPECT_EQ(APIOutcome::refused("no").httpStatus(), 403);
    EXPECT_EQ(APIOutcome::error("bad").text(), "error: bad");
    EXPECT_EQ(APIOutcome::error("bad").httpStatus(), 422);
    EXPECT_EQ(AddOutcome::queued(1).apiOutcome(), APIOutcome::ok("ok (1 transfer queued)"));
    EXPECT_EQ(AddOutcome::queued(3).apiOutcome(), APIOutcome::ok("ok (3 transfers queued)"));
    EXPECT_EQ(AddOutcome::queued(0).apiOutcome(), APIOutcome::error("nothing was queued"));
    EXPECT_FALSE(AddOutcome::queued(0).didEnqueue());
    EXPECT_EQ(AddOutcome::needsReview("look").apiOutcome(), APIOutcome::error("look"));

    std::vector<std::string> applied;
    const auto outcome = runBatch({C::Open{}, C::SetSource{{"/x"}, std::nullopt}, C::Quit{false}}, [&](const APICommand& c) {
        applied.push_back(label(c));
        return c.is<C::SetSource>() ? APIOutcome::refused("held") : APIOutcome::ok("fine");
    });
    EXPECT_EQ(outcome, APIOutcome::refused("held [batch stopped at action 2 of 3 (setSource): 1 ran before it, 1 not run]"));
    EXPECT_EQ(applied, (std::vector<std::string>{"open", "setSource"}));
    EXPECT_EQ(runBatch({}, [](const APICommand&) { return APIOutcome::ok(""); }), APIOutcome::ok("ok (0 actions)"));

    EXPECT_FALSE(quitRefusal(0, false));
    EXPECT_FALSE(quitRefusal(5, true));
    EXPECT_EQ(quitRefusal(1, false), "1 transfer is still running — quitting now would stop it mid-copy. Wait for the "
                                     "queue to finish, or send quit with force=true to stop them anyway.");
    EXPECT_EQ(quitRefusal(2, false), "2 transfers are still running — quitting now would stop them mid-copy. Wait for "
                                     "the queue to finish, or send quit with force=true to stop them anyway.");
}

TEST(HTTPAPIMapperTests, Tokens) {
    EXPECT_EQ(extractToken("Bearer    ", "q"), "q");
    EXPECT_EQ(extractToken("bearer abc", "q"), "abc");
    EXPECT_EQ(extractToken("\tBEARER  abc \xC2\xA0", std::nullopt), "abc");
    EXPECT_EQ(extractToken("abc", "q"), "abc");
    EXPECT_EQ(extractToken(std::nullopt, ""), std::nullopt);
    EXPECT_EQ(queryToken("/status?a=1&token=t1&token=t2"), "t1");
    EXPECT_EQ(queryToken("/status?token"), std::nullopt);
    EXPECT_EQ(pathOnly("/status?token=x"), "/status");
    EXPECT_EQ(pathOnly("/a b"), "/a b");

    EXPECT_FALSE(tokenMatches("", ""));
    EXPECT_FALSE(tokenMatches(std::nullopt, "abc"));
    EXPECT_TRUE(tokenMatches("abc", "abc"));
    EXPECT_FALSE(tokenMatches("abd", "abc"));
    EXPECT_FALSE(tokenMatches("abcd", "abc"));
    EXPECT_FALSE(tokenMatches("ab", "abc"));

    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto token = generateToken();
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(HTTPAPIMapperTests, ListenerRules) {
    EXPECT_TRUE(mayAccept(15));
    EXPECT_FALSE(mayAccept(16));
    EXPECT_EQ(bindRetryDelay(0, true), 0.1);
    EXPECT_EQ(bindRetryDelay(4, true), 0.8);
    EXPECT_FALSE(bindRetryDelay(5, true));
    EXPECT_FALSE(bindRetryDelay(0, false));
    EXPECT_TRUE(needsRestart(std::nullopt, std::nullopt, false, 8765, "t"));
    EXPECT_TRUE(needsRestart(8765, "t", false, 8765, "t"));
    EXPECT_TRUE(needsRestart(8765, "t", true, 8766, "t"));
    EXPECT_TRUE(needsRestart(8765, "t", true, 8765, "u"));
    EXPECT_FALSE(needsRestart(8765, "t", true, 8765, "t"));
}

TEST(HTTPAPIMapperTests, LogURLsCarryParametersButNeverTheToken) {
    struct Case {
        APICommand command;
        std::string url;
    };
    const Case cases[] = {
        {C::Quit{false}, "http://127.0.0.1:8765/command/quit"},
        {C::Quit{true}, "http://127.0.0.1:8765/command/quit?force=true"},
        {C::SetSource{{"/Volumes/A 001"}, std::string("Day&1")},
         "http://127.0.0.1:8765/command/setSource?paths=%5B%22/Volumes/A%20001%22%5D&label=Day%261"},
        {C::Reset{C::ResetTarget::sources}, "http://127.0.0.1:8765/command/reset?type=sources"},
        {C::SetPreferences{{{"notify", true}, {"mode", std::string("verified")}}, {"x"}},
         "http://127.0.0.1:8765/command/setPreferences?keys=mode,notify&rejected=x"},
        {C::Actions{{C::Open{}, C::AddTransfers{}}}, "http://127.0.0.1:8765/command/actions?commands=open,addTransfers"},
        {C::Invalid{"x"}, "http://127.0.0.1:8765/command/invalid"},
    };
    for (const auto& c : cases) EXPECT_EQ(logURL(c.command, 8765), c.url);
    const auto mapped = command("GET", "/command/setDestination?path=/media/RAID&token=s3cret", std::nullopt);
    EXPECT_EQ(logURL(mapped, 9000), "http://127.0.0.1:9000/command/setDestination?path=/media/RAID");
}

}  // namespace
}  // namespace marlox
