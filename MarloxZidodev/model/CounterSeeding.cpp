#include "model/CounterSeeding.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

#include <QObject>
#include <QTimer>

#include "text/Bidi.h"
#include "text/EngineText.h"

namespace marlox::zidodev::CounterSeeding {

namespace {

// What the workers and the main thread share; guarded by its lock. The workers may outlive the
// wait (a hung mount never answers), so they hold it by shared pointer.
struct Run {
    std::mutex lock;
    std::vector<std::optional<Tokens::CounterScan>> answers;
    std::size_t pending = 0;
    bool finished = false;  // the answer was given; later answers are dropped
};

Tokens::CounterScan merged(const std::vector<std::string>& roots,
                           const std::vector<std::optional<Tokens::CounterScan>>& answers) {
    Tokens::CounterScan scan;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (!answers[i]) {
            scan.unreadableRoots.push_back(roots[i]);  // did not answer in time
            continue;
        }
        scan.highest = std::max(scan.highest, answers[i]->highest);
        scan.sawNumbered = scan.sawNumbered || answers[i]->sawNumbered;
        scan.truncated = scan.truncated || answers[i]->truncated;
        scan.unreadableRoots.insert(scan.unreadableRoots.end(), answers[i]->unreadableRoots.begin(),
                                    answers[i]->unreadableRoots.end());
    }
    scan.next = scan.highest + 1;
    return scan;
}

}  // namespace

void start(const std::vector<std::string>& roots, const std::string& folderFormat, QObject* context,
           std::function<void(const Tokens::CounterScan&)> done, std::chrono::milliseconds timeLimit, ScanRoot scan) {
    if (roots.empty()) {
        done(Tokens::CounterScan{});
        return;
    }
    if (!scan) {
        scan = [](const std::string& root, const std::optional<std::string>& format, int depth, int listings) {
            return Tokens::scanCounterDetailed({root}, format, depth, listings);
        };
    }
    auto run = std::make_shared<Run>();
    run->answers.resize(roots.size());
    run->pending = roots.size();
    const int share = std::max(1, budget / static_cast<int>(roots.size()));
    auto callback = std::make_shared<std::function<void(const Tokens::CounterScan&)>>(std::move(done));

    // The main thread looks for the answers now and then instead of being called from a worker,
    // so nothing reaches `context` after it is gone; the run ends on the last answer or at the
    // time limit, whichever comes first.
    auto* poll = new QTimer(context);
    poll->setInterval(25);
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    QObject::connect(poll, &QTimer::timeout, context, [run, roots, callback, poll, deadline] {
        Tokens::CounterScan result;
        {
            const std::lock_guard hold(run->lock);
            if (run->pending > 0 && std::chrono::steady_clock::now() < deadline) return;
            run->finished = true;
            result = merged(roots, run->answers);
        }
        poll->stop();
        poll->deleteLater();
        (*callback)(result);
    });
    poll->start();

    for (std::size_t i = 0; i < roots.size(); ++i) {
        std::thread([run, i, root = roots[i], folderFormat, share, scan] {
            ::pthread_setname_np(::pthread_self(), "counter-seed");
            auto answer = scan(root, folderFormat, maxDepth, share);
            const std::lock_guard hold(run->lock);
            if (run->finished) return;
            run->answers[i] = std::move(answer);
            --run->pending;
        }).detach();
    }
}

std::optional<std::string> guessNotice(const Tokens::CounterScan& scan) {
    if (scan.isComplete()) return std::nullopt;
    std::vector<std::string> reasons;
    if (!scan.unreadableRoots.empty()) {
        std::string paths;
        for (const auto& root : scan.unreadableRoots) {
            if (!paths.empty()) paths += ", ";
            paths += Bidi::isolated(root);
        }
        reasons.push_back(EngineText("could not read %@", {paths}).app());
    }
    if (scan.truncated) reasons.push_back(EngineText("stopped early on a very large destination", {}).app());
    std::string joined;
    for (const auto& reason : reasons) {
        if (!joined.empty()) joined += "; ";
        joined += reason;
    }
    return EngineText("Counter set to %@, but this is a guess: %@. Check it before offloading.",
                      {std::to_string(scan.next), joined})
        .app();
}

}  // namespace marlox::zidodev::CounterSeeding
