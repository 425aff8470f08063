#include "destinations/s3/S3Http.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "base/AsciiText.h"

namespace marlox {
namespace {

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle per thread, reused so that its connections stay open between requests.
class ThreadHandle {
public:
    ThreadHandle() {
        initialiseCurl();
        handle_ = curl_easy_init();
    }
    ~ThreadHandle() {
        if (handle_) curl_easy_cleanup(handle_);
    }
    ThreadHandle(const ThreadHandle&) = delete;
    ThreadHandle& operator=(const ThreadHandle&) = delete;
    CURL* get() const { return handle_; }

private:
    CURL* handle_ = nullptr;
};

struct Exchange {
    std::string_view upload;  // bytes still to send
    S3Response response;
    const S3BodySink* sink = nullptr;
    CURL* handle = nullptr;
};

std::size_t readBody(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t n = std::min(size * count, exchange.upload.size());
    std::memcpy(buffer, exchange.upload.data(), n);
    exchange.upload.remove_prefix(n);
    return n;
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view bytes(data, size * count);
    if (exchange.sink) {
        curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &exchange.response.status);
        (*exchange.sink)(exchange.response, bytes);
    } else {
        exchange.response.body.append(bytes);
    }
    return bytes.size();
}

std::size_t takeHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    // A new status line starts a new response (after "100 Continue", for one).
    if (line.starts_with("HTTP/")) {
        exchange.response.headers.clear();
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        exchange.response.headers.emplace_back(std::string(AsciiText::trimmingWhitespace(line.substr(0, colon))),
                                               std::string(AsciiText::trimmingWhitespace(line.substr(colon + 1))));
    }
    return line.size();
}

}  // namespace

std::optional<std::string> S3Response::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (AsciiText::equalIgnoringCase(key, name)) return value;
    return std::nullopt;
}

S3TransportError::S3TransportError(int curlCode, std::string message) : code_(curlCode), message_(std::move(message)) {}

std::shared_ptr<const S3Session> S3Session::shared() {
    static const auto session = std::make_shared<const S3Session>();
    return session;
}

S3Response S3Session::send(const S3Request& request, const S3BodySink* sink) const {
    thread_local ThreadHandle threadHandle;
    CURL* const curl = threadHandle.get();
    if (!curl) throw S3TransportError(CURLE_FAILED_INIT, "the HTTP client could not be started");
    curl_easy_reset(curl);

    Exchange exchange;
    exchange.sink = sink;
    exchange.handle = curl;
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Object keys keep "." and ".." pieces; the signature covers the path exactly as sent.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);

    if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.body) {
        exchange.upload = *request.body;
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &exchange);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        if (request.method != "PUT") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers)
        headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
    // The body is signed and sent at once; waiting for "100 Continue" would only cost a round trip.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    // Drop the pointers to this frame before the handle outlives it.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    if (code != CURLE_OK) {
        const std::string detail = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        throw S3TransportError(
            code, fmt::format("{} (curl error {})", AsciiText::trimmingWhitespace(detail), static_cast<int>(code)));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &exchange.response.status);
    return std::move(exchange.response);
}

}  // namespace marlox
