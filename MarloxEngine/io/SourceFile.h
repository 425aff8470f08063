#pragma once
// Opening a source file for the copy, and telling whether it stayed the same file with the same
// content until its copy was read. A link, a pipe or a device put in a file's place since the
// scan is refused unread: no link is followed, no open waits for a writer, and only a regular
// file is kept. Any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "io/LocalSystemCalls.h"
#include "text/EngineText.h"

namespace marlox {

// Who a source file is and what state its content is in: device and inode tell the very same
// file from a replacement; size, modification and change times tell a file written to (the
// change time moves with every write, even when the modification time is put back). Equal only
// when every field is.
struct SourceIdentity {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;  // nanoseconds since 1970
    std::int64_t ctimeNs = 0;
    bool operator==(const SourceIdentity&) const = default;

    // None for anything but a regular file, and for a time whose nanosecond count does not fit
    // in 64 bits (before 1677 or after 2262).
    static std::optional<SourceIdentity> of(const struct stat& info);
    // The same from lstat: a link is not followed; none when lstat fails.
    static std::optional<SourceIdentity> read(const std::string& path);
};

struct OpenedSource {
    int fd = -1;             // the caller closes it
    std::int64_t size = 0;   // as fstat reported it when opened
    std::optional<SourceIdentity> identity;  // likewise
};

// Opens `src` for one read front to back. Throws PosixError when it cannot be opened or
// examined, SimpleDestError ("The source is no longer a regular file: …") when it is not a
// regular file; nothing stays open then.
OpenedSource openSourceFile(const std::filesystem::path& src, const LocalSystemCalls& calls = *LocalSystemCalls::real());

// "the source changed while it was being copied": why a copy is not delivered.
EngineText sourceChangedText();

// Called after the last read of `opened`, before its copy is published. Throws SimpleDestError
// with sourceChangedText() when the open file was written to since it
// was opened, or when `src` now names another file or none.
void requireSourceUnchanged(const OpenedSource& opened, const std::filesystem::path& src,
                            const LocalSystemCalls& calls = *LocalSystemCalls::real());

}  // namespace marlox
