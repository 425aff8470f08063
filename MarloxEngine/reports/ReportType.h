#pragma once
// The embedded report faces loaded once for setting lines of text: HarfBuzz shapes them, FreeType
// backs the faces that cairo draws with. Built on first use and immutable after; any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/ReportFonts.h"

typedef struct _cairo_font_face cairo_font_face_t;

namespace marlox {

class ReportType {
public:
    struct Glyph {
        std::uint32_t index = 0;
        std::uint32_t cluster = 0;  // byte offset of the glyph's text in the line
        double x = 0;               // pen position, from the line's start
        double y = 0;               // offset up from the baseline
    };
    // One line set at a size: glyphs in visual order and its typographic width, tracking included.
    struct Line {
        std::string text;
        std::vector<Glyph> glyphs;
        double width = 0;
    };

    static const ReportType& shared();

    // Whether the face's data was embedded and loads.
    bool has(ReportFonts::FaceId face) const;
    // `tracking` is added after every character (grapheme cluster); `tabular` asks for figures of
    // one width. A face that is missing sets an empty line of width 0.
    Line set(std::string_view text, ReportFonts::FaceId face, double size, bool tabular = false,
             double tracking = 0) const;
    // The face for cairo; null when it is missing. Owned here and never released.
    cairo_font_face_t* cairoFace(ReportFonts::FaceId face) const;

    ReportType(const ReportType&) = delete;
    ReportType& operator=(const ReportType&) = delete;

private:
    ReportType();
    struct Loaded;
    std::vector<Loaded*> faces_;
};

}  // namespace marlox
