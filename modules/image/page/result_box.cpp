/*
 * The installed opener is kept in a function-local static, so ShowResultBox answers 0 until
 * SetResultBoxOpener supplies one.
 */
#include "modules/image/page/result_box.h"

namespace pressa::image {
namespace {

ResultBoxOpener& Opener() {
    static ResultBoxOpener opener;
    return opener;
}

}  // namespace

void SetResultBoxOpener(ResultBoxOpener opener) { Opener() = std::move(opener); }

int ShowResultBox(HWND owner) { return Opener() ? Opener()(owner) : 0; }

}  // namespace pressa::image
