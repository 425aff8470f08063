#pragma once
// SVG 1.1 path data ("M10 3a2 2 0 0 1 4 0z") appended to a Qt path, as the glyphs are written.
// Pure function; any thread.
#include <string_view>

#include <QPainterPath>

namespace marlox::kit {

// Appends the drawing of `data` to `path`. Reading stops quietly at the first token that is not
// path data (a leading number, an unknown letter, a command without its first number); what was
// drawn before it stays. Arcs become cubic curves.
void addSVGPath(QPainterPath& path, std::string_view data);

}  // namespace marlox::kit
