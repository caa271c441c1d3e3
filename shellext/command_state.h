#pragma once
// The small pieces of state the two handlers keep between Explorer's calls: the enumeration
// cursor over the Explorer command's sub-commands and the classic menu's command map.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "shellext/menu_kinds.h"

namespace pressa::shellext {

// Position of an enumeration over a list of sub-commands.
class SubCommandCursor {
public:
    void Reset() { position_ = 0; }
    size_t position() const { return position_; }

    // A request for count items out of a list of size: the index of the first item to hand
    // out and how many follow from it; the cursor moves past them. The request is complete
    // (S_OK rather than S_FALSE) when taken equals count.
    struct Take {
        size_t first;
        size_t taken;
    };
    Take Next(size_t count, size_t size);

private:
    size_t position_ = 0;
};

// Command offset (the entry's index in the last menu) to the kind it starts.
class CommandMap {
public:
    void Clear() { kinds_.clear(); }
    void Set(unsigned offset, CompressKind kind) { kinds_[offset] = kind; }
    bool empty() const { return kinds_.empty(); }

    // The kind an invocation's verb selects. verb is the invocation record's verb as a number:
    // a string verb (a pointer above the 16-bit range) selects nothing, nor does an offset the
    // map lacks.
    std::optional<CompressKind> Resolve(std::uintptr_t verb) const;

private:
    std::map<unsigned, CompressKind> kinds_;
};

}  // namespace pressa::shellext
