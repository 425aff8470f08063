// Uploads into a bucket: one PUT up to the multipart threshold, a multipart upload above it,
// the conditional final request, the abort of an unfinished upload, and small-file writes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "base/Utf8.h"
#include "destinations/s3/S3FS.h"
#include "io/CopyPipeline.h"
#include "io/SourceFile.h"
#include "text/Bidi.h"

namespace marlox {
namespace {


std::int64_t statusOf(const S3Response& response) { return static_cast<std::int64_t>(response.status); }

bool succeeded(long status) { return status >= 200 && status <= 299; }

// The source file of one upload, closed when the upload ends however it ends.
class Source {
public:
    Source(const std::filesystem::path& path, bool uncached)
        : path_(path.string()), opened_(openSourceFile(path)), fd_(opened_.fd) {
        if (uncached) {
            // Read from the medium, not from pages an earlier pass left behind. A card's pages
            // are clean, so the flush rarely writes anything.
            ::fsync(fd_);
            ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
        }
    }
    ~Source() { ::close(fd_); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // One read of up to `room` bytes appended to `buffer`; 0 at the end of the file.
    std::int64_t readInto(std::string& buffer, std::int64_t room) {
        const std::size_t had = buffer.size();
        buffer.resize(had + static_cast<std::size_t>(room));
        ssize_t n;
        do n = ::read(fd_, buffer.data() + had, static_cast<std::size_t>(room));
        while (n < 0 && errno == EINTR);
        const int error = errno;
        buffer.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0) throw PosixError(error, path_);
        return n;
    }

    // After the last read, before the object is published.
    void requireUnchanged() const { requireSourceUnchanged(opened_, path_); }

private:
    std::string path_;
    OpenedSource opened_;
    int fd_ = -1;
};

// Hash and progress for the bytes just read (the tail of the buffer).
void took(const std::string& buffer, std::int64_t count, const HasherPtr& hasher, const ByteCallback& onBytes) {
    if (hasher) hasher->update(std::string_view(buffer).substr(buffer.size() - static_cast<std::size_t>(count)));
    if (onBytes) onBytes(count);
}

std::string completionBody(const std::vector<std::pair<std::int64_t, std::string>>& parts) {
    std::string body = "<CompleteMultipartUpload>";
    for (const auto& [number, etag] : parts) {
        body += "<Part><PartNumber>" + std::to_string(number) + "</PartNumber><ETag>";
        for (const char c : etag) {
            if (c == '&') body += "&amp;";
            else body += c;
        }
        body += "</ETag></Part>";
    }
    body += "</CompleteMultipartUpload>";
    return body;
}

}  // namespace

void S3FS::writeFile(std::string_view rel, const std::filesystem::path& src, std::int64_t size, std::int64_t,
                     const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) {
    const std::string key = objectKey(rel);
    if (size <= multipartThreshold_) putSingle(key, src, size, hasher, shouldCancel, onBytes);
    else putMultipart(key, src, size, hasher, shouldCancel, onBytes);
}

S3Response S3FS::performConditional(std::string_view method, const std::string& key, const QueryItems& query,
                                    std::string_view body, std::string_view requestName) const {
    const bool conditional = !conditional_->unsupported();
    const AWSV4::HeaderList condition{{"If-None-Match", "*"}};
    S3Response response = perform(signedRequest(method, key, query, body, conditional ? condition : AWSV4::HeaderList{}));
    if (conditional && rejectsConditionalHeader(response.status, response.body)) {
        noteConditionalUnsupported(requestName, response.status);
        response = perform(signedRequest(method, key, query, body, {}));
    }
    return response;
}

void S3FS::putSingle(const std::string& key, const std::filesystem::path& src, std::int64_t size,
                     const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) const {
    Source source(src, uncachedSourceReads_);
    if (cancelAsked(shouldCancel)) throw CopyCancelled();
    std::string body;
    if (size > 0) body.reserve(static_cast<std::size_t>(size));
    const std::int64_t chunk = std::max<std::int64_t>(partSize_, 1);
    for (;;) {
        // Up to the expected size no read reaches past the reserved room; past it the source
        // has grown and is refused below anyway.
        const std::int64_t left = size - static_cast<std::int64_t>(body.size());
        const std::int64_t n = source.readInto(body, left > 0 ? std::min(chunk, left) : chunk);
        if (n == 0) break;
        took(body, n, hasher, onBytes);
        if (cancelAsked(shouldCancel)) throw CopyCancelled();
    }
    const auto got = static_cast<std::int64_t>(body.size());
    if (got != size)
        throw S3Error("%@: the source gave %lld of %lld bytes (it changed or became unreadable during the upload), "
                      "not uploaded",
                      {Bidi::isolated(key), got, size});
    source.requireUnchanged();

    const S3Response response = performConditional("PUT", key, {}, body, "PUT");
    if (succeeded(response.status)) return;
    if (response.status == 409 || response.status == 412) throw S3Error(existingObjectText(key));
    throw S3Error("PUT %@ → HTTP %lld", {Bidi::isolated(key), statusOf(response)});
}

void S3FS::putMultipart(const std::string& key, const std::filesystem::path& src, std::int64_t size,
                        const HasherPtr& hasher, const CancelCheck& shouldCancel, const ByteCallback& onBytes) const {
    const auto pieceSize = partSize(size, partSize_);
    if (!pieceSize)
        throw S3Error("%@ is %lld bytes, over the 5 TiB largest object S3 accepts (10,000 parts of at most 5 GiB), "
                      "not uploaded",
                      {Bidi::isolated(key), size});
    Source source(src, uncachedSourceReads_);

    const S3Response created = perform(signedRequest("POST", key, {{"uploads", ""}}, std::string_view(), {}));
    const auto uploadId = succeeded(created.status) ? xmlElementText(created.body, "UploadId") : std::nullopt;
    if (!uploadId) throw S3Error("multipart initiate failed (HTTP %lld)", {statusOf(created)});

    try {
        std::vector<std::pair<std::int64_t, std::string>> parts;
        std::int64_t sent = 0;
        std::string buffer;
        buffer.reserve(static_cast<std::size_t>(*pieceSize));
        const auto sendPart = [&] {
            const auto number = static_cast<std::int64_t>(parts.size()) + 1;
            const S3Response answer = perform(signedRequest(
                "PUT", key, {{"partNumber", std::to_string(number)}, {"uploadId", *uploadId}}, buffer, {}));
            if (!succeeded(answer.status))
                throw S3Error("UploadPart %lld → HTTP %lld", {number, statusOf(answer)});
            parts.emplace_back(number, answer.header("ETag").value_or("\"part" + std::to_string(number) + "\""));
            sent += static_cast<std::int64_t>(buffer.size());
            buffer.clear();  // keeps its capacity: one part's memory for the whole upload
        };

        if (cancelAsked(shouldCancel)) throw CopyCancelled();
        for (;;) {
            const std::int64_t n = source.readInto(buffer, *pieceSize - static_cast<std::int64_t>(buffer.size()));
            if (n == 0) break;
            took(buffer, n, hasher, onBytes);
            if (static_cast<std::int64_t>(buffer.size()) == *pieceSize) sendPart();
            if (cancelAsked(shouldCancel)) throw CopyCancelled();
        }
        if (!buffer.empty() || parts.empty()) sendPart();
        if (sent != size)
            throw S3Error("%@: the source gave %lld of %lld bytes (it changed or became unreadable during the "
                          "upload), not completed",
                          {Bidi::isolated(key), sent, size});
        source.requireUnchanged();

        const std::string body = completionBody(parts);
        const S3Response done =
            performConditional("POST", key, {{"uploadId", *uploadId}}, body, "CompleteMultipartUpload");
        if (done.status == 409 || done.status == 412 ||
            (done.status == 200 && xmlElementText(done.body, "Code") == "PreconditionFailed"))
            throw S3Error(existingObjectText(key));
        if (!succeeded(done.status)) throw S3Error("CompleteMultipartUpload → HTTP %lld", {statusOf(done)});
        const std::string_view text = Utf8::isValid(done.body) ? std::string_view(done.body) : std::string_view();
        // Some S3-compatible stores name the element CompleteMultipartUploadResponse.
        if (text.find("<CompleteMultipartUploadResult") == std::string_view::npos &&
            text.find("<CompleteMultipartUploadResponse") == std::string_view::npos) {
            if (text.find("<Error>") != std::string_view::npos) {
                const auto message = xmlElementText(done.body, "Message");
                throw S3Error("CompleteMultipartUpload returned an error inside HTTP 200: %@%@",
                              {xmlElementText(done.body, "Code").value_or("unknown"),
                               message ? ": " + *message : std::string()});
            }
            throw S3Error("CompleteMultipartUpload returned HTTP 200 without a completion result (%lld bytes), not "
                          "treated as delivered",
                          {static_cast<std::int64_t>(done.body.size())});
        }

        const S3Response confirmed = perform(signedRequest("HEAD", key, {}, std::nullopt, {}));
        if (confirmed.status != 200)
            throw S3Error("%@: after completion the store reports HTTP %lld, not the %lld bytes sent",
                          {Bidi::isolated(key), statusOf(confirmed), sent});
        const auto lengthText = confirmed.header("Content-Length");
        std::optional<std::int64_t> stored;
        if (lengthText) {
            std::int64_t value = 0;
            const std::string_view digits = std::string_view(*lengthText);
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (ec == std::errc() && end == digits.data() + digits.size()) stored = value;
        }
        if (!stored)
            throw S3Error("%@: after completion the store reports no bytes, not the %lld bytes sent",
                          {Bidi::isolated(key), sent});
        if (*stored != size)
            throw S3Error("%@: after completion the store reports %lld bytes, not the %lld bytes sent",
                          {Bidi::isolated(key), *stored, sent});
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const auto abortText = abortMultipart(key, *uploadId);
        if (!abortText) throw;
        try {
            std::rethrow_exception(failure);
        } catch (const CopyCancelled&) {
            const std::string line = "S3: canceled upload of " + key + " could not be aborted (" +
                                     abortText->english() +
                                     "); its parts remain in the bucket until a lifecycle rule removes them\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
            // A cancel stays a cancel, so the leftover parts are told with the transfer instead.
            warnings_->add(EngineText(
                "canceled upload of %@ could not be aborted (%@); its parts remain in the bucket until a lifecycle "
                "rule removes them",
                {Bidi::isolated(key), *abortText}));
            throw;
        } catch (const std::exception& error) {
            throw S3Error("%@. The unfinished upload could not be aborted either (%@); its parts remain in the "
                          "bucket until a lifecycle rule removes them",
                          {EngineText::fromError(error), *abortText});
        }
    }
}

std::optional<EngineText> S3FS::abortMultipart(const std::string& key, const std::string& uploadId) const {
    try {
        const S3Response response = perform(signedRequest("DELETE", key, {{"uploadId", uploadId}}, std::nullopt, {}));
        if (succeeded(response.status) || response.status == 404) return std::nullopt;
        return EngineText("AbortMultipartUpload → HTTP %lld", {statusOf(response)});
    } catch (const std::exception& error) {
        return EngineText("AbortMultipartUpload failed: %@", {EngineText::fromError(error)});
    }
}

DataWrite S3FS::writeData(std::string_view rel, std::string_view bytes) {
    try {
        const std::string key = objectKey(rel);
        const S3Response response = perform(signedRequest("PUT", key, {}, bytes, {}));
        if (succeeded(response.status)) return DataWrite::stored();
        return DataWrite::failed(EngineText("PUT %@ → HTTP %lld", {Bidi::isolated(key), statusOf(response)}));
    } catch (const std::exception& error) {
        return DataWrite::failed(EngineText::fromError(error));
    }
}

}  // namespace marlox
