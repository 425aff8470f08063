#pragma once
// The brand faces (Space Grotesk, IBM Plex Mono) for every screen and screenshot.

namespace marlox::zidodev {

// Registers the font files installed beside the program with QFontDatabase. Called once, right
// after the QApplication of the window or of a screenshot mode exists, before any widget.
//
// FOR THE LEAD: this is the one call site to wire to the design system's font registration
// (kit's registerBundledFonts); until then it registers nothing and the program runs on the
// system fonts.
void registerAppFonts();

}  // namespace marlox::zidodev
