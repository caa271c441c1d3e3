#pragma once
// Records in tests are released the way the lists release them.
#include <memory>

#include "modules/mission/info_item.h"

namespace pressa::test {

struct ItemDeleter {
    void operator()(CPInfoItem* item) const { item->Release(); }
};
using ItemPtr = std::unique_ptr<CPInfoItem, ItemDeleter>;

}  // namespace pressa::test
