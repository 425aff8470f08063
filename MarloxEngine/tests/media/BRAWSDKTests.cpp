#include "media/BRAWSDK.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "text/Bidi.h"

namespace marlox {
namespace {

using test::ScopedEnv;
using test::TempDir;

// A folder holding an (empty) library file, as the SDK's installer leaves it.
std::string sdkFolder(const TempDir& dir, const std::string& name) {
    dir.write(name + "/" + std::string(BRAWSDK::libraryName), "");
    return (dir / name).string();
}

TEST(BRAWSDKTests, TheFolderMustHoldTheLibrary) {
    TempDir dir;
    const auto holding = sdkFolder(dir, "sdk");
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "wrong" / std::string(BRAWSDK::libraryName));  // a folder, not the library
    dir.write("plain", "");
    EXPECT_TRUE(BRAWSDK::holdsLibrary(holding));
    EXPECT_FALSE(BRAWSDK::holdsLibrary((dir / "empty").string()));
    EXPECT_FALSE(BRAWSDK::holdsLibrary((dir / "wrong").string()));
    EXPECT_FALSE(BRAWSDK::holdsLibrary((dir / "plain").string()));
    EXPECT_FALSE(BRAWSDK::holdsLibrary((dir / "missing").string()));
    EXPECT_FALSE(BRAWSDK::holdsLibrary(""));
}

TEST(BRAWSDKTests, SearchPlacesFollowTheEnvironment) {
    {
        ScopedEnv disable("MARLOX_BRAW_DISABLE", "0");  // any non-empty value
        ScopedEnv folder("MARLOX_BRAW_SDK_DIR", "/somewhere");
        EXPECT_TRUE(BRAWSDK::linkableSearchPaths().empty());
    }
    {
        ScopedEnv disable("MARLOX_BRAW_DISABLE", "");
        ScopedEnv folder("MARLOX_BRAW_SDK_DIR", "/somewhere");
        EXPECT_EQ(BRAWSDK::linkableSearchPaths(), std::vector<std::string>{"/somewhere"});
    }
    ScopedEnv disable("MARLOX_BRAW_DISABLE", std::nullopt);
    ScopedEnv folder("MARLOX_BRAW_SDK_DIR", "");
    const auto own = BRAWSDK::appBundledFrameworkPath();
    ASSERT_TRUE(own);
    EXPECT_EQ(std::filesystem::path(*own).filename(), "lib");
    EXPECT_EQ(BRAWSDK::linkableSearchPaths(),
              (std::vector<std::string>{*own, std::string(BRAWSDK::sdkInstallFrameworkPath), "/usr/local/lib"}));
}

TEST(BRAWSDKTests, DetectsLoadableAndOtherProgramsCopies) {
    TempDir dir;
    const auto sdk = sdkFolder(dir, "sdk");
    const auto local = sdkFolder(dir, "local");
    const auto resolve = sdkFolder(dir, "resolve/libs");
    const auto none = (dir / "none").string();

    // The first loadable folder wins; the other program's copy is reported either way.
    EXPECT_EQ(BRAWSDK::detect(std::vector<std::string>{none, sdk, local}, std::vector<std::string>{resolve}),
              (BRAWSDK::Status{true, sdk, resolve, false}));
    // The environment's folder alone: nothing loadable when it lacks the library, even with one elsewhere.
    {
        ScopedEnv folder("MARLOX_BRAW_SDK_DIR", none);
        EXPECT_EQ(BRAWSDK::detect(std::nullopt, std::vector<std::string>{resolve}),
                  (BRAWSDK::Status{false, std::nullopt, resolve, false}));
    }
    {
        ScopedEnv folder("MARLOX_BRAW_SDK_DIR", sdk);
        EXPECT_EQ(BRAWSDK::detect(std::nullopt, std::vector<std::string>{}), (BRAWSDK::Status{true, sdk, std::nullopt, false}));
    }
    EXPECT_EQ(BRAWSDK::detect(std::vector<std::string>{}, std::vector<std::string>{}), BRAWSDK::Status{});
}

TEST(BRAWSDKTests, LinesInTheEnglishTable) {
    TempDir dir;
    const auto sdk = sdkFolder(dir, "sdk");
    ScopedEnv home("HOME", dir.path().string());
    const BRAWSDK::Status found{true, sdk, std::nullopt, false};
    const BRAWSDK::Status bundled{true, "/x/lib", std::nullopt, true};
    const BRAWSDK::Status onlyResolve{false, std::nullopt, (dir / "resolve/libs").string(), false};
    const BRAWSDK::Status nothing{};

    EXPECT_EQ(BRAWSDK::statusLine(bundled), "Included with Marlox Vudoduz \u2713, thumbnails enabled");
    EXPECT_EQ(BRAWSDK::statusLine(found), "Found on this computer \u2713, thumbnails enabled");
    EXPECT_EQ(BRAWSDK::statusLine(nothing), "Unavailable: metadata + placeholder");

    EXPECT_EQ(BRAWSDK::detailLine(bundled), "Using the copy bundled inside Marlox Vudoduz: nothing to install.");
    EXPECT_EQ(BRAWSDK::detailLine(found), "Using " + Bidi::isolated(sdk));
    EXPECT_EQ(BRAWSDK::detailLine(onlyResolve),
              "A copy exists inside another program (" + Bidi::isolated("~/resolve/libs") +
                  ") but Marlox can't load it. This build did not ship the library. Reinstall Marlox Vudoduz, or "
                  "install the standalone SDK's libBlackmagicRawAPI.so to " + Bidi::isolated("/usr/local/lib") + ".");
    EXPECT_EQ(BRAWSDK::detailLine(nothing), "This build did not ship the Blackmagic RAW library.");
}

}  // namespace
}  // namespace marlox
