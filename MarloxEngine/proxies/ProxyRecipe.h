#pragma once
// What an editorial proxy is: codec, size and whether the clip's look is baked in, as the user
// chooses it and as the settings keep it (inside proxy presets, and as the current choice).
// Immutable values; any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace marlox {

struct ProxyRecipe {
    class Codec {
    public:
        enum Value : std::uint8_t { proresProxy, proresLT, h264, hevc };

        constexpr Codec(Value v) : value_(v) {}
        constexpr Value value() const { return value_; }
        friend constexpr bool operator==(Codec a, Codec b) { return a.value_ == b.value_; }

        static constexpr std::array<Codec, 4> allCases() { return {proresProxy, proresLT, h264, hevc}; }
        // The stable name kept in settings and JSON.
        std::string_view rawValue() const;
        static std::optional<Codec> fromRawValue(std::string_view stored);
        // A product name, the same in every language.
        std::string_view displayName() const;
        // Assumed picture data rate per million output pixels, in bits per second.
        double bitsPerMegapixelSecond() const;

    private:
        Value value_;
    };

    Codec codec = Codec::proresProxy;
    std::optional<std::int64_t> longestEdge;  // pixels; none keeps the clip's native size
    bool bakeLook = true;

    static constexpr std::string_view containerExtension = "mov";
    static constexpr std::array<std::int64_t, 2> sizePresets{1920, 1280};

    friend bool operator==(const ProxyRecipe&, const ProxyRecipe&) = default;

    // {"codec", "longestEdge" (only when set), "bakeLook"}.
    nlohmann::ordered_json toJson() const;
    // "codec" (a known name) and "bakeLook" required; a missing or null "longestEdge" is native size.
    static std::optional<ProxyRecipe> fromJson(const nlohmann::json& json);
};

}  // namespace marlox
