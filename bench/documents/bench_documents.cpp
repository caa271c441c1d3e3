/*
 * Builds benchmark inputs from photographs: zipped Office-style packages and a four-page PDF.
 * MakeBenchPackage picks a size, quality and crop for each picture and hands the list to
 * MakePackage. MakePackage lays out a folder tree under `work`, writes small XML parts and the
 * pictures into it, zips it into `target` and removes the tree. MakePhotoPdf writes four JPEGs
 * into `work` and has gs place one per page through viewjpeg.ps. Each returns false when a picture
 * or the external command fails.
 */
#include "bench/documents/bench_documents.h"

#include <cstdio>
#include <string>

#include "bench/documents/bench_photos.h"
#include "bench/documents/bench_util.h"

namespace fs = std::filesystem;

namespace bench {

bool MakePackage(const fs::path& work, const fs::path& target, bool word, const std::vector<PackagePicture>& pictures) {
    // The tree is named after the target's stem, so packages with different stems built in the
    // same `work` folder get separate trees.
    const fs::path tree = work / ("tree-" + target.stem().string());
    const std::string type = word ? "word" : "ppt";
    fs::create_directories(tree / "_rels");
    fs::create_directories(tree / type / "media");
    fs::create_directories(tree / "docProps");
    auto write = [](const fs::path& p, const std::string& text) {
        FILE* f = std::fopen(p.c_str(), "wb");
        // A file that cannot be opened is skipped silently; the zip still runs over what was
        // written.
        if (!f) return;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    };
    std::string body;
    // 400 paragraphs give the main part some text beside the pictures.
    for (int i = 0; i < 400; ++i)
        body += "<w:p><w:r><w:t>Paragraph " + std::to_string(i) + " of the report.</w:t></w:r></w:p>";
    write(tree / "[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>");
    write(tree / "_rels/.rels", "<?xml version=\"1.0\"?><Relationships/>");
    write(tree / "docProps/core.xml", "<?xml version=\"1.0\"?><coreProperties/>");
    write(tree / type / (word ? "document.xml" : "presentation.xml"),
          "<?xml version=\"1.0\"?><body>" + body + "</body>");
    // A failed picture returns at once and leaves the tree in place, since removal only happens
    // after the zip.
    for (const PackagePicture& p : pictures)
        if (!bench::MakePhoto(p.source, tree / type / "media" / p.name, p.width, p.quality, p.crop)) return false;
    // Runs from inside the tree so entries get relative paths; -n stores .jpeg and .png entries
    // without compressing them again, and -X leaves out extra file attributes.
    const bool ok = bench::RunCommand({"zip", "-q", "-r", "-X", "-n", ".jpeg:.png", fs::absolute(target).string(), "."},
                                      tree.string());
    fs::remove_all(tree);
    return ok;
}

// A package of the kind with `count` photographs (every fifth a PNG).
bool MakeBenchPackage(const fs::path& work, const fs::path& target, bool word, int count,
                      const std::vector<fs::path>& pictures, int seed) {
    std::vector<PackagePicture> chosen;
    for (int i = 0; i < count; ++i) {
        // With seed 0, i 4 gives a PNG of width 640, quality 92 and crop 0.6 from pictures[4 %
        // size]. i 0 gives a JPEG of width 1200, quality 88 and crop 0.6.
        const bool png = i % 5 == 4;
        const int width = png ? 640 + 40 * (i % 4) : 1200 + 160 * ((seed + i) % 6);
        chosen.push_back({pictures[size_t(seed + i) % pictures.size()],
                          "image" + std::to_string(i + 1) + (png ? ".png" : ".jpeg"), width, 88 + (i % 3) * 4,
                          0.6 + 0.1 * (i % 4)});
    }
    return MakePackage(work, target, word, chosen);
}

namespace {

fs::path ViewJpegScript() {
    std::error_code ec;
    // Each subfolder is probed for lib/viewjpeg.ps. A missing root sets ec and leaves the loop
    // empty, so the result is an empty path.
    for (const auto& e : fs::directory_iterator("/usr/share/ghostscript", ec))
        if (fs::exists(e.path() / "lib/viewjpeg.ps")) return e.path() / "lib/viewjpeg.ps";
    return {};
}

}  // namespace

// A document of photographs, one per page, made with gs's viewjpeg.ps.
bool MakePhotoPdf(const fs::path& work, const std::vector<fs::path>& pictures, int index, const fs::path& pdf) {
    std::vector<std::string> args = {"gs", "-q", "-dSAFER", "-sDEVICE=pdfwrite", "-o", pdf.string()};
    std::string script;
    // Page p gets width 1600 + 400p (1600 to 2800) from pictures[(index + p) % size]. Each file is
    // granted read access because -dSAFER otherwise restricts file reads.
    for (int page = 0; page < 4; ++page) {
        const fs::path jpg = work / ("photo" + std::to_string(index) + "_" + std::to_string(page) + ".jpg");
        const auto& source = pictures[size_t(index + page) % pictures.size()];
        if (!bench::MakePhoto(source, jpg, 1600 + 400 * page, 92)) return false;
        args.push_back("--permit-file-read=" + jpg.string());
        script += "(" + jpg.string() + ") viewJPEG showpage ";
    }
    const fs::path viewer = ViewJpegScript();
    if (viewer.empty()) return false;
    args.push_back(viewer.string());
    // -c makes gs run the built script after loading viewjpeg.ps, which defines viewJPEG.
    args.push_back("-c");
    args.push_back(script);
    return bench::RunCommand(args);
}

}  // namespace bench
