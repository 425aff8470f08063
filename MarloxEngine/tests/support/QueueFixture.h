#pragma once
// A transfer queue on a manual executor for the bucket and clip-probe tests: a copy runner that
// records what each run was handed and ends it with a scripted outcome.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QueueTestSupport.h"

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

// The queue of QueueTestSupport.h with a recording runner; roots are given whole, so they may be
// bucket addresses.
struct QueueFixture : Queue {
    std::shared_ptr<RecordingRunner> runner;  // hides the scripted one, which this queue does not use

    explicit QueueFixture(TransferManager::Hooks hooks = {})
        : QueueFixture(std::make_shared<RecordingRunner>(), std::move(hooks)) {}

    TransferManager::Pair pair(const std::string& source, const std::string& destRoot) const {
        TransferManager::Pair p;
        p.source = TransferSource(source, path("cards/" + source));
        p.destRoot = destRoot;
        p.destVolumeName = "dest";
        return p;
    }
    std::string localRoot(const std::string& name) const { return path("drives/" + name); }
    static TransferOptions options() { return plainOptions(); }

private:
    QueueFixture(std::shared_ptr<RecordingRunner> recording, TransferManager::Hooks hooks)
        : Queue(false, std::move(hooks), recording), runner(std::move(recording)) {}
};

}  // namespace marlox::test
