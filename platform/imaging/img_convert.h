#pragma once
// The image-conversion library: one converter object per thread reads a picture, measures
// it, resizes it, sets the output format and quality (optionally towards a target file
// size) and writes it, reporting progress per stage to monitors supplied by the caller.
// Paths and texts are UTF-8. Built on libvips, with ImageMagick for the long tail of
// formats, libraw for camera RAW files, libemf2svg for Windows metafiles, libwebp for still
// WebP pictures and a reader of its own for plain BMP files. Outputs keep the colour
// profile and no other metadata; JPEG outputs carry Huffman tables made for the picture.
#include <cstdint>
#include <string>

// What Ping and GetInfo report about a picture.
struct ImgInfo {
    std::string format;     // detected format, e.g. "JPEG", "PNG", "TGA"
    uint64_t fileSize = 0;  // bytes on disk
    uint32_t width = 0;     // pixels (after the post-load step when one was applied)
    uint32_t height = 0;
    uint32_t bands = 0;  // colour channels including alpha
    bool hasAlpha = false;
    bool failed = true;  // reading the file failed
};

// Progress sink implemented by the caller. Called on the converter's thread.
class IMonitorProgress {
public:
    virtual ~IMonitorProgress() = default;
    // tag: "Load/Image", "Resize/Image", "Dither/Image", "Save/Image"; done of total.
    virtual bool Report(const char* tag, int32_t done, int32_t total) = 0;
    virtual int32_t GetId() = 0;
    // True asks the converter to stop; the running operation then fails.
    virtual bool IsCancelled() = 0;
};

namespace pressa::imaging {
// Stage ids under which monitors are registered.
enum ImgStage : int32_t {
    kImgStageLoad = 0,
    kImgStageSave = 1,
    kImgStageResize = 2,
    kImgStageDither = 3,
    kImgStageDither2 = 4,
};
}  // namespace pressa::imaging

class IImgConvert {
public:
    virtual ~IImgConvert() = default;
    // Registers (or with nullptr removes) the monitor of a stage; the caller keeps ownership
    // and must keep it alive until the converter is released or the monitor removed.
    virtual bool SetMonitor(int32_t stageId, IMonitorProgress* monitor) = 0;
    // Applies the EXIF orientation of the loaded picture.
    virtual bool PostLoadStep() = 0;
    // Chooses the output format by name (JPG, PNG, PNG8, BMP, WEBP, TIFF, ...).
    virtual bool PrepareFormat(const char* formatName) = 0;
    // Opens the picture, detecting its format by content; multi-frame files give frame 0.
    virtual bool Read(const char* path) = 0;
    // Reads the header only and fills info; info->failed tells whether that worked.
    virtual void Ping(ImgInfo* info, const char* path, int32_t reservedA, int32_t reservedB) = 0;
    // Writes exactly one file at path, in the prepared format whatever its extension.
    virtual bool Write(const char* path) = 0;
    // Quality 1..100 (clamped); targetSize in bytes, 0 or less for none.
    virtual bool SetQuality(int32_t quality, const char* formatName, int64_t targetSize) = 0;
    virtual bool Resize(uint32_t width, uint32_t height) = 0;
    virtual const ImgInfo* GetInfo() = 0;
    virtual const char* GetLastError() = 0;
};

// Initialises the library once per process: the program's path, the folder for the
// library's temporary files (names beginning "magick-"), and a reserved 0.
void OnInitMagick(const char* programPath, const char* cacheFolder, int32_t reserved);
IImgConvert* CrceateImgConvert();
void ReleaseImgConvert(IImgConvert* converter);

namespace pressa::imaging {

// Pictures with more pixels than this are refused by Read (default 100 megapixels).
void SetPixelLimit(uint64_t pixels);
uint64_t GetPixelLimit();

// Threads libvips may use for one conversion (set once at initialisation).
int LibraryThreadsPerConverter();

// Every refusal of a picture beyond the pixel limit (or too large to decode at all) begins
// with this text.
inline constexpr char kTooLargeText[] = "picture too large";

// Why a converter's last call failed, so that the caller can say it in its own words.
enum class ImgFailure { None, Cancelled, TooLarge, Unreadable, WriteFailed, Other };
struct ImgFailureInfo {
    ImgFailure kind = ImgFailure::None;
    int err = 0;  // WriteFailed: the errno of the write, when one is known
};
ImgFailureInfo LastFailureOf(IImgConvert* converter);

}  // namespace pressa::imaging
