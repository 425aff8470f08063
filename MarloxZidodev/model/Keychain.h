#pragma once
// Secrets kept as generic password items in the user's keyring, found by service and account:
// the secret access key of each S3 destination, the device's sign-in token and the nearby-status
// key. The keyring is reached through a SecretStore: the Secret Service on the session bus in
// the program (LibsecretStore), an in-memory store in tests. There is never a fallback to a file:
// without a keyring, saving fails and loading answers a failed status. A secret is never
// logged or shown. Each function makes at most two keyring calls and may block as long as the
// store's time limit: call them on a worker, never on the main thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/KeychainOutcome.h"

namespace marlox::zidodev {

// Status codes of keyring calls. They keep the numbers the platform security framework gives
// the same conditions elsewhere, so messages that quote "error %d" read alike everywhere.
namespace KeyringStatus {
inline constexpr std::int32_t success = 0;
inline constexpr std::int32_t itemNotFound = -25300;
inline constexpr std::int32_t duplicateItem = -25299;
inline constexpr std::int32_t notAvailable = -25291;  // no session bus, or no Secret Service on it
inline constexpr std::int32_t locked = -25308;        // locked, and unlocking it needs the user
inline constexpr std::int32_t canceled = -128;        // the user dismissed the unlock prompt
inline constexpr std::int32_t decode = -26275;        // the stored value is not UTF-8 text
inline constexpr std::int32_t timedOut = -1001;       // the keyring did not answer in time
inline constexpr std::int32_t failure = -2070;        // any other refusal
}  // namespace KeyringStatus

struct SecretItemKey {
    std::string service;
    std::string account;
    friend bool operator==(const SecretItemKey&, const SecretItemKey&) = default;
};

// One keyring, shaped like the platform call set: each call answers a KeyringStatus.
class SecretStore {
public:
    struct Read {
        std::int32_t status = KeyringStatus::failure;
        std::string value;  // the stored bytes when status is success
    };

    virtual ~SecretStore() = default;
    // Gives the existing item the value; itemNotFound when there is none.
    virtual std::int32_t update(const SecretItemKey& key, std::string_view value) = 0;
    // Makes a new item; duplicateItem when one exists.
    virtual std::int32_t add(const SecretItemKey& key, std::string_view value) = 0;
    virtual Read copy(const SecretItemKey& key) = 0;
    virtual std::int32_t remove(const SecretItemKey& key) = 0;
};

// The services of the items this program keeps.
std::string s3KeychainService();       // bundle identifier + ".s3"; account: the bucket's S3Config uri
std::string accountKeychainService();  // bundle identifier + ".account"; accounts below
inline constexpr std::string_view deviceTokenAccount = "device-token";
inline constexpr std::string_view nearbyKeyAccount = "nearby-key";

// Stores the text under the service and account: the existing item is updated, else one is
// added. True when the item now holds the text; false for text that is not valid UTF-8 (nothing
// is touched) and for a refusal of the keyring.
bool keychainSave(SecretStore& store, std::string_view text, std::string_view account, std::string_view service);
// found with the text, absent when no such item exists, failed with the status otherwise
// (KeyringStatus::decode for a value that is not UTF-8 text).
KeychainOutcome keychainLoad(SecretStore& store, std::string_view account, std::string_view service);
// Removes the item; a missing item or a refusal passes silently.
void keychainDelete(SecretStore& store, std::string_view account, std::string_view service);

// What a failed status means and what to do about it, in the interface language.
std::string keyringStatusSentence(std::int32_t status);

}  // namespace marlox::zidodev
