#pragma once
// The one dark palette every screen draws with. sRGB colours of 8-bit channels (opacity too is a
// whole number of 255ths); the aliases give a colour a second name for what it means in a place.
// Constants; any thread.
#include <cstdint>

#include <QColor>

namespace marlox::kit::Theme {

// #RRGGBB at an opacity from 0 to 1.
constexpr QColor rgb(std::uint32_t hex, double opacity = 1) {
    const double clamped = opacity < 0 ? 0 : opacity > 1 ? 1 : opacity;
    return QColor(static_cast<int>((hex >> 16) & 0xFF), static_cast<int>((hex >> 8) & 0xFF),
                  static_cast<int>(hex & 0xFF), static_cast<int>(clamped * 255 + 0.5));
}
// `color` with its opacity multiplied by `factor` (a tint derived from a palette colour).
QColor withOpacity(const QColor& color, double factor);

inline constexpr QColor stage = rgb(0x0F0E14);
inline constexpr QColor panelFill = rgb(0xFAFAF9, 0.06);
inline constexpr QColor panelStroke = rgb(0xFAFAF9, 0.12);
inline constexpr QColor cardFill = panelFill;
inline constexpr QColor trackFill = rgb(0xFAFAF9, 0.09);
inline constexpr QColor panelSolid = rgb(0x17161D, 0.97);
inline constexpr QColor sheetFill = rgb(0x15141B, 0.98);
inline constexpr QColor scrim = rgb(0x08070B, 0.55);
inline constexpr QColor dashStroke = rgb(0x2E2C36);
inline constexpr QColor hairlineSoft = rgb(0xFAFAF9, 0.07);
inline constexpr QColor hairline = rgb(0xFAFAF9, 0.08);
inline constexpr QColor controlFill = rgb(0xFAFAF9, 0.05);
inline constexpr QColor controlStroke = rgb(0xFAFAF9, 0.10);
inline constexpr QColor ink = rgb(0xFAFAF9);
inline constexpr QColor inkDim = rgb(0xA9A6B2);
inline constexpr QColor inkMuted = rgb(0x8A8794);
inline constexpr QColor inkFaint = rgb(0x817E8B);
inline constexpr QColor inkGhost = rgb(0x56535F);
inline constexpr QColor accent = rgb(0x7D62CE);
inline constexpr QColor accentSoft = rgb(0xC9C6D0);
inline constexpr QColor tungsten = rgb(0xF0973B);
inline constexpr QColor statusGreen = rgb(0x22C55D);
inline constexpr QColor statusRed = rgb(0xE5484D);
inline constexpr QColor statusBlue = rgb(0x3AA0FF);
inline constexpr QColor copying = tungsten;
inline constexpr QColor verifying = accent;
inline constexpr QColor done = statusGreen;

}  // namespace marlox::kit::Theme
