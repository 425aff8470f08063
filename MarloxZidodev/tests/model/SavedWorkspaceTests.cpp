#include "model/SavedWorkspace.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "automation/APICommand.h"

using marlox::APICommand;
using marlox::CopyMode;
using marlox::QueueStrategy;
using marlox::zidodev::SavedWorkspace;
using json = nlohmann::json;

TEST(SavedWorkspace, CaptureWritesTheModesAndTheFirstDestination) {
    const SavedWorkspace full =
        SavedWorkspace::capture("Stage 4", "/media/dit/RAID/Day01", CopyMode::pro, QueueStrategy::singleTransfer);
    EXPECT_TRUE(
        std::regex_match(full.id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")));
    EXPECT_EQ(full.name, "Stage 4");
    EXPECT_EQ(json::parse(full.actionsJSON),
              json::parse(R"([{"command":"setPreferences","preferences":{"mode":"pro","queueMode":"singleTransfer"}},)"
                          R"({"command":"setDestination","path":"/media/dit/RAID/Day01"}])"));
    EXPECT_NE(full.actionsJSON.find('\n'), std::string::npos);  // pretty-printed

    for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const SavedWorkspace bare =
            SavedWorkspace::capture(" keeps its spaces ", none, CopyMode::verified, QueueStrategy::off);
        EXPECT_EQ(bare.name, " keeps its spaces ");
        EXPECT_EQ(json::parse(bare.actionsJSON),
                  json::parse(R"([{"command":"setPreferences","preferences":{"mode":"verified","queueMode":"off"}}])"));
        EXPECT_NE(bare.id, full.id);
    }
}

TEST(SavedWorkspace, SummaryNamesTheCommandsAsStored) {
    struct Case {
        std::string actions;
        std::string summary;
    };
    const Case cases[] = {
        {SavedWorkspace::capture("a", "/x", CopyMode::pro, QueueStrategy::off).actionsJSON,
         "setPreferences \u2192 setDestination"},
        {SavedWorkspace::capture("a", std::nullopt, CopyMode::pro, QueueStrategy::off).actionsJSON, "setPreferences"},
        {"[]", "No actions"},
        {R"([{"command":1},{"path":"/x"}])", "No actions"},
        {R"([{"command":"SetPreferences"},{"command":"reset","target":"all"}])", "SetPreferences \u2192 reset"},
        {"{", "Unreadable workspace payload"},
        {R"({"command":"open"})", "Unreadable workspace payload"},
        {R"([{"command":"open"},1])", "Unreadable workspace payload"},
        {"", "Unreadable workspace payload"},
        {std::string(200, '[') + std::string(200, ']'), "Unreadable workspace payload"},
    };
    for (const Case& c : cases) EXPECT_EQ(SavedWorkspace::actionSummary(c.actions), c.summary) << c.actions;
}

// The run link goes through the same parser as a link from outside and gives the captured commands.
TEST(SavedWorkspace, TheRunLinkCarriesTheListToTheLinkParser) {
    const SavedWorkspace workspace = SavedWorkspace::capture("Stage 4", "/media/dit/RAID & Co/Day 01?",
                                                             CopyMode::source, QueueStrategy::singleDestination);
    const auto link = SavedWorkspace::runLink(workspace.actionsJSON);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->starts_with("marlox-offload://actions?json="));
    const APICommand command = marlox::APIParser::parse(*link);
    const auto* actions = command.as<APICommand::Actions>();
    ASSERT_TRUE(actions) << (command.as<APICommand::Invalid>() ? command.as<APICommand::Invalid>()->message : "");
    ASSERT_EQ(actions->commands.size(), 2u);
    const auto* preferences = actions->commands[0].as<APICommand::SetPreferences>();
    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->accepted.at("mode"), marlox::APIPrefValue(std::string("source")));
    EXPECT_EQ(preferences->accepted.at("queueMode"), marlox::APIPrefValue(std::string("singleDestination")));
    EXPECT_EQ(actions->commands[1], APICommand(APICommand::SetDestination{"/media/dit/RAID & Co/Day 01?"}));

    EXPECT_EQ(SavedWorkspace::runLink("[]"), "marlox-offload://actions?json=%5B%5D");
    EXPECT_FALSE(SavedWorkspace::runLink("[\"\xff\"]"));
}

TEST(SavedWorkspace, ReadingNeedsAllThreeTexts) {
    const SavedWorkspace workspace{"W1", "Stage 4", "[]"};
    EXPECT_EQ(workspace.toJson().dump(), R"({"id":"W1","name":"Stage 4","actionsJSON":"[]"})");
    EXPECT_EQ(SavedWorkspace::fromJson(json::parse(workspace.toJson().dump())), workspace);
    for (const char* document : {R"({"name":"Stage 4","actionsJSON":"[]"})", R"({"id":"W1","actionsJSON":"[]"})",
                                 R"({"id":"W1","name":"Stage 4"})", R"({"id":"W1","name":4,"actionsJSON":"[]"})",
                                 R"({"id":"W1","name":"Stage 4","actionsJSON":[]})", R"(["W1"])"})
        EXPECT_FALSE(SavedWorkspace::fromJson(json::parse(document))) << document;
}

TEST(SavedWorkspace, NoticeTitlesIsolateTheName) {
    EXPECT_EQ(SavedWorkspace::appliedTitle("Stage 4"), "Applied workspace \u201c\u2068Stage 4\u2069\u201d.");
    EXPECT_EQ(SavedWorkspace::unreadableTitle("Stage 4"),
              "Workspace \u201c\u2068Stage 4\u2069\u201d could not be run: its saved actions are unreadable.");
    EXPECT_EQ(SavedWorkspace::notFullyAppliedTitle("Stage 4", "error: gone"),
              "Workspace \u201c\u2068Stage 4\u2069\u201d was not fully applied: error: gone");
}
