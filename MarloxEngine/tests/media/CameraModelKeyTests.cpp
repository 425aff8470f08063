#include "media/CameraModelKey.h"

#include <gtest/gtest.h>

namespace marlox {
namespace {

TEST(CameraModelKey, KeysAndDisplayNames) {
    using O = std::optional<std::string>;
    struct Case {
        O make, model, key, name;
    };
    const Case cases[] = {
        {"Sony", "ILME-FX6V", "sony-ilme-fx6v", "Sony ILME-FX6V"},
        {"ARRI", "ARRI ALEXA Mini LF", "arri-alexa-mini-lf", "ARRI ALEXA Mini LF"},
        {"RED", {}, "red", "RED"},
        {{}, {}, {}, {}},
        {"   ", "---", {}, "---"},
        {"Canon", "Canon EOS C70", "canon-eos-c70", "Canon EOS C70"},
        {" Sony\n", "FX3", "sony-fx3", "Sony FX3"},
        {"RED", "REDCODE", "red-redcode", "REDCODE"},
        {"Blackmagic Design", "  Pocket Cinema Camera 6K  ", "blackmagic-design-pocket-cinema-camera-6k",
         "Blackmagic Design Pocket Cinema Camera 6K"},
        {"Ünïcode", "Ñame–Ⅻ", "ünïcode-ñame-ⅻ", "Ünïcode Ñame–Ⅻ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameraModelKey::key(c.make, c.model), c.key) << c.make.value_or("") << " / " << c.model.value_or("");
        EXPECT_EQ(CameraModelKey::displayName(c.make, c.model), c.name) << c.make.value_or("") << " / " << c.model.value_or("");
    }
}

}  // namespace
}  // namespace marlox
