#include "model/Keychain.h"

#include "base/Utf8.h"
#include "platform/EngineInfo.h"
#include "text/EngineText.h"

namespace marlox::zidodev {
namespace {

SecretItemKey itemKey(std::string_view account, std::string_view service) {
    return {std::string(service), std::string(account)};
}

}  // namespace

std::string s3KeychainService() { return std::string(EngineInfo::bundleIdentifier) + ".s3"; }
std::string accountKeychainService() { return std::string(EngineInfo::bundleIdentifier) + ".account"; }

bool keychainSave(SecretStore& store, std::string_view text, std::string_view account, std::string_view service) {
    if (!Utf8::isValid(text)) return false;
    const auto key = itemKey(account, service);
    const auto updated = store.update(key, text);
    if (updated == KeyringStatus::itemNotFound) return store.add(key, text) == KeyringStatus::success;
    return updated == KeyringStatus::success;
}

KeychainOutcome keychainLoad(SecretStore& store, std::string_view account, std::string_view service) {
    auto read = store.copy(itemKey(account, service));
    if (read.status == KeyringStatus::itemNotFound) return KeychainOutcome::absent();
    if (read.status != KeyringStatus::success) return KeychainOutcome::failed(read.status);
    if (!Utf8::isValid(read.value)) return KeychainOutcome::failed(KeyringStatus::decode);
    return KeychainOutcome::found(std::move(read.value));
}

void keychainDelete(SecretStore& store, std::string_view account, std::string_view service) {
    store.remove(itemKey(account, service));
}

std::string keyringStatusSentence(std::int32_t status) {
    switch (status) {
    case KeyringStatus::notAvailable:
        return EngineText(
                   "No keyring answered (error %d): there is no session bus, or no Secret Service runs on it. "
                   "Start the desktop's keyring (GNOME Keyring, KWallet or KeePassXC), then try again. "
                   "Secrets are never kept anywhere else.",
                   {status})
            .app();
    case KeyringStatus::locked:
        return EngineText("The keyring is locked (error %d). Unlock the login keyring, then try again.", {status})
            .app();
    case KeyringStatus::canceled:
        return EngineText("The keyring was not unlocked (error %d): its unlock prompt was dismissed.", {status}).app();
    case KeyringStatus::timedOut:
        return EngineText(
                   "The keyring did not answer in time (error %d). Check that the Secret Service is running "
                   "and not waiting for an unlock prompt, then try again.",
                   {status})
            .app();
    case KeyringStatus::decode:
        return EngineText("The keyring holds a value that is not text (error %d).", {status}).app();
    default: return EngineText("The keyring refused the request (error %d).", {status}).app();
    }
}

}  // namespace marlox::zidodev
