// The converter: a libvips pipeline built step by step (read, orientation, resize, format
// and quality) and evaluated once when written, so that a picture streams from decoder to
// encoder without being held whole in memory. A target size needs several encodes: then
// the picture is decoded into memory once and encoded until the result fits.
#include "platform/imaging/img_convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/imaging/output_format.h"
#include "platform/imaging/runtime.h"
#include "platform/imaging/source.h"
#include "platform/imaging/vips_util.h"

namespace pressa::imaging {
namespace {

// Fail compares texts against this one to classify a failure as Cancelled, so cancel paths must
// pass exactly this pointer's text.
constexpr const char* kCancelledText = "the conversion was cancelled";

// Declared ahead because EvalWatch calls Report and Cancelled on the converter, which is defined
// after it.
class CImgConvertVips;

// While alive, reports the evaluation of an image to one stage's monitor and stops the
// evaluation when the monitors ask to cancel.
class EvalWatch {
public:
    // Enables progress signals on img and connects OnEval; a watch lives in a block around one
    // evaluation (a copy to memory or an encode) and is undone when the block ends.
    EvalWatch(CImgConvertVips* owner, const VImg& img, int32_t stage, const char* tag);
    ~EvalWatch();
    EvalWatch(const EvalWatch&) = delete;
    EvalWatch& operator=(const EvalWatch&) = delete;

private:
    // Signal handler; self is the watch registered in the constructor.
    static void OnEval(VipsImage* image, VipsProgress* progress, gpointer self);
    CImgConvertVips* owner_;
    // A reference of the watch's own, so the image outlives the handler the destructor
    // disconnects.
    VImg img_;
    int32_t stage_;
    const char* tag_;
    gulong handler_ = 0;
};

// State flows Read, then optional PostLoadStep and Resize, then PrepareFormat or SetQuality, then
// Write; each step replaces image_ with a new lazy pipeline stage, and only copies to memory,
// encodes and writes evaluate it.
class CImgConvertVips final : public IImgConvert {
public:
    // A null monitor removes the stage's entry; one monitor per stage id, the latest replacing the
    // earlier.
    bool SetMonitor(int32_t stageId, IMonitorProgress* monitor) override {
        if (monitor) monitors_[stageId] = monitor;
        else monitors_.erase(stageId);
        return true;
    }

    // Orientation values 2 to 8 need turning; a missing, unreadable or out-of-range tag leaves the
    // picture as it is and succeeds.
    bool PostLoadStep() override {
        if (!image_) return Fail("no picture is loaded");
        if (Cancelled()) return Fail(kCancelledText);
        int orientation = 1;
        if (!vips_image_get_typeof(image_.get(), VIPS_META_ORIENTATION) ||
            vips_image_get_int(image_.get(), VIPS_META_ORIENTATION, &orientation) != 0 || orientation <= 1 ||
            orientation > 8)
            return true;
        // Turning needs the rows out of order, which a streaming decoder cannot give.
        VImg mem;
        {
            // The copy to memory runs the decoder now, so its progress goes to the load monitor
            // and a cancel can kill it.
            EvalWatch watch(this, image_, kImgStageLoad, "Load/Image");
            mem = VImg(vips_image_copy_memory(image_.get()));
        }
        if (!mem) return FailVips("cannot decode the picture");
        VImg turned;
        if (vips_autorot(mem.get(), turned.out(), nullptr) != 0) return FailVips("cannot turn the picture");
        SetImage(turned);
        return true;
    }

    // A new format drops any result kept from a target-size search, since those bytes were made
    // for the old format.
    bool PrepareFormat(const char* formatName) override {
        OutFormat f;
        std::string error;
        if (!ParseOutFormat(formatName ? formatName : "", f, error)) return Fail(error);
        format_ = f;
        haveFormat_ = true;
        encoded_.clear();
        haveEncoded_ = false;
        return true;
    }

    // Clears the picture, kept result and info first, so a failed read leaves nothing of the
    // previous picture.
    bool Read(const char* path) override {
        image_.reset();
        encoded_.clear();
        haveEncoded_ = false;
        info_ = ImgInfo{};
        if (!path || !*path) return Fail("no input file");
        if (Cancelled()) return Fail(kCancelledText);
        // Returning false from the progress callback asks LoadSource to stop the decoder.
        ProgressFn progress = [this](int64_t done, int64_t total) {
            Report(kImgStageLoad, "Load/Image", done, total);
            return !Cancelled();
        };
        VImg img;
        std::string format, error;
        if (!LoadSource(path, img, format, progress, error)) {
            if (Cancelled()) error = kCancelledText;
            // rfind(text, 0) == 0 is a prefix test: messages that begin with kTooLargeText are
            // classed TooLarge, all others Unreadable.
            return Fail(error, error.rfind(kTooLargeText, 0) == 0 ? ImgFailure::TooLarge : ImgFailure::Unreadable);
        }
        struct stat st {};
        // If stat fails, fileSize keeps the 0 from the reset above.
        if (stat(path, &st) == 0) info_.fileSize = static_cast<uint64_t>(st.st_size);
        info_.format = format;
        info_.failed = false;
        SetImage(img);
        Report(kImgStageLoad, "Load/Image", 100, 100);
        // A cancel given during the final report still drops the loaded picture.
        if (Cancelled()) {
            image_.reset();
            return Fail(kCancelledText);
        }
        return true;
    }

    // Fills info from the file's header without a full decode; info->failed mirrors the result and
    // lastError_ gets the message.
    void Ping(ImgInfo* info, const char* path, int32_t, int32_t) override {
        if (!info) return;
        *info = ImgInfo{};
        std::string error;
        if (!path || !*path) {
            Fail("no input file");
            return;
        }
        bool ok = PingSource(path, *info, error);
        info->failed = !ok;
        if (!ok) Fail(error);
    }

    bool Write(const char* path) override {
        if (!path || !*path) return Fail("no output file");
        if (!haveFormat_) return Fail("no output format was prepared");
        if (!image_ && !haveEncoded_) return Fail("no picture is loaded");
        if (Cancelled()) return Fail(kCancelledText);
        VImg ready;
        std::string error;
        EncodeOptions opt = Options();
        // With a kept result from SetQuality's target search, finalising is skipped and those
        // exact bytes are written.
        if (!haveEncoded_ && !FinaliseForFormat(image_, format_, opt, ready, error)) return Fail(error);
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int err = errno;
            return Fail("cannot create the output file: " + std::string(strerror(err)), ImgFailure::WriteFailed, err);
        }
        bool ok;
        if (haveEncoded_) {
            ok = WriteAll(fd, encoded_, error);
        } else {
            EvalWatch watch(this, ready, kImgStageSave, "Save/Image");
            ok = EncodeToFd(ready, format_, opt, fd, error);
        }
        // Taken before close, since close may change errno and fstatvfs in WriteErrno needs the
        // descriptor still open.
        int writeErr = ok ? 0 : WriteErrno(errno, fd);
        if (close(fd) != 0 && ok) {
            ok = false;
            writeErr = errno;
            error = "cannot write the output file: " + std::string(strerror(writeErr));
        }
        if (ok) Report(kImgStageSave, "Save/Image", 100, 100);
        // A small picture may be written before the first report reaches the monitors; a
        // cancel that comes with it still leaves no file.
        if (!ok || Cancelled()) {
            // On failure or cancel the partly or fully written file is removed, so no output is
            // left behind.
            unlink(path);
            return Fail(Cancelled() ? kCancelledText : error, ImgFailure::WriteFailed, writeErr);
        }
        return true;
    }

    // Quality is clamped to 1..100 and any target size of 0 or less means none; the kept result is
    // dropped either way and rebuilt only when a target is set.
    bool SetQuality(int32_t quality, const char* formatName, int64_t targetSize) override {
        if (Cancelled()) return Fail(kCancelledText);
        if (formatName && *formatName) {
            OutFormat f;
            std::string error;
            if (!ParseOutFormat(formatName, f, error)) return Fail(error);
            // Repeating the current format's name keeps the prepared format instead of replacing
            // it.
            if (!haveFormat_ || f.name != format_.name) {
                format_ = f;
                haveFormat_ = true;
            }
        }
        if (!haveFormat_) return Fail("no output format was prepared");
        quality_ = std::clamp<int32_t>(quality, 1, 100);
        target_ = targetSize > 0 ? targetSize : 0;
        encoded_.clear();
        haveEncoded_ = false;
        if (target_ > 0) return MeetTargetSize();
        // Without a target no dithering search runs, so both dither stages are reported finished
        // at once.
        Report(kImgStageDither, "Dither/Image", 100, 100);
        Report(kImgStageDither2, "Dither/Image", 100, 100);
        return true;
    }

    bool Resize(uint32_t width, uint32_t height) override {
        if (!image_) return Fail("no picture is loaded");
        if (Cancelled()) return Fail(kCancelledText);
        // A zero side becomes 1, so a request of 0 x 200 gives a 1 x 200 picture.
        width = std::max<uint32_t>(width, 1);
        height = std::max<uint32_t>(height, 1);
        // Multiplied in 64 bits, so two large 32-bit sides cannot wrap below the limit.
        if (uint64_t(width) * height > GetPixelLimit())
            return Fail(std::string(kTooLargeText) + ": the requested size " + std::to_string(width) + " x " +
                            std::to_string(height) + " exceeds the limit of " +
                            std::to_string(GetPixelLimit() / 1000000) + " megapixels",
                        ImgFailure::TooLarge);
        VImg out;
        std::string error;
        if (!ResizeTo(image_, width, height, out, error)) return Fail(error);
        SetImage(out);
        Report(kImgStageResize, "Resize/Image", 100, 100);
        return true;
    }

    const ImgInfo* GetInfo() override { return &info_; }
    const char* GetLastError() override { return lastError_.c_str(); }
    // Not part of IImgConvert; reached through LastFailureOf.
    ImgFailureInfo LastFailure() const { return failure_; }

    // Used by EvalWatch.
    void Report(int32_t stage, const char* tag, int64_t done, int64_t total) {
        auto it = monitors_.find(stage);
        if (it == monitors_.end() || !it->second || total <= 0) return;
        // Halving both keeps the ratio up to rounding: total 6,000,000,000 with done 3,000,000,000
        // halves twice to 1,500,000,000 and 750,000,000.
        done = std::clamp<int64_t>(done, 0, total);
        // Scale to 32 bits without losing the ratio.
        while (total > INT32_MAX) {
            total /= 2;
            done /= 2;
        }
        it->second->Report(tag, static_cast<int32_t>(done), static_cast<int32_t>(total));
    }
    // Any registered monitor that reports a cancel cancels the whole conversion.
    bool Cancelled() {
        for (auto& [id, m] : monitors_)
            if (m && m->IsCancelled()) return true;
        return false;
    }

private:
    bool Fail(const std::string& text, ImgFailure kind = ImgFailure::Other, int err = 0) {
        lastError_ = text;
        // A kind passed with the cancel text is overridden: Write's cancel path passes WriteFailed
        // yet ends as Cancelled with errno 0.
        failure_ = text == kCancelledText ? ImgFailureInfo{ImgFailure::Cancelled, 0} : ImgFailureInfo{kind, err};
        return false;
    }
    // The errno of an encoder's failed write: its own when it is one a file system gives,
    // else ENOSPC when the file's volume has no free block left.
    static int WriteErrno(int err, int fd) {
        switch (err) {
            case ENOSPC:
            case EDQUOT:
            case EFBIG:
            case EIO:
            case EROFS:
                return err;
            default:
                break;
        }
        // Other errors are kept only as a full volume, checked by free blocks; otherwise no errno
        // is reported.
        struct statvfs vfs {};
        if (fstatvfs(fd, &vfs) == 0 && vfs.f_bfree == 0) return ENOSPC;
        return 0;
    }
    bool FailVips(const std::string& fallback) {
        std::string text = TakeVipsError(fallback);
        // A vips failure caused by OnEval's kill flag is reported as a cancel rather than with the
        // vips message.
        return Fail(Cancelled() ? kCancelledText : text);
    }

    // Keeps info_ in step with the current picture, so GetInfo always describes what Write would
    // encode.
    void SetImage(const VImg& img) {
        image_ = img;
        info_.width = static_cast<uint32_t>(img.width());
        info_.height = static_cast<uint32_t>(img.height());
        info_.bands = static_cast<uint32_t>(img.bands());
        info_.hasAlpha = HasAlpha(img);
    }

    EncodeOptions Options() const {
        EncodeOptions opt;
        opt.quality = quality_;
        opt.palette = PngUsesPalette(format_, quality_);
        return opt;
    }

    // Separate horizontal and vertical scales let the aspect ratio change to fit the exact size;
    // an unchanged size shares the input.
    static bool ResizeTo(const VImg& in, uint32_t width, uint32_t height, VImg& out, std::string& error) {
        if (uint32_t(in.width()) == width && uint32_t(in.height()) == height) {
            out = in;
            return true;
        }
        double hscale = double(width) / in.width();
        double vscale = double(height) / in.height();
        VImg src = in, scaled, next;
        const bool alpha = HasAlpha(in);
        // Saved so that the unpremultiplied result can be cast back to the input's band format.
        const VipsBandFormat fmt = vips_image_get_format(in.get());
        // Colour bleeds into transparent areas unless the alpha is multiplied in first.
        if (alpha && vips_premultiply(in.get(), src.out(), nullptr) != 0) {
            error = TakeVipsError("cannot resize the picture");
            return false;
        }
        if (vips_resize(src.get(), scaled.out(), hscale, "vscale", vscale, nullptr) != 0) {
            error = TakeVipsError("cannot resize the picture");
            return false;
        }
        if (alpha) {
            if (vips_unpremultiply(scaled.get(), next.out(), nullptr) != 0 ||
                vips_cast(next.get(), scaled.out(), fmt, nullptr) != 0) {
                error = TakeVipsError("cannot resize the picture");
                return false;
            }
        }
        // Rounding in the resampler may leave a pixel more or less than asked for.
        if (uint32_t(scaled.width()) != width || uint32_t(scaled.height()) != height) {
            // Pads by repeating edge pixels when the result is too small and cuts the excess when
            // too large, both anchored at the top left.
            if (vips_embed(scaled.get(), next.out(), 0, 0, int(width), int(height), "extend", VIPS_EXTEND_COPY,
                           nullptr) != 0) {
                error = TakeVipsError("cannot resize the picture");
                return false;
            }
            scaled = next;
        }
        out = scaled;
        return true;
    }

    // Encodes the finalised picture into memory; size in bytes or -1 on failure.
    int64_t Attempt(const VImg& img, int quality, bool palette, std::string& bytes, std::string& error) {
        EncodeOptions opt;
        opt.quality = quality;
        opt.palette = palette;
        VImg ready;
        bytes.clear();
        if (!FinaliseForFormat(img, format_, opt, ready, error)) return -1;
        if (!EncodeToBuffer(ready, format_, opt, bytes, error)) return -1;
        return static_cast<int64_t>(bytes.size());
    }

    // Largest quality in [1, qmax] whose encoding fits; false when even quality 1 is too
    // big (smallest then holds that size) or on failure (error set).
    bool SearchQuality(const VImg& img, int qmax, bool palette, int stage, int64_t& smallest, std::string& best,
                       std::string& error) {
        std::string bytes;
        // Quality 1 is tried first: the search takes size to grow with quality, so if the lowest
        // does not fit no higher one is tried.
        int64_t size = Attempt(img, 1, palette, bytes, error);
        if (size < 0) return false;
        smallest = size;
        if (size > target_) return false;
        best = std::move(bytes);
        // Binary search for the highest fitting quality: with qmax 75, the first probe is 38; if
        // it fits, lo becomes 39, else hi becomes 37.
        int lo = 2, hi = qmax, step = 0;
        while (lo <= hi) {
            if (Cancelled()) {
                error = kCancelledText;
                return false;
            }
            // At most 99 qualities remain (2 to 100), which needs seven probes, so done stays
            // under the total of 8.
            Report(stage, "Dither/Image", ++step, 8);
            int mid = (lo + hi) / 2;
            size = Attempt(img, mid, palette, bytes, error);
            if (size < 0) return false;
            if (size <= target_) {
                best = std::move(bytes);
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        return true;
    }

    bool MeetTargetSize() {
        if (!image_) return Fail("no picture is loaded");
        std::string error;
        VImg src;
        {
            // Decoded into memory once, so each of the many encodes below starts from decoded
            // pixels instead of rerunning the pipeline.
            EvalWatch watch(this, image_, kImgStageDither, "Dither/Image");
            src = VImg(vips_image_copy_memory(image_.get()));
        }
        if (!src) return FailVips("cannot decode the picture");
        // Write and GetInfo now use the in-memory picture.
        SetImage(src);

        std::string bytes;
        int64_t smallest = 0;
        const bool palette = PngUsesPalette(format_, quality_);
        // First the picture as asked for.
        int64_t size = Attempt(src, quality_, palette, bytes, error);
        if (size < 0) return Fail(Cancelled() ? kCancelledText : error);
        smallest = size;
        // Accepted when the picture as asked for already fits.
        if (size <= target_) return Accept(bytes, src);
        // Then lower quality (a PNG turns into a palette picture for it).
        const bool steer = format_.TradesQualityForSize();
        const bool searchPalette = format_.kind == OutKind::Png;
        if (steer) {
            std::string best;
            int64_t atMin = 0;
            if (SearchQuality(src, quality_, searchPalette, kImgStageDither, atMin, best, error))
                return Accept(best, src);
            // False with an empty error means even quality 1 was too large; any message means a
            // real failure.
            if (!error.empty()) return Fail(error);
            smallest = std::min(smallest, atMin);
        }
        Report(kImgStageDither, "Dither/Image", 100, 100);
        // Then smaller pictures.
        double scale = 1.0;
        for (int round = 1; round <= 16; ++round) {
            if (Cancelled()) return Fail(kCancelledText);
            Report(kImgStageDither2, "Dither/Image", round, 16);
            double ratio = double(target_) / double(std::max<int64_t>(smallest, 1));
            // The square root treats byte count as following pixel count: target 100,000 against
            // 400,000 gives sqrt(0.25) * 0.95 = 0.475, turning 2000 x 1000 into 950 x 475; the
            // clamp shrinks each round by at least 10% and at most to a tenth.
            scale *= std::clamp(std::sqrt(ratio) * 0.95, 0.1, 0.9);
            uint32_t w = std::max<uint32_t>(1, uint32_t(std::lround(src.width() * scale)));
            uint32_t h = std::max<uint32_t>(1, uint32_t(std::lround(src.height() * scale)));
            VImg small;
            if (!ResizeTo(src, w, h, small, error)) return Fail(error);
            VImg smallMem(vips_image_copy_memory(small.get()));
            if (!smallMem) return FailVips("cannot resize the picture");
            if (steer) {
                std::string best;
                int64_t atMin = 0;
                if (SearchQuality(smallMem, quality_, searchPalette, kImgStageDither2, atMin, best, error))
                    return Accept(best, smallMem);
                if (!error.empty()) return Fail(error);
                // The next round's ratio uses the size at quality 1 of this smaller picture.
                smallest = atMin;
            } else {
                size = Attempt(smallMem, quality_, palette, bytes, error);
                if (size < 0) return Fail(Cancelled() ? kCancelledText : error);
                if (size <= target_) return Accept(bytes, smallMem);
                smallest = size;
            }
            // A 1 x 1 picture cannot shrink further, so the rounds end early.
            if (w == 1 && h == 1) break;
        }
        return Fail("the target size of " + std::to_string(target_) + " bytes cannot be reached as " + format_.name +
                    ": the smallest result has " + std::to_string(smallest) + " bytes");
    }

    // Sets the picture that produced the bytes, so info_ matches the file Write will produce;
    // bytes is moved from and left unspecified.
    bool Accept(std::string& bytes, const VImg& img) {
        encoded_ = std::move(bytes);
        haveEncoded_ = true;
        SetImage(img);
        Report(kImgStageDither, "Dither/Image", 100, 100);
        Report(kImgStageDither2, "Dither/Image", 100, 100);
        return true;
    }

    // Keyed by stage id; the converter only calls these and never deletes them.
    std::map<int32_t, IMonitorProgress*> monitors_;
    VImg image_;
    ImgInfo info_;
    std::string lastError_;
    ImgFailureInfo failure_;
    OutFormat format_;
    bool haveFormat_ = false;
    int32_t quality_ = 75;
    // 0 means no target size.
    int64_t target_ = 0;
    std::string encoded_;
    // True only after a target search succeeded; Read, PrepareFormat and SetQuality clear it.
    bool haveEncoded_ = false;
};

EvalWatch::EvalWatch(CImgConvertVips* owner, const VImg& img, int32_t stage, const char* tag)
    : owner_(owner), img_(img), stage_(stage), tag_(tag) {
    vips_image_set_progress(img_.get(), TRUE);
    handler_ = g_signal_connect(img_.get(), "eval", G_CALLBACK(OnEval), this);
}

EvalWatch::~EvalWatch() {
    g_signal_handler_disconnect(img_.get(), handler_);
    vips_image_set_progress(img_.get(), FALSE);
}

// percent reaches the stage's monitor as done out of 100; on cancel the kill flag makes the
// running evaluation fail, which the caller sees as a null copy or a failed encode.
void EvalWatch::OnEval(VipsImage* image, VipsProgress* progress, gpointer self) {
    auto* w = static_cast<EvalWatch*>(self);
    w->owner_->Report(w->stage_, w->tag_, progress->percent, 100);
    if (w->owner_->Cancelled()) vips_image_set_kill(image, TRUE);
}

}  // namespace

// Converters of another type give the default ImgFailureInfo.
ImgFailureInfo LastFailureOf(IImgConvert* converter) {
    auto* ours = dynamic_cast<CImgConvertVips*>(converter);
    return ours ? ours->LastFailure() : ImgFailureInfo{};
}

}  // namespace pressa::imaging

// The libraries start with the first converter, not here: the image page is made at start-up.
void OnInitMagick(const char* programPath, const char* cacheFolder, int32_t) {
    // Only stores the settings; the third argument is not used.
    pressa::imaging::SetStartSettings(programPath, cacheFolder);
}

// Initialises the libraries before the first converter; the caller owns the result and gives it
// back through ReleaseImgConvert.
IImgConvert* CrceateImgConvert() {
    pressa::imaging::EnsureInitialised();
    return new pressa::imaging::CImgConvertVips();
}

// Pairs with CrceateImgConvert; a null converter is allowed, as delete does nothing with it.
void ReleaseImgConvert(IImgConvert* converter) { delete converter; }
