#pragma once
// One in-flight file below a LocalFS root being filled by its caller. On commit it takes the
// source file's modification time, carried attributes and permissions, is forced to the medium
// and renamed to its final name; an occupant that turned up meanwhile, or a folder, is never
// replaced. Made by LocalFS::openWrite.
// An uncached session writes behind: each write's write-back starts at once, and the one before
// it is waited for and its pages dropped, so the device always has work queued while the page
// cache holds at most the last two writes of the file. A session of a batch does not: the
// batch's one flush writes its files back together (starting each small file's write-back apart
// costs more than writing it), and its pages are dropped once they are on the medium.
//
// Used by one thread at a time; sessions on different files are independent. Releasing the last
// reference neither removes nor publishes the in-flight file: call commit() or abandon().
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "destinations/DestinationFS.h"
#include "io/LocalSystemCalls.h"
#include "io/Xattr.h"

namespace marlox {

class LocalWriteSession final : public DestinationWriteSession {
public:
    // O_DIRECT needs offsets, lengths and buffer addresses on this boundary (reads past the cache).
    static constexpr std::size_t directAlignment = 4096;

    struct Opened {
        std::string rel;
        std::filesystem::path src;
        std::filesystem::path dest;
        std::filesystem::path temp;  // empty for a file made without a name
        int output = -1;  // open for writing on temp; the session owns it
        bool preserveExtendedAttributes = false;
        std::shared_ptr<XattrWarnings> xattrWarnings;
        bool replacesOccupant = false;  // something was at dest when the session opened
        bool uncached = false;          // write behind, and drop the file's cached pages once on the medium
        bool writeBehind = true;        // with `uncached`: false for a file of a batch
        std::shared_ptr<const LocalSystemCalls> calls;
    };

    explicit LocalWriteSession(Opened opened);
    // Closes the descriptor; the in-flight file stays.
    ~LocalWriteSession() override;
    LocalWriteSession(const LocalWriteSession&) = delete;
    LocalWriteSession& operator=(const LocalWriteSession&) = delete;

    // Both throw PosixError naming the in-flight file (a write-back failure included); EINTR is
    // retried.
    void write(std::string_view data) override;
    void write(std::span<const std::byte> bytes) override;
    // Throws SimpleDestError for a flush or rename failure, PosixError when closing fails.
    void commit() override;
    void abandon() noexcept override;

    // commit() in its three steps, for a batch whose files are made durable together: finish()
    // gives the file the source's times, carried attributes and permissions; flush() forces it
    // to the medium (a batch may do that for all of its files at once instead); publish() drops
    // its cached pages, closes it and renames it into place (a file without a name gets its name
    // there instead). Each step throws as commit does.
    void finish();
    void flush();
    void publish();
    // The in-flight file's descriptor, -1 once closed.
    int descriptor() const { return output_; }

    const std::string& rel() const { return rel_; }
    const std::filesystem::path& dest() const { return dest_; }
    // Empty for a file without a name: it leaves nothing behind when it is not published.
    const std::filesystem::path& temp() const { return temp_; }
    bool replacesOccupant() const { return replacesOccupant_; }
    bool published() const { return published_; }
    // Whether writes still go behind (the volume may refuse to start a write-back early).
    bool writingBehind() const { return behind_; }

private:
    void writeRange(const std::byte* bytes, std::size_t count);
    void writeBehind(std::int64_t start, std::int64_t length);
    void closeOutput() noexcept;
    // 0 or the errno of the rename (or of naming a file without a name).
    int rename();
    bool nameless() const { return temp_.empty(); }
    // The file as error texts name it.
    std::string shownPath() const { return (nameless() ? dest_ : temp_).string(); }

    const std::string rel_;
    const std::filesystem::path src_;
    const std::filesystem::path dest_;
    const std::filesystem::path temp_;
    int output_;
    const bool preserveExtendedAttributes_;
    const std::shared_ptr<XattrWarnings> xattrWarnings_;
    const bool replacesOccupant_;
    bool published_ = false;
    bool behind_;
    const bool uncached_;
    std::int64_t offset_ = 0;  // bytes written so far
    // The last write, its write-back started and not yet waited for.
    std::int64_t behindStart_ = 0;
    std::int64_t behindLength_ = 0;
    const std::shared_ptr<const LocalSystemCalls> calls_;
};

}  // namespace marlox
