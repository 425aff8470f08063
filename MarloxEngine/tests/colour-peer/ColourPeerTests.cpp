// The ACES rendering and the built-in looks' decoding against OpenColorIO's own built-in
// transforms, an independent implementation of the same published formulas.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef MARLOX_HAVE_OCIO
#include <OpenColorIO/OpenColorIO.h>
#endif

#include "media/ACES13.h"
#include "media/BuiltinLook.h"

namespace marlox {
namespace {

#ifdef MARLOX_HAVE_OCIO
namespace OCIO = OCIO_NAMESPACE;

// The chain of built-in transforms, unoptimised so that nothing is baked into an approximation;
// null when this OpenColorIO does not know one of them.
OCIO::ConstCPUProcessorRcPtr processor(const std::vector<std::string>& styles) {
    const auto registry = OCIO::BuiltinTransformRegistry::Get();
    auto group = OCIO::GroupTransform::Create();
    for (const auto& style : styles) {
        bool known = false;
        for (std::size_t i = 0; i < registry->getNumBuiltins(); ++i)
            known = known || style == registry->getBuiltinStyle(i);
        if (!known) return nullptr;
        auto builtin = OCIO::BuiltinTransform::Create();
        builtin->setStyle(style.c_str());
        group->appendTransform(builtin);
    }
    return OCIO::Config::CreateRaw()->getProcessor(group)->getOptimizedCPUProcessor(
        OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32, OCIO::OPTIMIZATION_NONE);
}

std::array<float, 3> run(const OCIO::ConstCPUProcessorRcPtr& cpu, float r, float g, float b) {
    std::array<float, 3> px{r, g, b};
    cpu->applyRGB(px.data());
    return px;
}
#endif

TEST(ColourPeer, ACESRenderingMatchesOpenColorIO) {
#ifndef MARLOX_HAVE_OCIO
    GTEST_SKIP() << "OpenColorIO (libopencolorio-dev) is not installed";
#else
    const auto cpu = processor({"ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - SDR-VIDEO_1.0",
                                "DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709"});
    ASSERT_NE(cpu, nullptr) << "this OpenColorIO lacks the ACES 1.3 SDR video or the Rec.1886 display builtin";
    // Neutrals, primaries, secondaries and far out-of-gamut mixes from black to far above white.
    const float levels[] = {0.0f, 0.001f, 0.01f, 0.05f, 0.18f, 0.5f, 1.0f, 2.0f, 5.0f, 16.0f, 100.0f, 10000.0f};
    float worst = 0;
    for (const float r : levels)
        for (const float g : levels)
            for (const float b : levels) {
                const ACES13::RGB ours = ACES13::rrtAndRec709ODT(r, g, b);
                // The display builtin leaves values above white unclamped; the Academy's ODT clamps
                // the display's RGB to 0…1 before encoding, as ours does.
                const auto theirs = run(cpu, r, g, b);
                const float mine[3] = {ours.r, ours.g, ours.b};
                for (int c = 0; c < 3; ++c) {
                    const float d = std::fabs(mine[c] - std::clamp(theirs[c], 0.0f, 1.0f));
                    worst = std::max(worst, d);
                    ASSERT_LE(d, 1e-4f) << "ACES (" << r << ", " << g << ", " << b << ") channel " << c;
                }
            }
    RecordProperty("largestCodeValueDifference", std::to_string(worst));
#endif
}

TEST(ColourPeer, CameraDecodingMatchesOpenColorIO) {
#ifndef MARLOX_HAVE_OCIO
    GTEST_SKIP() << "OpenColorIO (libopencolorio-dev) is not installed";
#else
    struct Camera {
        BuiltinLook look;
        std::string style;
        // OpenColorIO applies Canon's ACES input normalisation (× 0.9); the built-in look decodes
        // the bare published curve.
        double scale;
        // Largest difference over the grid, relative to the largest scene-linear channel. ARRI,
        // Sony and Canon publish their ACES matrices with CAT02 white adaptation, where ours
        // derives every matrix with Bradford; Panasonic and RED agree to rounding.
        double gridTolerance;
    };
    const Camera cameras[] = {
        {BuiltinLook::arriLogC3, "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1", 1.0, 0.015},
        {BuiltinLook::sonySLog3, "SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1", 1.0, 0.015},
        {BuiltinLook::panasonicVLog, "PANASONIC_VLOG-VGAMUT_to_ACES2065-1", 1.0, 2e-5},
        {BuiltinLook::canonCLog3, "CANON_CLOG3-CGAMUT_to_ACES2065-1", 0.9, 0.015},
        {BuiltinLook::redLog3G10, "RED_LOG3G10-RWG_to_ACES2065-1", 1.0, 2e-5},
    };
    for (const Camera& camera : cameras) {
        SCOPED_TRACE(camera.style);
        const auto cpu = processor({camera.style});
        ASSERT_NE(cpu, nullptr) << "not in this OpenColorIO's builtin registry";
        const auto decode = [&](double code) { return camera.scale * BuiltinLooks::decode(camera.look, code); };

        // The curve alone: a neutral code stays neutral through any gamut matrix.
        for (int i = 0; i <= 64; ++i) {
            const double code = i / 64.0;
            const double theirs = run(cpu, float(code), float(code), float(code))[1];
            EXPECT_LE(std::fabs(decode(code) - theirs), 1e-5 * std::max(1.0, std::fabs(theirs))) << "code " << code;
        }

        const auto m = BuiltinLooks::acesMatrix(camera.look);
        double worst = 0;
        for (int i = 0; i <= 16; ++i)
            for (int j = 0; j <= 16; ++j)
                for (int k = 0; k <= 16; ++k) {
                    const double code[3] = {i / 16.0, j / 16.0, k / 16.0};
                    const double lin[3] = {decode(code[0]), decode(code[1]), decode(code[2])};
                    const double largest = std::max({std::fabs(lin[0]), std::fabs(lin[1]), std::fabs(lin[2]), 0.01});
                    const auto theirs = run(cpu, float(code[0]), float(code[1]), float(code[2]));
                    for (int c = 0; c < 3; ++c) {
                        const double ours = m[c][0] * lin[0] + m[c][1] * lin[1] + m[c][2] * lin[2];
                        worst = std::max(worst, std::fabs(ours - theirs[c]) / largest);
                    }
                }
        EXPECT_LE(worst, camera.gridTolerance);
        RecordProperty(camera.style, std::to_string(worst));
    }
#endif
}

}  // namespace
}  // namespace marlox
