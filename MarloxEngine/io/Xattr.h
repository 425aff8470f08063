#pragma once
// Extended attributes: listing, reading and setting them on a path without following a link at
// its end, whether a volume holds them at all, and carrying a delivered file's tags, comment and
// where-from list over from its source. Also the two shared tallies a copy keeps beside its
// destination writes: attributes that could not be carried, and opens of each source file.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <sys/types.h>

#include "text/EngineText.h"

namespace marlox {

class XattrWarnings;

namespace Xattr {

// What the file system tells about the volume holding a path, for the capability decision.
struct VolumeFacts {
    std::optional<std::int64_t> magic;  // statfs f_type; none when statfs failed
    // errno of reading a user attribute that is never set; 0 when the read answered (found or
    // ENODATA). None when the probe was not made.
    std::optional<int> probeError;
    friend bool operator==(const VolumeFacts&, const VolumeFacts&) = default;
};

// The attribute calls, with the calling convention of the l*xattr family (answer -1 and set
// errno on failure; never follow a symbolic link at the end of the path). Tests replace members
// to provoke failures a real volume will not give on demand.
struct SystemCalls {
    std::function<ssize_t(const char* path, char* list, std::size_t size)> listAttributes;
    std::function<ssize_t(const char* path, const char* name, void* value, std::size_t size)> getAttribute;
    // Creates or replaces.
    std::function<int(const char* path, const char* name, const void* value, std::size_t size)> setAttribute;
    // Follows a link at the end of the path, like the volume question itself.
    std::function<VolumeFacts(const char* path)> volumeFacts;

    static const SystemCalls& real();
};

class Listing {
public:
    struct Failed {
        std::int32_t errorNumber;
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    static Listing names(std::vector<std::string> names) { return Listing(std::move(names)); }
    static Listing failed(std::int32_t errorNumber) { return Listing(Failed{errorNumber}); }

    // The names in listing order; none when the listing failed.
    const std::vector<std::string>* ifNames() const { return std::get_if<std::vector<std::string>>(&value_); }
    std::optional<std::int32_t> failure() const {
        if (const auto* f = std::get_if<Failed>(&value_)) return f->errorNumber;
        return std::nullopt;
    }
    friend bool operator==(const Listing&, const Listing&) = default;

private:
    explicit Listing(std::variant<std::vector<std::string>, Failed> value) : value_(std::move(value)) {}
    std::variant<std::vector<std::string>, Failed> value_;
};

// Names that are not valid UTF-8 are left out.
Listing list(const std::string& path, const SystemCalls& calls = SystemCalls::real());
// The listed names; empty when the listing failed.
std::vector<std::string> names(const std::string& path, const SystemCalls& calls = SystemCalls::real());
// The attribute's bytes; none when it cannot be read (a missing attribute included).
std::optional<std::string> value(const std::string& path, const std::string& name,
                                 const SystemCalls& calls = SystemCalls::real());
// None on success, else the errno.
std::optional<std::int32_t> set(const std::string& path, const std::string& name, std::string_view value,
                                const SystemCalls& calls = SystemCalls::real());

// Whether a volume holds extended attributes: yes, no, or none when that cannot be told. FAT
// and exFAT kernel drivers are a definite no; otherwise the probe decides.
std::optional<bool> nativeAttributes(const VolumeFacts& facts);
std::optional<bool> nativeAttributes(const std::string& forFileAt, const SystemCalls& calls = SystemCalls::real());

// Whether `from` lists an attribute carry would copy.
bool carriesAny(const std::string& from, const SystemCalls& calls = SystemCalls::real());

// Copies the carried attributes of `from` onto `to`. Each one that cannot be read or set costs
// a warning naming `rel`; never fails.
void carry(const std::string& from, const std::string& to, std::string_view rel, XattrWarnings* warnings,
           const SystemCalls& calls = SystemCalls::real());

}  // namespace Xattr

namespace XattrPolicy {

// Names as the file system lists them: the three kinds of Finder metadata a Mac keeps (in the
// user namespace, as a Linux volume stores them), then the desktop's own tags, comment and
// where-from address.
extern const std::vector<std::string> carried;

struct Refusal {
    std::string name;
    std::string why;
};
// What stays behind on purpose, and why. Documentation only: nothing consults it.
extern const std::vector<Refusal> refused;

// Exact, case-sensitive membership in `carried`.
bool carries(std::string_view name);

}  // namespace XattrPolicy

// The attributes a copy could not carry, as warning texts: the first `cap` one line each, the
// rest counted. Shared by every copy of one LocalFS and by the threads of a fan-out; each
// member holds the lock for its whole read or update.
class XattrWarnings {
public:
    static constexpr std::size_t cap = 50;

    XattrWarnings() = default;
    XattrWarnings(const XattrWarnings&) = delete;
    XattrWarnings& operator=(const XattrWarnings&) = delete;

    void record(std::string_view rel, std::string_view attribute, const EngineText& reason);
    // The lines, then one summary of the warnings left unnamed.
    std::vector<EngineText> warningLines() const;
    std::pair<std::vector<EngineText>, std::int64_t> snapshot() const;
    bool isEmpty() const;

private:
    mutable std::mutex lock_;
    std::vector<EngineText> lines_;
    std::int64_t total_ = 0;
};

// How often each source file was opened for reading by the destination writers. Shared between
// threads; each member holds the lock for its whole read or update.
class SourceReadCounter {
public:
    SourceReadCounter() = default;
    SourceReadCounter(const SourceReadCounter&) = delete;
    SourceReadCounter& operator=(const SourceReadCounter&) = delete;

    void record(const std::string& path);
    std::int64_t total() const;
    std::int64_t opens(const std::string& ofPath) const;
    std::int64_t maxOpensOfAnyFile() const;
    std::int64_t distinctFiles() const;
    void reset();

private:
    mutable std::mutex lock_;
    std::map<std::string, std::int64_t, std::less<>> counts_;
};

}  // namespace marlox
