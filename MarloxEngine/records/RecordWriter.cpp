#include "records/RecordWriter.h"

#include "records/RecordFiles.h"

namespace marlox {

bool TransferRecordWriter::primaryUnwritten(const std::string& id) const {
    std::lock_guard guard(lock_);
    return unwritten_.contains(id);
}

void TransferRecordWriter::adopt(const TransferLog& log, const Location& at) {
    std::lock_guard guard(lock_);
    const bool awaitingClips = log.clipsPending == true;
    const bool awaitingGroup = log.zidodev.has_value();
    if (!awaitingClips && !awaitingGroup) return;
    held_.insert_or_assign(log.id, Held{log, at, awaitingClips, awaitingGroup});
}

TransferRecordWriter::WriteOutcome TransferRecordWriter::writeHeld(const Held& held) {
    WriteOutcome outcome;
    if (Logs::writeJSON(held.log, held.at.logsRoot)) {
        unwritten_.erase(held.log.id);
        outcome.primaryWritten = true;
    } else {
        unwritten_.insert(held.log.id);
    }
    if (held.at.secondaryLogsRoot && !Logs::writeJSON(held.log, *held.at.secondaryLogsRoot))
        outcome.secondaryFailed = true;
    if (held.at.destinationFolder && !Logs::writeJSONToDestination(held.log, *held.at.destinationFolder))
        outcome.destinationFailed = true;
    return outcome;
}

std::optional<TransferRecordWriter::WriteOutcome> TransferRecordWriter::applyClips(const std::vector<ClipInfo>& clips,
                                                                                   const std::string& id) {
    std::lock_guard guard(lock_);
    const auto it = held_.find(id);
    if (it == held_.end()) return std::nullopt;
    Held updated = it->second;
    updated.log.clips = clips.empty() ? std::nullopt : std::optional(clips);
    updated.log.clipsPending = std::nullopt;
    updated.awaitingClips = false;
    const WriteOutcome outcome = writeHeld(updated);
    if (updated.awaitingGroup)
        it->second = std::move(updated);
    else
        held_.erase(it);
    return outcome;
}

int TransferRecordWriter::applyZidodevGroup(const ZidodevGroup& group, const std::vector<std::string>& ids) {
    std::lock_guard guard(lock_);
    int written = 0;
    for (const auto& id : ids) {
        const auto it = held_.find(id);
        if (it == held_.end() || !group.admits(it->second.log.id)) continue;
        Held updated = it->second;
        updated.log.zidodev = group;
        updated.awaitingGroup = false;
        if (writeHeld(updated).primaryWritten) ++written;
        if (updated.awaitingClips)
            it->second = std::move(updated);
        else
            held_.erase(it);
    }
    return written;
}

std::optional<TransferLog> TransferRecordWriter::record(const std::string& id) const {
    std::lock_guard guard(lock_);
    const auto it = held_.find(id);
    if (it == held_.end()) return std::nullopt;
    return it->second.log;
}

bool TransferRecordWriter::isHolding(const std::string& id) const {
    std::lock_guard guard(lock_);
    return held_.contains(id);
}

void TransferRecordWriter::forget(const std::string& id) {
    std::lock_guard guard(lock_);
    if (const auto it = held_.find(id); it != held_.end()) {
        if (it->second.awaitingClips) return;
        held_.erase(it);
    }
    unwritten_.erase(id);
}

}  // namespace marlox
