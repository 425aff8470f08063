#include "AppFonts.h"

namespace marlox::zidodev {

void registerAppFonts() {}

}  // namespace marlox::zidodev
