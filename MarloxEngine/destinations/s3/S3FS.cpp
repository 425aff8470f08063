#include "destinations/s3/S3FS.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "base/AsciiText.h"
#include "base/Utf8.h"
#include "text/Bidi.h"

namespace marlox {
namespace {

// A decimal signed 64-bit integer: an optional sign, then digits only.
std::optional<std::int64_t> decimal(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::variant<S3Endpoint, S3Error> resolveEndpoint(const S3Config& config) {
    if (config.endpoint && !config.endpoint->empty()) return S3Endpoint::parse(*config.endpoint);
    if (config.region == "us-east-1") return S3Endpoint("https", "s3.amazonaws.com");
    return S3Endpoint("https", "s3." + config.region + ".amazonaws.com");
}

// Whether curl can make a URL of the address, as it will when sending.
bool formsURL(const std::string& address) {
    CURLU* url = curl_url();
    if (!url) return false;
    const bool ok = curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_PATH_AS_IS) == CURLUE_OK;
    curl_url_cleanup(url);
    return ok;
}

}  // namespace

bool ConditionalWriteSupport::unsupported() const {
    std::lock_guard guard(lock_);
    return unsupported_;
}

bool ConditionalWriteSupport::markUnsupported() {
    std::lock_guard guard(lock_);
    if (unsupported_) return false;
    unsupported_ = true;
    return true;
}

void S3Warnings::add(EngineText text) {
    std::lock_guard guard(lock_);
    if (std::find(lines_.begin(), lines_.end(), text) == lines_.end()) lines_.push_back(std::move(text));
}

std::vector<EngineText> S3Warnings::lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

S3FS::S3FS(S3Config config, std::string secret, std::shared_ptr<const S3Session> session,
           std::int64_t multipartThreshold, std::int64_t partSize, Clock clock, bool uncachedSourceReads)
    : config_(std::move(config)),
      secret_(std::move(secret)),
      session_(session ? std::move(session) : S3Session::shared()),
      multipartThreshold_(multipartThreshold),
      partSize_(partSize),
      clock_(clock ? std::move(clock) : Clock([] { return Moment(std::chrono::system_clock::now()); })),
      endpoint_(resolveEndpoint(config_)),
      uncachedSourceReads_(uncachedSourceReads),
      conditional_(std::make_shared<ConditionalWriteSupport>()),
      warnings_(std::make_shared<S3Warnings>()) {}

std::optional<std::int64_t> S3FS::partSize(std::int64_t objectSize, std::int64_t preferred) {
    if (objectSize > maxObjectBytes) return std::nullopt;
    const std::int64_t size = std::max<std::int64_t>(objectSize, 0);
    std::int64_t need = (size + maxParts - 1) / maxParts;
    if (preferred > need) need = preferred;
    if (need <= minPartBytes) return minPartBytes;
    constexpr std::int64_t mib = 1 << 20;
    if (need > maxPartBytes) return std::nullopt;  // also keeps the rounding below from overflowing
    const std::int64_t rounded = (need + mib - 1) / mib * mib;
    if (rounded > maxPartBytes) return std::nullopt;
    return rounded;
}

std::string S3FS::objectKey(std::string_view rel) const {
    const std::string prefix = normalizeKey(config_.prefix);
    if (rel.empty()) return prefix;
    if (rel.front() == '/' || rel.back() == '/' || rel.find("//") != std::string_view::npos)
        throw S3Error("no object can be named after “%@”: it has an empty part (two “/” in a row, or one at its start "
                      "or end), and the key made of it would not be the one a reader of that path expects",
                      {Bidi::isolated(rel)});
    return prefix.empty() ? std::string(rel) : prefix + "/" + std::string(rel);
}

std::string S3FS::folderKey(std::string_view dirRel) const {
    while (!dirRel.empty() && dirRel.back() == '/') dirRel.remove_suffix(1);
    return objectKey(dirRel);
}

S3Request S3FS::signedRequest(std::string_view method, std::string_view key, const QueryItems& query,
                              std::optional<std::string_view> body, const AWSV4::HeaderList& headers) const {
    if (const auto* refusal = std::get_if<S3Error>(&endpoint_))
        throw S3Error("The S3 endpoint for this bucket was refused: %@", {refusal->message()});
    const auto& endpoint = std::get<S3Endpoint>(endpoint_);

    const AWSV4::DateStrings dates = AWSV4::dateStrings(clock_());

    std::string path = "/" + config_.bucket;
    // Every byte of the key counts: S3 keeps "a//b" and "a/b" apart, so nothing is folded.
    if (!key.empty()) path += "/" + AWSV4::uriEncode(key, false);

    const std::string canonicalQuery = AWSV4::canonicalQuery(query);

    const std::string payloadHash = AWSV4::sha256Hex(body.value_or(std::string_view()));
    const std::string hostHeader = endpoint.hostHeader();
    AWSV4::HeaderList signedHeaders{{"host", hostHeader}, {"x-amz-content-sha256", payloadHash},
                                    {"x-amz-date", dates.amzDate}};
    signedHeaders.insert(signedHeaders.end(), headers.begin(), headers.end());
    const AWSV4::Signed signature =
        AWSV4::sign(method, path, canonicalQuery, signedHeaders, payloadHash, config_.accessKeyId, secret_,
                    config_.region, "s3", dates.amzDate, dates.dateStamp);

    std::string address = endpoint.scheme + "://" + hostHeader + path;
    if (!canonicalQuery.empty()) address += "?" + canonicalQuery;
    if (!formsURL(address))
        throw S3Error("The S3 request address could not be formed for %@", {Bidi::isolated(endpoint.origin())});

    S3Request request;
    request.method = std::string(method);
    request.url = std::move(address);
    request.body = body;
    request.timeoutSeconds = 60;
    // Host is given by hand so that what is sent is exactly what was signed.
    request.headers = {{"Host", hostHeader},
                       {"x-amz-date", dates.amzDate},
                       {"x-amz-content-sha256", payloadHash},
                       {"Authorization", signature.authorization}};
    request.headers.insert(request.headers.end(), headers.begin(), headers.end());
    return request;
}

S3Response S3FS::perform(const S3Request& request, const S3BodySink* sink) const {
    S3Response response = session_->send(request, sink);
    if (response.status <= 0) throw S3Error("no HTTP response", {});
    return response;
}

std::optional<DestStat> S3FS::statChecked(std::string_view rel) {
    const std::string key = objectKey(rel);
    const S3Response response = perform(signedRequest("HEAD", key, {}, std::nullopt, {}));
    if (response.status == 404) return std::nullopt;
    if (response.status != 200)
        throw S3Error("HEAD %@ → HTTP %lld: the store would not say whether an object is already there",
                      {Bidi::isolated(key), static_cast<std::int64_t>(response.status)});
    const auto length = response.header("Content-Length");
    const auto size = length ? decimal(*length) : std::nullopt;
    return DestStat{size.value_or(-1), -1, true};
}

std::optional<DestStat> S3FS::stat(std::string_view rel) {
    try {
        return statChecked(rel);
    } catch (...) {
        return std::nullopt;
    }
}

bool S3FS::exists(std::string_view rel) { return stat(rel).has_value(); }

bool S3FS::prefixHasObjects(std::string_view rel) const {
    const std::string key = folderKey(rel);
    S3Request request = signedRequest("GET", "", {{"list-type", "2"}, {"max-keys", "1"}, {"prefix", key.empty() ? "" : key + "/"}},
                                      std::nullopt, {});
    request.timeoutSeconds = 30;
    const S3Response response = perform(request);
    if (response.status < 200 || response.status > 299)
        throw S3Error("listing the bucket answered HTTP %lld", {static_cast<std::int64_t>(response.status)});
    const std::string_view text = Utf8::isValid(response.body) ? std::string_view(response.body) : std::string_view();
    if (text.find("<ListBucketResult") == std::string_view::npos)
        throw S3Error("listing the bucket returned something that is not a listing", {});
    if (const auto count = xmlElementText(text, "KeyCount"))
        if (const auto n = decimal(*count)) return *n > 0;
    return text.find("<Contents>") != std::string_view::npos;
}

bool S3FS::rejectsConditionalHeader(long status, std::string_view body) {
    if (status == 501) return true;
    if (status < 400 || status > 499 || status == 409 || status == 412) return false;
    return xmlElementText(body, "Code") == "NotImplemented";
}

void S3FS::noteConditionalUnsupported(std::string_view request, long status) const {
    if (!conditional_->markUnsupported()) return;
    const std::string line = "S3: " + config_.bucket + " answered HTTP " + std::to_string(status) + " to a conditional " +
                             std::string(request) +
                             " (If-None-Match), so this endpoint does not support it; uploads to it fall back to a "
                             "plain write that can replace an object put at the same key between the check and the "
                             "write\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // Losing the protection matters to whoever reads the transfer, not only to a log reader.
    warnings_->add(EngineText(
        "%@ answered HTTP %lld to a conditional %@ (If-None-Match), so this endpoint does not support it; uploads to "
        "it fall back to a plain write that can replace an object put at the same key between the check and the write",
        {Bidi::isolated(config_.bucket), static_cast<std::int64_t>(status), std::string(request)}));
}

EngineText S3FS::existingObjectText(std::string_view key) {
    const EngineText reason("a file appeared at that path while this one was being written; it was left in place", {});
    return EngineText("cannot put %@ into place: %@", {Bidi::isolated(key), reason});
}

std::optional<std::string> S3FS::xmlElementText(std::string_view body, std::string_view tag) {
    if (!Utf8::isValid(body)) return std::nullopt;
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const auto start = body.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const auto from = start + open.size();
    const auto end = body.find(close, from);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(AsciiText::trimmingWhitespace(body.substr(from, end - from)));
}

bool S3FS::contentRangeMatches(std::string_view value, std::int64_t start, std::int64_t end) {
    const std::string_view text = AsciiText::trimmingSpacesAndTabs(value);
    if (text.size() < 6) return false;
    if (!AsciiText::equalIgnoringCase(text.substr(0, 6), "bytes ")) return false;
    const std::string_view rest = text.substr(6);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view range = AsciiText::trimmingSpacesAndTabs(rest.substr(0, slash));
    const auto dash = range.find('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view first = range.substr(0, dash), last = range.substr(dash + 1);
    // Signed: an optional leading sign, then digits (from_chars takes "-" but not "+").
    const auto read = [](std::string_view s) -> std::optional<std::int64_t> {
        if (s.empty()) return std::nullopt;
        const std::string_view digits = (s.front() == '+' || s.front() == '-') ? s.substr(1) : s;
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return decimal(s);
    };
    const auto a = read(first), b = read(last);
    return a && b && *a == start && *b == end;
}

std::string S3FS::displayPath(std::string_view dirRel) const {
    std::string key;
    try {
        key = folderKey(dirRel);
    } catch (const S3Error&) {
        // Shown as it is; writing under it is refused with the reason.
        const std::string prefix = normalizeKey(config_.prefix);
        key = prefix.empty() ? std::string(dirRel) : prefix + "/" + std::string(dirRel);
    }
    return "s3://" + config_.bucket + (key.empty() ? "" : "/" + key);
}

std::shared_ptr<DestinationFS> S3FS::withUncachedSourceReads() {
    auto copy = std::make_shared<S3FS>(config_, secret_, session_, multipartThreshold_, partSize_, clock_, true);
    // The new value starts its own conditional-write memory, but what it learns is still
    // shown with this transfer.
    copy->warnings_ = warnings_;
    return copy;
}

Fingerprint::WriteOutcome S3FS::writeFingerprint(std::string_view, ChecksumKind, std::string_view, CopyMode) {
    return Fingerprint::WriteOutcome::notApplicable(EngineText(
        "an S3 destination holds no extended attributes, so per-file fingerprints are not written to it. Object "
        "metadata could carry them and deliberately does not (it would mean a second server-side copy of every "
        "object). The checksum list and the MHL records are written to the bucket exactly as before.",
        {}));
}

}  // namespace marlox
