#include "modules/gif/gif_mission.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "modules/gif/gif_settings.h"
#include "modules/mission/info_item.h"
#include "modules/mission/mission_output.h"
#include "platform/gifsicle/gifsicle.h"
#include "services/debug_str.h"
#include "services/failure_text.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::gif::BuildGifsicleArguments;
using pressa::gif::GifArguments;
using pressa::gif::GifColourCount;
using pressa::gif::GifMayUnoptimize;
using pressa::gif::GifScaledSize;
using pressa::gif::kGifErrorNoOutput;
using pressa::gifsicle::GifsicleLastErrorText;
using pressa::gifsicle::kGifsicleStopped;
using pressa::gifsicle::RunGifsicleArgs;
using pressa::mission::MissionText;
using pressa::services::FailureTextOfErrno;
using pressa::services::FileSide;

namespace {

// Paths reach the system as UTF-8 whatever the process's locale.
std::filesystem::path NativePath(const std::wstring& path) { return std::filesystem::path(PathToOs(path)); }

// The exponent of the global colour table's size, from the logical screen descriptor's packed
// byte (offset 10). A file too short to hold it reads as end-of-file, which gives 7.
int32_t ReadPaletteBits(const std::wstring& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    int byte = std::char_traits<char>::eof();
    if (in && in.seekg(10)) byte = in.get();
    return byte & 7;
}

// Whether the file is a whole GIF: its header, then blocks up to the trailer as its last byte.
// gifsicle does not notice a write that failed (a full disk) and answers success for the part
// it could write.
bool IsWholeGif(const std::wstring& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() < 13 || (b.compare(0, 6, "GIF87a") != 0 && b.compare(0, 6, "GIF89a") != 0)) return false;
    size_t at = 13;
    if (byte(10) & 0x80) at += size_t{3} << ((byte(10) & 7) + 1);
    // Steps over a chain of data sub-blocks; false when the file ends inside it.
    auto skipSubBlocks = [&] {
        while (at < b.size()) {
            const size_t n = byte(at++);
            if (n == 0) return true;
            at += n;
        }
        return false;
    };
    while (at < b.size()) {
        switch (byte(at)) {
            case 0x3B:
                return at + 1 == b.size();
            case 0x21:  // extension: label, sub-blocks
                at += 2;
                if (!skipSubBlocks()) return false;
                break;
            case 0x2C: {  // image: descriptor, local colour table, code size, sub-blocks
                if (at + 10 > b.size()) return false;
                const unsigned packed = byte(at + 9);
                at += 10;
                if (packed & 0x80) at += size_t{3} << ((packed & 7) + 1);
                at += 1;
                if (!skipSubBlocks()) return false;
                break;
            }
            default:
                return false;
        }
    }
    return false;
}

// gifsicle reads options from its command line: a path beginning with '-' would be one.
std::string AbsoluteNarrowPath(const std::wstring& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(NativePath(path), ec);
    return ec ? PathToOs(path) : absolute.string();
}

// gifsicle's words for a source it could read only in part (cut short, damaged data).
bool GifsicleFoundDamage(const std::string& errorText) {
    for (const char* sign : {"read error", "premature end", "truncated", "missing", "not a GIF"})
        if (errorText.find(sign) != std::string::npos) return true;
    return false;
}

}  // namespace

namespace pressa::gif {

int32_t GifScaledSize(int32_t size, int32_t pixratio) {
    int32_t scaled = size * pixratio / 100;
    return scaled < 1 ? 1 : scaled;
}

int32_t GifColourCount(int32_t level, int32_t paletteBits) {
    if (paletteBits <= 4 || level == 3) return 0;
    int32_t n = level + paletteBits - 3;
    if (n < 4) n = 4;
    return static_cast<int32_t>(std::pow(2.0, n + 1));
}

bool GifMayUnoptimize(int32_t width, int32_t height, int64_t frameCount) {
    constexpr int64_t kLimit = int64_t{1} << 30;
    if (frameCount >= kLimit) return false;
    return int64_t{width} * height * 4 * frameCount < kLimit;
}

std::vector<std::string> BuildGifsicleArguments(const GifArguments& a) {
    std::vector<std::string> args = {"gifsicle"};
    if (a.unoptimize) args.push_back("-U");
    args.push_back("--resize");
    args.push_back(std::to_string(a.outWidth) + "x" + std::to_string(a.outHeight));
    args.push_back(a.input);
    if (a.colours > 0) args.push_back("--colors=" + std::to_string(a.colours));
    args.push_back("-O3");
    args.push_back("-o");
    args.push_back(a.output);
    return args;
}

}  // namespace pressa::gif

CGGifCompressMission::CGGifCompressMission(CPInfoItem* item, const CGGifOutParam& param)
    : CPOutputMission(item), level_(param.compresslevel), outdir_(param.outdir), outputType_(param.outputType) {
    std::lock_guard<std::mutex> guard(item->lock);
    width_ = GifScaledSize(item->width, param.pixratio);
    height_ = GifScaledSize(item->height, param.pixratio);
}

int32_t CGGifCompressMission::Run() {
    CPInfoItem* item = item_;
    std::wstring source, title;
    int32_t srcWidth, srcHeight;
    int64_t frameCount;
    {
        std::lock_guard<std::mutex> guard(item->lock);
        item->outputPath.clear();
        source = item->path;
        title = item->title;
        srcWidth = item->width;
        srcHeight = item->height;
        frameCount = item->frameCount;
    }
    // Stopped before it started: nothing to do but settle.
    if (cancel_.load()) return Settle(kGifsicleStopped);

    std::wstring folder;
    if (int err = PrepareFolder(outdir_, outputType_, source, folder)) return FailOutput(err);

    const int32_t paletteBits = ReadPaletteBits(source);
    if (int err = BeginOutput(folder, title, L"gif")) return FailOutput(err);

    GifArguments arguments;
    arguments.outWidth = width_;
    arguments.outHeight = height_;
    arguments.colours = GifColourCount(level_, paletteBits);
    arguments.unoptimize = GifMayUnoptimize(srcWidth, srcHeight, frameCount);
    arguments.input = AbsoluteNarrowPath(source);
    arguments.output = AbsoluteNarrowPath(outputPath_);
    int result = cancel_.load() ? kGifsicleStopped
                                : RunGifsicleArgs(this, &CGGifCompressMission::OnGifsicleProgress,
                                                  BuildGifsicleArguments(arguments));
    if (result != 0 && result != kGifsicleStopped) {
        const std::string errorText = GifsicleLastErrorText();
        CDebugStr::Trace(1, L"gifsicle: " + Utf8ToWString(errorText));
        damaged_ = GifsicleFoundDamage(errorText);
    }
    return Settle(result);
}

int32_t CGGifCompressMission::FailSettled(int32_t code) {
    // A damaged source is failed as such: the frames gifsicle could read are not the animation.
    return SettleFailed(code, MissionText(damaged_ ? L"GIF文件已损坏，无法完整读取" : L"GIF压缩内部错误"));
}

int CGGifCompressMission::OutputTrouble() const {
    // gifsicle tells neither: a folder removed meanwhile, or a volume without room.
    const std::wstring folder = GetFolderOfPath(outputPath_);
    if (!folder.empty() && pressa::services::ProbeFolderTakesFiles(folder) == ENOENT) return ENOENT;
    return pressa::services::VolumeIsFull(folder) ? ENOSPC : 0;
}

int32_t CGGifCompressMission::FailWithErrno(int32_t code) {
    return SettleFailed(code, MissionText(FailureTextOfErrno(-code, FileSide::Output).c_str()));
}

int32_t CGGifCompressMission::Settle(int result) {
    std::lock_guard<std::mutex> guard(lock_);
    const uint64_t size = outputPath_.empty() ? 0 : GetFileSizeOf(outputPath_);
    item_->runState.exchange(CPInfoItem::RunState::Finished);
    if (cancel_.load()) return SettleCancelled();

    int64_t sourceSize;
    {
        std::lock_guard<std::mutex> itemGuard(item_->lock);
        sourceSize = item_->fileSize;
    }
    // A failed run settles as a failure whatever it left at the output: a partial file that is
    // not smaller must not pass for a result through the copy of the source below.
    if (result != 0) {
        if (int err = OutputTrouble()) return FailWithErrno(-err);
        return FailSettled(result);
    }
    if (!outputPath_.empty() && size >= static_cast<uint64_t>(sourceSize)) {
        // Not smaller: the source itself is the best result, copied over the reserved name.
        int32_t copied = SettleWithSourceCopy();
        return copied == 0 ? 0 : FailWithErrno(copied);
    }

    SetResultSize(size);
    // gifsicle answers success for inputs it cannot use (a header without frames, a file cut
    // short), writing nothing, and for an output it could write only in part: no result.
    if (size == 0 || !IsWholeGif(outputPath_)) {
        if (int err = OutputTrouble()) return FailWithErrno(-err);
        return FailSettled(kGifErrorNoOutput);
    }
    return SettleCommitted(size);
}

int CGGifCompressMission::OnGifsicleProgress(void* context, uint64_t done, uint64_t total) {
    auto* self = static_cast<CGGifCompressMission*>(context);
    if (total == 0) total = 1;
    uint64_t percent = done * 100 / total;
    if (percent > 100) percent = 100;
    self->item_->progress.exchange(static_cast<int32_t>(percent));
    return self->cancel_.load() ? 1 : 0;
}
