#pragma once
// Scroll areas on the dark stage: no frame, transparent behind their content, and a thin light
// scroll bar with no arrows. Main thread only.
class QScrollArea;
class QWidget;

namespace marlox::kit {

// Gives an existing scroll area the dark look; its sizing and scroll bar policies stay its own.
void styleDarkScroll(QScrollArea& scroll);
// A new vertical scroll area with the dark look that sizes its content to its width.
QScrollArea* darkScrollArea(QWidget* parent = nullptr);

}  // namespace marlox::kit
