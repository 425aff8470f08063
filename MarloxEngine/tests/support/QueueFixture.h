#pragma once
// A transfer queue on a manual executor for the bucket and clip-probe tests: a copy runner that
// records what each run was handed and ends it with a scripted outcome, and a manager over fixed
// platform facts that records its events.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ManualExecutor.h"
#include "TempDir.h"
#include "TransferManager.h"

namespace marlox::test {

class RecordingRunner final : public CopyRunner {
public:
    struct Call {
        std::string destRoot;
        std::string folderName;
        bool hadDestFS = false;
        std::string destDisplay;  // the file system's name for the folder, when one was given
    };

    // What each run does with a destination file system before it ends: e.g. write one file.
    std::function<void(DestinationFS&, const std::string& folderName)> onDestFS;
    // The outcome of every run; done with no files when unset.
    std::function<TransferOutcome(const std::string& destRoot, const std::string& folderName)> outcome;

    TransferOutcome run(const std::filesystem::path&, const std::filesystem::path& destRoot,
                        const std::string& folderName, const TransferOptions&, const std::optional<OrganizeSpec>&,
                        DestinationFS* destFS, const ShouldCancel&, const OnProgress&) override {
        Call call{destRoot.string(), folderName, destFS != nullptr, destFS ? destFS->displayPath(folderName) : ""};
        if (destFS && onDestFS) onDestFS(*destFS, folderName);
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
        }
        return outcome ? outcome(call.destRoot, folderName) : TransferOutcome(TransferOutcome::Disposition::done);
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

struct RecordedEvent {
    std::string name;
    EventPayload payload;
};

struct QueueFixture {
    TempDir dir;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::vector<RecordedEvent> events;
    std::unique_ptr<TransferManager> manager;

    explicit QueueFixture(TransferManager::Hooks hooks = {}) {
        auto platform = TransferManager::Platform::live();
        platform.volumeUUIDAt = [](const std::string&) { return std::optional<std::string>(); };
        platform.freeBytes = [](const std::string&) { return std::optional<std::int64_t>(1LL << 40); };
        platform.deviceOf = [](const std::string&) { return std::optional<std::string>(); };
        platform.sourceBytes = [](const std::string&) { return std::optional<std::int64_t>(0); };
        platform.now = [] { return momentFromEpoch(1'700'000'000); };
        manager = std::make_unique<TransferManager>(executor, runner, platform, std::move(hooks));
        manager->logsRoot = (dir / "logs").string();  // never the user's own records folder
        manager->onEvent = [this](EventName name, const EventPayload& payload) {
            events.push_back({std::string(name.rawValue()), payload});
        };
    }

    TransferManager& q() { return *manager; }
    const Transfer& at(std::size_t i) const { return manager->transfers().at(i); }

    TransferManager::Pair pair(const std::string& source, const std::string& destRoot) const {
        const auto card = dir / "cards" / source;
        std::filesystem::create_directories(card);
        TransferManager::Pair p;
        p.source = TransferSource(source, card.string());
        p.destRoot = destRoot;
        p.destVolumeName = "dest";
        return p;
    }
    std::string localRoot(const std::string& name) const {
        const auto p = dir / "drives" / name;
        std::filesystem::create_directories(p);
        return p.string();
    }
    static TransferOptions options() {
        TransferOptions options;
        options.folderFormat = "{Source Name}";
        return options;
    }

    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.name);
        return out;
    }

    // Runs posted work and copy results until the scheduler has wound down.
    void settle() {
        for (int guard = 0; guard < 1000 && manager->isScheduling(); ++guard) {
            if (executor->runUntilIdle() == 0) {
                ASSERT_TRUE(executor->waitForPost()) << "no copy result came back";
            }
        }
        executor->runUntilIdle();
    }
};

}  // namespace marlox::test
