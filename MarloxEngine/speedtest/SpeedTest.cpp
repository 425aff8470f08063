#include "speedtest/SpeedTest.h"

#include <array>
#include <utility>

#include "base/JsonRead.h"

namespace marlox::SpeedTest {
namespace {

template <class E, std::size_t N>
std::optional<E> fromRaw(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view raw) {
    for (const auto& [value, name] : table)
        if (name == raw) return value;
    return std::nullopt;
}

constexpr std::array<std::pair<Completion, std::string_view>, 3> completions{
    {{Completion::completed, "completed"}, {Completion::canceled, "canceled"}, {Completion::failed, "failed"}}};
constexpr std::array<std::pair<WriteStop, std::string_view>, 3> writeStops{{{WriteStop::cacheCliffAndTail, "cacheCliffAndTail"},
                                                                           {WriteStop::timeLimit, "timeLimit"},
                                                                           {WriteStop::sizeLimit, "sizeLimit"}}};
constexpr std::array<std::pair<Length::Kind, std::string_view>, 4> lengthKinds{{{Length::Kind::quick, "quick"},
                                                                               {Length::Kind::thorough, "thorough"},
                                                                               {Length::Kind::customBytes, "customBytes"},
                                                                               {Length::Kind::customSeconds, "customSeconds"}}};

}  // namespace

std::string_view rawValue(Completion completion) {
    for (const auto& [value, name] : completions)
        if (value == completion) return name;
    return {};
}

std::optional<Completion> completion(std::string_view raw) { return fromRaw(completions, raw); }
std::optional<WriteStop> writeStop(std::string_view raw) { return fromRaw(writeStops, raw); }

std::optional<Length> Length::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    std::optional<Length::Kind> kind;
    const nlohmann::json* payload = nullptr;
    for (const auto& [k, name] : lengthKinds) {
        const auto it = json.find(name);
        if (it == json.end()) continue;
        if (kind) return std::nullopt;  // more than one case
        kind = k;
        payload = &*it;
    }
    if (!kind || !payload->is_object()) return std::nullopt;
    Length length;
    length.kind = *kind;
    JsonRead::Members in(*payload);
    if (*kind == Kind::customBytes) length.bytes = in.int64("_0");
    if (*kind == Kind::customSeconds) length.seconds = in.number("_0");
    if (!in.ok()) return std::nullopt;
    return length;
}

}  // namespace marlox::SpeedTest
