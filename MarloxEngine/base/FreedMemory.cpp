#include "base/FreedMemory.h"

#include <malloc.h>

namespace marlox {

void returnFreedMemory() { ::malloc_trim(0); }

}  // namespace marlox
