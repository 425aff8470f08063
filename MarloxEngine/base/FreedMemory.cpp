#include "base/FreedMemory.h"

#include <malloc.h>

namespace marlox {

void returnFreedMemory() { ::malloc_trim(0); }

void serveLargeBlocksFromSystem() {
    [[maybe_unused]] static const bool set = ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(largeBlockBytes)) == 1;
}

}  // namespace marlox
