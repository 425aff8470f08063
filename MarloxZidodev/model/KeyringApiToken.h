#pragma once
// The loopback API token's keyring item over a SecretStore: every keyring call runs on one
// background thread in the order asked (so a save never overtakes an earlier removal), and a
// load answers on the main thread. Made and used on the main thread.
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>

#include "model/ApiTokenKeyring.h"
#include "model/Keychain.h"
#include "model/SerialWorker.h"

namespace marlox::zidodev {

class KeyringApiToken final : public QObject, public ApiTokenKeyring {
    Q_OBJECT
public:
    explicit KeyringApiToken(std::shared_ptr<SecretStore> store, QObject* parent = nullptr);

    void load(std::function<void(const KeychainOutcome&)> done) override;
    void save(const std::string& token) override;
    void remove() override;

    // True from a load until its answer arrived.
    bool isLoading() const { return loadsPending_ > 0; }
    // The keyring's status when the last load failed (no keyring, locked, no answer); none after
    // a load that found the item or found none.
    std::optional<std::int32_t> loadFailure() const { return loadFailure_; }

signals:
    void loaded();

private:
    std::shared_ptr<SecretStore> store_;
    int loadsPending_ = 0;
    std::optional<std::int32_t> loadFailure_;
    SerialWorker worker_;  // last: joined first, while the store still exists
};

}  // namespace marlox::zidodev
