#include "media/CodecName.h"

#include "text/UnicodeText.h"

namespace marlox::CodecName {

const std::map<std::string, std::string, std::less<>>& table() {
    static const std::map<std::string, std::string, std::less<>> names{
        {"hvc1", "H.265 (HEVC)"},
        {"hev1", "H.265 (HEVC)"},
        {"hvc", "H.265 (HEVC)"},
        {"hevc", "H.265 (HEVC)"},
        {"h265", "H.265 (HEVC)"},
        {"avc1", "H.264 (AVC)"},
        {"avc3", "H.264 (AVC)"},
        {"avc", "H.264 (AVC)"},
        {"h264", "H.264 (AVC)"},
        {"apco", "Apple ProRes 422 Proxy"},
        {"apcs", "Apple ProRes 422 LT"},
        {"apcn", "Apple ProRes 422"},
        {"apch", "Apple ProRes 422 HQ"},
        {"ap4h", "Apple ProRes 4444"},
        {"ap4x", "Apple ProRes 4444 XQ"},
        {"aprn", "Apple ProRes RAW"},
        {"aprh", "Apple ProRes RAW HQ"},
        {"prores", "Apple ProRes"},
        {"mp4v", "MPEG-4"},
        {"mpeg4", "MPEG-4"},
        {"mp2v", "MPEG-2"},
        {"mpeg2video", "MPEG-2"},
        {"mpeg2", "MPEG-2"},
        {"xavc", "Sony XAVC"},
        {"xavc-i", "Sony XAVC-I"},
        {"xavci", "Sony XAVC-I"},
        {"xavc-l", "Sony XAVC-L"},
        {"xavcl", "Sony XAVC-L"},
        {"xavc-s", "Sony XAVC-S"},
        {"xavcs", "Sony XAVC-S"},
        {"xavc-hs", "Sony XAVC-HS"},
        {"xavchs", "Sony XAVC-HS"},
        {"avdn", "Avid DNxHD"},
        {"dnxhd", "Avid DNxHD"},
        {"avdh", "Avid DNxHR"},
        {"dnxhr", "Avid DNxHR"},
        {"cfhd", "GoPro CineForm"},
        {"mjp2", "JPEG 2000"},
        {"braw", "Blackmagic RAW"},
        {"r3d", "REDCODE RAW"},
        {"redcode", "REDCODE RAW"},
    };
    return names;
}

std::string display(std::string_view identifier) {
    const auto& names = table();
    const auto it = names.find(UnicodeText::lowercased(UnicodeText::trimmingWhitespace(identifier)));
    return it == names.end() ? std::string(identifier) : it->second;
}

}  // namespace marlox::CodecName
