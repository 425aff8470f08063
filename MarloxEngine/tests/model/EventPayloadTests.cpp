#include "model/EventPayload.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

using namespace marlox;

TEST(EventName, WireNamesRoundTripAndUnknownNamesGiveNone) {
    for (EventName event : EventName::allCases()) {
        auto back = EventName::fromRawValue(event.rawValue());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, event);
        EXPECT_FALSE(event.summary().empty());
    }
    EXPECT_EQ(EventName(EventName::transferRecordFinal).rawValue(), "transfer-record-final");
    EXPECT_EQ(EventName(EventName::allIdle).summary(), "The whole queue reaches a terminal state.");
    for (const char* bad : {"All-Idle", "all_idle", "", "all-idle "}) EXPECT_FALSE(EventName::fromRawValue(bad)) << bad;
}

TEST(EventPayload, EmptyPayloadGivesOnlyTheEventAndItsJson) {
    auto env = EventPayload{}.environment(EventName::allIdle);
    ASSERT_EQ(env.size(), 2u);
    EXPECT_EQ(env["MARLOX_EVENT"], "all-idle");
    EXPECT_EQ(env["MARLOX_PAYLOAD"], R"({"event":"all-idle"})");
}

TEST(EventPayload, FieldsAreFormattedAlikeInBothForms) {
    EventPayload p;
    p.sourcePath = "/Volumes/A001";
    p.bytesCopied = -1;
    p.bytesTotal = 1048576;
    p.durationSec = 3.0;
    p.status = "";  // an empty string is still present
    auto env = p.environment(EventName::transferDone);
    EXPECT_EQ(env["MARLOX_SOURCE_PATH"], "/Volumes/A001");
    EXPECT_EQ(env["MARLOX_BYTES_COPIED"], "-1");
    EXPECT_EQ(env["MARLOX_BYTES_TOTAL"], "1048576");
    EXPECT_EQ(env["MARLOX_DURATION_SEC"], "3.000");
    ASSERT_TRUE(env.count("MARLOX_STATUS"));
    EXPECT_EQ(env["MARLOX_PAYLOAD"],
              R"({"bytesCopied":"-1","bytesTotal":"1048576","durationSec":"3.000","event":"transfer-done",)"
              R"("sourcePath":"\/Volumes\/A001","status":""})");
    EXPECT_FALSE(env.count("MARLOX_DEST_PATH"));

    // The event changes only MARLOX_EVENT and the JSON "event" member.
    EXPECT_EQ(p.fields(EventName::transferDone), p.fields(EventName::diskAdded));
    EXPECT_EQ(p.jsonObject(EventName::diskAdded).at("event"), "disk-added");
}

TEST(EventPayload, DurationsThatAreNotFiniteAreAbsent) {
    for (double d : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        EventPayload p;
        p.durationSec = d;
        EXPECT_TRUE(p.fields(EventName::transferDone).empty());
        EXPECT_FALSE(p.environment(EventName::transferDone).count("MARLOX_DURATION_SEC"));
    }
    EventPayload p;
    p.durationSec = 12.5;
    EXPECT_EQ(p.fields(EventName::transferDone).at(0).value, "12.500");
}

TEST(EventPayload, AllFieldsListsTheTwentyFiveExportedFieldsInOrder) {
    const auto& all = EventPayload::allFields();
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(all.front(), std::make_pair(std::string("sourceName"), std::string("MARLOX_SOURCE_NAME")));
    EXPECT_EQ(all[15], std::make_pair(std::string("transferLogDestJSONPath"),
                                      std::string("MARLOX_TRANSFER_LOG_DEST_JSON_PATH")));
    EXPECT_EQ(all.back(), std::make_pair(std::string("errorMessage"), std::string("MARLOX_ERROR_MESSAGE")));
}

TEST(EventPayload, TextThatIsNotUtf8LeavesOutOnlyThePayloadVariable) {
    EventPayload p;
    p.sourceName = std::string("A\xff");
    auto env = p.environment(EventName::diskAdded);
    EXPECT_EQ(env["MARLOX_SOURCE_NAME"], std::string("A\xff"));
    EXPECT_FALSE(env.count("MARLOX_PAYLOAD"));
}

TEST(EventPayload, BuildersSetTheirFieldsOnly) {
    auto created = EventPayload::proxiesCreated("A001", "/media/A001", "/proxies", 3, 4, 1, 1000, 2.0, "T1");
    auto env = created.environment(EventName::proxiesCreated);
    EXPECT_EQ(env["MARLOX_DEST_PATH"], "/proxies");
    EXPECT_EQ(env["MARLOX_PROXY_ROOT"], "/proxies");
    EXPECT_EQ(env["MARLOX_STATUS"], "proxies-created");
    EXPECT_EQ(env["MARLOX_FILES_COPIED"], "3");
    EXPECT_EQ(env["MARLOX_PROXIES_VIDEO_ONLY"], "1");

    auto failed = EventPayload::reportFailed("A001", std::nullopt, std::nullopt, "disk full", std::nullopt,
                                             std::nullopt, std::nullopt);
    EventPayload expected;
    expected.status = "report-failed";
    expected.sourceName = "A001";
    expected.errorMessage = "disk full";
    EXPECT_EQ(failed, expected);

    auto noRoot = EventPayload::proxiesFailed(std::nullopt, std::nullopt, std::nullopt, "no codec", std::nullopt,
                                              std::nullopt, std::nullopt);
    EXPECT_FALSE(noRoot.destPath);
    EXPECT_EQ(noRoot.status, "proxies-failed");
}

TEST(EventPayload, VerificationIssuesAreCappedButCountAll) {
    std::vector<VerificationFailure> failures;
    for (int i = 0; i < 40; ++i) failures.emplace_back("clips/C" + std::to_string(i) + ".mov", std::string("mismatch"));
    EventPayload base;
    base.transferId = "T1";

    auto issues = EventPayload::verificationIssues(base, failures, "/dest/A001/", "verify-failed", verificationIssueEventCap);
    ASSERT_EQ(issues.size(), 25u);
    EXPECT_EQ(issues.front().issueIndex, 1);
    EXPECT_EQ(issues.back().issueIndex, 25);
    EXPECT_EQ(issues.back().issueCount, 40);
    EXPECT_EQ(issues.front().filePath, "/dest/A001/clips/C0.mov");
    EXPECT_EQ(issues.front().transferId, "T1");
    EXPECT_EQ(issues.front().errorMessage, "mismatch");
    ASSERT_TRUE(issues.front().errorMessageText);
    EXPECT_FALSE(issues.front().environment(EventName::verificationIssue).count("errorMessageText"));

    EXPECT_TRUE(EventPayload::verificationIssues(base, failures, "/d", "verify-failed", 0).empty());
    EXPECT_TRUE(EventPayload::verificationIssues(base, failures, "/d", "verify-failed", -3).empty());
    EXPECT_TRUE(EventPayload::verificationIssues(base, {}, "/d", "verify-failed", 25).empty());
    auto bare = EventPayload::verificationIssues(base, failures, "", "verify-failed", 1);
    EXPECT_EQ(bare.at(0).filePath, bare.at(0).fileRel);
}
