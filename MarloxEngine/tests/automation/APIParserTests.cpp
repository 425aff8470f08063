#include "automation/APICommand.h"
#include "automation/URLSchemeGate.h"
#include "automation/UrlComponents.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

using C = APICommand;

APICommand invalid(std::string message) { return C::Invalid{std::move(message)}; }

TEST(UrlComponentsTests, SplitsAndDecodes) {
    const auto parts = UrlComponents::parse("marlox-offload://setSource?paths=%5B%22%2Fa%22%5D&label=a+b&x&label=c%20d#frag");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "marlox-offload");
    EXPECT_EQ(parts->host, "setSource");
    EXPECT_EQ(parts->path, "");
    const auto items = parts->queryItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], (UrlQueryItem{"paths", R"(["/a"])"}));
    EXPECT_EQ(items[1], (UrlQueryItem{"label", "a+b"}));  // "+" is not a space
    EXPECT_EQ(items[2], (UrlQueryItem{"x", std::nullopt}));
    EXPECT_EQ(parts->fragment, "frag");

    const auto target = UrlComponents::parse("/command/set%44estination?path=/Volumes/RAID&token=abc");
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->scheme);
    EXPECT_FALSE(target->host);
    EXPECT_EQ(target->path, "/command/setDestination");

    const auto withPort = UrlComponents::parse("http://127.0.0.1:8765/status");
    ASSERT_TRUE(withPort);
    EXPECT_EQ(withPort->port, 8765);
    for (const char* bad : {"/a b", "/a%zz", "/a%4", "1x:/y", "http://h:99999/", "/a\x01"})
        EXPECT_FALSE(UrlComponents::parse(bad)) << bad;
}

TEST(APIParserTests, Links) {
    struct Case {
        const char* link;
        APICommand expected;
    };
    const Case cases[] = {
        {"marlox-offload://QUIT?force=YES", C::Quit{true}},
        {"marlox-offload://quit?force=2", C::Quit{false}},
        {"marlox-offload://quit", C::Quit{false}},
        {"marlox-offload://quit?force=%20true%0A", C::Quit{true}},
        {"marlox-offload:setDestination?path=/Volumes/RAID", C::SetDestination{"/Volumes/RAID"}},
        {"marlox-offload://open/anything", C::Open{}},
        {"http://open", invalid("Unknown scheme: http")},
        {"HTTP://open", invalid("Unknown scheme: http")},
        {"marlox-offload://", invalid("Unknown command: (none)")},
        {"marlox-offload://nope", invalid("Unknown command: nope")},
        {"marlox-offload://setDestination?path=/a&path=/b", C::SetDestination{"/b"}},
        {"marlox-offload://setDestination?path", invalid("setDestination requires a path")},
        {"marlox-offload://setSource?paths=%5B%5D", invalid("setSource requires a non-empty JSON paths array")},
        {"marlox-offload://setSource?paths=%5B1%5D", invalid("setSource requires a non-empty JSON paths array")},
        {"marlox-offload://setSource?paths=%22%2Fa%22", invalid("setSource requires a non-empty JSON paths array")},
        {"marlox-offload://setSource?paths=%5B%22%22,%22%22%5D", C::SetSource{{"", ""}, std::nullopt}},
        {"marlox-offload://setSource?paths=%5B%22%2FA+B%22%5D&label=", C::SetSource{{"/A+B"}, std::nullopt}},
        {"marlox-offload://setSource?paths=%5B%22%2Fa%22%5D&label=Day%201", C::SetSource{{"/a"}, std::string("Day 1")}},
        {"marlox-offload://restartTransfer?id=%20T1%20", C::RestartTransfer{"T1"}},
        {"marlox-offload://restartTransfer?id=%20", invalid("restartTransfer requires a transfer id")},
        {"marlox-offload://reset", C::Reset{C::ResetTarget::all}},
        {"marlox-offload://reset?type=Destinations", C::Reset{C::ResetTarget::destinations}},
        {"marlox-offload://reset?type=cards", invalid("reset type must be sources | destinations | all")},
        {"marlox-offload://setPreferences?preferences=%5B%5D", invalid("setPreferences requires a JSON object")},
        {"marlox-offload://actions?json=%7B%7D", invalid("actions requires a JSON array")},
        {"marlox-offload://actions?json=%5B%5D", C::Actions{}},
        {"marlox-offload://a b", invalid("Unparseable URL")},
    };
    for (const auto& c : cases) EXPECT_EQ(APIParser::parse(std::string_view(c.link)), c.expected) << c.link;
}

TEST(APIParserTests, PreferenceFilter) {
    const auto parsed = APIParser::parse(
        "setpreferences",
        {{"preferences",
          R"({"mode":"FAST","notify":true,"queueMode":"SINGLE-SOURCE","legacyChecksum":"SHA-1","x":1,)"
          R"("alsoLegacyChecksum":"true","folderFormat":")" + std::string(500, 'a') + R"(","renameFormat":")" +
              std::string(501, 'b') + R"("})"}});
    const auto* prefs = parsed.as<C::SetPreferences>();
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->accepted, (std::map<std::string, APIPrefValue>{{"mode", std::string("verified")},
                                                                    {"notify", true},
                                                                    {"queueMode", std::string("singleSource")},
                                                                    {"legacyChecksum", std::string("sha1")},
                                                                    {"folderFormat", std::string(500, 'a')}}));
    EXPECT_EQ(prefs->rejected, (std::vector<std::string>{"alsoLegacyChecksum", "renameFormat", "x"}));

    const auto capital = APIParser::parse("setpreferences", {{"preferences", R"({"queueMode":"SingleSource","mode":"slow"})"}});
    EXPECT_EQ(capital, (C::SetPreferences{{{"mode", std::string("pro")}}, {"queueMode"}}));
    // A character is a grapheme cluster: 500 flags of two scalars each fit.
    std::string flags;
    for (int i = 0; i < 500; ++i) flags += "\U0001F1EB\U0001F1F7";
    const auto many = APIParser::parse("setpreferences", {{"preferences", R"({"renameFormat":")" + flags + R"("})"}});
    EXPECT_TRUE(many.as<C::SetPreferences>()->rejected.empty());
}

TEST(APIParserTests, ActionsExpansionAndNesting) {
    EXPECT_EQ(APIParser::parse("actions", {{"json", R"([{"command":"open"},{"path":"/x"}])"}}),
              invalid("each action needs a \"command\" string"));
    EXPECT_EQ(APIParser::parse("actions", {{"json", R"([{"command":"nope"}])"}}),
              (C::Actions{{invalid("Unknown command: nope")}}));
    EXPECT_EQ(APIParser::parse("actions", {{"json", R"([{"command":"SetSource","paths":["/Volumes/A001"]},)"
                                                    R"({"command":"quit","force":true},)"
                                                    R"({"command":"actions","json":[{"command":"open"}]}])"}}),
              (C::Actions{{C::SetSource{{"/Volumes/A001"}, std::nullopt}, C::Quit{true}, C::Actions{{C::Open{}}}}}));

    // Eight levels are fine; a ninth refuses the whole command.
    const auto nested = [](int levels) {
        std::string json = R"([{"command":"open"}])";
        for (int i = 1; i < levels; ++i) json = R"([{"command":"actions","json":)" + json + "}]";
        return APIParser::parse("actions", {{"json", json}});
    };
    EXPECT_TRUE(nested(8).is<C::Actions>());
    EXPECT_EQ(nested(9), invalid("actions may nest at most 8 levels deep"));
    EXPECT_EQ(nested(200), invalid("actions requires a JSON array"));  // beyond the JSON depth limit
    // A 256 KiB body of nested lists is refused without deep recursion.
    EXPECT_EQ(APIParser::parse("actions", {{"json", std::string(131072, '[') + std::string(131072, ']')}}),
              invalid("actions requires a JSON array"));
}

TEST(URLSchemeGateTests, RefusalsAndHeldAnswers) {
    EXPECT_FALSE(URLSchemeGate::refusal(C::Quit{false}));
    EXPECT_EQ(URLSchemeGate::refusal(C::Quit{true}),
              "quit with force cannot be sent over the marlox-offload:// URL scheme, which carries no token — it would "
              "stop running copies mid-write. Use the local HTTP API, or wait for the queue to finish.");
    const std::string modeSentence =
        "the verification mode cannot be changed over the marlox-offload:// URL scheme, which carries no token — "
        "change it in the app, or use the local HTTP API.";
    EXPECT_EQ(URLSchemeGate::refusal(APIParser::parse("setpreferences", {{"preferences", R"({"mode":"fast"})"}})), modeSentence);
    EXPECT_FALSE(URLSchemeGate::refusal(APIParser::parse("setpreferences", {{"preferences", R"({"mode":"warp","notify":true})"}})));
    const APICommand list = C::Actions{{C::Open{}, C::Actions{{C::Quit{true}}},
                                        APIParser::parse("setpreferences", {{"preferences", R"({"mode":"pro"})"}})}};
    EXPECT_EQ(URLSchemeGate::refusal(list), URLSchemeGate::refusal(C::Quit{true}));

    EXPECT_EQ(URLSchemeGate::sourcesNeedingPerson({"/media/dit/A001", "/home/dit/Footage", "/media/dit/A001/"},
                                                  {"/media/dit/A001"}),
              (std::vector<std::string>{"/home/dit/Footage", "/media/dit/A001/"}));
    EXPECT_FALSE(URLSchemeGate::resetNeedsPerson(C::ResetTarget::destinations, {"/f"}));
    EXPECT_FALSE(URLSchemeGate::resetNeedsPerson(C::ResetTarget::all, {}));
    EXPECT_TRUE(URLSchemeGate::resetNeedsPerson(C::ResetTarget::sources, {"/f"}));
    EXPECT_TRUE(URLSchemeGate::addNeedsPerson({"/f"}));
    EXPECT_EQ(URLSchemeGate::heldAnswer(C::Open{}),
              "a marlox-offload:// link carries no token, so this waits for the person at the computer.");
    EXPECT_NE(URLSchemeGate::heldAnswer(C::Reset{}), URLSchemeGate::heldAnswer(C::Open{}));
}

TEST(URLSchemeGateTests, HeldAnswersNameThePersonAtTheComputer) {
    for (const APICommand& command : std::vector<APICommand>{C::SetSource{{"/f"}, std::nullopt}, C::Reset{},
                                                             C::AddTransfers{}, C::Open{}}) {
        const std::string answer = URLSchemeGate::heldAnswer(command);
        EXPECT_NE(answer.find("the person at the computer"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("Mac"), std::string::npos) << answer;
    }
}

TEST(URLSchemeGateTests, TrustedWorkspaceLinksMatchTheRawText) {
    const std::string actions = R"([{"command":"setSource","paths":["/media/dit/A001"]}])";
    const std::string link = URLSchemeGate::workspaceLink(actions);
    EXPECT_EQ(APIParser::parse(std::string_view(link)),
              (C::Actions{{C::SetSource{{"/media/dit/A001"}, std::nullopt}}}));
    EXPECT_TRUE(URLSchemeGate::isTrustedWorkspaceLink(link, {"[]", actions}));
    // The same command spelt another way is not the workspace's link.
    std::string respelt = link;
    respelt.replace(respelt.find("%2F"), 3, "/");
    EXPECT_EQ(APIParser::parse(std::string_view(respelt)), APIParser::parse(std::string_view(link)));
    EXPECT_FALSE(URLSchemeGate::isTrustedWorkspaceLink(respelt, {actions}));
    EXPECT_FALSE(URLSchemeGate::isTrustedWorkspaceLink(link + "&x=1", {actions}));
}

}  // namespace
}  // namespace marlox
