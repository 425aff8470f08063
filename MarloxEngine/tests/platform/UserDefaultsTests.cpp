#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "base/JsonWriter.h"
#include "platform/AppPaths.h"

namespace {

namespace fs = std::filesystem;
using marlox::UserDefaults;
using nlohmann::json;

using marlox::test::readFile;
using marlox::test::ScopedEnv;
using marlox::test::TempDir;

TEST(AppPaths, FollowXdgVariablesElseHome) {
    ScopedEnv home("HOME", "/home/tester");
    {
        ScopedEnv config("XDG_CONFIG_HOME", std::nullopt), data("XDG_DATA_HOME", ""), cache("XDG_CACHE_HOME", std::nullopt);
        EXPECT_EQ(marlox::AppPaths::settingsFolder(), fs::path("/home/tester/.config/marlox-zidodev"));
        EXPECT_EQ(marlox::AppPaths::dataFolder(), fs::path("/home/tester/.local/share/marlox-zidodev"));
        EXPECT_EQ(marlox::AppPaths::cacheFolder(), fs::path("/home/tester/.cache/marlox-zidodev"));
        EXPECT_EQ(UserDefaults::standardPath(), fs::path("/home/tester/.config/marlox-zidodev/defaults.json"));
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/srv/conf"), data("XDG_DATA_HOME", "/srv/data"),
            cache("XDG_CACHE_HOME", "/srv/cache");
        EXPECT_EQ(marlox::AppPaths::settingsFolder(), fs::path("/srv/conf/marlox-zidodev"));
        EXPECT_EQ(marlox::AppPaths::dataFolder(), fs::path("/srv/data/marlox-zidodev"));
        EXPECT_EQ(marlox::AppPaths::cacheFolder(), fs::path("/srv/cache/marlox-zidodev"));
    }
    {
        // The base-directory rules ignore relative paths.
        ScopedEnv config("XDG_CONFIG_HOME", "relative/conf");
        EXPECT_EQ(marlox::AppPaths::settingsFolder(), fs::path("/home/tester/.config/marlox-zidodev"));
    }
}

TEST(AppPaths, HomeFallsBackToPasswordDatabase) {
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_dir) GTEST_SKIP() << "the current user has no password-database entry";
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(marlox::AppPaths::homeFolder(), fs::path(entry->pw_dir));
    ScopedEnv emptyHome("HOME", "");
    EXPECT_EQ(marlox::AppPaths::homeFolder(), fs::path(entry->pw_dir));
}

TEST(UserDefaults, AStoreOverNoFileReadsEmptyAndKeepsNothing) {
    UserDefaults none;
    EXPECT_EQ(none.value("copyMode"), std::nullopt);
    EXPECT_EQ(none.persistentDomain(), std::nullopt);
    EXPECT_FALSE(none.set("copyMode", "pro"));
    EXPECT_EQ(none.value("copyMode"), std::nullopt);
    EXPECT_TRUE(none.path().empty());
}

TEST(UserDefaults, MissingFileReadsEmptyAndIsCreatedPrivatelyOnFirstSet) {
    TempDir temp;
    const auto file = temp / "config" / "marlox-zidodev" / "defaults.json";
    UserDefaults store(file);

    EXPECT_FALSE(store.persistentDomain());
    EXPECT_FALSE(store.value("AppleLanguages"));
    EXPECT_TRUE(store.remove("AppleLanguages"));
    EXPECT_FALSE(fs::exists(file.parent_path())) << "reading or removing must not create anything";

    ASSERT_TRUE(store.set("b", json::array({"de"})));
    ASSERT_TRUE(store.set("a", 1));
    struct stat info{};
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(readFile(file), *marlox::writeJson(json{{"a", 1}, {"b", json::array({"de"})}}) + "\n");
    EXPECT_EQ(store.value("b"), json::array({"de"}));
    EXPECT_EQ(store.persistentDomain(), (json{{"a", 1}, {"b", json::array({"de"})}}));

    // Only the settings file remains: the temporary file was renamed over it.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(UserDefaults, EveryChangeIsOnDiskForAnotherStoreOnTheSameFile) {
    TempDir temp;
    const auto file = temp / "defaults.json";
    UserDefaults writer(file);
    UserDefaults reader(file);

    ASSERT_TRUE(writer.set("keep", "yes"));
    ASSERT_TRUE(writer.set("gone", true));
    EXPECT_EQ(reader.value("gone"), json(true));
    ASSERT_TRUE(writer.remove("gone"));
    EXPECT_FALSE(reader.value("gone"));
    EXPECT_EQ(reader.value("keep"), json("yes"));
    ASSERT_TRUE(writer.set("keep", "replaced"));
    EXPECT_EQ(reader.value("keep"), json("replaced"));
}

TEST(UserDefaults, DamagedFileIsNeverOverwritten) {
    TempDir temp;
    const auto file = temp / "defaults.json";
    // The last one nests past what is ever read, so it never drives the writer into deep recursion.
    const std::string deep =
        "{\"AppleLanguages\": [\"de\"], \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
    for (const std::string& damaged : {std::string("{\"AppleLanguages\": [\"de\""), std::string("[\"de\"]"),
                                       std::string("\"text\""), std::string(), std::string("\xff\xfe"), deep}) {
        temp.write("defaults.json", damaged);
        UserDefaults store(file);
        EXPECT_FALSE(store.persistentDomain()) << damaged.substr(0, 40);
        EXPECT_FALSE(store.value("AppleLanguages")) << damaged.substr(0, 40);
        EXPECT_FALSE(store.set("AppleLanguages", json::array({"fr"}))) << damaged.substr(0, 40);
        EXPECT_FALSE(store.remove("AppleLanguages")) << damaged.substr(0, 40);
        EXPECT_EQ(readFile(file), damaged);
    }
}

TEST(UserDefaults, AChangeThatWouldMakeTheFileUnreadableIsRefused) {
    TempDir temp;
    UserDefaults store(temp / "defaults.json");
    ASSERT_TRUE(store.set("keep", "me"));
    const std::string before = readFile(temp / "defaults.json");
    EXPECT_FALSE(store.set("huge", std::string(9u << 20, 'a')));
    EXPECT_EQ(readFile(temp / "defaults.json"), before);
    EXPECT_EQ(store.value("keep"), json("me"));
}

TEST(UserDefaults, WriteFailuresAreReported) {
    TempDir temp;
    temp.write("plain-file", "x");
    UserDefaults underFile(temp / "plain-file" / "defaults.json");
    EXPECT_FALSE(underFile.set("a", 1));

    fs::create_directory(temp / "folder.json");
    UserDefaults folder(temp / "folder.json");
    EXPECT_FALSE(folder.persistentDomain());
    EXPECT_FALSE(folder.set("a", 1));
}

}  // namespace
