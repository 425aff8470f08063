#include "base/PathTable.h"

#include <functional>
#include <stdexcept>

namespace marlox {

TextPool::Id TextPool::add(std::string_view text) {
    if (starts_.size() >= UINT32_MAX) throw std::length_error("too many texts for one table");
    starts_.push_back(texts_.size());
    texts_.append(text);
    return static_cast<Id>(starts_.size() - 1);
}

std::string_view TextPool::text(Id id) const {
    const std::uint64_t start = starts_[id];
    const std::uint64_t end = id + 1 < starts_.size() ? starts_[id + 1] : texts_.size();
    return std::string_view(texts_).substr(start, end - start);
}

std::size_t PathTable::slotOf(std::string_view text) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(text) & mask;; slot = (slot + 1) & mask)
        if (slots_[slot] == emptySlot || pool_.text(slots_[slot]) == text) return slot;
}

void PathTable::grow() {
    slots_.assign(slots_.empty() ? 64 : slots_.size() * 2, emptySlot);
    for (Id id = 0; id < pool_.size(); ++id) slots_[slotOf(pool_.text(id))] = id;
}

PathTable::Id PathTable::intern(std::string_view text) {
    if ((pool_.size() + 1) * 2 > slots_.size()) grow();
    const std::size_t slot = slotOf(text);
    if (slots_[slot] == emptySlot) slots_[slot] = pool_.add(text);
    return slots_[slot];
}

std::optional<PathTable::Id> PathTable::find(std::string_view text) const {
    if (slots_.empty()) return std::nullopt;
    const Id id = slots_[slotOf(text)];
    if (id == emptySlot) return std::nullopt;
    return id;
}

}  // namespace marlox
