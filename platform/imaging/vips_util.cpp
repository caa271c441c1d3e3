#include "platform/imaging/vips_util.h"

namespace pressa::imaging {

std::string TakeVipsError(const std::string& fallback) {
    char* buf = vips_error_buffer_copy();
    std::string text = buf ? buf : "";
    g_free(buf);
    // The buffer gathers one line per failing layer; the first is the most specific.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
    return text.empty() ? fallback : text;
}

bool HasAlpha(const VImg& img) { return img && vips_image_hasalpha(img.get()); }

}  // namespace pressa::imaging
