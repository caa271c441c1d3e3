// The Office package compressor on ten .docx/.pptx files of 10 to 30 photographs each (made
// from gnome-backgrounds' pictures): time and size reduction per file at strengths 10, 50
// and 90; and its packing step against the zip command at the same level on the same
// folders. Usage: office_bench [rounds]
//
// Times are medians of the rounds; the packing ratio compares the totals (goal: at most 1.2).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/documents/bench_documents.h"
#include "bench/documents/bench_photos.h"
#include "bench/documents/bench_util.h"
#include "bench/summary.h"
#include "modules/office/office_package_compressor.h"
#include "platform/archive/archive.h"
#include "services/global_setting.h"
#include "services/text.h"

namespace fs = std::filesystem;

namespace {

// Converts through UTF-8, because the compressor and archive calls take wide strings.
std::wstring W(const fs::path& p) { return Utf8ToWString(p.string()); }

// One input package: per strength, the time of every round and the size of the output.
struct Package {
    fs::path path;
    std::map<int, std::vector<double>> seconds;  // by strength
    // Overwritten each round, so the table shows the size from the last round.
    std::map<int, uintmax_t> size;
};

}  // namespace

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    // The argument left in argv[1] after TakeRunFlags wins and is clamped to at least 1 ("0" or
    // text gives 1). Without it, quick runs use 1 round and others use 3.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 1 : 3;
    const int packageCount = flags.quick ? 4 : 10;
    // Besides the sub-folders, the constructor points PRESSA_DATA_DIR at the folder's "data".
    const bench::WorkFolder folder("pressa-office-bench", {"in", "out", "trees", "zip"});
    const fs::path& work = folder.path();

    const auto pictures = bench::BackgroundPictures();
    if (pictures.empty()) {
        std::fprintf(stderr, "gnome-backgrounds is not installed\n");
        return 1;
    }
    std::printf("making %d packages...\n", packageCount);
    std::vector<Package> packages;
    for (int i = 0; i < packageCount; ++i) {
        // Even indexes make .docx packages and odd ones .pptx, so the kinds alternate.
        const bool word = i % 2 == 0;
        const fs::path path =
            work / "in" / ((word ? "report" : "slides") + std::to_string(i) + (word ? ".docx" : ".pptx"));
        // Integer division spreads the picture counts from 10 to 30: i=0 gives 10, i=4 gives
        // 10+80/9=18, i=9 gives 10+180/9=30. The index also serves as the seed.
        if (!bench::MakeBenchPackage(work, path, word, 10 + i * 20 / 9, pictures, i)) {
            std::fprintf(stderr, "could not make %s\n", path.c_str());
            return 1;
        }
        packages.push_back({path, {}, {}});
    }

    const int strengths[] = {10, 50, 90};
    for (int round = 0; round < rounds; ++round) {
        for (auto& p : packages) {
            for (int strength : strengths) {
                // All three strengths share one output name, and the file is removed after each
                // run so the next starts without it.
                const fs::path out = work / "out" / p.path.filename();
                COfficePackageCompressor compressor;
                int failures = 0;
                // Failures are only counted and reported; the run is still timed and its size
                // still read.
                compressor.errorCallback = [&](int, std::wstring, std::wstring) { ++failures; };
                compressor.AddFile(W(p.path), W(out));
                compressor.strength = strength;
                // Only Run is inside the timer; setting up the compressor is not measured.
                p.seconds[strength].push_back(bench::Seconds([&] { compressor.Run(); }));
                if (failures) std::fprintf(stderr, "%s failed at %d\n", p.path.c_str(), strength);
                p.size[strength] = fs::file_size(out);
                fs::remove(out);
            }
        }
    }
    std::printf("\n%-14s %5s %9s", "file", "pics", "source KB");
    for (int s : strengths) std::printf("   L%-2d s  saved", s);
    std::printf("\n");
    for (const auto& p : packages) {
        // The picture count comes from reopening the source archive and counting entries under
        // both media folders. Each find appends to the same hits vector, and the two returned
        // counts are added.
        CFileManger reader(L"Pressa");
        reader.Cread(W(p.path), &bit7z::BitFormat::Zip, nullptr, 1, L"");
        std::vector<FileInfo*> hits;
        const int pics = reader.find(L"word/media/", CFileManger::kFindUnder, false, hits) +
                         reader.find(L"ppt/media/", CFileManger::kFindUnder, false, hits);
        const double source = double(fs::file_size(p.path));
        std::printf("%-14s %5d %9.0f", p.path.filename().c_str(), pics, source / 1024);
        for (int s : strengths)
            std::printf("  %6.2f %5.1f%%", bench::Median(p.seconds.at(s)),
                        100.0 * (1.0 - double(p.size.at(s)) / source));
        std::printf("\n");
    }

    // The packing step alone, against zip at the same level, on the extracted packages.
    std::vector<fs::path> trees;
    for (const auto& p : packages) {
        const fs::path tree = work / "trees" / p.path.stem();
        fs::create_directories(tree);
        Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
        // Each package is extracted once into its own tree, named by its stem, and those trees are
        // reused for every level and round.
        delegate.ExtractLift(W(p.path), W(tree), bit7z::BitFormat::Zip);
        trees.push_back(tree);
    }
    std::printf("\npacking the extracted packages (totals of the medians)\n");
    std::printf("%-6s %10s %10s %8s %12s %12s\n", "level", "ours s", "zip s", "ratio", "ours KB", "zip KB");
    for (int strength : strengths) {
        // The compressor's own mapping from strength to zip level, so zip is given the same -N the
        // compressor would use.
        const auto level = COfficePackageCompressor::ZipLevelFor(strength);
        // Eight bytes hold "-", the digits and the terminator for any level that fits in a few
        // digits.
        char levelOption[8];
        std::snprintf(levelOption, sizeof levelOption, "-%d", int(level));
        double ours = 0, peer = 0;
        uintmax_t oursSize = 0, peerSize = 0;
        for (const auto& tree : trees) {
            std::vector<double> a, b;
            // Separate output names per side keep zip from seeing or updating the other side's
            // archive.
            const fs::path outOurs = work / "zip" / (tree.filename().string() + ".ours.zip");
            const fs::path outZip = work / "zip" / (tree.filename().string() + ".zip.zip");
            for (int round = 0; round < rounds; ++round) {
                auto runOurs = [&] {
                    Bit7zDelegate delegate(L"Pressa", Bit7ZHandleType::Default);
                    delegate.setCompressionLevel(level);
                    a.push_back(bench::Seconds(
                        [&] { delegate.compressFiles(W(tree), W(outOurs), bit7z::BitFormat::Zip, true, L"*"); }));
                };
                auto runZip = [&] {
                    // zip adds to an existing archive instead of replacing it, so the previous
                    // round's file is removed first.
                    fs::remove(outZip);
                    b.push_back(bench::Seconds([&] {
                        // Running inside the tree with "." stores relative paths, and -X leaves
                        // out extra file attributes.
                        bench::RunCommand({"zip", "-q", "-r", "-X", levelOption, outZip.string(), "."}, tree.string());
                    }));
                };
                // Each side goes first in alternate rounds, so neither always pays for a cold
                // cache.
                if (round % 2 == 0) {
                    runOurs();
                    runZip();
                } else {
                    runZip();
                    runOurs();
                }
            }
            // Per tree, the medians are added; the table compares these totals.
            ours += bench::Median(a);
            peer += bench::Median(b);
            // Sizes come from the archives of the last round.
            oursSize += fs::file_size(outOurs);
            peerSize += fs::file_size(outZip);
        }
        // Ratio is ours over zip, so a value above 1 means the packing step was slower.
        std::printf("%-6d %10.3f %10.3f %8.3f %12ju %12ju\n", int(level), ours, peer, ours / peer, oursSize / 1024,
                    peerSize / 1024);
        bench::PrintSummary(
            flags,
            {"office", "packing " + std::to_string(trees.size()) + " packages at level " + std::to_string(int(level)),
             "zip", ours, peer, double(oursSize) / double(std::max<uintmax_t>(1, peerSize))});
    }
    return 0;
}
