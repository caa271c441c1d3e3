// Palette PNG re-coding before and after its data went through libdeflate, in one run: the PNG
// stage alone (quantise, write, pack and compress one picture held in memory) over real
// photographs and screenshots stored as PNG, and whole Office documents (albums of such
// pictures) through the Office package compressor, pictures one at a time. Reported, best of
// the rounds: time and bytes before and after, libvips' own palette PNG at zlib's best level
// beside them, how many pictures keep the same palette and indices, and the curve of the
// compression alone (zlib's best level and libdeflate's levels, on one thread and on all).
//
//   palette_png_bench [--rounds N] [--quick] [--summary]
//
// "Before" is palette_png_bench_before: this program linked with zlib_best_level.cpp, which
// stands in for the imaging layer's block compressor, so that only the compression differs.
// Photographs come from mate-backgrounds; the screenshots are taken of zenity windows on a
// virtual display of their own (xvfb-run, zenity, xdotool, ImageMagick's import).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vips/vips.h>
#include <zlib.h>
#include <zopfli/deflate.h>

#include "bench/documents/bench_documents.h"
#include "bench/documents/bench_util.h"
#include "bench/palette_png/palette_work.h"
#include "bench/summary.h"
#include "modules/office/office_package_compressor.h"
#include "platform/imaging/deflate_stream.h"
#include "platform/imaging/vips_util.h"
#include "platform/os/child_process.h"
#include "tests/platform/imaging/palette_reader.h"

namespace {

namespace fs = std::filesystem;
using pressa::imaging::VImg;

constexpr int kStrength = bench::kPaletteStrength;
const fs::path kPhotos = "/usr/share/backgrounds/mate";
const fs::path kRenders = "/usr/share/backgrounds/gnome";

fs::path SelfPath() { return fs::read_symlink("/proc/self/exe"); }
fs::path BeforePath() { return SelfPath().parent_path() / "palette_png_bench_before"; }

// ---- Children -----------------------------------------------------------------------------

// Screenshots of zenity windows on the display this runs on (a virtual one of its own): a
// long text, a long list, the file chooser. Each is taken once two grabs in a row agree.
int ScreenshotsChild(const fs::path& dir, bool quick) {
    std::vector<std::string> list = {"zenity",           "--list",          "--title=Installed packages",
                                     "--width=1900",     "--height=1040",   "--column=Package",
                                     "--column=Version", "--column=Summary"};
    std::istringstream packages(
        pressa::test::CaptureProgram({"dpkg-query", "-W", "-f", "${Package}\t${Version}\t${binary:Summary}\n"}));
    int rows = 0;
    for (std::string line; rows < 400 && std::getline(packages, line); ++rows) {
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) list.push_back(cell);
    }
    struct Scene {
        std::string name, title;
        std::vector<std::string> argv;
    };
    std::vector<Scene> scenes = {
        {"licence",
         "GNU General Public License",
         {"zenity", "--text-info", "--title=GNU General Public License", "--width=1900", "--height=1040",
          "--filename=/usr/share/common-licenses/GPL-3"}},
        {"packages", "Installed packages", list},
        {"files",
         "Open a document",
         {"zenity", "--file-selection", "--title=Open a document", "--filename=/usr/share/doc/"}},
    };
    if (quick) scenes.resize(2);
    int taken = 0;
    for (const Scene& scene : scenes) {
        pressa::os::ChildSpec spec(scene.argv);
        spec.fds = {{0, -1, false}, {1, -1, true}, {2, -1, true}};
        pressa::os::ChildProcess window;
        if (window.Start(spec) != 0) continue;
        if (!bench::RunCommand(
                {"timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", scene.title}))
            continue;
        const fs::path grab = dir / ("grab-" + scene.name + ".png");
        std::string last;
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!bench::RunCommand({"import", "-window", "root", grab.string()})) break;
            std::string now = pressa::test::read_file(grab);
            if (!now.empty() && now == last) {
                fs::rename(grab, dir / ("screen-" + scene.name + ".png"));
                ++taken;
                break;
            }
            last = std::move(now);
            usleep(300'000);
        }
        window.Stop(std::chrono::seconds(2));
    }
    return taken > 0 ? 0 : 1;
}

// The image data of a PNG file: its IDAT chunks inflated, filter bytes included; empty when
// the file does not hold what its header says.
std::string ImageData(const std::string& png) {
    auto be32 = [&](size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
        return (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
    };
    if (png.size() < 33 || png.compare(12, 4, "IHDR") != 0) return {};
    const size_t width = be32(16), height = be32(20), depth = uint8_t(png[24]);
    std::string zipped;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const size_t length = be32(pos);
        if (length > png.size() - pos - 12) break;
        if (png.compare(pos + 4, 4, "IDAT") == 0) zipped.append(png, pos + 8, length);
        pos += 12 + length;
    }
    std::string data(((width * depth + 7) / 8 + 1) * height, '\0');
    uLongf length = uLongf(data.size());
    if (uncompress(reinterpret_cast<Bytef*>(data.data()), &length, reinterpret_cast<const Bytef*>(zipped.data()),
                   uLong(zipped.size())) != Z_OK ||
        length != data.size())
        return {};
    return data;
}

// Zopfli's deflate of `data` in blocks of 1 MiB compressed side by side, each block seeing the
// 32 KiB before it as history (zopfli takes a preset window where libdeflate takes none); the
// bytes of the blocks with a zlib stream's header and trailer, as if joined.
size_t ZopfliBlocks(const std::string& data, int iterations, int threads) {
    constexpr size_t kBlock = size_t(1) << 20;
    const size_t count = (data.size() + kBlock - 1) / kBlock;
    std::vector<size_t> sizes(count);
    std::atomic<size_t> next{0};
    auto work = [&] {
        ZopfliOptions options;
        ZopfliInitOptions(&options);
        options.numiterations = iterations;
        const auto* in = reinterpret_cast<const unsigned char*>(data.data());
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            unsigned char bit = 0, *out = nullptr;
            size_t length = 0;
            ZopfliDeflatePart(&options, 2, i + 1 == count, in, i * kBlock, std::min(data.size(), (i + 1) * kBlock),
                              &bit, &out, &length);
            sizes[i] = length;
            free(out);
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (int i = 1; i < threads; ++i) helpers.emplace_back(work);
        work();
    }
    size_t total = 6;
    for (const size_t s : sizes) total += s;
    return total;
}

// The compression alone over the image data of the given palette PNG files, at each point of
// the curve: zlib's best level (before), libdeflate's levels on one thread and on all, and
// zopfli on all.
int CurveChild(const std::vector<std::string>& files) {
    std::vector<std::string> inputs;
    size_t total = 0;
    for (const auto& f : files) {
        inputs.push_back(ImageData(pressa::test::read_file(f)));
        total += inputs.back().size();
    }
    const int all = int(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("\ncompression alone over the image data of the %zu pictures (%.1f MB), totals\n", inputs.size(),
                double(total) / 1e6);
    std::printf("%-16s %7s %9s %9s %11s %7s %7s %7s\n", "compression", "threads", "seconds", "processor", "bytes",
                "time", "proc", "bytes");
    // Time and bytes of one compression, `compress` giving the bytes of one input, over all inputs.
    struct Total {
        bench::Spent spent;
        size_t bytes = 0;
    };
    auto over = [&](auto&& compress) {
        Total t;
        for (const auto& data : inputs) {
            const bench::Spent spent = bench::Measure([&] { t.bytes += compress(data); });
            t.spent.seconds += spent.seconds;
            t.spent.cpuSeconds += spent.cpuSeconds;
        }
        return t;
    };
    const Total zlib = over([](const std::string& data) {
        uLongf length = compressBound(uLong(data.size()));
        std::string out(length, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), Z_BEST_COMPRESSION);
        return size_t(length);
    });
    auto row = [&](const std::string& name, int threads, const Total& t) {
        std::printf("%-16s %7d %9.3f %9.3f %11zu %7.3f %7.3f %7.3f\n", name.c_str(), threads, t.spent.seconds,
                    t.spent.cpuSeconds, t.bytes, t.spent.seconds / zlib.spent.seconds,
                    t.spent.cpuSeconds / zlib.spent.cpuSeconds, double(t.bytes) / double(zlib.bytes));
    };
    row("zlib 9 (before)", 1, zlib);
    for (const int level : {6, 9, 10, 11, 12}) {
        for (const int threads : {1, all}) {
            row("libdeflate " + std::to_string(level), threads, over([&](const std::string& data) {
                    std::string out;
                    pressa::imaging::CompressZlibStream(data, {.level = level, .threads = threads}, out);
                    return out.size();
                }));
        }
    }
    for (const int iterations : {1, 15})
        row("zopfli " + std::to_string(iterations), all,
            over([&](const std::string& data) { return ZopfliBlocks(data, iterations, all); }));
    std::printf("libdeflate and zopfli in blocks of 1 MiB; time, proc and bytes: over zlib 9's\n");
    return 0;
}

// ---- The run -------------------------------------------------------------------------------

struct Timed {
    double best = -1;  // the best time of the rounds; negative: never measured
    double cpu = -1;   // the least processor time of the rounds
    uintmax_t bytes = 0;
};
using Results = std::map<std::string, Timed>;

// Runs a child and keeps, for every "TAG NAME SECONDS BYTES" line it prints, the best time.
bool RunMeasured(const std::vector<std::string>& argv, const std::string& tag, Results& results) {
    const auto run = pressa::test::RunProgram(argv, {.out = pressa::test::Output::Captured});
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cells(line);
        std::string kind, name;
        double seconds = 0, cpu = 0;
        uintmax_t bytes = 0;
        if (!std::getline(cells, kind, '\t') || kind != tag || !std::getline(cells, name, '\t') ||
            !(cells >> seconds >> cpu >> bytes))
            continue;
        Timed& t = results[name];
        if (t.best < 0 || seconds < t.best) t.best = seconds;
        if (t.cpu < 0 || cpu < t.cpu) t.cpu = cpu;
        t.bytes = bytes;
    }
    if (!run.Ok()) std::fprintf(stderr, "%s failed (exit %d)\n", argv.front().c_str(), run.exitCode);
    return run.Ok();
}

struct Sums {
    double seconds = 0, cpu = 0;
    uintmax_t bytes = 0;
};
Sums Sum(const Results& results, const std::string& prefix = {}) {
    Sums s;
    for (const auto& [name, t] : results) {
        if (name.rfind(prefix, 0) != 0) continue;
        s.seconds += t.best;
        s.cpu += t.cpu;
        s.bytes += t.bytes;
    }
    return s;
}

// Pictures (and their pixels) with the same palette and indices in both folders.
struct Identity {
    int pictures = 0, same = 0;
    uint64_t pixels = 0, samePixels = 0;
};
void Compare(const fs::path& a, const fs::path& b, const std::string& name, Identity& id) {
    const std::string bytesA = pressa::test::read_file(a / name), bytesB = pressa::test::read_file(b / name);
    ++id.pictures;
    const auto pa = pressa::test::ReadPalettePng(bytesA), pb = pressa::test::ReadPalettePng(bytesB);
    if (!pa.ok || !pb.ok) {  // a picture the Office compressor kept as it was
        const bool same = !bytesA.empty() && bytesA == bytesB;
        id.same += same;
        return;
    }
    id.pixels += uint64_t(pa.width) * pa.height;
    if (pa.palette == pb.palette && pa.transparency == pb.transparency) id.samePixels += pa.SameIndices(pb);
    id.same += pa.SamePixelsAs(pb);
}

std::string Verdict(bool met) { return met ? "met" : "NOT MET"; }

// The kinds of picture, by the prefix of their names in the corpus.
struct Kind {
    const char* prefix;
    const char* name;
};
constexpr Kind kKinds[] = {{"photo-", "photograph"}, {"screen-", "screenshot"}, {"render-", "wallpaper"}};

std::string KindOf(const std::string& name) {
    for (const Kind& k : kKinds)
        if (name.rfind(k.prefix, 0) == 0) return k.prefix;
    return {};
}

// The files in a folder whose names end in `ending`, sorted, at most `most` of them.
std::vector<fs::path> FilesEndingIn(const fs::path& folder, const std::string& ending, size_t most) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().ends_with(ending)) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    if (found.size() > most) found.resize(most);
    return found;
}

// Pictures stored as PNG under "PREFIX-NAME.png", as phones, scanners' software and editors
// leave them.
std::vector<fs::path> StoreAsPng(const std::vector<fs::path>& sources, const fs::path& dir, const char* prefix) {
    std::vector<fs::path> stored;
    for (const auto& source : sources) {
        VImg in(vips_image_new_from_file(source.c_str(), nullptr));
        const fs::path png = dir / (prefix + source.stem().string() + ".png");
        if (!in || vips_pngsave(in.get(), png.c_str(), "compression", 6, nullptr) != 0) {
            std::fprintf(stderr, "could not store %s as PNG: %s\n", source.c_str(), vips_error_buffer());
            vips_error_clear();
            continue;
        }
        stored.push_back(png);
    }
    return stored;
}

double Megapixels(const fs::path& png) {
    VImg in(vips_image_new_from_file(png.c_str(), nullptr));
    return in ? double(in.width()) * in.height() / 1e6 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--screenshots" && argc >= 3) return ScreenshotsChild(argv[2], flags.quick);
    if (mode == "--curve") return CurveChild({argv + 2, argv + argc});
    if (const int rc = bench::RunPaletteWork(argc, argv); rc >= 0) return rc;

    int rounds = flags.quick ? 1 : 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!fs::exists(BeforePath())) {
        std::fprintf(stderr, "%s is missing: build the benchmarks\n", BeforePath().c_str());
        return 1;
    }
    if (!fs::is_directory(kPhotos / "nature") || !fs::is_directory(kRenders)) {
        std::fprintf(stderr, "no pictures: install scripts/deps/bench.list and imaging.list\n");
        return 1;
    }
    if (VIPS_INIT("palette_png_bench")) return 1;
    const bench::WorkFolder folder(
        "pressa-palette-bench", {"corpus", "stage-before", "stage-after", "stage-vips", "office-before", "office-after",
                                 "unzip-before", "unzip-after", "tree"});
    const fs::path& work = folder.path();
    const int quality = COfficePackageCompressor::QualityFor(kStrength);

    // The pictures: mate-backgrounds' camera photographs and its largest photograph, some of
    // gnome-backgrounds' rendered wallpapers, and screenshots, each a PNG file.
    std::printf("making the pictures and documents...\n");
    std::fflush(stdout);
    std::vector<fs::path> photoSources = FilesEndingIn(kPhotos / "nature", ".jpg", flags.quick ? 3 : 12);
    photoSources.push_back(kPhotos /
                           (flags.quick ? "abstract/Elephants_3840x2160.jpg" : "abstract/Elephants_5640x3172.jpg"));
    const std::vector<fs::path> photos = StoreAsPng(photoSources, work / "corpus", "photo-");
    const std::vector<fs::path> renders =
        StoreAsPng(FilesEndingIn(kRenders, "-l.webp", flags.quick ? 1 : 2), work / "corpus", "render-");
    std::vector<std::string> shotArgs = {"xvfb-run",
                                         "-a",
                                         "-s",
                                         "-screen 0 2560x1440x24",
                                         SelfPath().string(),
                                         "--screenshots",
                                         (work / "corpus").string()};
    if (flags.quick) shotArgs.push_back("--quick");
    if (!bench::RunCommand(shotArgs)) std::fprintf(stderr, "no screenshots could be taken\n");
    const std::vector<fs::path> shots = FilesEndingIn(work / "corpus", ".png", 1000);
    std::vector<fs::path> screens;
    std::vector<std::string> files;
    for (const auto& f : shots) {
        files.push_back(f.string());
        if (KindOf(f.filename().string()) == "screen-") screens.push_back(f);
    }
    if (photos.empty()) return 1;

    // The documents: two albums of the photographs, and slides of the screenshots and wallpapers.
    auto picturesOf = [](const std::vector<fs::path>& sources) {
        std::vector<bench::PackagePicture> pictures;
        for (const auto& s : sources) {
            VImg in(vips_image_new_from_file(s.c_str(), nullptr));
            pictures.push_back({s, "image" + std::to_string(pictures.size() + 1) + ".png", in ? in.width() : 1000});
        }
        return pictures;
    };
    const auto half = photos.begin() + long(photos.size() + 1) / 2;
    std::vector<fs::path> slides = screens;
    slides.insert(slides.end(), renders.begin(), renders.end());
    const std::pair<fs::path, std::vector<fs::path>> documents[] = {
        {work / "album-1.docx", {photos.begin(), half}},
        {work / "album-2.docx", {half, photos.end()}},
        {work / "slides.pptx", slides},
    };
    std::vector<std::string> packages;
    for (const auto& [path, sources] : documents) {
        if (sources.empty()) continue;
        if (!bench::MakePackage(work / "tree", path, path.extension() == ".docx", picturesOf(sources))) {
            std::fprintf(stderr, "could not make %s\n", path.c_str());
            return 1;
        }
        packages.push_back(path.string());
    }

    const int hw = int(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("pictures as PNG:");
    for (const Kind& k : kKinds) {
        int count = 0;
        double mp = 0;
        for (const auto& f : files)
            if (KindOf(fs::path(f).filename().string()) == k.prefix) ++count, mp += Megapixels(f);
        std::printf(" %d %ss (%.1f megapixels)%s", count, k.name, mp, &k == &kKinds[2] ? "\n" : ",");
    }
    std::printf("palette PNG at quality %d (Office strength %d); %d hardware threads; best of %d rounds\n", quality,
                kStrength, hw, rounds);
    std::fflush(stdout);

    // Before and after take turns going first, so that a busy moment of the machine does not
    // fall on one of them alone.
    Results stageBefore, stageAfter, stageVips, officeBefore, officeAfter;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        auto stage = [&](const fs::path& program, const char* what, const char* out, Results& into) {
            std::vector<std::string> args = {program.string(), what, (work / out).string(), std::to_string(quality)};
            args.insert(args.end(), files.begin(), files.end());
            ok = RunMeasured(args, "stage", into) && ok;
        };
        auto office = [&](const fs::path& program, const char* out, Results& into) {
            std::vector<std::string> args = {program.string(), "--office", (work / out).string()};
            args.insert(args.end(), packages.begin(), packages.end());
            ok = RunMeasured(args, "office", into) && ok;
        };
        auto before = [&] {
            stage(BeforePath(), "--stage", "stage-before", stageBefore);
            office(BeforePath(), "office-before", officeBefore);
        };
        auto after = [&] {
            stage(SelfPath(), "--stage", "stage-after", stageAfter);
            office(SelfPath(), "office-after", officeAfter);
        };
        if (round % 2 == 0) {
            before();
            after();
        } else {
            after();
            before();
        }
        stage(SelfPath(), "--vips", "stage-vips", stageVips);
    }
    auto sameText = [](const Identity& id) { return std::to_string(id.same) + "/" + std::to_string(id.pictures); };

    // The PNG stage.
    std::printf("\nPNG stage: one picture held in memory quantised, written and compressed\n");
    std::printf("%-11s %5s %8s %8s %8s %8s %8s %11s %11s %11s %6s\n", "kind", "files", "before s", "after s", "vips9 s",
                "before p", "after p", "before B", "after B", "vips9 B", "same");
    Identity stageSame, vipsSame;
    auto stageRow = [&](const char* label, const std::string& prefix) {
        Identity same;
        int count = 0;
        for (const auto& f : files) {
            const std::string name = fs::path(f).filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            ++count;
            Compare(work / "stage-before", work / "stage-after", name, same);
            if (prefix.empty()) Compare(work / "stage-before", work / "stage-vips", name, vipsSame);
        }
        if (prefix.empty()) stageSame = same;
        const Sums b = Sum(stageBefore, prefix), a = Sum(stageAfter, prefix), v = Sum(stageVips, prefix);
        std::printf("%-11s %5d %8.2f %8.2f %8.2f %8.2f %8.2f %11ju %11ju %11ju %6s\n", label, count, b.seconds,
                    a.seconds, v.seconds, b.cpu, a.cpu, b.bytes, a.bytes, v.bytes, sameText(same).c_str());
    };
    for (const Kind& k : kKinds) stageRow(k.name, k.prefix);
    stageRow("total", "");
    std::printf(
        "s: seconds on the clock, p: processor seconds of all threads, B: bytes, same: pictures with the\n"
        "palette and indices of before\n");
    const Sums sb = Sum(stageBefore), sa = Sum(stageAfter), sv = Sum(stageVips);
    const double stageTime = sa.seconds / sb.seconds, stageBytes = double(sa.bytes) / double(sb.bytes);
    std::printf(
        "after over before: time %.3f, processor time %.3f, bytes %.3f; vips 9 over before: time %.3f, "
        "bytes %.3f\n",
        stageTime, sa.cpu / sb.cpu, stageBytes, sv.seconds / sb.seconds, double(sv.bytes) / double(sb.bytes));
    std::printf("same palette and indices as before: after %d of %d pictures (%ju of %ju pixels), vips 9 %d of %d\n",
                stageSame.same, stageSame.pictures, uintmax_t(stageSame.samePixels), uintmax_t(stageSame.pixels),
                vipsSame.same, vipsSame.pictures);

    // Whole documents.
    std::printf("\nOffice documents at strength %d, pictures one at a time\n", kStrength);
    std::printf("%-13s %5s %11s %8s %8s %8s %8s %11s %11s %6s\n", "document", "files", "source B", "before s",
                "after s", "before p", "after p", "before B", "after B", "same");
    Identity officeSame;
    for (const auto& package : packages) {
        const std::string name = fs::path(package).filename().string();
        const std::string media = std::string(name.ends_with(".docx") ? "word" : "ppt") + "/media";
        for (const char* side : {"before", "after"}) {
            const fs::path dir = work / (std::string("unzip-") + side) / name;
            fs::create_directories(dir);
            bench::RunCommand(
                {"unzip", "-q", "-o", (work / (std::string("office-") + side) / name).string(), "-d", dir.string()});
        }
        Identity same;
        for (const auto& picture : FilesEndingIn(work / "unzip-before" / name / media, "", 1000))
            Compare(picture.parent_path(), work / "unzip-after" / name / media, picture.filename().string(), same);
        officeSame.pictures += same.pictures;
        officeSame.same += same.same;
        const Timed &b = officeBefore[name], &a = officeAfter[name];
        std::printf("%-13s %5d %11ju %8.2f %8.2f %8.2f %8.2f %11ju %11ju %6s\n", name.c_str(), same.pictures,
                    fs::file_size(package), b.best, a.best, b.cpu, a.cpu, b.bytes, a.bytes, sameText(same).c_str());
    }
    const Sums ob = Sum(officeBefore), oa = Sum(officeAfter);
    std::printf("%-13s %5d %11s %8.2f %8.2f %8.2f %8.2f %11ju %11ju %6s\n", "total", officeSame.pictures, "",
                ob.seconds, oa.seconds, ob.cpu, oa.cpu, ob.bytes, oa.bytes, sameText(officeSame).c_str());
    const double officeTime = oa.seconds / ob.seconds, officeBytes = double(oa.bytes) / double(ob.bytes);
    std::printf("after over before: time %.3f, processor time %.3f, bytes %.3f\n", officeTime, oa.cpu / ob.cpu,
                officeBytes);
    std::fflush(stdout);

    // The curve, on the image data the after program wrote.
    std::vector<std::string> curve = {SelfPath().string(), "--curve"};
    for (const auto& f : files) curve.push_back((work / "stage-after" / fs::path(f).filename()).string());
    pressa::test::RunProgram(curve);

    const bool identical = stageSame.same == stageSame.pictures && officeSame.same == officeSame.pictures;
    std::printf(
        "\ngoals: PNG stage at most 1/3 of the time with bytes at most before's: %s; or at most the time with "
        "10%% fewer bytes: %s; same palette and indices: %s\n",
        Verdict(stageTime <= 1.0 / 3.0 && stageBytes <= 1.0).c_str(),
        Verdict(stageTime <= 1.0 && stageBytes <= 0.9).c_str(), Verdict(identical).c_str());
    const std::string pictures = std::to_string(files.size()) + " pictures";
    bench::PrintSummary(
        flags, {"image", "palette PNG stage, " + pictures, "zlib 9 (before)", sa.seconds, sb.seconds, stageBytes});
    bench::PrintSummary(flags, {"image", "palette PNG stage, " + pictures, "vips pngsave, zlib 9", sa.seconds,
                                sv.seconds, double(sa.bytes) / double(sv.bytes)});
    bench::PrintSummary(flags, {"office", std::to_string(packages.size()) + " documents at strength 50",
                                "zlib 9 (before)", oa.seconds, ob.seconds, officeBytes});
    return ok && identical ? 0 : 1;
}
