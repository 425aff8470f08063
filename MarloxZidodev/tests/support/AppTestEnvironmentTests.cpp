// What the test environment itself promises: a private runtime folder, and a failing golden's
// render kept in the build folder rather than under a fixed name in /tmp.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include <QImage>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "Goldens.h"

namespace marlox::test {
namespace {

TEST(AppTestEnvironment, TheRuntimeFolderIsTheOwnersAlone) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) GTEST_SKIP() << "run outside ctest: no runtime folder was given";
    struct stat status {};
    ASSERT_EQ(::stat(runtime, &status), 0) << runtime;
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u) << runtime;
}

TEST(AppTestEnvironment, AFailingGoldenKeepsItsRenderInTheBuildFolder) {
    if (const char* update = std::getenv("MARLOX_UPDATE_GOLDENS"); update && std::string(update) == "1")
        GTEST_SKIP() << "goldens are being written afresh";
    if (!kit::pinnedFacesAvailable()) GTEST_SKIP() << "the pinned faces are not all installed";
    const std::string name = "kit/glyph-set.png";
    const QImage golden(QString::fromStdString((appTestData() / name).string()));
    ASSERT_FALSE(golden.isNull());
    QImage wrong(golden.size(), QImage::Format_ARGB32);
    wrong.fill(Qt::magenta);
    const auto kept = appTestRenders() / name;
    std::filesystem::remove(kept);

    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        expectMatchesGolden(wrong, name);
    }
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.GetTestPartResult(0).nonfatally_failed());
    EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find(kept.string()), std::string::npos)
        << results.GetTestPartResult(0).message();
    const QImage written(QString::fromStdString(kept.string()));
    EXPECT_EQ(written.size(), golden.size());
    EXPECT_EQ(written.pixelColor(0, 0), QColor(Qt::magenta));
    std::filesystem::remove(kept);
}

}  // namespace
}  // namespace marlox::test
