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
// The allocator arenas the process's threads share at most.
inline constexpr int allocatorArenas = 2;

// Sets the allocator up for copy runs; the first call sets it for the process, later ones do
// nothing.
// - Keeps its bound for blocks served by the system at largeBlockBytes. Left to itself, glibc
//   raises the bound each time one is freed, so the per-file lists of a run (grown by doubling)
//   end up inside the heap and leave holes there that a run of many small files never fills again.
// - Keeps the threads to allocatorArenas arenas. A run's worker threads (committers, read-back
//   readers, one per destination) would otherwise each get one, where the run's per-file lists
//   grow and are freed at its end: each arena then holds its own scattered remainder, at the
//   peak and after it.
void setUpAllocatorForRuns();

}  // namespace marlox
