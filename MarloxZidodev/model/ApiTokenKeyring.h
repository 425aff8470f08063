#pragma once
// The keyring item that holds the loopback HTTP API's bearer token, as the settings store needs
// it. The token never goes into the settings file; the application wires this to the keyring
// (libsecret), tests to memory. Implementations run the keyring calls off the main thread: saves
// and removals in the order they were asked for, and `load` answering on the thread that asked.
#include <functional>
#include <string>
#include <string_view>

#include "model/KeychainOutcome.h"
#include "platform/EngineInfo.h"

namespace marlox::zidodev {

class ApiTokenKeyring {
public:
    // The item's names; they differ from those of the S3 secrets and of the device sign-in.
    static std::string service() { return std::string(EngineInfo::bundleIdentifier) + ".api"; }
    static constexpr std::string_view account = "http-api-token";

    virtual ~ApiTokenKeyring() = default;
    // Reads the item; `done` gets found with the token, absent, or failed with the status.
    virtual void load(std::function<void(const KeychainOutcome&)> done) = 0;
    // Stores the token, replacing the one there. A refusal is not reported.
    virtual void save(const std::string& token) = 0;
    virtual void remove() = 0;
};

}  // namespace marlox::zidodev
