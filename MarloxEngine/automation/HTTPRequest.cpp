#include "automation/HTTPRequest.h"

#include <charconv>
#include <vector>

#include <fmt/format.h>
#include <unicode/locid.h>

#include "base/Utf8.h"
#include "text/UnicodeText.h"

namespace marlox {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

using Result = HTTPRequest::ParseResult;

Result malformed(std::string message) { return Result{Result::Kind::malformed, {}, std::move(message)}; }

// Reads a header section (without its CR LF CR LF). On success the result is `complete` with
// method, target and headers set, and `length` holds the body length.
Result readHead(std::string_view head, std::int64_t& length) {
    if (!Utf8::isValid(head)) return malformed("request headers are not UTF-8");
    std::vector<std::string_view> lines;
    for (;;) {
        const auto end = head.find("\r\n");
        lines.push_back(head.substr(0, end));
        if (end == std::string_view::npos) break;
        head.remove_prefix(end + 2);
    }

    std::vector<std::string_view> words;
    std::string_view requestLine = lines.front();
    while (!requestLine.empty()) {
        const auto space = requestLine.find(' ');
        if (space != 0) words.push_back(requestLine.substr(0, space));
        if (space == std::string_view::npos) break;
        requestLine.remove_prefix(space + 1);
    }
    if (words.size() < 2) return malformed("malformed request line");

    HTTPRequest request;
    request.method = UnicodeText::uppercased(words[0], icu::Locale::getRoot());
    request.target = std::string(words[1]);
    std::vector<std::string> lengths;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto line = lines[i];
        const auto colon = line.find(':');
        if (line.empty() || colon == std::string_view::npos) continue;
        std::string name = UnicodeText::lowercased(UnicodeText::trimHorizontal(line.substr(0, colon)));
        std::string value = UnicodeText::trimHorizontal(line.substr(colon + 1));
        if (name == "content-length") lengths.push_back(value);
        request.headers[std::move(name)] = std::move(value);
    }

    if (const auto te = request.headers.find("transfer-encoding"); te != request.headers.end())
        return Result{Result::Kind::lengthRequired, {},
                      "Transfer-Encoding '" + te->second + "' is not supported — send the body with a Content-Length"};

    for (const auto& value : lengths) {
        if (value == lengths.front()) continue;
        std::string quoted;
        for (const auto& v : lengths) quoted += (quoted.empty() ? "'" : ", '") + v + "'";
        return malformed(fmt::format("the request carries {} Content-Length headers that disagree ({}), so its body "
                                     "could be framed more than one way",
                                     lengths.size(), quoted));
    }

    length = 0;
    if (const auto cl = request.headers.find("content-length"); cl != request.headers.end()) {
        const std::string& value = cl->second;
        bool digits = !value.empty();
        for (char c : value) digits = digits && c >= '0' && c <= '9';
        std::int64_t parsed = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (!digits || ec != std::errc() || end != value.data() + value.size())
            return malformed("Content-Length '" + value + "' is not a non-negative integer");
        length = parsed;
    }
    return Result{Result::Kind::complete, std::move(request), {}};
}

}  // namespace

HTTPRequest::ParseResult HTTPRequest::parse(std::string_view buffer) {
    const auto end = buffer.find(kHeaderEnd);
    if (end == std::string_view::npos) return Result::needMore();
    std::int64_t length = 0;
    Result head = readHead(buffer.substr(0, end), length);
    if (head.kind != Result::Kind::complete) return head;
    const auto body = buffer.substr(end + kHeaderEnd.size());
    if (static_cast<std::uint64_t>(body.size()) < static_cast<std::uint64_t>(length)) return Result::needMore();
    head.request.body = std::string(body.substr(0, static_cast<std::size_t>(length)));
    return head;
}

HTTPRequestFramer::Outcome HTTPRequestFramer::append(std::string_view chunk) {
    using Kind = Outcome::Kind;
    if (buffer_.size() + chunk.size() > maxRequestBytes) return Outcome{Kind::tooLarge, {}, "request too large"};
    buffer_.append(chunk);

    if (!bodyStart_) {
        // The end marker may straddle the old and the new bytes: look back three bytes.
        const std::size_t from = scanned_ >= kHeaderEnd.size() - 1 ? scanned_ - (kHeaderEnd.size() - 1) : 0;
        const auto end = std::string_view(buffer_).find(kHeaderEnd, from);
        scanned_ = buffer_.size();
        if (end == std::string_view::npos) return Outcome{};
        bodyStart_ = end + kHeaderEnd.size();
        head_ = readHead(std::string_view(buffer_).substr(0, end), bodyLength_);
    }
    switch (head_->kind) {
    case HTTPRequest::ParseResult::Kind::malformed: return Outcome{Kind::malformed, {}, head_->message};
    case HTTPRequest::ParseResult::Kind::lengthRequired: return Outcome{Kind::lengthRequired, {}, head_->message};
    default: break;
    }
    const std::size_t have = buffer_.size() - *bodyStart_;
    if (static_cast<std::uint64_t>(have) < static_cast<std::uint64_t>(bodyLength_)) return Outcome{};
    HTTPRequest request = head_->request;
    request.body = buffer_.substr(*bodyStart_, static_cast<std::size_t>(bodyLength_));
    return Outcome{Kind::complete, std::move(request), {}};
}

}  // namespace marlox
