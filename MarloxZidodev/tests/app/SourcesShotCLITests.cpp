// The sources shot as a process: its variants, size rule, usage line and the picture checked by
// pngcheck at one pixel per point.
#include "app/SourcesShotCLI.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "ShotRun.h"
#include "TempDir.h"

namespace marlox::zidodev {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(SourcesShotProcess, EachVariantAndTheSizeRule) {
    struct Case {
        std::vector<std::string> words;
        QSize size;
        std::string ending;  // of the success line
    };
    const std::string cards =
        "A_CAM [volume \u201CSONY A7S III\u201D], CANON CFEXPRESS [volume \u201CCANON CFEXPRESS\u201D]\n";
    const Case cases[] = {
        {{}, {320, 420}, cards},
        {{"editing"}, {320, 420}, cards},
        {{"wide", "500"}, {320, 500}, cards},
        {{"400"}, {400, 420}, cards},
        {{"format"}, {320, 420}, "the Folder Format editor, {Label} + production groups\n"},
        {{"540", "620", "editing", "format"}, {540, 620}, "the Folder Format editor, {Label} + production groups\n"},
    };
    TempDir temp;
    for (const auto& c : cases) {
        const std::string out = (temp / "sources.png").string();
        std::vector<std::string> arguments{out};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        const auto run = test::runShot("--sources-shot", arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::string w = std::to_string(c.size.width()), h = std::to_string(c.size.height());
        EXPECT_EQ(run.output, "sources-shot: wrote " + out + " (" + w + "×" + h + ", " + w + "×" + h + " px) — " + c.ending);
        EXPECT_EQ(QImage(QString::fromStdString(out)).size(), c.size);
        if (const auto checked = test::pngcheckPasses(out)) EXPECT_TRUE(*checked) << out;
        fs::remove(out);
    }
}

TEST(SourcesShotProcess, UsageAndSizesNoPictureCanHave) {
    TempDir temp;
    const std::string usageLine = "sources-shot: usage: --sources-shot <out.png> [width] [height]\n";
    EXPECT_EQ(test::runShot("--sources-shot", {}).errors, usageLine);
    for (const char* bad : {"0", "-1", "nan", "inf"}) {
        const auto run = test::runShot("--sources-shot", {(temp / "x.png").string(), bad});
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_EQ(run.errors, usageLine) << bad;
    }
    const auto unwritable = test::runShot("--sources-shot", {(temp / "none" / "x.png").string()});
    EXPECT_EQ(unwritable.exitCode, 1);
    EXPECT_NE(unwritable.errors.find("sources-shot: "), std::string::npos) << unwritable.errors;
    EXPECT_EQ(unwritable.output, "");
}

}  // namespace
}  // namespace marlox::zidodev
