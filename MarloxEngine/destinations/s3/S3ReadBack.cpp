// Proof of an uploaded object: its bytes fetched back in ranges and hashed as they arrive.
#include "destinations/s3/S3FS.h"
#include "text/Bidi.h"

namespace marlox {

std::string S3FS::readBackHash(std::string_view rel, HashAlgorithm algo) {
    const std::string key = objectKey(rel);
    const std::string shown = Bidi::isolated(rel);
    const auto stat = statChecked(rel);
    if (!stat || stat->size < 0)
        throw S3Error("HEAD %@ failed: refusing to verify an object of unknown length", {shown});
    const std::int64_t size = stat->size;
    const HasherPtr hasher = Hashing::makeHasher(algo);
    const std::int64_t step = std::max<std::int64_t>(partSize_, 1);

    std::int64_t offset = 0;
    while (offset < size) {
        const std::int64_t last = std::min(size, offset + step) - 1;
        S3Request request = signedRequest("GET", key, {}, std::nullopt, {});
        // Added after signing, so it is not among the signed headers.
        request.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-" + std::to_string(last));

        // Bytes go to the hasher as they arrive, so neither a range nor a store that ignores
        // Range and sends the whole object is ever held in memory. A failure below throws the
        // hasher away, so bytes fed before a refusal never reach a digest.
        std::int64_t received = 0;
        const bool wholeObjectAllowed = offset == 0;
        const S3BodySink sink = [&](const S3Response& head, std::string_view bytes) {
            received += static_cast<std::int64_t>(bytes.size());
            if (head.status == 206 || (head.status == 200 && wholeObjectAllowed && received <= size))
                hasher->update(bytes);
        };
        const S3Response response = perform(request, &sink);

        if (response.status == 206) {
            const std::int64_t expected = last - offset + 1;
            if (received != expected)
                throw S3Error("GET %@ bytes %lld-%lld → %lld of %lld bytes (short range)",
                              {shown, offset, last, received, expected});
            if (const auto range = response.header("Content-Range"); range && !contentRangeMatches(*range, offset, last))
                throw S3Error("GET %@ bytes %lld-%lld → out-of-order range '%@'", {shown, offset, last, *range});
            offset += received;
        } else if (response.status == 200) {
            if (!wholeObjectAllowed || received != size)
                throw S3Error("GET %@ ignored Range at offset %lld and returned %lld bytes of %lld: cannot verify",
                              {shown, offset, received, size});
            break;
        } else {
            throw S3Error("GET %@ bytes %lld-%lld → HTTP %lld",
                          {shown, offset, last, static_cast<std::int64_t>(response.status)});
        }
    }
    return hasher->finalizeHex();
}

}  // namespace marlox
