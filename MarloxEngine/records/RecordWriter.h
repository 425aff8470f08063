#pragma once
// Holds transfer records that still wait for their clip details or their offload group, puts the
// late fact in when it arrives and rewrites the record's JSON files (logs root, second root, copy
// beside the footage). The text receipt keeps the version first written.
// Thread rules: every member function takes the writer's lock for its whole run, so operations
// are serialised one at a time in the order callers reach it; the queue chains its calls so that
// order is the order it issued them.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/ClipMeta.h"
#include "model/ZidodevGroup.h"
#include "records/TransferLog.h"

namespace marlox {

class TransferRecordWriter {
public:
    // Where a held record is written.
    struct Location {
        std::optional<std::filesystem::path> logsRoot;           // none: the default logs root
        std::optional<std::filesystem::path> secondaryLogsRoot;  // none when not configured
        std::optional<std::filesystem::path> destinationFolder;  // none when no JSON copy beside the footage
        friend bool operator==(const Location&, const Location&) = default;
    };

    struct WriteOutcome {
        bool primaryWritten = false;
        bool secondaryFailed = false;    // a second root was set and writing there failed
        bool destinationFailed = false;  // a delivered folder was set and the copy there failed
        friend bool operator==(const WriteOutcome&, const WriteOutcome&) = default;
    };

    // Whether the last rewrite of this id to the logs root failed.
    bool primaryUnwritten(const std::string& id) const;
    // Holds a freshly written record when it waits for clips, a group, or both; writes nothing.
    void adopt(const TransferLog& log, const Location& at);
    // Sets the clips (none when empty), clears clipsPending and rewrites; none when not held.
    std::optional<WriteOutcome> applyClips(const std::vector<ClipInfo>& clips, const std::string& id);
    // Sets the group on each listed held record it admits and rewrites those; answers how many
    // reached the logs root. A group that does not admit a record leaves it untouched.
    int applyZidodevGroup(const ZidodevGroup& group, const std::vector<std::string>& ids);
    std::optional<TransferLog> record(const std::string& id) const;
    bool isHolding(const std::string& id) const;
    // Drops the record unless it still awaits clips; then clears its unwritten mark.
    void forget(const std::string& id);

private:
    struct Held {
        TransferLog log;
        Location at;
        bool awaitingClips = false;
        bool awaitingGroup = false;
    };

    WriteOutcome writeHeld(const Held& held);

    mutable std::mutex lock_;
    std::map<std::string, Held> held_;
    std::set<std::string> unwritten_;
};

// Carries one rewrite's outcome from the task that ran it back to the queue; both sides touch
// `stored` only under `lock`.
class RecordWriteOutcomeBox {
public:
    std::mutex lock;
    std::optional<TransferRecordWriter::WriteOutcome> stored;
};

}  // namespace marlox
