// Links and API commands through the model's dispatcher: the gate for tokenless links, the
// person's confirmation of held requests, the quit and restart rules, batches and the API log.
#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "automation/AssignmentVerdicts.h"
#include "automation/URLSchemeGate.h"
#include "text/Bidi.h"

namespace marlox::test {
namespace {

using APIOutcome = HTTPAPIMapper::APIOutcome;

struct LinkSetup : ModelFixture {
    std::filesystem::path a001 = card("A001");
    std::filesystem::path t7 = folder("T7");
    std::filesystem::path footageFolder = folder("Footage/Day1");

    LinkSetup() {
        make();
        mount({testVolume("A001", a001), testVolume("T7", t7, VolumeKind::ssd)});
    }
    std::string apiLog() const { return readFile(logsRoot() / "api-log.jsonl"); }
};

std::string percent(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '/') out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

TEST(AppModelLinks, ALinkNamingAFolderAsDestinationWaitsForThePerson) {
    LinkSetup s;
    const auto folder = s.folder("Elsewhere");
    const auto outcome = s.link("marlox-offload://setDestination?path=" + percent(folder.string()));
    EXPECT_EQ(outcome.kind, APIOutcome::Kind::refused);
    EXPECT_NE(outcome.message.find("a destination that is not a mounted drive waits for the person at the computer"),
              std::string::npos);
    EXPECT_TRUE(s.model->destinationPaths().empty());
    ASSERT_EQ(s.desktop->questions.size(), 1u);
    EXPECT_NE(s.desktop->questions[0].information.find(Bidi::isolated(folder.string())), std::string::npos);

    s.desktop->answer(true);
    ASSERT_TRUE(waitUntil([&] { return !s.model->destinationPaths().empty(); }));
    EXPECT_EQ(s.model->destinationPaths(), std::vector<std::string>{folder.string()});
    ASSERT_TRUE(waitUntil([&] { return s.apiLog().find("\"command\":\"setDestination (asked)\"") != std::string::npos; }));
}

TEST(AppModelLinks, ALinkNamingAMountedDriveAsDestinationIsNotHeld) {
    LinkSetup s;
    EXPECT_EQ(s.link("marlox-offload://setDestination?path=" + percent(s.t7.string())), APIOutcome::ok("ok"));
    EXPECT_TRUE(s.desktop->questions.empty());
    EXPECT_EQ(s.model->destinationPaths(), std::vector<std::string>{s.t7.string()});
}

TEST(AppModelLinks, ALinkChangingNamingFormatsWaitsAndADeclineChangesNothing) {
    LinkSetup s;
    const std::string before = s.model->prefs().data().folderFormat;
    const auto outcome =
        s.link("marlox-offload://setPreferences?preferences=" + percent(R"({"folderFormat":"../../x","notify":false})"));
    EXPECT_EQ(outcome.kind, APIOutcome::Kind::refused);
    EXPECT_NE(outcome.message.find("a change of the naming formats waits for the person at the computer"), std::string::npos);
    EXPECT_EQ(s.model->prefs().data().folderFormat, before);
    EXPECT_TRUE(s.model->prefs().data().nativeNotifications);
    ASSERT_EQ(s.desktop->questions.size(), 1u);
    s.desktop->answer(false);
    EXPECT_EQ(s.model->prefs().data().folderFormat, before);
    EXPECT_NE(s.apiLog().find("refused: the person at the computer declined it"), std::string::npos);
    EXPECT_EQ(s.apiLog().find("Mac"), std::string::npos) << s.apiLog();

    // The same change over the API, which carries the token, applies at once.
    EXPECT_EQ(s.command(APICommand::SetPreferences{{{"folderFormat", std::string("{Source Name}_x")}}, {}}),
              APIOutcome::ok("ok"));
    EXPECT_EQ(s.model->prefs().data().folderFormat, "{Source Name}_x");
}

TEST(AppModelLinks, AResetOfAllSaysDestinationsGoTooAndClearsThem) {
    LinkSetup s;
    ASSERT_TRUE(s.model->addDestination(s.t7.string()));
    ASSERT_EQ(s.model->assignSource(s.footageFolder.string(), std::nullopt), std::nullopt);
    ASSERT_EQ(s.model->folderSources().size(), 1u);

    EXPECT_EQ(s.link("marlox-offload://reset?type=all").kind, APIOutcome::Kind::refused);
    ASSERT_EQ(s.desktop->questions.size(), 1u);
    const auto& question = s.desktop->questions[0];
    EXPECT_NE(question.message.find("destinations"), std::string::npos);
    EXPECT_NE(question.information.find("every destination with its subfolders and cascades"), std::string::npos);
    s.desktop->answer(true);
    EXPECT_TRUE(s.model->folderSources().empty());
    EXPECT_TRUE(s.model->destinationPaths().empty());
}

TEST(AppModelLinks, AResetOfSourcesAsksOnlyAboutSources) {
    LinkSetup s;
    ASSERT_EQ(s.model->assignSource(s.footageFolder.string(), std::nullopt), std::nullopt);
    s.link("marlox-offload://reset?type=sources");
    ASSERT_EQ(s.desktop->questions.size(), 1u);
    EXPECT_EQ(s.desktop->questions[0].message, "Clear sources from a link?");
}

TEST(AppModelLinks, ASecondHeldLinkWhileOneIsAskedIsTurnedAway) {
    LinkSetup s;
    s.link("marlox-offload://setSource?paths=" + percent("[\"" + s.footageFolder.string() + "\"]"));
    s.link("marlox-offload://setSource?paths=" + percent("[\"" + s.footageFolder.string() + "\"]"));
    EXPECT_EQ(s.desktop->questions.size(), 1u);
    EXPECT_EQ(s.noticeTitles().front(),
              "A marlox-offload:// link is already waiting for your answer, so a second one was not shown. Answer the "
              "first, then send the second again.");
    s.desktop->answer(true);
    ASSERT_EQ(s.model->folderSources().size(), 1u);
    EXPECT_EQ(s.model->folderSources()[0].path, s.footageFolder.string());
}

TEST(AppModelLinks, TheGateRefusesQuitWithForceAndTheModeAndLogsIt) {
    LinkSetup s;
    EXPECT_EQ(s.link("marlox-offload://quit?force=true").kind, APIOutcome::Kind::refused);
    EXPECT_EQ(s.desktop->terminations, 0);
    EXPECT_NE(s.apiLog().find("\"command\":\"quit\""), std::string::npos);
    EXPECT_NE(s.noticeTitles().front().find("A marlox-offload:// link was refused: "), std::string::npos);
}

TEST(AppModelLinks, ASavedWorkspaceRunsAsThePersonsOwnAction) {
    LinkSetup s;
    ASSERT_TRUE(s.model->addDestination(s.t7.string()));
    const auto workspace = s.model->prefs().saveWorkspace("Day", s.footageFolder.string(), CopyMode::source);
    ASSERT_TRUE(workspace);
    s.model->resetDestinations();
    s.model->applyWorkspace(workspace->name, workspace->actionsJSON);
    ASSERT_TRUE(waitUntil([&] { return !s.model->destinationPaths().empty(); }));
    EXPECT_TRUE(s.desktop->questions.empty());
    EXPECT_EQ(s.model->mode(), CopyMode::source);
    EXPECT_EQ(s.noticeTitles().front(), "Applied workspace “" + Bidi::isolated("Day") + "”.");
}

TEST(AppModelLinks, ASavedWorkspacesTextFromOutsideIsAnOrdinaryLink) {
    LinkSetup s;
    const auto workspace = s.model->prefs().saveWorkspace("Day", s.footageFolder.string(), CopyMode::source);
    ASSERT_TRUE(workspace);
    const std::string sameText = URLSchemeGate::workspaceLink(workspace->actionsJSON);
    ASSERT_TRUE(s.model->prefs().isWorkspaceRunLink(sameText));
    EXPECT_EQ(s.link(sameText).kind, APIOutcome::Kind::refused);
    EXPECT_TRUE(s.model->destinationPaths().empty());
    EXPECT_EQ(s.model->mode(), CopyMode::pro);
}

TEST(AppModelCommands, QuitIsRefusedWhileTransfersAreBusyUnlessForced) {
    LinkSetup s;
    ASSERT_TRUE(s.model->addSource(s.a001.string()));
    ASSERT_TRUE(s.model->addDestination(s.t7.string()));
    ASSERT_EQ(s.startUnattended(), HTTPAPIMapper::AddOutcome::queued(1));
    const auto refused = s.command(APICommand::Quit{false});
    EXPECT_EQ(refused, APIOutcome::refused(*HTTPAPIMapper::quitRefusal(1, false)));
    EXPECT_EQ(s.desktop->terminations, 0);
    EXPECT_EQ(s.command(APICommand::Quit{true}), APIOutcome::ok("ok"));
    EXPECT_EQ(s.desktop->terminations, 1);
    ASSERT_TRUE(waitUntil([&] { return s.allTerminal(); }));
}

TEST(AppModelCommands, RestartAnswersWithTheStateOfTheTransfer) {
    LinkSetup s;
    EXPECT_EQ(s.command(APICommand::RestartTransfer{"nope"}), APIOutcome::error("no transfer with id nope"));
    ASSERT_TRUE(s.model->addSource(s.a001.string()));
    ASSERT_TRUE(s.model->addDestination(s.t7.string()));
    ASSERT_EQ(s.startUnattended(), HTTPAPIMapper::AddOutcome::queued(1));
    ASSERT_TRUE(waitUntil([&] { return s.allTerminal(); }));
    const std::string id = s.model->manager().transfers().front().id;
    EXPECT_EQ(s.command(APICommand::RestartTransfer{id}),
              APIOutcome::error("transfer " + id + " is done and cannot be restarted"));
}

TEST(AppModelCommands, SetSourceCountsAcceptedAndRefusedPaths) {
    LinkSetup s;
    ASSERT_TRUE(s.model->addDestination(s.t7.string()));
    const auto inside = s.folder("T7/Inside");
    const auto outcome = s.command(APICommand::SetSource{{s.a001.string(), inside.string()}, std::string("Roll 1")});
    EXPECT_EQ(outcome, APIOutcome::ok("ok (1 source), refused 1: " +
                                      AssignmentOverlap::sourceRefusal(inside.string(), {s.t7.string()})->english()));
    EXPECT_TRUE(s.model->folderSources().empty());
    EXPECT_EQ(s.model->label(s.a001.string()), "Roll 1");
}

TEST(AppModelCommands, ABatchStopsAtTheFirstFailureAndSaysWhere) {
    LinkSetup s;
    const auto outcome = s.command(APICommand::Actions{{APICommand::SetDestination{s.t7.string()},
                                                         APICommand::Invalid{"Unknown command: x"},
                                                         APICommand::Reset{APICommand::ResetTarget::destinations}}});
    EXPECT_EQ(outcome, APIOutcome::error("Unknown command: x " + HTTPAPIMapper::batchStopNote(1, 3, "invalid")));
    EXPECT_EQ(s.model->destinationPaths(), std::vector<std::string>{s.t7.string()});
}

TEST(AppModelCommands, ABatchStopNoteCountsTheFailedActionFromOne) {
    LinkSetup s;
    const APICommand open = APICommand::Open{};
    const APICommand nope = APICommand::Invalid{"Unknown command: nope"};
    struct Case {
        std::vector<APICommand> batch;
        std::string note;
    };
    const std::vector<Case> cases{
        {{open, nope, open}, "[batch stopped at action 2 of 3 (invalid): 1 ran before it, 1 not run]"},
        {{nope}, "[batch stopped at action 1 of 1 (invalid): 0 ran before it, 0 not run]"},
        {{open, open, nope}, "[batch stopped at action 3 of 3 (invalid): 2 ran before it, 0 not run]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.command(APICommand::Actions{c.batch}), APIOutcome::error("Unknown command: nope " + c.note));
}

TEST(AppModelCommands, SetPreferencesChangesTheRunningQueueAndIgnoresUnknownValues) {
    LinkSetup s;
    EXPECT_EQ(s.command(APICommand::SetPreferences{{{"queueMode", std::string("singleTransfer")},
                                                    {"legacyChecksum", std::string("crc32")}},
                                                   {"bogus"}}),
              APIOutcome::ok("ok (rejected: bogus)"));
    EXPECT_EQ(s.model->manager().settings.strategy, QueueStrategy::singleTransfer);
    EXPECT_EQ(s.model->prefs().data().queueMode, QueueStrategy::singleTransfer);
    EXPECT_EQ(s.model->prefs().data().legacyChecksum, ChecksumKind::md5);
}

}  // namespace
}  // namespace marlox::test
