#pragma once
// Runs the current test again as a child process inside a session bus of its own (for example a
// fresh, unlocked GNOME Keyring on a private bus), with private home folders, so no test ever
// reaches the developer's bus, keyring or settings. The test asks `inSessionChild()` to tell the
// two runs apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"

namespace marlox::test {

inline constexpr const char* sessionChildVariable = "MARLOX_KEYRING_TEST_CHILD";

inline bool inSessionChild() { return std::getenv(sessionChildVariable) != nullptr; }

// Runs the current test again under `wrapper` (the program that makes its bus), with private
// home folders; fails the test unless the child passed it.
inline void runCurrentTestInChild(std::vector<std::string> wrapper,
                                  std::map<std::string, std::optional<std::string>> env = {},
                                  int deadlineMs = 120000) {
    TempDir home;
    env[sessionChildVariable] = "1";
    env["HOME"] = home.path().string();
    env["XDG_DATA_HOME"] = (home / "data").string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    env["XDG_CACHE_HOME"] = (home / "cache").string();
    env["XDG_STATE_HOME"] = (home / "state").string();
    env["XDG_RUNTIME_DIR"] = home.path().string();
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    wrapper.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
    wrapper.push_back(std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name());
    const auto run = runChild(wrapper, env, deadlineMs);
    ASSERT_TRUE(run.finished) << run.output << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output << run.errors;
}

inline std::string randomPassword() {
    std::random_device random;
    std::string password;
    for (int i = 0; i < 4; ++i) password += std::to_string(random());
    return password;
}

// The current test again on a private session bus with a fresh login keyring, unlocked with a
// password made for this run.
inline void runCurrentTestWithKeyring(int deadlineMs = 120000) {
    const char* start =
        R"(printf %s "$MARLOX_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@")";
    runCurrentTestInChild({"dbus-run-session", "--", "sh", "-c", start, "sh"},
                          {{"MARLOX_KEYRING_PASSWORD", randomPassword()}}, deadlineMs);
}

}  // namespace marlox::test
