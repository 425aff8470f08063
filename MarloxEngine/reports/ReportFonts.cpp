#include "reports/ReportFonts.h"

#include <set>

#include <fmt/format.h>

#include "reports/ReportFontData.h"

namespace marlox::ReportFonts {

const std::array<Face, 4>& faces() {
    static const std::array<Face, 4> table{{
        {FaceId::brandRegular, "Space Grotesk", 400, ReportFontData::brandRegular},
        {FaceId::brandMedium, "Space Grotesk", 500, ReportFontData::brandMedium},
        {FaceId::brandSemiBold, "Space Grotesk", 600, ReportFontData::brandSemiBold},
        {FaceId::monoRegular, "IBM Plex Mono", 400, ReportFontData::monoRegular},
    }};
    return table;
}

const Face& face(FaceId id) { return faces()[static_cast<std::size_t>(id)]; }

const std::string& faceCSS() {
    static const std::string css = [] {
        std::string out;
        for (const Face& f : faces()) {
            if (f.woff2Base64.empty()) continue;
            if (!out.empty()) out += '\n';
            out += fmt::format("@font-face{{font-family:'{}';font-style:normal;font-weight:{};font-display:block;"
                               "src:url(data:font/woff2;base64,{}) format('woff2');}}",
                               f.family, f.weight, f.woff2Base64);
        }
        return out;
    }();
    return css;
}

bool covers(ReportLanguage language) {
    static const std::set<std::string_view> covered{"en", "en-GB", "fr", "fr-CA", "de", "es", "es-419", "it", "pt",
                                                    "pt-BR", "nl", "sv", "da", "nb", "fi", "ca", "id"};
    return covered.contains(language.language().rawValue());
}

std::string scriptCSS(ReportLanguage language) {
    if (covers(language)) return {};
    // The macOS names first, then the Noto faces Debian's fonts-noto-core and fonts-noto-cjk carry.
    std::string choice;
    switch (language.language().value()) {
    case Language::th: choice = "'Sukhumvit Set','Thonburi','Noto Sans Thai'"; break;
    case Language::he: choice = "'SF Hebrew','Arial Hebrew','Noto Sans Hebrew'"; break;
    case Language::ar:
    case Language::fa: choice = "'SF Arabic','Geeza Pro','Noto Sans Arabic'"; break;
    case Language::ja: choice = "'Hiragino Sans','Hiragino Kaku Gothic ProN','Noto Sans CJK JP'"; break;
    case Language::ko: choice = "'Apple SD Gothic Neo','Noto Sans CJK KR'"; break;
    case Language::zhHant: choice = "'PingFang TC','Noto Sans CJK TC'"; break;
    case Language::zhHans: choice = "'PingFang SC','Noto Sans CJK SC'"; break;
    default: break;
    }
    if (!choice.empty()) choice += ",";
    return "body{font-family:-apple-system,BlinkMacSystemFont," + choice + "'Segoe UI',sans-serif;}\n" +
           ".mono,.sl-t,thead th,.chip{font-family:'IBM Plex Mono',SFMono-Regular,Menlo," + choice + "monospace;}\n";
}

}  // namespace marlox::ReportFonts
