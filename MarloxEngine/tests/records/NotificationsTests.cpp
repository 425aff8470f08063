#include "records/Notifications.h"

#include <gtest/gtest.h>

#include <regex>

#include <fmt/format.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "records/Logs.h"

namespace marlox {
namespace {

using Kind = AppNotification::Kind;
using Severity = AppNotification::Severity;
namespace Policy = NativeNotificationPolicy;

const std::filesystem::path dataFolder = std::filesystem::path(MARLOX_TEST_DATA) / "notifications";

std::string fixture(const char* name) { return test::readFile(dataFolder / name); }

AppNotification notice(int number, bool isRead = false, Kind kind = Kind::info) {
    return AppNotification(fmt::format("ID-{}", number), kind, fmt::format("Title {}", number), "",
                           momentFromEpoch(1714563000.0 + number), isRead);
}

std::vector<AppNotification> notices(int count, bool isRead = false) {
    std::vector<AppNotification> out;
    for (int i = 0; i < count; ++i) out.push_back(notice(i, isRead));
    return out;
}

bool isFreshId(const std::string& id) {
    static const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    return std::regex_match(id, form);
}

TEST(AppNotificationTests, KindsInOrderWithNamesSeveritiesAndSystemPosting) {
    struct Row {
        const char* name;
        Severity severity;
        bool posted;
    };
    const Row rows[] = {
        {"updateAvailable", Severity::info, true},     {"transferFinished", Severity::info, true},
        {"transferFailed", Severity::alarm, true},     {"verificationIssue", Severity::alarm, true},
        {"disk", Severity::info, false},               {"transferQueued", Severity::info, false},
        {"assignment", Severity::warning, false},      {"mediaCheck", Severity::warning, false},
        {"actionFailed", Severity::warning, false},    {"info", Severity::info, false},
    };
    const auto kinds = Kind::allCases();
    ASSERT_EQ(kinds.size(), std::size(rows));
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(kinds[i].rawValue(), rows[i].name);
        EXPECT_EQ(Kind::fromRawValue(rows[i].name), kinds[i]);
        EXPECT_EQ(kinds[i].severity(), rows[i].severity) << rows[i].name;
        EXPECT_EQ(Policy::allows(kinds[i]), rows[i].posted) << rows[i].name;
    }
    EXPECT_EQ(Kind::fromRawValue("Disk"), std::nullopt);
    EXPECT_EQ(Kind::fromRawValue(""), std::nullopt);

    std::vector<std::string_view> severities;
    for (Severity s : Severity::allCases()) severities.push_back(s.rawValue());
    EXPECT_EQ(severities, (std::vector<std::string_view>{"info", "warning", "alarm"}));
}

TEST(AppNotificationTests, DateIsHeldToTheWholeSecondAndSurvivesTheFile) {
    // 2024-05-01 12:00:00.900 UTC
    const AppNotification made("ID", Kind::disk, "Title", "Body", momentFromEpoch(1714564800.9), false);
    EXPECT_EQ(epochSeconds(made.date), 1714564800.0);
    EXPECT_EQ(made.toJson()["date"], "2024-05-01T12:00:00Z");

    NotificationLog log;
    log.add(made);
    const NotificationLog back = NotificationLog::decode(log.encoded());
    ASSERT_EQ(back.items.size(), 1u);
    EXPECT_EQ(back.items[0], made);

    // Before 1970 the whole second at or before is the earlier one.
    EXPECT_EQ(epochSeconds(AppNotification("ID", Kind::info, "", "", momentFromEpoch(-0.25), true).date), -1.0);
}

TEST(AppNotificationTests, FreshIdsAreUpperCaseVersionFourUuids) {
    const std::string a = AppNotification::freshId(), b = AppNotification::freshId();
    EXPECT_TRUE(isFreshId(a)) << a;
    EXPECT_TRUE(isFreshId(b)) << b;
    EXPECT_NE(a, b);
}

TEST(NotificationLogTests, CapacityKeepsTheNewest) {
    NotificationLog log(notices(200));
    log.add(notice(1000));
    ASSERT_EQ(log.items.size(), NotificationLog::capacity);
    EXPECT_EQ(log.items.front().id, "ID-1000");
    EXPECT_EQ(log.items.back().id, "ID-198");  // ID-199, the oldest, went

    // The array is taken as it stands (newest first), whatever the dates say.
    auto many = notices(250);
    std::reverse(many.begin(), many.end());
    const NotificationLog fromItems(many);
    ASSERT_EQ(fromItems.items.size(), 200u);
    EXPECT_EQ(fromItems.items.front().id, "ID-249");
    EXPECT_EQ(fromItems.items.back().id, "ID-50");

    nlohmann::json document = nlohmann::json::array();
    for (const auto& n : many) document.push_back(n.toJson());
    EXPECT_EQ(NotificationLog::decode(document.dump()), fromItems);
    EXPECT_EQ(NotificationLog::decode(nlohmann::json{{"items", document}}.dump()), fromItems);
}

TEST(NotificationLogTests, MarkAllReadSaysWhetherAnythingChanged) {
    NotificationLog empty;
    EXPECT_FALSE(empty.markAllRead());

    NotificationLog allRead(notices(3, true));
    const NotificationLog before = allRead;
    EXPECT_FALSE(allRead.markAllRead());
    EXPECT_EQ(allRead, before);

    NotificationLog oneUnread(notices(3, true));
    oneUnread.items[1].isRead = false;
    EXPECT_EQ(oneUnread.unreadCount(), 1);
    EXPECT_TRUE(oneUnread.markAllRead());
    EXPECT_EQ(oneUnread.unreadCount(), 0);
    EXPECT_EQ(oneUnread.items.size(), 3u);

    oneUnread.clear();
    EXPECT_TRUE(oneUnread.isEmpty());
}

TEST(NotificationLogTests, BadgeText) {
    const std::pair<int, std::optional<std::string>> cases[] = {
        {0, std::nullopt}, {1, "1"}, {9, "9"}, {10, "10"}, {99, "99"}, {100, "99+"}, {200, "99+"}};
    for (const auto& [unread, badge] : cases) {
        NotificationLog log(notices(unread));
        log.add(notice(-1, true));  // read notices never count
        EXPECT_EQ(log.badgeText(), badge) << unread;
    }
}

TEST(NotificationLogTests, EncodedLayoutIsPrettyWithSortedKeys) {
    NotificationLog log;
    log.add(AppNotification("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D", Kind::disk, "Disk “Ñandú” mounted", "",
                            momentFromEpoch(1714464000.0), true));
    log.add(AppNotification("0F1E2D3C-4B5A-4697-8877-665544332211", Kind::transferFailed, "Transfer failed",
                            "Card A001 / 3 files", momentFromEpoch(1714563000.75), false));
    EXPECT_EQ(log.encoded(), fixture("log.json"));
    EXPECT_EQ(NotificationLog().encoded(), "{\n  \"items\" : []\n}");
    EXPECT_EQ(NotificationLog::decode(fixture("log.json")), log);
}

TEST(NotificationLogTests, DecodeFallsBackToABareArrayThenToNothing) {
    const auto bare = NotificationLog::decode(fixture("bare-array.json"));
    ASSERT_EQ(bare.items.size(), 2u);
    EXPECT_EQ(bare.items[0], AppNotification("OLD-1", Kind::transferFinished, "Done", "All copies finished",
                                             momentFromEpoch(1672628645.0), false));
    EXPECT_EQ(bare.items[1].kind, Kind::updateAvailable);

    const std::pair<const char*, std::string> empties[] = {
        {"empty data", ""},
        {"null", "null"},
        {"empty object", "{}"},
        {"empty array", "[]"},
        {"a string", "\"items\""},
        {"items is null", R"({"items":null})"},
        {"number in items", fixture("number-in-items.json")},
        {"items not an array", fixture("items-not-array.json")},
        {"truncated", fixture("truncated.json")},
        {"binary garbage", fixture("binary-garbage.json")},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
        {"array of arrays", "[[{}]]"},
    };
    for (const auto& [what, data] : empties) EXPECT_TRUE(NotificationLog::decode(data).isEmpty()) << what;
}

TEST(NotificationLogTests, EachKeyOfANoticeReadsOnItsOwn) {
    const auto log = NotificationLog::decode(fixture("lenient-keys.json"));
    ASSERT_EQ(log.items.size(), 5u);

    // Every key of the wrong type; the unknown extra key is ignored.
    const AppNotification& wrongTypes = log.items[0];
    EXPECT_TRUE(isFreshId(wrongTypes.id)) << wrongTypes.id;
    EXPECT_EQ(wrongTypes.kind, Kind::info);
    EXPECT_EQ(wrongTypes.title, "");
    EXPECT_EQ(wrongTypes.body, "");
    EXPECT_EQ(epochSeconds(wrongTypes.date), 0.0);
    EXPECT_TRUE(wrongTypes.isRead);

    // A missing body does not cost the rest; an offset date is the same moment in UTC.
    EXPECT_EQ(log.items[1], AppNotification("KEEP-ME", Kind::assignment, "Destination adjusted", "",
                                            momentFromEpoch(1714563000.0), false));

    // Kind names are exact; a fractional date is not an internet date-time; 0 is not a Boolean.
    EXPECT_EQ(log.items[2].kind, Kind::info);
    EXPECT_EQ(log.items[2].body, "text kept");
    EXPECT_EQ(epochSeconds(log.items[2].date), 0.0);
    EXPECT_TRUE(log.items[2].isRead);

    EXPECT_EQ(epochSeconds(log.items[3].date), 0.0);  // 30 February

    const AppNotification& empty = log.items[4];
    EXPECT_EQ(empty.kind, Kind::info);
    EXPECT_EQ(empty.title, "");
    EXPECT_EQ(empty.body, "");
    EXPECT_EQ(Logs::iso(empty.date), "1970-01-01T00:00:00Z");
    EXPECT_TRUE(empty.isRead);
    EXPECT_TRUE(isFreshId(empty.id));

    // A missing id is a new one on every read.
    EXPECT_NE(NotificationLog::decode("[{}]").items[0].id, NotificationLog::decode("[{}]").items[0].id);
}

TEST(NotificationLogTests, IllFormedUtf8CostsOnlyTheBadBytes) {
    const auto log = NotificationLog::decode(fixture("ill-formed-utf8.json"));
    ASSERT_EQ(log.items.size(), 2u);
    EXPECT_EQ(log.items[0].title, "Card \xEF\xBF\xBD\xEF\xBF\xBD done");
    EXPECT_EQ(log.items[0].kind, Kind::transferFinished);
    EXPECT_EQ(log.items[1].title, "Disk “Ñandú” mounted");
}

TEST(NotificationLogTests, DatesReadAsInternetDateTimes) {
    const std::pair<const char*, double> cases[] = {
        {"2024-05-01T11:30:00Z", 1714563000.0},
        {"2024-05-01T13:30:00+02:00", 1714563000.0},
        {"2024-05-01T06:00:00-05:30", 1714563000.0},
        {"2024-02-29T00:00:00Z", 1709164800.0},
        {"2023-02-29T00:00:00Z", 0},
        {"2024-05-01T24:00:00Z", 0},
        {"2024-05-01T11:30:00", 0},
        {"2024-05-01 11:30:00Z", 0},
        {"2024-05-01T11:30:00.000Z", 0},
        {"2024-05-01T11:30:00z", 0},
        {"2024-5-01T11:30:00Z", 0},
        {" 2024-05-01T11:30:00Z", 0},
        {"", 0},
    };
    for (const auto& [text, epoch] : cases) {
        const auto log = NotificationLog::decode(nlohmann::json::array({{{"date", text}}}).dump());
        ASSERT_EQ(log.items.size(), 1u);
        EXPECT_EQ(epochSeconds(log.items[0].date), epoch) << text;
    }
}

TEST(NotificationLogTests, StoreSitsBesideTheLogsFolder) {
    test::ScopedEnv data("XDG_DATA_HOME", "/srv/data");
    EXPECT_EQ(NotificationLog::defaultStoreURL(), std::filesystem::path("/srv/data/Marlox Vudoduz/notifications.json"));
    EXPECT_EQ(NotificationLog::defaultStoreURL().parent_path(), Logs::defaultLogsRoot().parent_path());
}

TEST(NotificationLogTests, SaveCreatesTheFolderAndReplacesTheFileWhole) {
    test::TempDir dir;
    const auto file = dir / "Marlox Vudoduz/notifications.json";
    EXPECT_TRUE(NotificationLog::load(file).isEmpty());

    NotificationLog log(notices(3));
    ASSERT_FALSE(log.save(file));
    EXPECT_EQ(NotificationLog::load(file), log);

    log.add(notice(7, true, Kind::verificationIssue));
    ASSERT_FALSE(log.save(file));
    EXPECT_EQ(test::readFile(file), log.encoded());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no working file left beside the log";

    // A folder in the way: the write fails, the log in memory stays as it was.
    const NotificationLog before = log;
    dir.write("blocked", "a file, not a folder");
    EXPECT_TRUE(log.save(dir / "blocked/notifications.json"));
    EXPECT_EQ(log, before);
}

TEST(NativeNotificationPolicyTests, EventsPostedToTheSystem) {
    std::vector<std::string_view> posted;
    for (EventName event : EventName::allCases())
        if (Policy::allows(event)) posted.push_back(event.rawValue());
    EXPECT_EQ(posted, (std::vector<std::string_view>{"transfer-done", "transfer-failed", "source-complete",
                                                     "verification-issue"}));
    for (const char* name : {"transfer-added", "all-idle", "proxies-failed"})
        EXPECT_FALSE(Policy::allows(*EventName::fromRawValue(name))) << name;
}

TEST(NativeNotificationPolicyTests, VerificationIssuePostsOncePerTransferAndStatus) {
    EXPECT_EQ(Policy::coalesceKey("T1", "hash mismatch"), std::string("T1\x1Fhash mismatch"));

    Policy::IssueKeys posted;
    EXPECT_TRUE(Policy::shouldPostVerificationIssue("A1", "hash mismatch", posted));
    EXPECT_FALSE(Policy::shouldPostVerificationIssue("A1", "hash mismatch", posted));
    EXPECT_TRUE(Policy::shouldPostVerificationIssue("A1", "missing", posted));
    EXPECT_TRUE(Policy::shouldPostVerificationIssue("A12", "hash mismatch", posted));

    Policy::rearm("A1", posted);
    EXPECT_EQ(posted, (Policy::IssueKeys{"A12\x1Fhash mismatch"}));
    EXPECT_TRUE(Policy::shouldPostVerificationIssue("A1", "hash mismatch", posted));
    EXPECT_FALSE(Policy::shouldPostVerificationIssue("A12", "hash mismatch", posted));
}

TEST(NativeNotificationPolicyTests, DefaultEnabledFollowsTheOlderSetting) {
    EXPECT_TRUE(Policy::defaultEnabled(std::nullopt));
    EXPECT_TRUE(Policy::defaultEnabled(true));
    EXPECT_FALSE(Policy::defaultEnabled(false));
}

}  // namespace
}  // namespace marlox
