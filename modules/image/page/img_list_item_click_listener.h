#pragma once
// The row buttons of the image list, as the list adapter hands them to the page.
#include <cstdint>
#include <string>

#include "modules/image/file_list.h"

class IImgListItemClickListener {
public:
    virtual ~IImgListItemClickListener() = default;
    // Not called by the adapter.
    virtual bool OnItemClick(int row) { return true; }
    // Shows the row's output in the file manager.
    virtual void OnItemOpenDir(int row) = 0;
    // True when the row was removed.
    virtual bool OnItemRemove(int row) = 0;
    // Starts, cancels or runs the row again by its button mode; answers the new mode.
    virtual RowButtonMode OnItemStart(int row, const std::wstring& sourcePath, RowButtonMode mode) = 0;
};
