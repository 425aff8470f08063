#include "app/AgreementShotCLI.h"

#include <gtest/gtest.h>

#include <QImage>

#include "ChildProcess.h"
#include "Goldens.h"
#include "TempDir.h"
#include "app/AgreementActions.h"
#include "app/TelemetryClient.h"

namespace marlox::zidodev {
namespace {

using test::TempDir;
using AgreementShotCLI::Request;

TEST(AgreementShot, NumbersAreSizesWhereverTheyStandAndTheFirstRegionCounts) {
    const struct {
        std::vector<std::string> arguments;
        Request request;
    } cases[] = {
        {{"o.png"}, {"o.png", 980, 640, std::nullopt}},
        {{"o.png", "region=US", "1200"}, {"o.png", 1200, 640, "US"}},
        {{"o.png", "1200", "region=DE", "700", "region=US", "5"}, {"o.png", 1200, 700, "DE"}},
        {{"o.png", "region="}, {"o.png", 980, 640, ""}},
        {{"o.png", "wide", "1e3"}, {"o.png", 1000, 640, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(AgreementShotCLI::parse(c.arguments), c.request) << c.arguments.size();
    EXPECT_EQ(AgreementShotCLI::parse({}), std::nullopt);
}

TEST(AgreementShot, TheRegionDecidesTheOptInBeforeAnyClient) {
    const struct {
        std::optional<std::string> region;
        bool ticked;
    } cases[] = {{"US", true}, {" us\n", true}, {"usa", true}, {"JP", true}, {"DE", false}, {"deu", false},
                 {"GBR", false}, {"UK", false}, {"EU", false}, {"CA", false}, {"XK", false}, {"ZZ", false},
                 {"AN", false}, {"U", false}, {"USAA", false}, {"", false}, {"  ", false}};
    for (const auto& c : cases)
        EXPECT_EQ(agreementOptInDefault(nullptr, c.region), c.ticked) << "[" << c.region.value_or("none") << "]";
    InertTelemetryClient client;
    EXPECT_FALSE(agreementOptInDefault(&client, std::nullopt));
    EXPECT_FALSE(agreementOptInDefault(nullptr, std::nullopt));
}

std::string resultLine(const std::string& out, const std::string& size, const std::string& region, bool ticked) {
    return "agreement-shot: wrote " + out + " (" + size + ", " + size + " px) — no acceptance record, through ContentView; region " +
           region + ", crash and usage reports " + (ticked ? "ticked" : "unticked") +
           "; drawn as the window's content alone: offscreen windows have no title bar, and the window buttons belong "
           "to the desktop's window manager, so none are drawn; content left-to-right, system left-to-right, no window "
           "buttons\n";
}

TEST(AgreementShotProcess, DrawsTheGateAndReportsWhatItDrew) {
    TempDir dir;
    const auto out = (dir / "gate.png").string();
    const auto run = test::runChild({MARLOX_APP_EXECUTABLE, "--agreement-shot", out, "region=US", "1200"},
                                    {{"QT_QPA_PLATFORM", "offscreen"}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, resultLine(out, "1200×640", "US", true));
    const QImage image(QString::fromStdString(out));
    ASSERT_EQ(image.size(), QSize(1200, 640));
    test::expectMatchesGolden(image, "window/agreement-shot-us.png", 0.01);

    const auto plain = (dir / "plain.png").string();
    const auto local = test::runChild({MARLOX_APP_EXECUTABLE, "--agreement-shot", plain}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(local.exitCode, 0) << local.errors;
    EXPECT_EQ(local.output, resultLine(plain, "980×640", AgreementShotCLI::localeRegion(), false));
    EXPECT_EQ(QImage(QString::fromStdString(plain)).size(), QSize(980, 640));
}

TEST(AgreementShotProcess, FailuresExitWithTheirStatus) {
    TempDir dir;
    const auto usage = test::runChild({MARLOX_APP_EXECUTABLE, "--agreement-shot"}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.errors.ends_with("agreement-shot: usage: --agreement-shot <out.png> [width] [height] [region=XX]\n"))
        << usage.errors;
    const auto unwritable = (dir / "missing" / "gate.png").string();
    const auto failed =
        test::runChild({MARLOX_APP_EXECUTABLE, "--agreement-shot", unwritable}, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.output, "");
    EXPECT_NE(failed.errors.find("agreement-shot: "), std::string::npos) << failed.errors;
    const auto zero = test::runChild({MARLOX_APP_EXECUTABLE, "--agreement-shot", (dir / "z.png").string(), "0"},
                                     {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(zero.exitCode, 1);
    EXPECT_TRUE(zero.errors.ends_with("agreement-shot: the width and height must be between 1 and 16384 points\n"))
        << zero.errors;
}

}  // namespace
}  // namespace marlox::zidodev
