#include "verify/VerifyShotCLI.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "Goldens.h"
#include "TempDir.h"
#include "kit/BrandFonts.h"

using marlox::test::TempDir;
using marlox::zidodev::VerifyShotCLI::Request;
namespace Shot = marlox::zidodev::VerifyShotCLI;
namespace fs = std::filesystem;

namespace {

marlox::test::ChildRun runShot(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {MARLOX_APP_EXECUTABLE, "--verify-shot"});
    return marlox::test::runChild(arguments, {{"QT_QPA_PLATFORM", "offscreen"}});
}

TEST(VerifyShot, SizesComeByPositionAndTheStateByWord) {
    struct Case {
        std::vector<std::string> arguments;
        Request request;
    };
    const Case cases[] = {
        {{"o.png"}, {"o.png", "picker", 980, 900}},
        {{"o.png", "mismatch"}, {"o.png", "mismatch", 980, 1500}},
        {{"o.png", "1200", "800", "mismatch"}, {"o.png", "mismatch", 1200, 800}},
        {{"o.png", "mismatch", "1200", "800"}, {"o.png", "mismatch", 980, 1200}},
        {{"o.png", "1200", "banner"}, {"o.png", "banner", 1200, 1500}},
        {{"o.png", "fingerprints"}, {"o.png", "fingerprints", 980, 1000}},
        {{"o.png", "record-pass"}, {"o.png", "record-pass", 980, 1080}},
        {{"o.png", "record-fail"}, {"o.png", "record-fail", 980, 1180}},
        {{"o.png", "640", "1e3"}, {"o.png", "picker", 640, 1000}},
        {{"o.png", "x", "500"}, {"o.png", "x", 980, 500}},
    };
    for (const auto& c : cases) EXPECT_EQ(Shot::parse(c.arguments), c.request) << c.arguments.back();
    EXPECT_EQ(Shot::parse({}), std::nullopt);
    EXPECT_EQ(Shot::description("banner"), "the idle state: both doors");
    EXPECT_TRUE(Shot::isRecordOutput("record-pdf-anything"));
    EXPECT_FALSE(Shot::isRecordOutput("record-pass"));
}

TEST(VerifyShot, TheManifestFixturePassesOrFailsOnThreeNamedFiles) {
    const auto passing = Shot::manifestVerification(true);
    ASSERT_EQ(passing.matched.size(), 1204u);
    EXPECT_TRUE(passing.passed());
    EXPECT_EQ(passing.matched[0].rel, "A001R2EC/A001C001_260930_R2EC.mxf");
    EXPECT_EQ(passing.matched[0].expected, "3a7bd3e200009e37");
    EXPECT_EQ(passing.matched[999].rel, "A001R2EC/A001C1000_260930_R2EC.mxf");
    EXPECT_EQ(passing.extra.size(), 2u);
    EXPECT_EQ(passing.sidecars.size(), 5u);

    const auto failing = Shot::manifestVerification(false);
    EXPECT_FALSE(failing.passed());
    EXPECT_EQ(failing.matched.size(), 1201u);
    ASSERT_EQ(failing.corrupted.size(), 2u);
    EXPECT_EQ(failing.corrupted[0].rel, "A001R2EC/A001C017_260930_R2EC.mxf");
    EXPECT_EQ(failing.corrupted[1].rel, "A001R2EC/A001C403_260930_R2EC.mxf");
    EXPECT_EQ(std::stoull(*failing.corrupted[0].actual, nullptr, 16) - std::stoull(*failing.corrupted[0].expected, nullptr, 16),
              364'527'000u);
    ASSERT_EQ(failing.missing.size(), 1u);
    EXPECT_EQ(failing.missing[0].rel, "A001R2EC/A001C988_260930_R2EC.mxf");
    EXPECT_FALSE(failing.missing[0].actual);

    EXPECT_EQ(marlox::epochSeconds(Shot::referenceDate()), 1'790'784'724) << "2026-09-30 16:12:04 in UTC";
}

TEST(VerifyShot, FingerprintSamplesNumberTheirFiles) {
    const auto result = Shot::sampleFingerprints(3, 2, 1);
    ASSERT_EQ(result.verified.size(), 3u);
    EXPECT_EQ(result.verified[0].rel, "A001/A001_C001.mxf");
    EXPECT_EQ(result.verified[2].expected, "3a7bd3e2360a3d23");
    EXPECT_EQ(result.verified[2].size, 5'400'000'000);
    ASSERT_EQ(result.mismatched.size(), 2u);
    EXPECT_EQ(result.mismatched[1].rel, "A001/A001_R002.mxf");
    EXPECT_EQ(result.mismatched[1].actual, "9f14c0aa77b1de02");
    ASSERT_EQ(result.noFingerprint.size(), 1u);
    EXPECT_EQ(result.noFingerprint[0].rel, "A001/EXTRA_1.xml");
    EXPECT_EQ(result.noFingerprint[0].size, 4096);
    EXPECT_FALSE(result.passed());
    EXPECT_TRUE(Shot::sampleFingerprints(5, 0, 1).passed());
    EXPECT_TRUE(Shot::sampleFingerprints(0, 0, 0).verified.empty());
}

// Each state as a person runs it: the program with the flag, its status, its one line, the
// picture's size and the picture itself.
class VerifyShotState : public testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P(VerifyShotState, WritesThePictureAndSaysSo) {
    const auto [state, height] = GetParam();
    TempDir temp;
    const auto out = (temp / (std::string(state) + ".png")).string();
    const auto run = runShot({out, state});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "verify-shot: wrote " + out + " (980×" + std::to_string(height) + ", 980×" +
                              std::to_string(height) + " px) — state=" + state + ", " + Shot::description(state) +
                              "\n");
    const QImage image(QString::fromStdString(out));
    ASSERT_EQ(image.size(), QSize(980, height));
    if (!marlox::kit::registerBundledFonts()) GTEST_SKIP() << "the brand fonts are not installed";
    marlox::test::expectMatchesGolden(image, std::string("verify/shot-") + state + ".png");
}

INSTANTIATE_TEST_SUITE_P(States, VerifyShotState,
                         testing::Values(std::pair{"picker", 900}, std::pair{"drop", 900},
                                         std::pair{"nomanifest", 900}, std::pair{"fingerprints", 1000},
                                         std::pair{"pass", 1500}, std::pair{"mismatch", 1500},
                                         std::pair{"thin", 1500}, std::pair{"record-pass", 1080},
                                         std::pair{"record-saved", 1080}, std::pair{"record-fail", 1180}),
                         [](const auto& info) {
                             std::string name = info.param.first;
                             std::erase(name, '-');
                             return name;
                         });

TEST(VerifyShotProcess, RecordsAreWrittenAsTextAndJson) {
    TempDir temp;
    const auto text = (temp / "record.txt").string();
    const auto wroteText = runShot({text, "record-text"});
    ASSERT_EQ(wroteText.exitCode, 0) << wroteText.errors;
    EXPECT_EQ(wroteText.output, "verify-shot: wrote " + text + " — the record as Text\n");
    const std::string body = marlox::test::readFile(text);
    EXPECT_NE(body.find("A_CAM"), std::string::npos) << body;
    EXPECT_NE(body.find("1204 of 1204 recorded files"), std::string::npos) << body;

    const auto json = (temp / "record.json").string();
    const auto wroteJson = runShot({json, "record-json"});
    ASSERT_EQ(wroteJson.exitCode, 0) << wroteJson.errors;
    EXPECT_EQ(wroteJson.output, "verify-shot: wrote " + json + " — the record as JSON\n");
    const auto document = nlohmann::json::parse(marlox::test::readFile(json), nullptr, false);
    ASSERT_TRUE(document.is_object());
    EXPECT_NE(document.dump().find("/media/dit/SHUTTLE A/Ziraro/2026-09-30/A_CAM"), std::string::npos);
    EXPECT_EQ(document.dump().find("/Volumes"), std::string::npos);
    EXPECT_FALSE(fs::exists(temp / "record.png"));
}

TEST(VerifyShotProcess, TheRecordPrintsToPdf) {
    if (!fs::exists("/usr/bin/chromium") && !fs::exists("/usr/bin/chromium-browser"))
        GTEST_SKIP() << "no headless Chromium to print the record with";
    TempDir temp;
    const auto pdf = (temp / "record.pdf").string();
    const auto run = runShot({pdf, "record-pdf-fail"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string bytes = marlox::test::readFile(pdf);
    ASSERT_TRUE(bytes.starts_with("%PDF-"));
    EXPECT_EQ(run.output, "verify-shot: wrote " + pdf + " (" + std::to_string(bytes.size()) +
                              " bytes) — the verification record PDF\n");
}

TEST(VerifyShotProcess, FailuresExitWithTheirStatus) {
    TempDir temp;
    const auto usage = runShot({});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.errors.ends_with("verify-shot: usage: --verify-shot <out.png> [width] [height] [picker|"
                                       "fingerprints|pass|mismatch|thin|nomanifest|record-pass|record-fail|"
                                       "record-saved|drop]\n"))
        << usage.errors;
    EXPECT_EQ(usage.output, "");

    for (const char* state : {"picker", "record-text"}) {
        const auto missing = (temp / "no" / "such" / "folder" / "x.png").string();
        const auto run = runShot({missing, state});
        EXPECT_EQ(run.exitCode, 1) << state;
        EXPECT_NE(run.errors.find("verify-shot: "), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "") << state;
        EXPECT_FALSE(fs::exists(missing)) << state;
    }
}

}  // namespace
