#include "ui/named_ids.h"

#include <algorithm>
#include <vector>

#include "platform/kit/app.h"

namespace pressa::ui {

int NamedId(std::wstring_view name) {
    // A binary search over the names after the marker: wide characters order the table's
    // names as their UTF-16 units do (the build keeps names to the basic plane's order).
    const NamedIdEntry* first = kNamedIdTable + 1;
    const NamedIdEntry* last = kNamedIdTable + kNamedIdCount;
    const NamedIdEntry* it = std::lower_bound(
        first, last, name, [](const NamedIdEntry& e, std::wstring_view n) { return std::wstring_view(e.name) < n; });
    return it != last && name == it->name ? it->id : 0;
}

void RegisterNamedIds(SOUI::SApplication& app) {
    std::vector<SOUI::SNamedID> ids;
    ids.reserve(static_cast<size_t>(kNamedIdCount));
    for (int i = 0; i < kNamedIdCount; ++i) ids.push_back({kNamedIdTable[i].name, kNamedIdTable[i].id});
    app.InitIdMap(ids.data(), kNamedIdCount, true);
}

}  // namespace pressa::ui
