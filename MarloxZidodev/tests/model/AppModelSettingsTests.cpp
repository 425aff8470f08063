// Settings actions of the model and the report helpers.
#include <gtest/gtest.h>

#include <QDateTime>

#include "ModelFixture.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"

namespace marlox::test {
namespace {

using zidodev::AppModel;

TEST(AppModelSettings, AWorkspaceKeepsTheTrimmedNameAndOnlyTheActionsThatApply) {
    ModelFixture f;
    auto& model = f.make();
    model.saveWorkspace("  Day 1  ");
    model.saveWorkspace("   ");
    ASSERT_EQ(model.prefs().data().workspaces.size(), 1u);
    const auto& saved = model.prefs().data().workspaces[0];
    EXPECT_EQ(saved.name, "Day 1");
    const auto actions = nlohmann::json::parse(saved.actionsJSON);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["command"], "setPreferences");
    model.deleteWorkspace("no-such-id");
    EXPECT_EQ(model.prefs().data().workspaces.size(), 1u);
}

TEST(AppModelSettings, ATestEventRunsItsHookEvenWhenSwitchedOff) {
    ModelFixture f;
    auto& model = f.make();
    const auto marker = f.dir / "hook-ran";
    model.prefs().update([&](zidodev::OrganizePrefs& p) {
        p.eventScripts.set({"printf '%s|%s|%s' \"$MARLOX_STATUS\" \"$MARLOX_SOURCE_PATH\" \"$MARLOX_DEST_PATH\" > '" +
                                marker.string() + "'",
                            false},
                           EventName::transferDone);
    });
    model.sendTestEvent(EventName::transferDone);
    ASSERT_FALSE(model.recentEvents().empty());
    EXPECT_TRUE(model.recentEvents().front().ran);
    EXPECT_TRUE(model.notifications().log().items.empty());
    // The sample paths are where this system mounts drives.
    ASSERT_TRUE(waitUntil([&] {
        return std::filesystem::exists(marker) &&
               readFile(marker) == "done|/media/dit/SONY A7S III|/media/dit/Samsung T7/SONY A7S III";
    })) << (std::filesystem::exists(marker) ? readFile(marker) : std::string());
}

TEST(AppModelSettings, APinnedShootDateIsNoonOfItsLocalDay) {
    ModelFixture f;
    auto& model = f.make();
    model.pinShootDate(momentFromEpoch(1'767'261'599));  // 2026-01-01 09:59:59 UTC (the tests run in UTC)
    const auto pinned = model.prefs().data().effectiveDate.overrideEpoch;
    ASSERT_TRUE(pinned);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*pinned), Qt::UTC).toString(Qt::ISODate),
              "2026-01-01T12:00:00Z");
    EXPECT_EQ(model.apiStatus()["shootDay"], "2026-01-01");
}

TEST(AppModelSettings, TheReceiptFollowsTheTransferLogSettingsOutsideTheDemo) {
    ModelFixture f;
    auto& model = f.make();
    EXPECT_EQ(model.manager().settings.receiptPlacement, ReceiptPlacement::inSubfolder("Reports"));
    model.prefs().update([](zidodev::OrganizePrefs& p) {
        p.transferLogLocation = "custom";
        p.cameraReportCustomFolder = "  /srv/paper\t";
    });
    model.applyReceiptPlacement();
    EXPECT_EQ(model.manager().settings.receiptPlacement, ReceiptPlacement::fixedFolder("/srv/paper"));

    ModelFixture demo;
    auto& demoModel = demo.make(true);
    demoModel.prefs().update([](zidodev::OrganizePrefs& p) { p.transferLogEnabled = false; });
    demoModel.applyReceiptPlacement();
    EXPECT_EQ(demoModel.manager().settings.receiptPlacement, ReceiptPlacement::besideFootage());
}

// A session without a keyring: every call answers that none is available.
class NoKeyring final : public zidodev::SecretStore {
public:
    std::int32_t update(const zidodev::SecretItemKey&, std::string_view) override { return unavailable; }
    std::int32_t add(const zidodev::SecretItemKey&, std::string_view) override { return unavailable; }
    Read copy(const zidodev::SecretItemKey&) override { return {unavailable, {}}; }
    std::int32_t remove(const zidodev::SecretItemKey&) override { return unavailable; }

private:
    static constexpr std::int32_t unavailable = zidodev::KeyringStatus::notAvailable;
};

TEST(AppModelSettings, WithoutAKeyringTheTokenIsSaidNotToBeKeptAndNeverFiled) {
    ModelFixture f;
    zidodev::AppModel::Services services;
    services.secrets = std::make_shared<NoKeyring>();
    auto& model = f.make(false, std::move(services));
    ASSERT_TRUE(waitUntil([&] { return model.tokenKeepingProblem().has_value(); }));
    const std::string token = model.ensureHTTPAPIToken();
    ASSERT_FALSE(token.empty());
    EXPECT_EQ(readFile(f.settingsFile()).find(token), std::string::npos);
}

TEST(AppModelReports, AFreeBaseNameSkipsEveryHTMLOrPDFAlreadyThere) {
    TempDir dir;
    EXPECT_EQ(AppModel::freeReportBaseName("Day", dir.path()), "Day");
    dir.write("Day.pdf", "x");
    EXPECT_EQ(AppModel::freeReportBaseName("Day", dir.path()), "Day 2");
    dir.write("Day.html", "x");
    dir.write("Day 2.pdf", "x");
    EXPECT_EQ(AppModel::freeReportBaseName("Day", dir.path()), "Day 3");
}

TEST(AppModelReports, ReportFoldersFollowTheLocationWithoutRepeats) {
    using L = CameraReportLocation;
    EXPECT_EQ(AppModel::reportFolderPaths(L::besideMedia, {"/a/x", "  /a/x ", "/b"}, std::nullopt, "/docs"),
              (std::vector<std::string>{"/a/x", "/b"}));
    EXPECT_EQ(AppModel::reportFolderPaths(L::destination, {"/a/", "/b"}, std::nullopt, "/docs"),
              (std::vector<std::string>{"/a/Reports", "/b/Reports"}));
    EXPECT_EQ(AppModel::reportFolderPaths(L::custom, {"/a"}, std::string(" "), "/docs"), std::vector<std::string>{"/docs"});
    EXPECT_EQ(AppModel::reportFolderPaths(L::besideMedia, {}, std::nullopt, "/docs"), std::vector<std::string>{"/docs"});
}

TEST(AppModelReports, AReportThatCannotBeWrittenSaysWhereAndKeepsTheOldFile) {
    TempDir dir;
    const auto file = dir.write("Reports/Day.html", "old");
    EXPECT_EQ(AppModel::writeReportFile("new", file), "Saved to " + Bidi::isolated("Reports"));
    EXPECT_EQ(readFile(file), "new");
    const auto line = AppModel::writeReportFile("x", dir / "missing/deeper/Day.html");
    EXPECT_EQ(line.rfind("Report FAILED: could not write to " + Bidi::isolated((dir / "missing/deeper/Day.html").string()), 0), 0u);
}

TEST(AppModelReports, TheCameraSummaryCountsClipsReelsDaysAndBytes) {
    CameraReportModel model;
    ReportClip clip;
    clip.sizeBytes = 1'000'000;
    model.days = {ReportDay{"2026-01-01", {ReportReel{"A001", {clip, clip}}, ReportReel{"A002", {clip}}}},
                  ReportDay{"2026-01-02", {ReportReel{"B001", {clip}}}}};
    EXPECT_EQ(AppModel::cameraReportSummary(model), "4 clips · 3 reels · 2 days · " + ByteFormat::human(4'000'000));
}

TEST(ReportSupport, OnlyTheNamedClipsAreMarkedLookNotApplied) {
    const auto clip = [](std::string rel, std::optional<bool> flag) {
        ReportClip c;
        c.rel = rel;
        c.absPath = "/media/u/" + rel;
        c.lookNotAppliedFlag = flag;
        return c;
    };
    CameraReportModel model;
    model.days = {ReportDay{"2026-01-01", {ReportReel{"A001", {clip("A/1.mov", std::nullopt), clip("A/2.mov", false)}}}},
                  ReportDay{"2026-01-02", {ReportReel{"B001", {clip("B/1.mov", true), clip("B/2.mov", std::nullopt)}}}}};
    model.thumbnailCap = ReportCap{6, 6, 4};
    EXPECT_EQ(AppModel::flagLookNotApplied({}, model), model);
    EXPECT_EQ(AppModel::flagLookNotApplied({"no such clip", "/media/u/A/1.mov"}, model), model);
    // The key is absPath, U+0000, rel: a path alone matches nothing.
    const std::string a2 = std::string("/media/u/A/2.mov") + '\0' + "A/2.mov";
    const std::string b2 = std::string("/media/u/B/2.mov") + '\0' + "B/2.mov";
    auto expected = model;
    expected.days[0].reels[0].clips[1].lookNotAppliedFlag = true;
    expected.days[1].reels[0].clips[1].lookNotAppliedFlag = true;
    EXPECT_EQ(AppModel::flagLookNotApplied({a2, b2}, model), expected);
}

}  // namespace
}  // namespace marlox::test
