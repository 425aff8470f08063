#pragma once
// Blocking work (a keyring call, a folder listing, an image import) run on Qt's worker pool, its
// result handed back as a queued call on the main thread. When `context` is gone by then,
// the result is dropped. Call from the thread that owns `context`.
#include <functional>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include "model/MainThread.h"

namespace marlox::zidodev {

template <class Result>
void runOffMainThread(QObject* context, std::function<Result()> work, std::function<void(Result)> done) {
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start(
        MainThread::handedOver([guard, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(work());
            // The application object outlives every screen; the guard is read on its thread.
            MainThread::postToApplication([guard, done = std::move(done), result] {
                if (guard) done(std::move(*result));
            });
        }));
}

}  // namespace marlox::zidodev
