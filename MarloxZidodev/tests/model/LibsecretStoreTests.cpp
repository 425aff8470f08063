// The keyring layer against a real Secret Service (GNOME Keyring on a private session bus), a
// bus without one, a Secret Service that never answers, and no bus at all. Each bus case runs
// this test binary again inside its own bus, so no test ever reaches the developer's keyring.
#include "model/LibsecretStore.h"

#include <gtest/gtest.h>

#undef signals
#include <libsecret/secret.h>

#include "ChildProcess.h"
#include "SessionChild.h"
#include "RunTool.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace marlox::zidodev {
namespace {

const std::string bucket = "s3://footage/day-01";

bool inChild() { return test::inSessionChild(); }
using test::runCurrentTestInChild;

// The same on a session bus that can start no service.
void runCurrentTestOnBareBus() {
    runCurrentTestInChild(
        {"dbus-run-session", "--config-file=" MARLOX_APP_TEST_DATA "/dbus/session-without-services.conf", "--"});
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
        test::runCurrentTestWithKeyring();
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
