#include "reports/ReportType.h"

#include <map>

#include <cairo-ft.h>
#include FT_TRUETYPE_TABLES_H
#include <hb.h>

#include "base/Base64.h"
#include "text/UnicodeText.h"

namespace marlox {

// One face: FreeType reads the WOFF2 bytes for as long as the face lives (cairo draws with it);
// HarfBuzz shapes from a copy of the face's tables taken once, so shaping never touches FreeType.
struct ReportType::Loaded {
    std::string woff2;
    FT_Face ft = nullptr;
    std::map<hb_tag_t, std::string> tables;
    hb_face_t* hbFace = nullptr;
    hb_font_t* hbFont = nullptr;
    double unitsPerEm = 1000;
    cairo_font_face_t* cairo = nullptr;
};

namespace {

hb_blob_t* referenceTable(hb_face_t*, hb_tag_t tag, void* user) {
    const auto& tables = *static_cast<const std::map<hb_tag_t, std::string>*>(user);
    const auto it = tables.find(tag);
    if (it == tables.end()) return nullptr;
    return hb_blob_create(it->second.data(), static_cast<unsigned>(it->second.size()), HB_MEMORY_MODE_READONLY,
                          nullptr, nullptr);
}

}  // namespace

// The faces live as long as the process: cairo may keep a face in its caches after any drawing ends.
ReportType::ReportType() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    for (const ReportFonts::Face& face : ReportFonts::faces()) {
        Loaded* loaded = nullptr;
        std::optional<std::string> bytes = face.woff2Base64.empty() ? std::nullopt : Base64::decode(face.woff2Base64);
        if (library && bytes) {
            loaded = new Loaded;
            loaded->woff2 = std::move(*bytes);
            if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(loaded->woff2.data()),
                                   static_cast<FT_Long>(loaded->woff2.size()), 0, &loaded->ft) != 0) {
                delete loaded;
                loaded = nullptr;
            }
        }
        if (loaded) {
            FT_ULong count = 0;
            FT_Sfnt_Table_Info(loaded->ft, 0, nullptr, &count);
            for (FT_UInt i = 0; i < count; ++i) {
                FT_ULong tag = 0, length = 0;
                if (FT_Sfnt_Table_Info(loaded->ft, i, &tag, &length) != 0) continue;
                std::string table(length, '\0');
                if (FT_Load_Sfnt_Table(loaded->ft, tag, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) == 0)
                    loaded->tables.emplace(static_cast<hb_tag_t>(tag), std::move(table));
            }
            loaded->unitsPerEm = loaded->ft->units_per_EM > 0 ? loaded->ft->units_per_EM : 1000;
            loaded->hbFace = hb_face_create_for_tables(referenceTable, &loaded->tables, nullptr);
            hb_face_set_upem(loaded->hbFace, static_cast<unsigned>(loaded->unitsPerEm));
            hb_face_make_immutable(loaded->hbFace);
            loaded->hbFont = hb_font_create(loaded->hbFace);
            hb_font_set_scale(loaded->hbFont, static_cast<int>(loaded->unitsPerEm), static_cast<int>(loaded->unitsPerEm));
            hb_font_make_immutable(loaded->hbFont);
            loaded->cairo = cairo_ft_font_face_create_for_ft_face(loaded->ft, FT_LOAD_NO_HINTING);
        }
        faces_.push_back(loaded);
    }
}

const ReportType& ReportType::shared() {
    static const ReportType* type = new ReportType;
    return *type;
}

bool ReportType::has(ReportFonts::FaceId face) const { return faces_[static_cast<std::size_t>(face)] != nullptr; }

cairo_font_face_t* ReportType::cairoFace(ReportFonts::FaceId face) const {
    const Loaded* loaded = faces_[static_cast<std::size_t>(face)];
    return loaded ? loaded->cairo : nullptr;
}

ReportType::Line ReportType::set(std::string_view text, ReportFonts::FaceId face, double size, bool tabular,
                                 double tracking) const {
    Line line;
    line.text = std::string(text);
    const Loaded* loaded = faces_[static_cast<std::size_t>(face)];
    if (!loaded || text.empty()) return line;

    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    // Tracked text is set without ligatures, as browsers set letter-spaced text, so that every
    // character keeps its own glyphs and the space after it.
    std::vector<hb_feature_t> features;
    if (tabular) features.push_back({HB_TAG('t', 'n', 'u', 'm'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    if (tracking != 0) {
        features.push_back({HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
        features.push_back({HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END});
    }
    hb_shape(loaded->hbFont, buffer, features.data(), static_cast<unsigned>(features.size()));

    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    // Characters per cluster, for the tracking after each: a cluster is one character unless a
    // script joined several into one run of glyphs.
    std::map<std::uint32_t, double> characters;
    if (tracking != 0) {
        for (unsigned i = 0; i < count; ++i) characters.emplace(info[i].cluster, 0);
        for (auto it = characters.begin(); it != characters.end(); ++it) {
            const auto next = std::next(it);
            const std::uint32_t end = next == characters.end() ? static_cast<std::uint32_t>(text.size()) : next->first;
            it->second = static_cast<double>(
                std::max<std::size_t>(UnicodeText::characterCount(text.substr(it->first, end - it->first)), 1));
        }
    }
    const double scale = size / loaded->unitsPerEm;
    double x = 0;
    line.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        line.glyphs.push_back({info[i].codepoint, info[i].cluster, x + pos[i].x_offset * scale, pos[i].y_offset * scale});
        x += pos[i].x_advance * scale;
        if (tracking != 0 && (i + 1 == count || info[i + 1].cluster != info[i].cluster))
            x += tracking * characters[info[i].cluster];
    }
    hb_buffer_destroy(buffer);
    line.width = x;
    return line;
}

}  // namespace marlox
