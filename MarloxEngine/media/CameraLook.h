#pragma once
// The look camera frames are shown through, as the settings choose it by a short text id, and how
// the look of a clip or reel is chosen: from what a clip says of its transfer function, from the
// camera's make and model, and from per-reel and per-camera overrides. Values and pure functions;
// any thread.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "media/ACES13.h"
#include "media/BuiltinLook.h"
#include "media/CubeLUT.h"
#include "text/Language.h"

namespace marlox {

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

    // The three look modes the looks screen offers; the raw value is the case name.
    enum class Mode { manufacturer, aces, custom };

    // What a clip states about its transfer function: Log (with the built-in look that undoes the
    // curve, none when it is not one of the six) or already display-referred.
    struct Transfer {
        bool isLog = false;
        std::optional<BuiltinLook> look;  // always none for display

        static Transfer log(std::optional<BuiltinLook> look) { return {true, look}; }
        static Transfer display() { return {false, std::nullopt}; }
        friend bool operator==(const Transfer&, const Transfer&) = default;
    };

    std::variant<Builtin, CustomCube, None, Auto, Aces> value;

    // The text stored in the settings: the built-in's raw value, "custom", "none", "auto", "aces".
    std::string persistID() const;
    // The name a camera report prints for the look, none for no look; without a language, in the
    // interface language.
    std::optional<std::string> reportName(std::optional<ReportLanguage> language) const;
    std::optional<std::string> reportName() const { return reportName(ReportLanguage::english()); }
    // What a person should know about the look, in the interface language; none for a custom
    // cube and for no look.
    std::optional<std::string> disclaimer() const;
    friend bool operator==(const CameraLook&, const CameraLook&) = default;

    static constexpr std::string_view acesTransformName = ACES13::transformName;
    // In the interface language.
    static std::string acesDisclaimer();
    static std::string builtinDisclaimer();
    static std::string acesMixedRenderNote();

    // From a clip's stated gamma or transfer, recognised in free text ("S-Log3", "BT.1886").
    static std::optional<Transfer> transfer(const std::optional<std::string>& text);
    // From a stream's colour-transfer tag: a tag that only says Rec.709 or BT.2020 tells nothing.
    static std::optional<Transfer> streamTransfer(const std::optional<std::string>& text);
    // The built-in look a camera's make, model and a note point to.
    static std::optional<BuiltinLook> autoLook(const std::optional<std::string>& make,
                                               const std::optional<std::string>& model,
                                               const std::optional<std::string>& note);
    // The reel's override, else the camera's, else the global id; an empty id is no override.
    static std::string resolveLookID(const std::optional<std::string>& reel, const std::optional<std::string>& cameraKey,
                                     const std::map<std::string, std::string>& reelOverrides,
                                     const std::map<std::string, std::string>& cameraOverrides,
                                     const std::string& global);
    static std::string resolveLookID(const std::string& reel, const std::map<std::string, std::string>& overrides,
                                     const std::string& global);
};

namespace CameraLookModes {

inline constexpr std::array<CameraLook::Mode, 3> allCases{CameraLook::Mode::manufacturer, CameraLook::Mode::aces,
                                                          CameraLook::Mode::custom};

std::string_view rawValue(CameraLook::Mode mode);
// Exact (case-sensitive) match of a raw value.
std::optional<CameraLook::Mode> fromRawValue(std::string_view raw);
// In the interface language (the ACES name is the same in every language).
std::string displayName(CameraLook::Mode mode);
std::string explanation(CameraLook::Mode mode);

}  // namespace CameraLookModes

}  // namespace marlox
