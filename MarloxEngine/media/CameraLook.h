#pragma once
// The look camera frames are shown through, as the settings choose it by a short text id.
// Values; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "media/CubeLUT.h"

namespace marlox {

// The built-in Log to Rec.709 conversions; the raw value is the case name.
enum class BuiltinLook { sonySLog3, arriLogC3, panasonicVLog, canonCLog3, redLog3G10, blackmagicGen5 };

std::string_view rawValue(BuiltinLook look);
// Exact (case-sensitive) match of a raw value.
std::optional<BuiltinLook> builtinLookFromRawValue(std::string_view raw);

struct CameraLook {
    struct Builtin {
        BuiltinLook look;
        friend bool operator==(const Builtin&, const Builtin&) = default;
    };
    // A person's .cube file: the name shown for it and its table.
    struct CustomCube {
        std::string name;
        CubeLUT lut;
        friend bool operator==(const CustomCube&, const CustomCube&) = default;
    };
    struct None {
        friend bool operator==(const None&, const None&) = default;
    };
    // The built-in look a clip's own metadata points to, chosen per clip.
    struct Auto {
        friend bool operator==(const Auto&, const Auto&) = default;
    };
    struct Aces {
        friend bool operator==(const Aces&, const Aces&) = default;
    };

    std::variant<Builtin, CustomCube, None, Auto, Aces> value;

    // The text stored in the settings: the built-in's raw value, "custom", "none", "auto", "aces".
    std::string persistID() const;
    friend bool operator==(const CameraLook&, const CameraLook&) = default;
};

}  // namespace marlox
