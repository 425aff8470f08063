#include "destinations/DestinationFS.h"

namespace marlox {

void DestinationWriteSession::write(std::span<const std::byte> bytes) {
    write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::shared_ptr<DestinationWriteSession> DestinationFS::openWrite(std::string_view, const std::filesystem::path&,
                                                                  std::int64_t, std::int64_t) {
    throw SimpleDestError("this destination cannot be written from an external read stream", {});
}

SpacePreflight::Verdict DestinationFS::preflightVerdict(std::int64_t neededBytes, std::int64_t alreadyPresentBytes,
                                                        const DestinationCapacity& capacity,
                                                        std::string_view destination) {
    return SpacePreflight::verdict(neededBytes, alreadyPresentBytes, capacity, destination);
}

void DestinationFS::syncDirectory(std::string_view) {}

Fingerprint::WriteOutcome DestinationFS::writeFingerprint(std::string_view, ChecksumKind, std::string_view, CopyMode) {
    return Fingerprint::WriteOutcome::notApplicable(
        EngineText("this destination does not carry extended attributes, so no per-file fingerprints were written. "
                   "The checksum list, the classic MHL and the ASC MHL chain are written exactly as before.",
                   {}));
}

void DestinationFS::moveFile(std::string_view, const std::filesystem::path&, std::int64_t) {
    throw SimpleDestError("move not supported by this destination", {});
}

std::function<void()> DestinationFS::writeUncommitted(std::string_view, const std::filesystem::path&, std::int64_t,
                                                      std::int64_t, const HasherPtr&, const CancelCheck&,
                                                      const ByteCallback&) {
    throw SimpleDestError("this destination cannot write a file apart from its commit", {});
}

std::shared_ptr<DestinationWriteSession> DestinationFS::writeStaged(std::string_view, const std::filesystem::path&,
                                                                   std::int64_t, std::int64_t, const HasherPtr&,
                                                                   const CancelCheck&, const ByteCallback&) {
    throw SimpleDestError("this destination cannot write a file apart from its commit", {});
}

std::vector<std::exception_ptr> DestinationFS::commitBatch(
    std::span<const std::shared_ptr<DestinationWriteSession>> sessions) {
    std::vector<std::exception_ptr> outcomes(sessions.size());
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        try {
            sessions[i]->commit();
        } catch (...) {
            outcomes[i] = std::current_exception();
            sessions[i]->abandon();
        }
    }
    return outcomes;
}

}  // namespace marlox
