#pragma once
// Handing memory freed by a large piece of work back to the system. A run of many small files
// frees millions of small blocks, which the allocator keeps for itself unless asked; the
// process would then hold the run's peak until it ends. Any thread.
namespace marlox {

// Returns the free memory of every allocator arena to the system.
void returnFreedMemory();

}  // namespace marlox
