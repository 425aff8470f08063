#pragma once
// Opening a source file for the copy. A link, a pipe or a device put in a file's place since the
// scan is refused unread: no link is followed, no open waits for a writer, and only a regular
// file is kept. Any thread.
#include <cstdint>
#include <filesystem>

#include "io/LocalSystemCalls.h"

namespace marlox {

struct OpenedSource {
    int fd = -1;             // the caller closes it
    std::int64_t size = 0;   // as fstat reported it when opened
};

// Opens `src` for one read front to back. Throws PosixError when it cannot be opened or
// examined, SimpleDestError ("The source is no longer a regular file: …") when it is not a
// regular file; nothing stays open then.
OpenedSource openSourceFile(const std::filesystem::path& src, const LocalSystemCalls& calls = *LocalSystemCalls::real());

}  // namespace marlox
