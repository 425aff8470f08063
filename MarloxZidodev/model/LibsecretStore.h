#pragma once
// The keyring of the desktop session: the Secret Service on the session bus, through libsecret.
// Items carry the attributes "service" and "account" under this program's own schema. Linux
// has no per-application access list: any program of the same user on the session bus can
// read these items once the keyring is unlocked.
// Every call is time-limited: a keyring that does not answer (a hung service, an unlock prompt
// left open) gives KeyringStatus::timedOut instead of blocking its caller. Calls may come from
// any thread; each one runs on a short-lived worker thread of its own.
#include <chrono>

#include "model/Keychain.h"

namespace marlox::zidodev {

class LibsecretStore : public SecretStore {
public:
    // Long enough for a person to answer the keyring's unlock prompt.
    static constexpr std::chrono::milliseconds defaultTimeLimit{std::chrono::seconds(30)};

    explicit LibsecretStore(std::chrono::milliseconds timeLimit = defaultTimeLimit) : timeLimit_(timeLimit) {}

    std::int32_t update(const SecretItemKey& key, std::string_view value) override;
    std::int32_t add(const SecretItemKey& key, std::string_view value) override;
    Read copy(const SecretItemKey& key) override;
    std::int32_t remove(const SecretItemKey& key) override;

private:
    std::chrono::milliseconds timeLimit_;
};

}  // namespace marlox::zidodev
