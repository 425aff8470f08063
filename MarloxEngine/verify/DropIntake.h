#pragma once
// Whether items dropped on the verification, restore and proxies tools, or a hash list opened
// from the file manager, can be taken, with one sentence when they cannot. Reads nothing but
// existence, kind, name and extension (and an accepted timeline's text on request). Any thread.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace marlox::DropIntake {

// An accepted value, or the one sentence (application language) saying why nothing was done.
template <class Value>
class Answer {
public:
    static Answer accept(Value value) { return Answer(std::in_place_index<0>, std::move(value)); }
    static Answer refuse(std::string sentence) { return Answer(std::in_place_index<1>, std::move(sentence)); }
    const Value* value() const { return std::get_if<0>(&state_); }
    const std::string* refusal() const { return std::get_if<1>(&state_); }
    friend bool operator==(const Answer&, const Answer&) = default;

private:
    template <std::size_t I, class T>
    Answer(std::in_place_index_t<I> index, T&& payload) : state_(index, std::forward<T>(payload)) {}
    std::variant<Value, std::string> state_;
};

struct VerifyTarget {
    enum class Kind { folder, record, loneFile };
    Kind kind = Kind::folder;
    std::filesystem::path url;
    friend bool operator==(const VerifyTarget&, const VerifyTarget&) = default;
};

// Dropped items arrive as URL texts ("file:///…"); anything that is not a file URL is nothing usable.
inline constexpr std::array<std::string_view, 4> timelineExtensions{"edl", "fcpxml", "fcpxmld", "xml"};

Answer<VerifyTarget> verify(const std::vector<std::string>& items);
Answer<VerifyTarget> finderOpen(const std::string& item);
Answer<std::filesystem::path> timeline(const std::vector<std::string>& items);
// UTF-8, else ISO Latin 1; none when the file cannot be read.
std::optional<std::string> timelineText(const std::filesystem::path& timeline);
Answer<std::filesystem::path> proxiesFolder(const std::vector<std::string>& items);
// The path of a file URL ("file://" with an empty or "localhost" host, percent-escapes undone);
// none for anything else.
std::optional<std::filesystem::path> filePath(std::string_view url);

}  // namespace marlox::DropIntake
