#pragma once
// The one way this system stores a small file of its own on a local volume (hash lists, classic
// and ASC MHL files, records, receipts, card records) so that it survives a power loss, and the
// flushes that proof rests on. A file is written under a working name beside its target, forced
// to the medium, renamed into place, and its folder flushed; a failure of any step, the last
// folder flush included, is the write's failure. Every system call goes through the given
// LocalSystemCalls, so a test can make any step fail. Stateless; any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

#include "io/LocalSystemCalls.h"

namespace marlox::DurableFile {

// What a write may find at its target.
enum class Occupant {
    file,     // a regular file there is replaced; anything else (a folder, a link) is refused
    nothing,  // whatever is there is kept and the write refused with EEXIST
};

struct Rules {
    Occupant occupant = Occupant::file;
    // Exact permissions of the new file; none: 0666 less the process's umask.
    std::optional<mode_t> mode = std::nullopt;
};

// `bytes` at `file`, whose folder must exist. Empty or the errno; on failure the target holds
// what it held before (or, after a failed final folder flush, the new file unproven), and no
// working file is left.
std::error_code write(const std::filesystem::path& file, std::string_view bytes, const Rules& rules = {},
                      const LocalSystemCalls& calls = *LocalSystemCalls::real());
// `bytes` at `rel` ("/"-joined) below `root`. The folders missing on the way are made and each
// is flushed into its parent, top down, before the file is written; the root is made too when
// missing, but its own entry is the caller's to make durable.
std::error_code writeBelow(const std::filesystem::path& root, std::string_view rel, std::string_view bytes,
                           const Rules& rules = {}, const LocalSystemCalls& calls = *LocalSystemCalls::real());

// `root` + "/" + `rel`; the empty rel is the root. A rel is appended as it stands, never
// replacing the root even when it starts with "/".
std::filesystem::path below(const std::filesystem::path& root, std::string_view rel);
// A fresh working name: the working-name prefix and an upper-case random UUID.
std::string workingName();

// What the calls of a failed flush answered.
struct FlushFailure {
    int sync = 0;                 // fsync's errno
    std::optional<int> dataSync;  // fdatasync's errno, when it was asked
};
// Forces an open file to the medium with fsync. After a write-back error a second call can
// answer success for data that never reached the medium, so fdatasync is asked only when fsync
// was refused as unsupported.
std::optional<FlushFailure> flushFile(int fd, const LocalSystemCalls& calls);

struct FolderFlushFailure {
    std::optional<int> openError;  // set when the folder could not be opened
    FlushFailure flush;
    int error() const { return openError.value_or(flush.sync); }
};
// Forces a folder's entries to the medium; a volume that cannot flush folders at all counts as done.
std::optional<FolderFlushFailure> flushFolder(const std::filesystem::path& folder, const LocalSystemCalls& calls);
// Whether a flush refused with these two errno values is one the volume cannot do at all.
bool flushUnsupported(int syncErrno, int dataSyncErrno);
// Whether a flush refused with this errno reports data the device did not keep.
bool isWriteBackError(int error);

// Creates `folder` and its missing ancestors; an existing folder is fine.
std::error_code makeFolders(const std::filesystem::path& folder, const LocalSystemCalls& calls);
// Writes all of `bytes`, retrying short writes and EINTR; 0 or the errno (EIO for a write that
// wrote nothing).
int writeAll(int fd, std::string_view bytes, const LocalSystemCalls& calls);
// renameat2 with RENAME_NOREPLACE; where the volume cannot rename exclusively (EINVAL, ENOTSUP,
// ENOSYS), a plain rename when nothing is at `to`, else EEXIST. 0 or the errno.
int renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to, const LocalSystemCalls& calls);

}  // namespace marlox::DurableFile
