#pragma once
// Reads that must come from the medium rather than the page cache (a verification that re-reads
// cached pages proves nothing): the one way a descriptor is switched to them, and back when the
// file system refuses. Cached pages are written and dropped first; then the descriptor reads
// past the cache (O_DIRECT) where the file system allows it, which needs aligned buffers, offsets
// and lengths; a read refused for alignment (an odd tail, a file system without O_DIRECT) goes on
// through the cache, whose pages were dropped. Every call goes through LocalSystemCalls, so a
// test can make any step fail. Stateless; any thread.
#include <memory>

#include "io/CopyPipeline.h"
#include "io/LocalSystemCalls.h"

namespace marlox::UncachedRead {

// Writes the file's dirty pages (they cannot be dropped) and drops its cached pages. Failures
// only leave pages in memory.
void dropCachedPages(int fd, const LocalSystemCalls& calls);
// dropCachedPages, then O_DIRECT on `fd`; whether O_DIRECT is on.
bool begin(int fd, const LocalSystemCalls& calls);
// After a read of `fd` refused with EINVAL: switches O_DIRECT off when it is on; whether the
// read may be tried again.
bool fallBack(int fd, const LocalSystemCalls& calls);
// `inner` reading `fd` after begin() turned O_DIRECT on: the first EINVAL it throws falls back
// to cached reads and the read is tried again.
CopyPipeline::Reader fallingBack(CopyPipeline::Reader inner, int fd, std::shared_ptr<const LocalSystemCalls> calls);

}  // namespace marlox::UncachedRead
