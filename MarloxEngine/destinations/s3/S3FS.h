#pragma once
// The destination of one bucket in an S3-compatible store (AWS S3, B2, Wasabi, MinIO, …).
// A relative path becomes an object key under the setting's prefix; there are no folders.
// Every request is signed (AWS Signature Version 4), path-style, and sent synchronously on the
// calling worker thread; nothing is retried except one resend without the conditional header
// when the store does not support it.
//
// Thread rules: an S3FS may be used by several threads at once. Its fields never change after
// construction; the two shared objects below lock internally. Copies share both.
//
// Secrets: the secret access key lives only in memory here and goes only to the signer.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "destinations/DestinationFS.h"
#include "destinations/s3/AWSV4.h"
#include "destinations/s3/S3Config.h"
#include "destinations/s3/S3Endpoint.h"
#include "destinations/s3/S3Http.h"
#include "text/Clock.h"

namespace marlox {

// This destination's memory that the store refuses conditional writes. Only ever set.
class ConditionalWriteSupport {
public:
    bool unsupported() const;
    // True only for the call that set it.
    bool markUnsupported();

private:
    mutable std::mutex lock_;
    bool unsupported_ = false;
};

// Notices a transfer shows beside its result: safeguards lost and leftovers in the bucket.
// Guarded by its own lock; an identical notice is kept once.
class S3Warnings {
public:
    void add(EngineText text);
    std::vector<EngineText> lines() const;

private:
    mutable std::mutex lock_;
    std::vector<EngineText> lines_;
};

class S3FS final : public DestinationFS {
public:
    using Endpoint = S3Endpoint;
    using Clock = std::function<Moment()>;
    using QueryItems = AWSV4::QueryItems;

    static constexpr std::int64_t maxParts = 10000;
    static constexpr std::int64_t minPartBytes = 5LL << 20;
    static constexpr std::int64_t maxPartBytes = 5LL << 30;
    static constexpr std::int64_t maxObjectBytes = 5LL << 40;
    // What the transfer queue builds every bucket destination with.
    static constexpr std::int64_t standardMultipartThreshold = 64LL << 20;
    static constexpr std::int64_t standardPartSize = 16LL << 20;

    // Never fails: a refused endpoint is kept and reported by every request.
    S3FS(S3Config config, std::string secret, std::shared_ptr<const S3Session> session,
         std::int64_t multipartThreshold, std::int64_t partSize, Clock clock, bool uncachedSourceReads = false);

    // Part size for an object: at least 5 MiB, whole MiB, at most 10,000 parts; none above the
    // limits of the store.
    static std::optional<std::int64_t> partSize(std::int64_t objectSize, std::int64_t preferred);
    static std::string normalizeKey(std::string_view key) { return S3Config::normalizeKey(key); }
    // The normalised prefix, "/" and the relative path exactly as given (a backslash is part of
    // a name). Throws S3Error for a path with an empty part ("a//b", "/a", "a/"), which would
    // otherwise stand for the same object as another name or for none a reader expects.
    std::string objectKey(std::string_view rel) const;

    // A ready request: path-style address, signed headers, Host as signed. `body` is not copied.
    // Throws S3Error when the endpoint was refused or no address can be formed.
    S3Request signedRequest(std::string_view method, std::string_view key, const QueryItems& query,
                            std::optional<std::string_view> body, const AWSV4::HeaderList& headers) const;
    // Sends and blocks. Throws S3TransportError unchanged, or S3Error "no HTTP response".
    S3Response perform(const S3Request& request, const S3BodySink* sink = nullptr) const;

    // Whether a refused conditional write means the store lacks the condition, not that an
    // object is in the way.
    static bool rejectsConditionalHeader(long status, std::string_view body);
    // Remembers the lack of support; the first time, says so on standard error and as a warning.
    void noteConditionalUnsupported(std::string_view request, long status) const;
    static EngineText existingObjectText(std::string_view key);
    // Whether any object lies under the folder's key. Throws.
    bool prefixHasObjects(std::string_view rel) const;

    // The first element of that name in a response body, trimmed; none when absent or not UTF-8.
    // A plain text search: attributes, entities and nesting are not understood.
    static std::optional<std::string> xmlElementText(std::string_view body, std::string_view tag);
    // True when a Content-Range value names exactly bytes start to end.
    static bool contentRangeMatches(std::string_view value, std::int64_t start, std::int64_t end);

    const S3Config& config() const { return config_; }
    std::int64_t multipartThreshold() const { return multipartThreshold_; }
    std::int64_t configuredPartSize() const { return partSize_; }
    bool uncachedSourceReads() const { return uncachedSourceReads_; }
    const std::variant<Endpoint, S3Error>& endpoint() const { return endpoint_; }
    const std::shared_ptr<ConditionalWriteSupport>& conditional() const { return conditional_; }

    // DestinationFS
    std::string displayPath(std::string_view dirRel) const override;
    bool reusesManifest() const override { return false; }
    bool mtimeReliable() const override { return false; }
    void mkdir(std::string_view, std::optional<std::int64_t>) override {}
    bool exists(std::string_view rel) override;
    std::optional<DestStat> stat(std::string_view rel) override;
    std::optional<DestStat> statChecked(std::string_view rel) override;
    bool existsChecked(std::string_view rel) override { return statChecked(rel).has_value(); }
    std::shared_ptr<DestinationFS> withUncachedSourceReads() override;
    void writeFile(std::string_view rel, const std::filesystem::path& src, std::int64_t size, std::int64_t mtimeMs,
                   const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) override;
    std::string readBackHash(std::string_view rel, HashAlgorithm algo) override;
    DataWrite writeData(std::string_view rel, std::string_view bytes) override;
    Fingerprint::WriteOutcome writeFingerprint(std::string_view rel, ChecksumKind kind, std::string_view digest,
                                               CopyMode mode) override;
    bool supportsConcurrentVerify() const override { return false; }
    std::int64_t chunkBytes() const override { return partSize_; }
    std::vector<EngineText> warningLines() const override { return warnings_->lines(); }

    // Uploads (writeFile picks one by size against the threshold).
    void putSingle(const std::string& key, const std::filesystem::path& src, std::int64_t size,
                   const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) const;
    void putMultipart(const std::string& key, const std::filesystem::path& src, std::int64_t size,
                      const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) const;
    // None when the upload is gone (aborted now or already), else why the abort failed.
    std::optional<EngineText> abortMultipart(const std::string& key, const std::string& uploadId) const;

private:
    // The key of a folder: as objectKey, trailing slashes of the folder path left out.
    std::string folderKey(std::string_view dirRel) const;

    // The final request of an upload, with "If-None-Match: *" unless the store is known not to
    // support it, and resent once without it when the store refuses it as unsupported.
    S3Response performConditional(std::string_view method, const std::string& key, const QueryItems& query,
                                  std::string_view body, std::string_view requestName) const;

    S3Config config_;
    std::string secret_;
    std::shared_ptr<const S3Session> session_;
    std::int64_t multipartThreshold_;
    std::int64_t partSize_;
    Clock clock_;
    std::variant<Endpoint, S3Error> endpoint_;
    bool uncachedSourceReads_;
    std::shared_ptr<ConditionalWriteSupport> conditional_;
    std::shared_ptr<S3Warnings> warnings_;
};

}  // namespace marlox
