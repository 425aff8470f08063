#include "kit/SymbolGlyphs.h"

#include <algorithm>
#include <array>

namespace marlox::kit {

namespace {

using E = GlyphElement;

// The drawings no kit glyph stands for, on the 24-unit grid. Arrowheads open 0.6 rad to either
// side of the shaft.
constexpr E kStop[] = {E::rect(5, 5, 14, 14, 2.5)};
constexpr E kArrowClockwise[] = {E::path("M16 5.07A8 8 0 1 0 20 12"), E::path("M11.36 3.96L16.2 5.2L13.29 9.26")};
constexpr E kArrowRight[] = {E::path("M4 12H20"), E::path("M14.22 8.05L20 12L14.22 15.95")};
constexpr E kTriangle[] = {E::path("M12 3L22 20.5H2Z"), E::path("M12 9V14M12 17V17.6")};
constexpr E kHourglass[] = {E::path("M6 3H18M6 21H18"), E::path("M7 3C7 9 12 10 12 12C12 14 7 15 7 21"),
                            E::path("M17 3C17 9 12 10 12 12C12 14 17 15 17 21")};
constexpr E kBranch[] = {E::path("M12 21V11L5 4M12 11L19 4"), E::path("M5.92 8.91L5 4L9.91 4.92"),
                         E::path("M14.09 4.92L19 4L18.08 8.91")};
constexpr E kMerge[] = {E::path("M5 21V16L12 9V3M19 21V16L12 9"), E::path("M9.18 7.13L12 3L14.82 7.13")};
constexpr E kFolderPlus[] = {E::path("M3 6H9L11 8H21V19H3Z"), E::path("M12 11V17M9 14H15")};
constexpr E kEject[] = {E::path("M12 4L20 14H4Z"), E::rect(4, 17, 16, 3, 0)};
// The body with its viewfinder hump, and the lens cut out of it.
constexpr E kCamera[] = {E::path("M2 10A3 3 0 0 1 5 7H8V4H16V7H19A3 3 0 0 1 22 10V18A3 3 0 0 1 19 21H5A3 3 0 0 1 2 18Z"),
                         E::circle(12, 14, 4)};
constexpr E kWand[] = {E::path("M4 20L15 9"), E::path("M17 3V7M15 5H19M20 10V13M18.5 11.5H21.5")};
constexpr E kStack[] = {E::path("M12 3L20 7L12 11L4 7Z"), E::path("M4 11L12 15L20 11M4 15L12 19L20 15")};
constexpr E kTurnDownRight[] = {E::path("M5 4V15H19"), E::path("M14.05 11.61L19 15L14.05 18.39")};

struct Entry {
    std::string_view name;
    GlyphDrawing drawing;
};

GlyphDrawing glyph(Glyph g) { return glyphDrawing(g); }
GlyphDrawing lines(std::span<const GlyphElement> elements) { return {elements}; }
GlyphDrawing shape(std::span<const GlyphElement> elements) { return {elements, {24, 24}, false, true}; }

const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = {
        {"arrow.clockwise", lines(kArrowClockwise)},
        {"arrow.left.arrow.right.square", glyph(Glyph::zidodevArrow)},
        {"arrow.right", lines(kArrowRight)},
        {"arrow.triangle.branch", lines(kBranch)},
        {"arrow.triangle.merge", lines(kMerge)},
        {"arrow.turn.down.right", {kTurnDownRight, {24, 24}, false, false, true}},
        {"camera.fill", shape(kCamera)},
        {"checkmark.circle.fill", glyph(Glyph::check)},
        {"checkmark.seal", glyph(Glyph::verify)},
        {"checkmark.seal.fill", glyph(Glyph::verify)},
        {"chevron.down", glyph(Glyph::chevronDown)},
        {"chevron.up", glyph(Glyph::chevronUp)},
        {"eject.fill", shape(kEject)},
        {"exclamationmark.circle", glyph(Glyph::alerts)},
        {"exclamationmark.triangle", lines(kTriangle)},
        {"exclamationmark.triangle.fill", glyph(Glyph::alerts)},
        {"folder.badge.plus", lines(kFolderPlus)},
        {"hourglass", lines(kHourglass)},
        {"magnifyingglass", glyph(Glyph::search)},
        {"minus.circle", glyph(Glyph::close)},
        {"questionmark.circle.fill", glyph(Glyph::info)},
        {"signature", glyph(Glyph::document)},
        {"square.stack.3d.up", lines(kStack)},
        {"stop.fill", shape(kStop)},
        {"wand.and.stars", lines(kWand)},
        {"xmark.circle.fill", glyph(Glyph::close)},
        {"xmark.seal.fill", glyph(Glyph::close)},
    };
    return entries;
}

const Entry* find(std::string_view name) {
    const auto& entries = table();
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
}

}  // namespace

bool knowsSymbol(std::string_view name) { return find(name) != nullptr; }

GlyphDrawing symbolDrawing(std::string_view name) {
    const Entry* e = find(name);
    return e ? e->drawing : glyphDrawing(Glyph::info);
}

std::vector<std::string_view> symbolNames() {
    std::vector<std::string_view> names;
    for (const auto& e : table()) names.push_back(e.name);
    return names;
}

SymbolIcon::SymbolIcon(std::string_view name, double size, double stroke, const QColor& color, QWidget* parent)
    : GlyphIcon(symbolDrawing(name), size, stroke, color, std::nullopt, parent), name_(name) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolIcon::setSymbol(std::string_view name) {
    if (name == name_) return;
    name_ = std::string(name);
    setDrawing(symbolDrawing(name));
}

}  // namespace marlox::kit
