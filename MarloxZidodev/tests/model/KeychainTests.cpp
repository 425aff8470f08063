#include "model/Keychain.h"

#include <gtest/gtest.h>

#include "MemorySecretStore.h"

namespace marlox::zidodev {
namespace {

using test::MemorySecretStore;
const std::string bucket = "s3://footage/day-01";

TEST(Keychain, SavingAddsAnItemThenReplacesItsValue) {
    MemorySecretStore store;
    EXPECT_TRUE(keychainSave(store, "first-secret", bucket, s3KeychainService()));
    EXPECT_EQ(store.calls, (std::vector<std::string>{"update", "add"}));
    EXPECT_TRUE(keychainSave(store, "second-secret", bucket, s3KeychainService()));
    EXPECT_EQ(store.items.size(), 1u);
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::found("second-secret"));
}

TEST(Keychain, TheSameAccountUnderTwoServicesIsTwoItems) {
    MemorySecretStore store;
    EXPECT_EQ(s3KeychainService(), "com.marlox.zidodev.s3");
    EXPECT_EQ(accountKeychainService(), "com.marlox.zidodev.account");
    ASSERT_TRUE(keychainSave(store, "key", "device-token", s3KeychainService()));
    ASSERT_TRUE(keychainSave(store, "token", deviceTokenAccount, accountKeychainService()));
    EXPECT_EQ(store.items.size(), 2u);
    EXPECT_EQ(keychainLoad(store, "device-token", s3KeychainService()), KeychainOutcome::found("key"));
    EXPECT_EQ(keychainLoad(store, "device-token", accountKeychainService()), KeychainOutcome::found("token"));
}

TEST(Keychain, LoadingTellsAbsentFromFailed) {
    MemorySecretStore store;
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::absent());
    store.items[{s3KeychainService(), bucket}] = "caf\xC3";  // cut inside a two-byte sequence
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::failed(KeyringStatus::decode));
    store.items[{s3KeychainService(), bucket}] = "caf\xC3\xA9";
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::found("caf\xC3\xA9"));
}

TEST(Keychain, TextThatIsNotUtf8IsRefusedBeforeTheKeyringIsTouched) {
    MemorySecretStore store;
    EXPECT_FALSE(keychainSave(store, "secret\xFF", bucket, s3KeychainService()));
    EXPECT_TRUE(store.calls.empty());
}

TEST(Keychain, AMissingOrLockedKeyringFailsAndNothingIsKeptElsewhere) {
    for (const auto status : {KeyringStatus::notAvailable, KeyringStatus::locked, KeyringStatus::timedOut}) {
        MemorySecretStore store;
        store.refusal = status;
        EXPECT_FALSE(keychainSave(store, "secret", bucket, s3KeychainService())) << status;
        // A refused update is final: it is not retried as an add.
        EXPECT_EQ(store.calls, std::vector<std::string>{"update"}) << status;
        EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::failed(status));
        keychainDelete(store, bucket, s3KeychainService());
        EXPECT_TRUE(store.items.empty());
    }
}

TEST(Keychain, ARefusedAddFailsTheSave) {
    struct AddRefused : MemorySecretStore {
        std::int32_t add(const Key&, std::string_view) override { return KeyringStatus::failure; }
    } store;
    EXPECT_FALSE(keychainSave(store, "secret", bucket, s3KeychainService()));
}

TEST(Keychain, DeletingIsSilentAndRemovesOnlyItsItem) {
    MemorySecretStore store;
    keychainDelete(store, bucket, s3KeychainService());
    ASSERT_TRUE(keychainSave(store, "a", bucket, s3KeychainService()));
    ASSERT_TRUE(keychainSave(store, "b", nearbyKeyAccount, accountKeychainService()));
    keychainDelete(store, bucket, s3KeychainService());
    EXPECT_EQ(keychainLoad(store, bucket, s3KeychainService()), KeychainOutcome::absent());
    EXPECT_EQ(keychainLoad(store, nearbyKeyAccount, accountKeychainService()), KeychainOutcome::found("b"));
}

TEST(Keychain, EveryFailedStatusHasASentenceQuotingItsCode) {
    for (const auto status : {KeyringStatus::notAvailable, KeyringStatus::locked, KeyringStatus::canceled,
                              KeyringStatus::timedOut, KeyringStatus::decode, KeyringStatus::failure}) {
        const auto sentence = keyringStatusSentence(status);
        EXPECT_NE(sentence.find("(error " + std::to_string(status) + ")"), std::string::npos) << sentence;
    }
    EXPECT_NE(keyringStatusSentence(KeyringStatus::notAvailable).find("Secret Service"), std::string::npos);
}

}  // namespace
}  // namespace marlox::zidodev
