#include "media/CameraLook.h"

#include <initializer_list>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/Overloaded.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox {
namespace {

// Lower case with every scalar that is not a letter, mark or number removed: S-Log3 → slog3.
std::string normalised(std::string_view text) {
    const icu::UnicodeString lower = icu::UnicodeString::fromUTF8(UnicodeText::lowercased(text));
    icu::UnicodeString kept;
    for (int32_t i = 0; i < lower.length();) {
        const UChar32 c = lower.char32At(i);
        if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) kept.append(c);
        i += U16_LENGTH(c);
    }
    std::string out;
    kept.toUTF8String(out);
    return out;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> entries) {
    for (const auto entry : entries)
        if (text.find(entry) != std::string_view::npos) return true;
    return false;
}

std::string localised(std::string key, std::vector<LocalizedPayload::Arg> args,
                      const std::optional<ReportLanguage>& language) {
    if (language) return LocalizedPayload::keyed(std::move(key), std::move(args)).text(*language);
    return appText(std::move(key), std::move(args));
}

std::string overrideFor(const std::optional<std::string>& key, const std::map<std::string, std::string>& overrides) {
    if (!key) return {};
    const auto found = overrides.find(*key);
    return found == overrides.end() ? std::string() : found->second;
}

}  // namespace

std::string CameraLook::persistID() const {
    return std::visit(Overloaded{[](const Builtin& b) { return std::string(rawValue(b.look)); },
                                 [](const CustomCube&) { return std::string("custom"); },
                                 [](const None&) { return std::string("none"); },
                                 [](const Auto&) { return std::string("auto"); },
                                 [](const Aces&) { return std::string("aces"); }},
                      value);
}

std::optional<std::string> CameraLook::reportName(std::optional<ReportLanguage> language) const {
    return std::visit(
        Overloaded{[&](const Builtin& b) -> std::optional<std::string> {
                       return localised("%@  ·  built-in", {BuiltinLooks::reportName(b.look)}, language);
                   },
                   [](const CustomCube& c) -> std::optional<std::string> { return c.name; },
                   [](const None&) -> std::optional<std::string> { return std::nullopt; },
                   [&](const Auto&) -> std::optional<std::string> {
                       return localised("Auto (from metadata) · Log→Rec.709 built-in", {}, language);
                   },
                   [](const Aces&) -> std::optional<std::string> { return std::string(acesTransformName); }},
        value);
}

std::optional<std::string> CameraLook::disclaimer() const {
    if (std::holds_alternative<Builtin>(value) || std::holds_alternative<Auto>(value)) return builtinDisclaimer();
    if (std::holds_alternative<Aces>(value)) return acesDisclaimer();
    return std::nullopt;
}

std::string CameraLook::acesDisclaimer() {
    return appText(
        "ACES renders every camera through one standardized transform, so a mixed-camera shoot is consistent, but it "
        "deliberately does NOT match a vendor's own Rec.709 conversion or what the camera monitored. Use the "
        "manufacturer option to match dailies. R3D clips keep RED's own IPP2 render (their frames are already "
        "Rec.709), so a shoot mixing R3D with log footage is not fully uniform even under ACES.");
}

std::string CameraLook::builtinDisclaimer() {
    return appText(
        "Built-in looks are standard Log→Rec.709 conversions derived from published vendor curves: "
        "camera-appropriate, but not a vendor's exact creative/show LUT. For a vendor-exact or show look, use a "
        "Custom .cube.");
}

std::string CameraLook::acesMixedRenderNote() {
    return appText(
        "R3D clips keep RED's own IPP2 render (their frames are already Rec.709), so a shoot mixing R3D with log "
        "footage is not fully uniform even under ACES.");
}

std::optional<CameraLook::Transfer> CameraLook::transfer(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string t = normalised(*text);
    if (t.empty()) return std::nullopt;
    if (containsAny(t, {"slog3"})) return Transfer::log(BuiltinLook::sonySLog3);
    if (containsAny(t, {"logc4"})) return Transfer::log(std::nullopt);
    if (containsAny(t, {"logc"})) return Transfer::log(BuiltinLook::arriLogC3);
    if (containsAny(t, {"vlog"})) return Transfer::log(BuiltinLook::panasonicVLog);
    if (containsAny(t, {"clog3"})) return Transfer::log(BuiltinLook::canonCLog3);
    if (containsAny(t, {"log3g10"})) return Transfer::log(BuiltinLook::redLog3G10);
    if (containsAny(t, {"blackmagicdesignfilm", "blackmagicfilm", "bmdfilm", "filmgen5"}))
        return Transfer::log(BuiltinLook::blackmagicGen5);
    if (containsAny(t, {"log"})) return Transfer::log(std::nullopt);
    if (containsAny(t, {"709", "601", "srgb", "iec6196621", "gamma2", "smpte240m", "smpte170m", "bt470", "bt1886",
                        "bt2020", "rec2020", "cinetone", "hlg", "aribstdb67", "st2084", "pq", "hdr10", "rec2100",
                        "video"}))
        return Transfer::display();
    return std::nullopt;
}

std::optional<CameraLook::Transfer> CameraLook::streamTransfer(const std::optional<std::string>& text) {
    const auto t = transfer(text);
    if (t && *t == Transfer::display() && containsAny(normalised(*text), {"709", "1886", "bt2020", "rec2020"}))
        return std::nullopt;
    return t;
}

std::optional<BuiltinLook> CameraLook::autoLook(const std::optional<std::string>& make,
                                                const std::optional<std::string>& model,
                                                const std::optional<std::string>& note) {
    std::string joined;
    for (const auto* part : {&make, &model, &note}) {
        if (!*part) continue;
        if (!joined.empty()) joined += ' ';
        joined += **part;
    }
    const std::string t = UnicodeText::lowercased(joined);
    if (t.empty()) return std::nullopt;
    if (containsAny(t, {"arri", "alexa", "logc", "log-c", "amira"})) return BuiltinLook::arriLogC3;
    if (containsAny(t, {"blackmagic", "bmpcc", "bmpc", "ursa", "pocket cinema", "bmd", "davinci"}))
        return BuiltinLook::blackmagicGen5;
    if (containsAny(t, {"panasonic", "lumix", "varicam", "v-log", "vlog", "v-gamut"})) return BuiltinLook::panasonicVLog;
    if (containsAny(t, {"canon", "c-log", "clog", "eos", "cinema raw"})) return BuiltinLook::canonCLog3;
    if (containsAny(t, {"red ", "reddigital", "red digital", "log3g10", "redwidegamut", "komodo", "raptor", "helium",
                        "monstro"}))
        return BuiltinLook::redLog3G10;
    if (containsAny(t, {"sony", "s-log", "slog", "s-gamut", "sgamut", "venice", "fx3", "fx6", "fx9", "burano"}))
        return BuiltinLook::sonySLog3;
    return std::nullopt;
}

std::string CameraLook::resolveLookID(const std::optional<std::string>& reel, const std::optional<std::string>& cameraKey,
                                      const std::map<std::string, std::string>& reelOverrides,
                                      const std::map<std::string, std::string>& cameraOverrides,
                                      const std::string& global) {
    if (auto id = overrideFor(reel, reelOverrides); !id.empty()) return id;
    if (auto id = overrideFor(cameraKey, cameraOverrides); !id.empty()) return id;
    return global;
}

std::string CameraLook::resolveLookID(const std::string& reel, const std::map<std::string, std::string>& overrides,
                                      const std::string& global) {
    return resolveLookID(reel, std::nullopt, overrides, {}, global);
}

namespace CameraLookModes {

std::string_view rawValue(CameraLook::Mode mode) {
    switch (mode) {
    case CameraLook::Mode::manufacturer: return "manufacturer";
    case CameraLook::Mode::aces: return "aces";
    case CameraLook::Mode::custom: return "custom";
    }
    return {};
}

std::optional<CameraLook::Mode> fromRawValue(std::string_view raw) {
    for (const auto mode : allCases)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

std::string displayName(CameraLook::Mode mode) {
    switch (mode) {
    case CameraLook::Mode::manufacturer: return appText("Manufacturer (Log → Rec.709)");
    case CameraLook::Mode::aces: return "ACES 1.3 (RRT + Rec.709 ODT)";
    case CameraLook::Mode::custom: return appText("Custom LUT per camera");
    }
    return {};
}

std::string explanation(CameraLook::Mode mode) {
    switch (mode) {
    case CameraLook::Mode::manufacturer:
        return appText(
            "Each camera is converted with a conversion derived from its own vendor's published curve, so previews "
            "look like that camera's dailies. RED clips use RED's own IPP2 render.");
    case CameraLook::Mode::aces:
        return appText(
            "Every camera is rendered through the Academy's ACES 1.3 RRT + ODT to Rec.709, so a mixed-camera shoot is "
            "consistent. This will not match a vendor's own Rec.709 conversion. That is expected.");
    case CameraLook::Mode::custom:
        return appText(
            "Assign your own .cube per camera model. Cameras with no LUT assigned fall back to the manufacturer "
            "conversion.");
    }
    return {};
}

}  // namespace CameraLookModes

}  // namespace marlox
