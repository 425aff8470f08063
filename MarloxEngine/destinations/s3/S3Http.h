#pragma once
// The HTTP client under bucket destinations: one synchronous request at a time per calling
// thread, through libcurl. The session is shared by every bucket of the process; each thread
// that sends keeps its own curl handle (and so its own open connections) for its whole life.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "destinations/s3/AWSV4.h"
#include "text/EngineText.h"

namespace marlox {

struct S3Request {
    std::string method;
    std::string url;
    // Sent in this order, exactly as given (Host included when the caller sets it).
    AWSV4::HeaderList headers;
    // Not owned: the caller keeps the bytes alive until the request returns.
    std::optional<std::string_view> body;
    // Idle limit: the request fails when no byte has moved for this long, however long the
    // whole transfer takes. Also bounds connecting.
    long timeoutSeconds = 60;
};

struct S3Response {
    long status = 0;
    AWSV4::HeaderList headers;  // of the final response, names as received
    std::string body;           // empty when the caller took the body as it arrived

    // The first header of that name, letter case ignored.
    std::optional<std::string> header(std::string_view name) const;
};

// The request never got an HTTP answer: no connection, time-out, TLS failure. Carries curl's
// own wording, which passes to the user unchanged.
class S3TransportError : public std::exception, public EngineTextError {
public:
    S3TransportError(int curlCode, std::string message);
    int curlCode() const { return code_; }
    EngineText engineText() const override { return EngineText::verbatim(message_); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int code_;
    std::string message_;
};

// Receives the body in pieces as they arrive; `head` already holds the status and headers.
using S3BodySink = std::function<void(const S3Response& head, std::string_view bytes)>;

// Shareable across threads; holds no per-request state.
class S3Session {
public:
    // The process's session.
    static std::shared_ptr<const S3Session> shared();

    // Sends one request and blocks until it ends. With a sink the body goes to it and the
    // answer's body stays empty. Throws S3TransportError; a status of 0 means the peer did
    // not answer in HTTP.
    S3Response send(const S3Request& request, const S3BodySink* sink = nullptr) const;
};

}  // namespace marlox
