#include "media/CameraModelKey.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "text/UnicodeText.h"

namespace marlox::CameraModelKey {
namespace {

// Letters and numbers kept (with the marks that belong to them), every other run one "-", never
// leading, trailing or doubled.
std::string slug(const std::optional<std::string>& text) {
    const icu::UnicodeString lower = icu::UnicodeString::fromUTF8(UnicodeText::lowercased(text.value_or("")));
    icu::UnicodeString out;
    bool keptLast = false;
    for (int32_t i = 0; i < lower.length();) {
        const UChar32 c = lower.char32At(i);
        i += U16_LENGTH(c);
        const auto category = U_GET_GC_MASK(c);
        const bool keep = (category & (U_GC_L_MASK | U_GC_N_MASK)) != 0 || (keptLast && (category & U_GC_M_MASK) != 0);
        if (keep)
            out.append(c);
        else if (out.length() > 0 && out.char32At(out.length() - 1) != u'-')
            out.append(u'-');
        keptLast = keep;
    }
    while (out.length() > 0 && out.charAt(out.length() - 1) == u'-') out.truncate(out.length() - 1);
    std::string result;
    out.toUTF8String(result);
    return result;
}

}  // namespace

std::optional<std::string> key(const std::optional<std::string>& make, const std::optional<std::string>& model) {
    const std::string m = slug(make), d = slug(model);
    if (m.empty() && d.empty()) return std::nullopt;
    if (m.empty()) return d;
    if (d.empty()) return m;
    if (d == m || d.starts_with(m + "-")) return d;
    return m + "-" + d;
}

std::optional<std::string> displayName(const std::optional<std::string>& make, const std::optional<std::string>& model) {
    const std::string mk = UnicodeText::trimmingWhitespace(make.value_or(""));
    const std::string md = UnicodeText::trimmingWhitespace(model.value_or(""));
    if (mk.empty() && md.empty()) return std::nullopt;
    if (mk.empty()) return md;
    if (md.empty()) return mk;
    if (UnicodeText::lowercased(md).starts_with(UnicodeText::lowercased(mk))) return md;
    return mk + " " + md;
}

std::optional<std::string> key(const ClipMetadata& clip) { return key(clip.cameraMake, clip.cameraModel); }

}  // namespace marlox::CameraModelKey
