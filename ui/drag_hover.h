#pragma once
// While the drop button btnDropfile shows (the page's list is empty), files dragged over the
// page light it up. Interface thread only.
#include "ui/compress_part.h"

namespace pressa::ui {

void OnDragEnter(ICompressPart& page);
void OnDragLeave(ICompressPart& page);

}  // namespace pressa::ui
