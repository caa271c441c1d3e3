/*
 * Runs the work that the palette PNG benchmark times in its child processes. RunPaletteWork picks
 * the mode from argv. In stage mode, each picture is decoded and prepared for PNG, then held in
 * memory so that only the encode is timed. In office mode, the Office package compressor is timed
 * on each package. Outputs go into `out` under the input's file name, and each file that succeeds
 * prints one tab-separated line; any failure makes the result 1.
 */
#include "bench/palette_png/palette_work.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <vips/vips.h>

#include "modules/office/office_package_compressor.h"
#include "platform/imaging/img_convert.h"
#include "platform/imaging/output_format.h"
#include "services/text.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using pressa::imaging::EncodeOptions;
using pressa::imaging::OutFormat;
using pressa::imaging::VImg;

// libvips' own palette PNG, at zlib's best level: the yardstick beside before and after.
bool VipsBestLevel(const VImg& img, int quality, std::string& bytes) {
    void* data = nullptr;
    size_t length = 0;
    // This asks for a palette PNG whatever the quality, with dither 1.0 and compression 9. The
    // buffer comes from glib, so it is copied into `bytes` and then freed with g_free.
    if (vips_pngsave_buffer(img.get(), &data, &length, "palette", TRUE, "Q", quality, "dither", 1.0, "compression", 9,
                            nullptr) != 0)
        return false;
    bytes.assign(static_cast<const char*>(data), length);
    g_free(data);
    return true;
}

}  // namespace

int RunPaletteStage(const fs::path& out, int quality, bool vipsPeer, const std::vector<std::string>& files) {
    pressa::imaging::LibraryThreadsPerConverter();  // starts the imaging libraries
    OutFormat format;
    std::string error;
    if (!pressa::imaging::ParseOutFormat("PNG", format, error)) return 1;
    // Whether the imaging layer uses a palette depends on PngUsesPalette for this quality, while
    // the vips peer always asks for one.
    const EncodeOptions options{.quality = quality, .palette = pressa::imaging::PngUsesPalette(format, quality)};
    int failed = 0;
    for (const auto& file : files) {
        // A file that libvips cannot open leaves `in` null; it is counted as failed and no message
        // is printed.
        VImg in(vips_image_new_from_file(file.c_str(), nullptr)), ready;
        if (!in || !pressa::imaging::FinaliseForFormat(in, format, options, ready, error)) {
            ++failed;
            continue;
        }
        // Copying to memory makes libvips compute its lazy pipeline here, so decoding and
        // preparation stay outside the timed encode.
        const VImg held(vips_image_copy_memory(ready.get()));
        std::string bytes;
        bool ok = false;
        const Spent spent = Measure([&] {
            ok = vipsPeer ? VipsBestLevel(held, quality, bytes)
                          : pressa::imaging::EncodeToBuffer(held, format, options, bytes, error);
        });
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), error.c_str());
            ++failed;
            continue;
        }
        const std::string name = fs::path(file).filename().string();
        // Two inputs with the same file name write the same output, and the later one replaces the
        // earlier.
        std::ofstream(out / name, std::ios::binary) << bytes;
        std::printf("stage\t%s\t%.6f\t%.6f\t%zu\n", name.c_str(), spent.seconds, spent.cpuSeconds, bytes.size());
    }
    return failed == 0 ? 0 : 1;
}

int RunOfficePackages(const fs::path& out, const std::vector<std::string>& packages) {
    int failed = 0;
    for (const auto& package : packages) {
        const fs::path target = out / fs::path(package).filename();
        COfficePackageCompressor compressor;
        int failures = 0;
        compressor.errorCallback = [&](int, std::wstring, std::wstring) { ++failures; };
        compressor.AddFile(Utf8ToWString(package), Utf8ToWString(target.string()));
        compressor.strength = kPaletteStrength;
        const Spent spent = Measure([&] { compressor.Run(); });
        std::error_code ec;
        // If the compressor wrote nothing, file_size sets `ec`, and the package counts as failed
        // with no line printed.
        const uintmax_t size = fs::file_size(target, ec);
        if (failures || ec) {
            ++failed;
            continue;
        }
        std::printf("office\t%s\t%.6f\t%.6f\t%ju\n", target.filename().c_str(), spent.seconds, spent.cpuSeconds, size);
    }
    return failed == 0 ? 0 : 1;
}

int RunPaletteWork(int argc, char** argv) {
    // Argument layout is `--stage|--vips OUT QUALITY FILES...` or `--office OUT PACKAGES...`. A
    // non-numeric quality reads as 0 through atoi.
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "--stage" || mode == "--vips") && argc >= 4)
        return RunPaletteStage(argv[2], std::atoi(argv[3]), mode == "--vips", {argv + 4, argv + argc});
    if (mode == "--office" && argc >= 3) return RunOfficePackages(argv[2], {argv + 3, argv + argc});
    return -1;
}

}  // namespace bench
