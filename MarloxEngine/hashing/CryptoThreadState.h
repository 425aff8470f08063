#pragma once
// The cryptography library's state for each thread (its error queue), which the library frees
// only as the thread exits: too late when the process is exiting by then, since the library's
// own clean-up at exit stops freeing it.

namespace marlox {

// Frees the calling thread's state now. A thread whose owner waits for it calls this as its last
// step; the library makes the state again if the thread goes on to use it.
void releaseThreadCryptoState();

}  // namespace marlox
