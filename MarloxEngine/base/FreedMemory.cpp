#include "base/FreedMemory.h"

#include <malloc.h>

namespace marlox {

void returnFreedMemory() { ::malloc_trim(0); }

void setUpAllocatorForRuns() {
    [[maybe_unused]] static const bool threshold = ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(largeBlockBytes)) == 1;
    [[maybe_unused]] static const bool arenas = ::mallopt(M_ARENA_MAX, allocatorArenas) == 1;
}

}  // namespace marlox
