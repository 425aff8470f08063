#pragma once
// Hops between the application's main thread and worker threads. The main thread never waits on
// a disk, the keyring or the network: such work runs on a worker, and its result comes back as a
// queued call on the thread of a context object that lives on the main thread. A result whose
// context is gone by then is dropped; the context, as it goes, waits for the work still running
// for it, so no worker outlives it (or, at exit, the application and the process's statics).
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "base/OwnedThreads.h"
#include "hashing/CryptoThreadState.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MARLOX_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define MARLOX_THREAD_SANITIZER 1
#endif
#ifdef MARLOX_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace marlox::zidodev::MainThread {

namespace detail {

// The workers started for one context, as its child: children go after the context's own
// destructor has run, and this one waits for them there.
class ContextWorkers final : public QObject {
public:
    static ContextWorkers& of(QObject* context) {
        for (QObject* child : context->children())
            if (auto* found = dynamic_cast<ContextWorkers*>(child)) return *found;
        return *new ContextWorkers(context);
    }
    ~ContextWorkers() override { threads_.waitAll(); }

    void start(std::function<void()> work) {
        threads_.counting([](const std::string&, std::function<void()> counted) {
            std::thread(std::move(counted)).detach();
        }, releaseThreadCryptoState)({}, std::move(work));
    }

private:
    explicit ContextWorkers(QObject* context) : QObject(context) {}
    OwnedThreads threads_;
};

// Qt's event queue and thread pool hand a call to another thread through atomics inside Qt's own
// library, which ThreadSanitizer does not see. Under it, a handed-over call states the hand-over
// itself: everything its poster did before handing it over counts as done before it runs, and
// everything the run did as done before the call is destroyed, on whichever thread Qt drops it.
#ifdef MARLOX_THREAD_SANITIZER
inline char handOverOrder;
inline void release() { __tsan_release(&handOverOrder); }
inline void acquire() { __tsan_acquire(&handOverOrder); }
#else
inline void release() {}
inline void acquire() {}
#endif

class HandedOverCall {
public:
    explicit HandedOverCall(std::function<void()> task) : task_(std::move(task)) {}
    // Qt moves or copies the call into its event or job as the last step before handing it over.
    HandedOverCall(HandedOverCall&& other) noexcept : task_(std::move(other.task_)) { release(); }
    HandedOverCall(const HandedOverCall& other) : task_(other.task_) { release(); }
    HandedOverCall& operator=(const HandedOverCall&) = delete;
    ~HandedOverCall() { acquire(); }
    void operator()() {
        acquire();
        if (task_) task_();
        release();
    }

private:
    std::function<void()> task_;
};

}  // namespace detail

// Runs `task` on the context's thread after what is already queued there; any thread may call.
// Every queued hop of the program goes through here.
inline void post(QObject* context, std::function<void()> task) {
    QMetaObject::invokeMethod(context, detail::HandedOverCall(std::move(task)), Qt::QueuedConnection);
}

// `task` as a job for a thread Qt picks (its thread pool), stating its hand-over like `post`.
inline std::function<void()> handedOver(std::function<void()> task) {
    return detail::HandedOverCall(std::move(task));
}

// `post` to the application object, which outlives every screen and model; dropped when there is
// no application.
inline void postToApplication(std::function<void()> task) {
    if (QObject* application = QCoreApplication::instance()) post(application, std::move(task));
}

// Runs `work` on a thread of its own, then `done` with its result on the context's thread
// (call on the context's thread).
template <class Result>
void runOffMain(QObject* context, std::function<Result()> work, std::function<void(Result)> done) {
    // The answer is queued to the application object, which outlives every context, and runs
    // only while the context still exists; the guard is read on the main thread only.
    QObject* application = QCoreApplication::instance();
    detail::ContextWorkers::of(context).start([application, guard = QPointer<QObject>(context), work = std::move(work),
                                               done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(work());
        post(application, [guard, result, done = std::move(done)]() mutable {
            if (guard) done(std::move(*result));
        });
    });
}

}  // namespace marlox::zidodev::MainThread

namespace marlox::zidodev::TimeLimited {

// Runs `work` on a thread of its own and waits for it at most `limit`; none when it did not
// answer in time (the thread is left to finish and its answer dropped). For calls that can hang
// on a dead mount or a silent service. Call from a worker, never the main thread.
template <class Result>
std::optional<Result> call(std::chrono::milliseconds limit, std::function<Result()> work) {
    struct Box {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<Result> result;
    };
    auto box = std::make_shared<Box>();
    std::thread([box, work = std::move(work)] {
        Result result = work();
        std::lock_guard lock(box->mutex);
        box->result = std::move(result);
        box->ready.notify_all();
    }).detach();
    std::unique_lock lock(box->mutex);
    box->ready.wait_for(lock, limit, [&] { return box->result.has_value(); });
    return box->result;
}

}  // namespace marlox::zidodev::TimeLimited
