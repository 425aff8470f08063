#include "model/KeyringApiToken.h"

#include <QCoreApplication>
#include <QPointer>

#include "model/MainThread.h"

namespace marlox::zidodev {

KeyringApiToken::KeyringApiToken(std::shared_ptr<SecretStore> store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

void KeyringApiToken::load(std::function<void(const KeychainOutcome&)> done) {
    ++loadsPending_;
    QPointer<KeyringApiToken> self(this);
    worker_.add([self, store = store_, done = std::move(done)]() mutable {
        auto outcome = std::make_shared<KeychainOutcome>(keychainLoad(*store, account, service()));
        MainThread::postToApplication([self, outcome, done = std::move(done)] {
            if (!self) return;
            --self->loadsPending_;
            const auto* failed = std::get_if<KeychainOutcome::Failed>(&outcome->value());
            self->loadFailure_ = failed ? std::optional(failed->status) : std::nullopt;
            done(*outcome);
            emit self->loaded();
        });
    });
}

void KeyringApiToken::save(const std::string& token) {
    worker_.add([store = store_, token] { (void)keychainSave(*store, token, account, service()); });
}

void KeyringApiToken::remove() {
    worker_.add([store = store_] { keychainDelete(*store, account, service()); });
}

}  // namespace marlox::zidodev
