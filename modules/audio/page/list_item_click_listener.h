#pragma once
// What the audio list's row buttons ask of the page: remove a row, show a row's output, and
// start, cancel or run again a row's file.
#include <cstdint>
#include <string>

class IListItemClickListener {
public:
    // True when the row was removed.
    virtual bool OnItemRemove(int row) = 0;
    virtual void OnItemOpenDir(int row) = 0;
    // The row's new button state (1 start, 0 cancel, -1 compress again).
    virtual int32_t OnItemStart(int row, const std::wstring& key, int32_t buttonState) = 0;

protected:
    ~IListItemClickListener() = default;
};
