#pragma once
// Small helpers around libvips' C interface: an owning image handle and error capture.
#include <string>
#include <utility>

#include <vips/vips.h>

namespace pressa::imaging {

// Owns one reference to a VipsImage.
class VImg {
public:
    VImg() = default;
    explicit VImg(VipsImage* adopt) : p_(adopt) {}
    VImg(const VImg& o) : p_(o.p_) {
        if (p_) g_object_ref(p_);
    }
    VImg(VImg&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    VImg& operator=(VImg o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~VImg() {
        if (p_) g_object_unref(p_);
    }

    VipsImage* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    int width() const { return p_ ? vips_image_get_width(p_) : 0; }
    int height() const { return p_ ? vips_image_get_height(p_) : 0; }
    int bands() const { return p_ ? vips_image_get_bands(p_) : 0; }
    // Receives the output of a vips call: `vips_xxx(in, out.out(), ...)`.
    VipsImage** out() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) g_object_unref(p_);
        p_ = nullptr;
    }

private:
    VipsImage* p_ = nullptr;
};

// The text of the last libvips failure (first line, trimmed), cleared afterwards.
std::string TakeVipsError(const std::string& fallback);

// Whether the image has an alpha channel.
bool HasAlpha(const VImg& img);

}  // namespace pressa::imaging
