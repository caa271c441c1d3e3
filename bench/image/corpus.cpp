/*
 * Builds a benchmark picture folder. MakeCorpus walks the source folders recursively and keeps
 * picture files chosen by extension and size. It links each one into the corpus under a
 * kind-prefixed name. From the default sources it also adds TIFF, BMP and PNG copies of two
 * photographs, decoded with libvips. CorpusName picks a free name by checking which links already
 * exist, so names depend on the order in which links are made. DefaultPictureSources returns
 * whichever of the two fixed folders exist.
 */
#include "bench/image/corpus.h"

#include <vips/vips.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace bench {
namespace fs = std::filesystem;

namespace {

const fs::path kMate = "/usr/share/backgrounds/mate";
const fs::path kGnome = "/usr/share/backgrounds/gnome";

// Casts to unsigned char first, because std::tolower on a negative char is undefined.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The extension is compared in lower case, so "Photo.JPG" passes; a file with no extension yields
// "", which is not in the set.
bool IsPicture(const fs::path& p) {
    static const std::set<std::string> exts = {".jpg", ".jpeg", ".png", ".webp", ".tif", ".tiff", ".bmp"};
    return exts.count(Lower(p.extension().string())) != 0;
}

// "jpg-Storm.jpg": the kind first, so that stems stay unique across kinds and packages.
fs::path CorpusName(const fs::path& corpus, const fs::path& source) {
    // substr(1) drops the dot; IsPicture has already admitted the path, so the extension is never
    // empty. "Storm.JPEG" becomes kind "jpg" and link "jpg-Storm.JPEG".
    std::string kind = Lower(source.extension().string()).substr(1);
    if (kind == "jpeg") kind = "jpg";
    if (kind == "tiff") kind = "tif";
    fs::path name = corpus / (kind + "-" + source.filename().string());
    // symlink_status counts a link as taken even when its target is missing. A second "Storm.jpg"
    // from another folder becomes "jpg-Storm-2.jpg", a third "jpg-Storm-3.jpg".
    for (int n = 2; fs::exists(fs::symlink_status(name)); ++n)
        name = corpus / (kind + "-" + source.stem().string() + "-" + std::to_string(n) + source.extension().string());
    return name;
}

// The same photograph decoded and stored as TIFF, BMP and PNG, as scanners, old programs
// and screenshot tools leave them.
void AddDecodedCopies(const fs::path& photo, const fs::path& corpus) {
    // A sequentially opened image can be read only once, so it is decoded into memory first; all
    // three saves then read the same pixels. If opening or decoding fails, the photo is skipped
    // without a message.
    VipsImage* img = vips_image_new_from_file(photo.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (!img) {
        vips_error_clear();
        return;
    }
    VipsImage* mem = vips_image_copy_memory(img);
    g_object_unref(img);
    if (!mem) {
        vips_error_clear();
        return;
    }
    const std::string stem = photo.stem().string();
    // The return codes are OR-ed so that all three saves are attempted and any failure is reported
    // once. These names skip the CorpusName collision check.
    int rc = vips_tiffsave(mem, (corpus / ("tif-" + stem + ".tif")).c_str(), nullptr);
    rc |= vips_magicksave(mem, (corpus / ("bmp-" + stem + ".bmp")).c_str(), "format", "bmp3", nullptr);
    rc |= vips_pngsave(mem, (corpus / ("png-" + stem + ".png")).c_str(), nullptr);
    if (rc != 0) {
        std::fprintf(stderr, "could not store %s as TIFF, BMP and PNG: %s\n", photo.c_str(), vips_error_buffer());
        vips_error_clear();
    }
    g_object_unref(mem);
}

}  // namespace

std::vector<fs::path> DefaultPictureSources() {
    std::vector<fs::path> sources;
    // Only folders that exist are returned, so the result is empty when neither package is
    // installed.
    for (const auto& dir : {kMate, kGnome})
        if (fs::is_directory(dir)) sources.push_back(dir);
    return sources;
}

std::vector<fs::path> MakeCorpus(const std::vector<fs::path>& sources, const fs::path& corpus, bool defaultSources) {
    fs::create_directories(corpus);
    std::vector<fs::path> pictures;
    for (const auto& source : sources) {
        std::error_code ec;
        // With the error_code form, an unreadable folder ends that source's walk without throwing;
        // pictures found before the error are kept.
        for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const fs::path& p = it->path();
            // is_regular_file follows symlinks. Files under 4096 bytes are dropped.
            if (!it->is_regular_file() || !IsPicture(p) || it->file_size() < 4096) continue;
            // gnome-backgrounds' WebP pictures are 16-megapixel renders in light and dark
            // pairs: one of each pair is enough.
            if (defaultSources && source == kGnome && p.stem().string().size() > 2 &&
                p.stem().string().substr(p.stem().string().size() - 2) != "-l")
                continue;
            pictures.push_back(p);
        }
    }
    // Sorting makes the -2, -3 suffixes land on the same files every run, because each name
    // depends on the links made before it.
    std::sort(pictures.begin(), pictures.end());
    for (const auto& p : pictures) fs::create_symlink(p, CorpusName(corpus, p));
    if (defaultSources) {
        for (const char* photo : {"nature/Wood.jpg", "abstract/Elephants_3840x2160.jpg"})
            if (fs::exists(kMate / photo)) AddDecodedCopies(kMate / photo, corpus);
    }
    // The list is read back from the folder, so it includes the decoded copies and any file
    // already in the corpus.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(corpus)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace bench
