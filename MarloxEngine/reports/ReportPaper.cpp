#include "reports/ReportPaper.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "reports/PdfPages.h"
#include "reports/ReportChrome.h"
#include "reports/ReportPageSize.h"
#include "reports/ReportType.h"
#include "text/EngineText.h"
#include "text/UnicodeText.h"

namespace marlox::ReportPaper {

namespace {

using ReportFonts::FaceId;

constexpr std::string_view kEllipsis = "\u2026";

// Byte offsets of the grapheme boundaries of a text, both ends included.
std::vector<std::size_t> characterBoundaries(std::string_view text) {
    std::vector<std::size_t> out{0};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status) || !it) {
        if (ut) utext_close(ut);
        out.push_back(text.size());
        return out;
    }
    it->setText(ut, status);
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(static_cast<std::size_t>(b));
    utext_close(ut);
    if (out.back() != text.size()) out.push_back(text.size());
    return out;
}

// The end of the run of white space starting at `from`.
std::size_t skipWhitespace(std::string_view text, std::size_t from, bool whitespace) {
    auto i = static_cast<int32_t>(from);
    const auto length = static_cast<int32_t>(text.size());
    while (i < length) {
        int32_t next = i;
        UChar32 c = 0;
        U8_NEXT(text.data(), next, length, c);
        if ((c >= 0 && u_isUWhiteSpace(c)) != whitespace) break;
        i = next;
    }
    return static_cast<std::size_t>(i);
}

ReportType::Line marginLine(std::string_view text, double size, ReportLanguage language) {
    return ReportType::shared().set(text, FaceId::monoRegular, size, false, marginLineTracking(size, language));
}

// Shows a set line with its text attached, so the page's text layer reads it.
void show(cairo_t* cr, const ReportType::Line& line, double size, double x, double baseline) {
    cairo_font_face_t* face = ReportType::shared().cairoFace(FaceId::monoRegular);
    if (!face || line.glyphs.empty()) return;
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, size);
    std::vector<cairo_glyph_t> glyphs;
    glyphs.reserve(line.glyphs.size());
    for (const ReportType::Glyph& g : line.glyphs) glyphs.push_back({g.index, x + g.x, baseline - g.y});

    // Clusters in text order; a right-to-left line has its glyphs the other way round.
    const bool backward = line.glyphs.front().cluster > line.glyphs.back().cluster;
    std::vector<cairo_text_cluster_t> clusters;
    const auto n = static_cast<std::ptrdiff_t>(line.glyphs.size());
    std::uint32_t expected = 0;
    bool ordered = true;
    for (std::ptrdiff_t k = 0; k < n && ordered;) {
        const std::ptrdiff_t at = backward ? n - 1 - k : k;
        const std::uint32_t cluster = line.glyphs[static_cast<std::size_t>(at)].cluster;
        int count = 0;
        while (k < n && line.glyphs[static_cast<std::size_t>(backward ? n - 1 - k : k)].cluster == cluster) {
            ++count;
            ++k;
        }
        const std::uint32_t end = k < n ? line.glyphs[static_cast<std::size_t>(backward ? n - 1 - k : k)].cluster
                                        : static_cast<std::uint32_t>(line.text.size());
        ordered = cluster == expected && end > cluster;
        clusters.push_back({static_cast<int>(end - cluster), count});
        expected = end;
    }
    if (ordered)
        cairo_show_text_glyphs(cr, line.text.data(), static_cast<int>(line.text.size()), glyphs.data(),
                               static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                               backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t(0));
    else
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
}

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct PNGReader {
    std::string_view data;
    std::size_t at = 0;
};

cairo_status_t readFrom(void* closure, unsigned char* data, unsigned int length) {
    auto& reader = *static_cast<PNGReader*>(closure);
    if (reader.data.size() - reader.at < length) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(reader.data.data() + reader.at, length, data);
    reader.at += length;
    return CAIRO_STATUS_SUCCESS;
}

// The mark artwork decoded once; null when it does not decode.
cairo_surface_t* markImage() {
    static cairo_surface_t* const image = []() -> cairo_surface_t* {
        const std::string& png = markImagePNG();
        if (png.empty()) return nullptr;
        PNGReader reader{png};
        cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readFrom, &reader);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        return surface;
    }();
    return image;
}

void setColour(cairo_t* cr, const RGB& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// What every page's margin carries, typeset once per document.
struct Margin {
    double size = marginLineFontSize;
    int total = 1;
    std::optional<FooterSetting> footer;
    ReportType::Line head, version, document, markWords;
    ReportLanguage language = ReportLanguage::english();
};

// The rule, the footer line and the folio of page `index` (from 1), in cairo's y-down space.
void drawMargin(cairo_t* cr, const Margin& m, const Box& box, int index) {
    const double h = box.height;
    const double baseline = h - marginBaselineFromBottom;
    setColour(cr, footerRuleRGB);
    cairo_rectangle(cr, footerLeftInset, h - (marginBaselineFromBottom + m.size + footerRuleMaxDrop) - footerRuleWeight,
                    box.width - footerLeftInset - folioRightInset, footerRuleWeight);
    cairo_fill(cr);

    setColour(cr, marginTextRGB);
    const ReportType::Line folio = marginLine(folioText(index, m.total, m.language), m.size, m.language);
    const double folioX = box.width - folioRightInset - folio.width;
    if (m.footer) {
        const FooterSetting& f = *m.footer;
        show(cr, m.head, m.size, footerLeftInset, baseline);
        if (cairo_surface_t* image = f.hasMark ? markImage() : nullptr) {
            cairo_save(cr);
            cairo_translate(cr, footerLeftInset + f.markOffset(), baseline + f.markDrop - f.markHeight);
            cairo_scale(cr, f.markWidth / MarkBox::artWidth, f.markHeight / MarkBox::artHeight);
            cairo_set_source_surface(cr, image, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        show(cr, m.version, m.size, footerLeftInset + f.versionOffset(), baseline);
        if (f.docWidth > 0) show(cr, m.document, m.size, folioX - f.gap - f.docWidth, baseline);
    }
    show(cr, folio, m.size, folioX, baseline);
}

// Browsers print on whole device units (Chromium: 1/300 in), so A4 comes back 594.96 × 841.92: a
// page within a point of a report paper size is set on that paper, exactly.
Box paperBox(const Box& printed) {
    for (const ReportPageSize::Value v : ReportPageSize::allCases) {
        const ReportPageSize paper(v);
        if (std::abs(printed.width - paper.widthPoints()) < 1 && std::abs(printed.height - paper.heightPoints()) < 1)
            return {printed.x, printed.y, paper.widthPoints(), paper.heightPoints()};
    }
    return printed;
}

}  // namespace

std::string folioText(int page, int of, ReportLanguage language) {
    return EngineText("PAGE %lld / %lld", {page, of}).text(language);
}

double marginLineTracking(double size, ReportLanguage language) {
    return language.language().tracksLetters() ? size * 0.12 : 0;
}

double setWidth(std::string_view text, double size, ReportLanguage language) {
    return marginLine(text, size, language).width;
}

FooterParts splitFooter(std::string_view footer) {
    FooterParts parts;
    const std::size_t at = footer.find(ReportChrome::markWordmark);
    if (at == std::string_view::npos) {
        parts.head = std::string(footer);
        return parts;
    }
    parts.hasProductWords = true;
    parts.head = std::string(footer.substr(0, at));
    const std::size_t versionStart = skipWhitespace(footer, at + ReportChrome::markWordmark.size(), true);
    const std::size_t versionEnd = skipWhitespace(footer, versionStart, false);
    parts.version = std::string(footer.substr(versionStart, versionEnd - versionStart));
    if (versionEnd < footer.size()) parts.document = std::string(footer.substr(skipWhitespace(footer, versionEnd, true)));
    return parts;
}

double footerWidth(std::string_view footer, double size, ReportLanguage language, const WidthFunction& width) {
    const FooterParts parts = splitFooter(footer);
    if (!parts.hasProductWords) return width(footer, size, language);
    return width(parts.head, size, language) + size * MarkBox::blockEm + width(parts.version, size, language) +
           marginGap(size) + width(parts.document, size, language);
}

double marginLineSize(std::string_view footer, int total, double contentWidth, ReportLanguage language,
                      const WidthFunction& width) {
    if (footer.empty() || contentWidth <= 0) return marginLineFontSize;
    const double folio = std::max(width(folioText(total, total, language), marginLineFontSize, language),
                                  width(folioText(1, total, language), marginLineFontSize, language));
    const double need = folio + footerWidth(footer, marginLineFontSize, language, width) + marginGap(marginLineFontSize);
    if (contentWidth >= need) return marginLineFontSize;
    return std::max(std::floor(contentWidth * marginLineFontSize / need * 4) / 4, printedFloorSize);
}

std::string truncatedMiddle(std::string_view text, double maxWidth, double size, ReportLanguage language,
                            const WidthFunction& width) {
    if (width(text, size, language) <= maxWidth) return std::string(text);
    const std::vector<std::size_t> bounds = characterBoundaries(text);
    const std::size_t characters = bounds.size() - 1;
    for (std::size_t keep = characters; keep-- > 0;) {
        const std::size_t front = (keep + 1) / 2, back = keep / 2;
        const std::string candidate = std::string(text.substr(0, bounds[front])) + std::string(kEllipsis) +
                                      std::string(text.substr(bounds[characters - back]));
        if (width(candidate, size, language) <= maxWidth) return candidate;
    }
    return std::string(text);
}

FooterSetting footerSetting(std::string_view footer, double size, double maxWidth, ReportLanguage language,
                            const WidthFunction& width) {
    const FooterParts parts = splitFooter(footer);
    FooterSetting s;
    s.gap = marginGap(size);
    s.markWords = std::string(ReportChrome::markWordmark);
    const double markWidth = size * MarkBox::widthEm, side = size * MarkBox::sideMarginEm;
    const double headWidth = width(parts.head, size, language), versionWidth = width(parts.version, size, language);
    const double lead = 2 * side + markWidth + headWidth + versionWidth;
    if (parts.hasProductWords && maxWidth >= lead) {
        s.hasMark = true;
        s.head = parts.head;
        s.headWidth = headWidth;
        s.version = parts.version;
        s.versionWidth = versionWidth;
        const double room = std::max(maxWidth - lead - s.gap, 0.0);
        s.document = parts.document;
        if (room > 0 && width(s.document, size, language) > room)
            s.document = truncatedMiddle(s.document, room, size, language, width);
        s.docWidth = s.document.empty() ? 0 : width(s.document, size, language);
        s.markWidth = markWidth;
        s.markHeight = size * MarkBox::heightEm;
        s.markDrop = side;
        s.markSideMargin = side;
        return s;
    }
    s.head = maxWidth > 0 ? truncatedMiddle(footer, maxWidth, size, language, width) : std::string(footer);
    s.headWidth = width(s.head, size, language);
    return s;
}

Point folioOrigin(const Box& page, double textWidth) {
    return {page.x + page.width - folioRightInset - textWidth, page.y + marginBaselineFromBottom};
}

Point footerOrigin(const Box& page) { return {page.x + footerLeftInset, page.y + marginBaselineFromBottom}; }

const std::string& markImagePNG() {
    static const std::string png = [] {
        std::string out;
        cairo_font_face_t* face = ReportType::shared().cairoFace(FaceId::brandSemiBold);
        if (!face) return out;
        // The footer mark of the HTML page: the product words at 30 px on a 375 × 40 sheet.
        const ReportType::Line words =
            ReportType::shared().set(ReportChrome::markWordmark, FaceId::brandSemiBold, 30);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, MarkBox::artWidth, MarkBox::artHeight);
        cairo_t* cr = cairo_create(surface);
        setColour(cr, marginTextRGB);
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, 30);
        std::vector<cairo_glyph_t> glyphs;
        for (const ReportType::Glyph& g : words.glyphs) glyphs.push_back({g.index, g.x, 30 - g.y});
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        cairo_destroy(cr);
        if (cairo_surface_write_to_png_stream(surface, appendTo, &out) != CAIRO_STATUS_SUCCESS) out.clear();
        cairo_surface_destroy(surface);
        return out;
    }();
    return png;
}

bool hasPages(std::string_view pdf) {
    const auto boxes = PdfPages::mediaBoxes(pdf);
    return boxes && !boxes->empty();
}

std::optional<std::string> painted(std::string_view pdf, const std::optional<std::string>& footer,
                                   ReportLanguage language) {
    const auto printedBoxes = PdfPages::mediaBoxes(pdf);
    if (!printedBoxes || printedBoxes->empty()) return std::nullopt;
    std::vector<Box> boxes;
    for (const Box& box : *printedBoxes) boxes.push_back(paperBox(box));
    // The layout follows the first page.
    Margin m;
    m.language = language;
    m.total = static_cast<int>(boxes.size());
    const double content = boxes.front().width - footerLeftInset - folioRightInset;
    const std::string sentence = footer ? UnicodeText::trimmingWhitespace(*footer) : std::string();
    if (!sentence.empty() && content > 0) m.size = marginLineSize(sentence, m.total, content, language);
    if (!sentence.empty()) {
        const double widestFolio = std::max(setWidth(folioText(m.total, m.total, language), m.size, language),
                                            setWidth(folioText(1, m.total, language), m.size, language));
        m.footer = footerSetting(sentence, m.size, content - widestFolio - marginGap(m.size), language);
        m.head = marginLine(m.footer->head, m.size, language);
        m.version = marginLine(m.footer->version, m.size, language);
        m.document = marginLine(m.footer->document, m.size, language);
        m.markWords = marginLine(m.footer->markWords, m.size, language);
    }
    const bool hiddenWords = m.footer && m.footer->hasMark && markImage();

    // The margins of all pages as one cairo document: per page the drawn margin, then (with the
    // mark) a page holding only the product words, to be set invisible.
    std::string drawn;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(appendTo, &drawn, boxes.front().width, boxes.front().height);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        cairo_pdf_surface_set_size(surface, boxes[i].width, boxes[i].height);
        cairo_t* cr = cairo_create(surface);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        drawMargin(cr, m, boxes[i], static_cast<int>(i) + 1);
        cairo_show_page(cr);
        if (hiddenWords) {
            setColour(cr, marginTextRGB);
            show(cr, m.markWords, m.size, footerLeftInset + m.footer->markOffset(),
                 boxes[i].height - marginBaselineFromBottom);
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
    }
    cairo_surface_finish(surface);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) return std::nullopt;

    PdfPages::Composition composition{pdf, drawn, boxes, {paperRGB.r, paperRGB.g, paperRGB.b}, hiddenWords};
    return PdfPages::compose(composition);
}

}  // namespace marlox::ReportPaper
