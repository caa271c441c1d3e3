#pragma once
// The result box a finished run shows when every file was converted ("导出成功" with
// "确认" and "取消"). The box belongs to the main window's layer, which installs how it is
// shown; until then nothing is shown and the answer is "not confirmed".
#include <functional>

#include "platform/kit/message.h"

namespace pressa::image {

// Shows the box modally over `owner`; answers 1 when the user confirmed.
using ResultBoxOpener = std::function<int(HWND owner)>;

void SetResultBoxOpener(ResultBoxOpener opener);
// 0 without an opener.
int ShowResultBox(HWND owner);

}  // namespace pressa::image
