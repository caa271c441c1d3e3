/*
 * Implements the sub-command cursor, which hands out successive slices of a list, and the lookup
 * from a menu command offset to its kind.
 */
#include "shellext/command_state.h"

namespace pressa::shellext {

SubCommandCursor::Take SubCommandCursor::Next(size_t count, size_t size) {
    // A position past a list that has since shrunk clamps to its end, giving taken 0.
    const size_t first = position_ < size ? position_ : size;
    const size_t left = size - first;
    const size_t taken = count < left ? count : left;
    position_ = first + taken;
    return {first, taken};
}

std::optional<CompressKind> CommandMap::Resolve(std::uintptr_t verb) const {
    if ((verb >> 16) != 0) return std::nullopt;
    const auto it = kinds_.find(static_cast<unsigned>(verb & 0xFFFF));
    if (it == kinds_.end()) return std::nullopt;
    return it->second;
}

}  // namespace pressa::shellext
