#pragma once
// The drawings that stand for the platform symbols the screens name ("stop.fill",
// "checkmark.seal.fill", …): one table from each name to one of the kit's glyphs or to one of the
// symbol drawings kept here beside them, all drawn by the glyph engine. The table is constant;
// the icon is main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "kit/Glyphs.h"

namespace marlox::kit {

// Whether the table has a drawing for `name`.
bool knowsSymbol(std::string_view name);
// The drawing for `name`: the info glyph for a name the table does not know.
GlyphDrawing symbolDrawing(std::string_view name);
// Every name in the table, in order.
std::vector<std::string_view> symbolNames();

// The drawing for a symbol name as an icon, `size` points wide; it can change to another symbol.
// Clicks go through it to what it sits on.
class SymbolIcon : public GlyphIcon {
    Q_OBJECT
public:
    SymbolIcon(std::string_view name, double size, double stroke, const QColor& color, QWidget* parent = nullptr);
    const std::string& name() const { return name_; }
    void setSymbol(std::string_view name);

private:
    std::string name_;
};

}  // namespace marlox::kit
