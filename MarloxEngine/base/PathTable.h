#pragma once
// Many short texts (paths, digests) held in one buffer, each named by a dense number. A run of
// many small files keeps a few texts per file; a std::string each, in a set or a map, weighs
// several times the text it holds. Owned by one thread, or guarded by its owner's lock.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlox {

// Texts appended one after another; equal texts added twice are held twice.
class TextPool {
public:
    using Id = std::uint32_t;

    Id add(std::string_view text);
    // Valid until the next add.
    std::string_view text(Id id) const;
    std::size_t size() const { return starts_.size(); }

private:
    std::string texts_;
    std::vector<std::uint64_t> starts_;  // text i ends where text i + 1 starts, the last at the end
};

// Distinct texts, each added once, found again by its text.
class PathTable {
public:
    using Id = TextPool::Id;

    // The id of `text`, added when it is new. Ids count up from 0 in the order texts are added.
    Id intern(std::string_view text);
    std::optional<Id> find(std::string_view text) const;
    // Valid until the next intern.
    std::string_view text(Id id) const { return pool_.text(id); }
    std::size_t size() const { return pool_.size(); }

private:
    static constexpr Id emptySlot = UINT32_MAX;
    std::size_t slotOf(std::string_view text) const;
    void grow();

    TextPool pool_;
    std::vector<Id> slots_;  // open addressing, linear probing, at most half full
};

}  // namespace marlox
