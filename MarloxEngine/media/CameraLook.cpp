#include "media/CameraLook.h"

#include <array>

#include "base/Overloaded.h"

namespace marlox {
namespace {

constexpr std::array<std::pair<BuiltinLook, std::string_view>, 6> rawValues{{
    {BuiltinLook::sonySLog3, "sonySLog3"},
    {BuiltinLook::arriLogC3, "arriLogC3"},
    {BuiltinLook::panasonicVLog, "panasonicVLog"},
    {BuiltinLook::canonCLog3, "canonCLog3"},
    {BuiltinLook::redLog3G10, "redLog3G10"},
    {BuiltinLook::blackmagicGen5, "blackmagicGen5"},
}};

}  // namespace

std::string_view rawValue(BuiltinLook look) {
    for (const auto& [candidate, raw] : rawValues)
        if (candidate == look) return raw;
    return {};
}

std::optional<BuiltinLook> builtinLookFromRawValue(std::string_view raw) {
    for (const auto& [look, candidate] : rawValues)
        if (candidate == raw) return look;
    return std::nullopt;
}

std::string CameraLook::persistID() const {
    return std::visit(Overloaded{[](const Builtin& b) { return std::string(rawValue(b.look)); },
                                 [](const CustomCube&) { return std::string("custom"); },
                                 [](const None&) { return std::string("none"); },
                                 [](const Auto&) { return std::string("auto"); },
                                 [](const Aces&) { return std::string("aces"); }},
                      value);
}

}  // namespace marlox
