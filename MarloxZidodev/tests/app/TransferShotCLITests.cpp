// The transfer shot as a process: its state words, size rule, usage and failure lines, and the
// picture of each state checked by pngcheck at one pixel per point.
#include "app/TransferShotCLI.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "ShotRun.h"
#include "TempDir.h"

namespace marlox::zidodev {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(TransferShot, StateWordsCountAnywhereAfterTheFlag) {
    using W = TransferShotCLI::Words;
    EXPECT_EQ(TransferShotCLI::words({"o.png"}), W{});
    W closed;
    closed.closed = true;
    EXPECT_EQ(TransferShotCLI::words({"closed"}), closed) << "the output path itself";
    W several;
    several.stacked = several.alt = several.longNames = true;
    EXPECT_EQ(TransferShotCLI::words({"o.png", "stacked", "1200", "long", "alt", "Closed"}), several);
}

struct StateCase {
    std::vector<std::string> words;
    std::string description;  // how the success line's description begins
};

class TransferShotState : public testing::TestWithParam<StateCase> {};

TEST_P(TransferShotState, PicturesTheWindowAtOnePixelPerPoint) {
    const auto& c = GetParam();
    TempDir temp;
    const std::string out = (temp / "shot.png").string();
    std::vector<std::string> arguments{out};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    const auto run = test::runShot("--transfer-shot", arguments);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string head = "transfer-shot: wrote " + out + " (1240×820, 1240×820 px) — " + c.description;
    EXPECT_EQ(run.output.substr(0, head.size()), head) << run.output;
    EXPECT_NE(run.output.find("content drawn left to right (app language en); Qt's own direction left to right, no "
                              "window buttons\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(QImage(QString::fromStdString(out)).size(), QSize(1240, 820));
    const auto checked = test::pngcheckPasses(out);
    if (!checked) GTEST_SKIP() << "pngcheck is not installed";
    EXPECT_TRUE(*checked);
}

INSTANTIATE_TEST_SUITE_P(
    Words, TransferShotState,
    testing::Values(StateCase{{}, "1 card(s) → Samsung T7, panel OPEN"},
                    StateCase{{"closed"}, "1 card(s) → Samsung T7, panel CLOSED"},
                    StateCase{{"multi", "long"}, "2 card(s) → Samsung T7, panel OPEN"},
                    StateCase{{"running"}, "1 card(s) → Samsung T7, panel OPEN, 1 queued"},
                    StateCase{{"reports"}, "2 card(s) → Samsung T7+FIELD USB, panel CLOSED, 4 rows, badges "
                                           "working/complete/failed/none"},
                    StateCase{{"stacked", "closed"}, "1 card(s) → Samsung T7, panel CLOSED"},
                    StateCase{{"motion", "nearfull"}, "sheet collapse at 100 ms, Reduce Motion off — must be mid-flight"},
                    StateCase{{"motion", "reduce"}, "sheet collapse at 100 ms, Reduce Motion ON — must already be collapsed"},
                    StateCase{{"nearfull"}, "the nearly-full warning, either side of 90%"},
                    StateCase{{"cards"}, "by card: "}, StateCase{{"cards", "failed"}, "by card: "}),
    [](const auto& info) {
        std::string name = "plain";
        for (const auto& w : info.param.words) name += "_" + w;
        return name;
    });

TEST(TransferShotProcess, SizesUsageAndFailures) {
    TempDir temp;
    const auto usage = test::runShot("--transfer-shot", {});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.errors, "transfer-shot: usage: --transfer-shot <out.png> [width] [height] [closed|multi|running]\n");
    EXPECT_EQ(usage.output, "");

    // Sizes no picture can have are usage errors, never a conversion to a whole number.
    for (const std::vector<std::string> size : {std::vector<std::string>{"0"}, {"-5", "600"}, {"nan"}, {"800", "inf"},
                                               {"20000"}}) {
        std::vector<std::string> arguments{(temp / "bad.png").string()};
        arguments.insert(arguments.end(), size.begin(), size.end());
        const auto run = test::runShot("--transfer-shot", arguments);
        EXPECT_EQ(run.exitCode, 2) << size[0];
        EXPECT_EQ(run.errors, usage.errors) << size[0];
        EXPECT_FALSE(fs::exists(temp / "bad.png"));
    }

    const std::string small = (temp / "small.png").string();
    const auto sized = test::runShot("--transfer-shot", {small, "x", "500", "closed"});
    ASSERT_EQ(sized.exitCode, 0) << sized.errors;
    EXPECT_NE(sized.output.find("(1240×500, 1240×500 px)"), std::string::npos) << sized.output;
    EXPECT_EQ(QImage(QString::fromStdString(small)).size(), QSize(1240, 500));

    const std::string missing = (temp / "no such folder" / "x.png").string();
    const auto unwritable = test::runShot("--transfer-shot", {missing, "closed"});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.errors.find("transfer-shot: "), std::string::npos) << unwritable.errors;
    EXPECT_EQ(unwritable.output, "");
    EXPECT_FALSE(fs::exists(missing));
}

TEST(TransferShotProcess, TheCardsStudyTellsEachCardsVerdictAndItsCopies) {
    TempDir temp;
    const std::string out = (temp / "cards.png").string();
    const auto run = test::runShot("--transfer-shot", {out, "cards", "failed"}, {{"MARLOX_SHOT_DEBUG", ""}});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // One debug line per copy before the success line: the share's copy of the Sony card failed.
    EXPECT_NE(run.output.find("SONY A7S III /media/dit/Studio NAS failed ["), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("SONY A7S III /media/dit/Samsung T7 done ["), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("FIELD USB /media/dit/Samsung T7 done []\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("by card: A_CAM "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" | B_CAM "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" | C_CAM "), std::string::npos) << run.output;
}

}  // namespace
}  // namespace marlox::zidodev
