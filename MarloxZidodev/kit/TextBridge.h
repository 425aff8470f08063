#pragma once
// The one crossing from the engine's UTF-8 strings to Qt's strings, for every screen.
#include <string_view>

#include <QString>

namespace marlox::kit {

inline QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace marlox::kit
