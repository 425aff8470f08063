#pragma once
// Work off the main thread and the way back: a named detached thread for a long engine call,
// and a queued call onto the main thread. Any thread.
#include <functional>
#include <string>

namespace marlox::zidodev {

// Runs `work` on a new detached thread named `name` (at most 15 characters). Anything it throws
// is swallowed: the work itself reports its outcome through postToMain.
void runInBackground(std::string name, std::function<void()> work);
// Queues `call` to run on the main thread's event loop; dropped when there is no application.
void postToMain(std::function<void()> call);

}  // namespace marlox::zidodev
