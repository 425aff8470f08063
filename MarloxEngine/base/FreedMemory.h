#pragma once
// Handing memory freed by a large piece of work back to the system. A run of many small files
// frees millions of small blocks, which the allocator keeps for itself unless asked; the
// process would then hold the run's peak until it ends. Any thread.
#include <cstddef>

namespace marlox {

// Returns the free memory of every allocator arena to the system.
void returnFreedMemory();

// Blocks of at least this many bytes come straight from the system and go back when freed.
inline constexpr std::size_t largeBlockBytes = 4 << 20;

// Keeps the allocator's bound for such blocks at largeBlockBytes. Left to itself, glibc raises
// the bound each time one is freed, so the per-file lists of a run (grown by doubling) end up
// inside the heap and leave holes there that a run of many small files never fills again.
// The first call sets it for the process; later ones do nothing.
void serveLargeBlocksFromSystem();

}  // namespace marlox
