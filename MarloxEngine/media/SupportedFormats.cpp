#include "media/SupportedFormats.h"

#include <string_view>

#include "text/EngineText.h"

namespace marlox::SupportedFormats {

namespace {

// An interface text: looked up with its English wording as the key, English when missing.
std::string ui(std::string_view english) { return EngineText(std::string(english), {}).app(); }

Tier makeRealThumbnails() {
    return {
        ui("Real frame thumbnails"),
        ui("Decoded to real first / middle / last frames: AVFoundation first, the bundled FFmpeg fallback for "
           "containers macOS can't open (Sony FX6 MXF, MKV)."),
        true,
        {
            {"Apple ProRes", "ProRes 422 / 4444 / HQ / Proxy", {"mov", "mxf"}},
            {"Apple ProRes RAW", "ProRes RAW / RAW HQ", {"mov", "mxf"}},
            {"Avid DNxHD / DNxHR", "DNxHD, DNxHR", {"mxf", "mov"}},
            {"GoPro CineForm", "CineForm (cfhd)", {"mov", "avi", "mkv"}},
            {"Sony XAVC / H.264", "XAVC-I / XAVC-L, H.264 / AVC", {"mxf", "mov", "mp4", "mts", "m2ts"}},
            {"HEVC / H.265", ui("HEVC, incl. 10-bit"), {"mov", "mp4", "mxf", "mkv"}},
            {"MPEG-2 / XDCAM / HDV", ui("MPEG-2 video"), {"mxf", "mpg", "mpeg", "m2v", "mts", "m2ts"}},
            {"DV / DVCPRO", "DV, DVCPRO", {"dv", "avi", "mov"}},
            {"JPEG 2000", ui("J2K in MXF / MJ2"), {"mxf", "mov"}},
            {"QuickTime / MP4", "H.264, HEVC, ProRes, \u2026", {"mov", "mp4", "m4v"}},
            {ui("DNG stills"), ui("CinemaDNG frames"), {"dng"}},
        },
    };
}

Tier makeCameraRaw() {
    return {
        ui("Metadata only: camera RAW"),
        ui("Container metadata is read and shown; frames need the vendor's decoder, so the report draws a labeled "
           "placeholder. BRAW and RED R3D decode real thumbnails when their SDKs are installed (status below)."),
        false,
        {
            {"Blackmagic RAW", "BRAW", {"braw"}},
            {"REDCODE RAW", "R3D / REDCODE", {"r3d"}},
            {"ARRIRAW", "ARRIRAW", {"ari", "arx", "arriraw"}},
            {"Canon Cinema RAW", "Cinema RAW / RAW Light", {"crm", "rmf"}},
            {"Sony RAW / X-OCN", "X-OCN, Sony RAW", {"ocn", "x-ocn"}},
            {"Phantom Cine", "Phantom CINE", {"cine"}},
        },
    };
}

Tier makeImageSequences() {
    return {
        ui("Image sequences: one clip per run"),
        ui("A numbered run of DPX or OpenEXR frames in one folder is inventoried as a single clip "
           "(SHOT_[0001-0120].dpx) with the frames' total size and count, and any gap in the numbering is stated. "
           "Metadata is file-level only, and there is no frame thumbnail yet."),
        false,
        {
            {ui("DPX image sequence"), ui("SMPTE DPX frames"), {"dpx"}},
            {ui("OpenEXR image sequence"), ui("OpenEXR frames"), {"exr"}},
        },
    };
}

Tier makeAudio() {
    return {
        ui("Audio: metadata only"),
        ui("Production sound is inventoried with its metadata; there is no frame to thumbnail, so it shows a "
           "waveform placeholder."),
        false,
        {
            {ui("Broadcast WAV / AIFF"), "WAV, AIFF, BWF, CAF", {"wav", "aif", "aiff", "bwf", "caf"}},
            {ui("Compressed audio"), "FLAC, MP3", {"flac", "mp3"}},
        },
    };
}

}  // namespace

std::string Entry::containerLabel() const {
    std::string out;
    for (const std::string& container : containers) {
        if (!out.empty()) out += " \u00B7 ";
        // Extensions are ASCII; anything else is shown as it stands.
        for (char c : container) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

const Tier& realThumbnails() {
    static const Tier tier = makeRealThumbnails();
    return tier;
}

const Tier& cameraRaw() {
    static const Tier tier = makeCameraRaw();
    return tier;
}

const Tier& imageSequences() {
    static const Tier tier = makeImageSequences();
    return tier;
}

const Tier& audio() {
    static const Tier tier = makeAudio();
    return tier;
}

const std::vector<Tier>& tiers() {
    static const std::vector<Tier> all{realThumbnails(), cameraRaw(), imageSequences(), audio()};
    return all;
}

std::vector<Tier> makeTiers() { return {makeRealThumbnails(), makeCameraRaw(), makeImageSequences(), makeAudio()}; }

}  // namespace marlox::SupportedFormats
