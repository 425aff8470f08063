// The keyring layer against a real Secret Service (GNOME Keyring on a private session bus), a
// bus without one, a Secret Service that never answers, and no bus at all. Each bus case runs
// this test binary again inside its own bus, so no test ever reaches the developer's keyring.
#include "model/LibsecretStore.h"

#include <gtest/gtest.h>

#undef signals
#include <libsecret/secret.h>

#include <random>

#include "ChildProcess.h"
#include "RunTool.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace marlox::zidodev {
namespace {

constexpr const char* childVariable = "MARLOX_KEYRING_TEST_CHILD";
const std::string bucket = "s3://footage/day-01";

bool inChild() { return std::getenv(childVariable) != nullptr; }

std::string currentTestFilter() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

// Runs the current test again under `wrapper` (the program that makes its bus), with private
// home folders; fails the test unless the child passed it.
void runCurrentTestInChild(std::vector<std::string> wrapper,
                           std::map<std::string, std::optional<std::string>> env = {}) {
    test::TempDir home;
    env[childVariable] = "1";
    env["HOME"] = home.path().string();
    env["XDG_DATA_HOME"] = (home / "data").string();
    env["XDG_CONFIG_HOME"] = (home / "config").string();
    env["XDG_CACHE_HOME"] = (home / "cache").string();
    env["XDG_RUNTIME_DIR"] = home.path().string();
    wrapper.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
    wrapper.push_back(currentTestFilter());
    const auto run = test::runChild(wrapper, env, 120000);
    ASSERT_TRUE(run.finished) << run.output << run.errors;
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output << run.errors;
}

// The same on a session bus that can start no service.
void runCurrentTestOnBareBus() {
    runCurrentTestInChild(
        {"dbus-run-session", "--config-file=" MARLOX_APP_TEST_DATA "/dbus/session-without-services.conf", "--"});
}

std::string randomPassword() {
    std::random_device random;
    std::string password;
    for (int i = 0; i < 4; ++i) password += std::to_string(random());
    return password;
}

// How many items the keyring holds with the service and account, whatever their schema.
int itemCount(const SecretItemKey& key) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(key.service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(key.account.c_str()));
    GError* error = nullptr;
    GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return -1;
    }
    const int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    return count;
}

TEST(LibsecretStore, KeepsItemsInARealSecretService) {
    if (!inChild()) {
        if (!test::toolExists("dbus-run-session") || !test::toolExists("gnome-keyring-daemon"))
            GTEST_SKIP() << "dbus-run-session (package dbus-daemon) or gnome-keyring-daemon (package gnome-keyring) is "
                            "missing: no Secret Service to test against";
        // A fresh login keyring, unlocked with a password made for this run.
        const char* start =
            R"(printf %s "$MARLOX_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@")";
        runCurrentTestInChild({"dbus-run-session", "--", "sh", "-c", start, "sh"},
                              {{"MARLOX_KEYRING_PASSWORD", randomPassword()}});
        return;
    }
    LibsecretStore store;
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::absent());
    ASSERT_TRUE(keychainSave(store, "first-secret", bucket, s3KeychainService()));
    ASSERT_TRUE(keychainSave(store, "second-secret", bucket, s3KeychainService()));
    EXPECT_EQ(itemCount({s3KeychainService(), bucket}), 1);
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::found("second-secret"));

    ASSERT_TRUE(keychainSave(store, "token", bucket, accountKeychainService()));
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::found("second-secret"));

    keychainDelete(store, bucket, s3KeychainService());
    keychainDelete(store, bucket, s3KeychainService());
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::absent());
    EXPECT_EQ(keychainLoad(store, bucket, accountKeychainService()), KeychainOutcome::found("token"));

    // A value another program stored that is not text.
    ASSERT_EQ(store.add({accountKeychainService(), "nearby-key"}, "\xFF\xFE"), KeyringStatus::success);
    EXPECT_EQ(keychainLoad(store, "nearby-key", accountKeychainService()),
              KeychainOutcome::failed(KeyringStatus::decode));
}

TEST(LibsecretStore, ABusWithoutASecretServiceIsAClearFailure) {
    if (!inChild()) {
        if (!test::toolExists("dbus-run-session")) GTEST_SKIP() << "dbus-run-session (package dbus-daemon) is missing";
        runCurrentTestOnBareBus();
        return;
    }
    LibsecretStore store;
    EXPECT_FALSE(keychainSave(store, "secret", bucket, s3KeychainService()));
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::failed(KeyringStatus::notAvailable));
    keychainDelete(store, bucket, s3KeychainService());
}

// Drops every method call the connection receives, so no caller ever gets an answer.
GDBusMessage* dropMethodCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer) {
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

TEST(LibsecretStore, ASecretServiceThatNeverAnswersTimesOut) {
    if (!inChild()) {
        if (!test::toolExists("dbus-run-session")) GTEST_SKIP() << "dbus-run-session (package dbus-daemon) is missing";
        runCurrentTestOnBareBus();
        return;
    }
    // A second connection of this process takes the Secret Service's name and answers nothing.
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    ASSERT_NE(address, nullptr) << error->message;
    GDBusConnection* silent = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    ASSERT_NE(silent, nullptr) << error->message;
    g_dbus_connection_add_filter(silent, dropMethodCalls, nullptr, nullptr);
    GVariant* owned =
        g_dbus_connection_call_sync(silent, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    ASSERT_NE(owned, nullptr) << error->message;
    g_variant_unref(owned);

    LibsecretStore store(std::chrono::milliseconds(300));
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::failed(KeyringStatus::timedOut));
    EXPECT_FALSE(keychainSave(store, "secret", bucket, s3KeychainService()));
    g_object_unref(silent);
}

TEST(LibsecretStore, NoSessionBusIsAClearFailure) {
    test::TempDir folder;
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string());
    test::ScopedEnv display("DISPLAY", std::nullopt);
    LibsecretStore store;
    EXPECT_FALSE(keychainSave(store, "secret", bucket, s3KeychainService()));
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::failed(KeyringStatus::notAvailable));
    keychainDelete(store, bucket, s3KeychainService());
}

}  // namespace
}  // namespace marlox::zidodev
