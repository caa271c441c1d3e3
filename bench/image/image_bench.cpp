// Image compression against vips and ImageMagick's convert, in one run.
//
// Corpus: real photographs and wallpapers (see corpus.h): mate-backgrounds' camera JPEGs
// and PNG wallpapers, a share of gnome-backgrounds' WebP renders, and two photographs stored
// as TIFF, BMP and PNG. Every contender turns every file into a JPEG at the quality the
// image module uses for its quick mode (default level unless --level is given), with the
// same budget: Pressa's image task pool runs W workers with T library threads each in one
// process; vips and convert run as W processes at a time, each allowed T threads
// (VIPS_CONCURRENCY, convert -limit thread). Reported, best of the rounds: files per
// second, peak resident memory per worker (Pressa: the whole process over W), total output
// bytes, and their ratios; then the bytes the image module wrote before (same pictures,
// earlier entropy coding and metadata rule) and whether Pressa's decoded pixels equal those.
//
//   pressa_image_bench [--rounds N] [--level 0|1|2] [--lossless] [picture-folder...]
//
// --lossless adds the check of Pressa's PNG (palette and lossless) and TIFF outputs of the
// pictures up to 5 megapixels against optipng -o2 and tiffcp on the same files (slow).
//
// Default folders: /usr/share/backgrounds/mate and /usr/share/backgrounds/gnome
// (scripts/deps/bench.list and imaging.list).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <vips/vips.h>

#include "bench/image/corpus.h"
#include "bench/image/reference_encoder.h"
#include "bench/summary.h"
#include "modules/image/compress_args.h"
#include "modules/image/img_task_pool.h"
#include "platform/imaging/img_convert.h"
#include "platform/kit/message.h"
#include "platform/os/child_process.h"
#include "services/app_messages.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    double seconds = 0;
    long peakKb = 0;  // the largest resident set of one process
    int failures = 0;
};

struct Options {
    int rounds = 3;
    int level = 0;  // quick mode level: 0 default, 1 smaller, 2 better
    bool lossless = false;
    std::vector<fs::path> sources;
};

fs::path SelfPath() { return fs::read_symlink("/proc/self/exe"); }

int RunChild(const std::vector<std::string>& argv) {
    pressa::os::ChildProcess child;
    if (child.Start(pressa::os::ChildSpec(argv)) != 0) return -1;
    child.Wait();
    return child.ExitCode();
}

// Runs the commands `parallel` at a time through the small runner program, so that the
// peak it reports is that of the commands alone.
Outcome RunSet(const fs::path& work, const std::string& name, const std::vector<std::vector<std::string>>& commands,
               int parallel) {
    const fs::path list = work / (name + ".commands");
    const fs::path result = work / (name + ".result");
    {
        std::ofstream out(list);
        for (const auto& c : commands) {
            for (size_t i = 0; i < c.size(); ++i) out << (i ? "\t" : "") << c[i];
            out << '\n';
        }
    }
    Outcome o;
    const fs::path runner = SelfPath().parent_path() / "pressa_image_bench_runner";
    if (RunChild({runner.string(), std::to_string(parallel), list.string(), result.string()}) != 0) {
        o.failures = int(commands.size());
        return o;
    }
    std::ifstream in(result);
    in >> o.seconds >> o.peakKb >> o.failures;
    return o;
}

// The child that runs Pressa's pool over the list of files.
int RunPressaChild(const std::string& outDir, int level, const std::vector<std::string>& files) {
    CiTaskPool pool;
    size_t done = 0, failed = 0;
    HWND hwnd = pressa::kit::CreateMessageWindow([&](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_IMG_CONVERT_RESULT) {
            auto* r = reinterpret_cast<CImgTaskResult*>(w);
            ++done;
            if (r->state != ImgTaskState::Converted) {
                ++failed;
                std::fprintf(stderr, "failed: %s: %s\n", WStringToUtf8(r->inputPath).c_str(),
                             WStringToUtf8(r->errorText).c_str());
            }
            delete r;
        }
        return 0;
    });
    CiFileArgCmps args;
    args.workArgs.mode = 0;
    args.workArgs.fastLevel = level;
    args.workArgs.SetFormatByExt(L"jpg");
    args.workArgs.outputType = 1;
    args.workArgs.dir = Utf8ToWString(outDir);
    ImgConvertParam param = args.ToConvertParam();
    param.productSubFolder = false;
    for (const auto& f : files) {
        CiFileItem item;
        item.sourcePath = Utf8ToWString(f);
        pool.SubmitConvert(item, param, hwnd);
    }
    pressa::kit::MessageLoop::RunUntil([&] { return done == files.size(); }, std::chrono::minutes(30));
    return failed == 0 && done == files.size() ? 0 : 1;
}

// The earlier JPEG output of the same pictures, for the byte and pixel comparison.
int RunReferenceChild(const std::string& outDir, int quality, const std::vector<std::string>& files) {
    pressa::imaging::LibraryThreadsPerConverter();  // starts the imaging libraries
    int failed = 0;
    for (const auto& f : files) {
        std::string error;
        const fs::path target = fs::path(outDir) / (fs::path(f).stem().string() + ".jpg");
        if (!bench::EncodeAsBefore(f, target, quality, error)) {
            std::fprintf(stderr, "reference failed: %s: %s\n", f.c_str(), error.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}

// Pressa's lossless-coded outputs against Debian's tools on the same pixels: each picture as
// PNG (palette, the module's quality; and lossless) and TIFF, then optipng -o2 and
// tiffcp -c zip:2 (deflate with the horizontal predictor) on Pressa's own files.
int RunLosslessCheck(const fs::path& work, int quality, const std::vector<std::string>& files) {
    pressa::imaging::LibraryThreadsPerConverter();
    struct Kind {
        const char* format;
        int quality;
        const char* ext;
    };
    const Kind kinds[] = {{"PNG", quality, "png"}, {"PNG24", 100, "png"}, {"TIFF", quality, "tif"}};
    const fs::path dir = work / "lossless";
    fs::create_directories(dir);
    std::printf("\n%-8s %6s %12s %10s %12s %10s  %s\n", "format", "files", "pressa B", "pressa s", "tool B", "tool s",
                "tool");
    for (const Kind& k : kinds) {
        uintmax_t ours = 0, theirs = 0;
        double oursSeconds = 0, theirsSeconds = 0;
        int count = 0;
        for (const auto& f : files) {
            const std::string name = fs::path(f).stem().string() + "-" + k.format;
            const fs::path out = dir / (name + "." + k.ext);
            const fs::path tool = dir / (name + ".tool." + k.ext);
            IImgConvert* c = CrceateImgConvert();
            const auto start = std::chrono::steady_clock::now();
            bool ok = c->Read(f.c_str());
            if (ok) c->PostLoadStep();
            ok = ok && c->PrepareFormat(k.format) && c->SetQuality(k.quality, k.format, 0) && c->Write(out.c_str());
            oursSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ReleaseImgConvert(c);
            if (!ok) continue;
            const auto toolStart = std::chrono::steady_clock::now();
            const bool png = std::string(k.ext) == "png";
            const int rc = png ? RunChild({"optipng", "-quiet", "-clobber", "-o2", "-out", tool.string(), out.string()})
                               : RunChild({"tiffcp", "-c", "zip:2", out.string(), tool.string()});
            theirsSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - toolStart).count();
            if (rc != 0 || !fs::exists(tool)) continue;
            ours += fs::file_size(out);
            // optipng leaves a file it cannot improve as it is.
            theirs += std::min(fs::file_size(tool), fs::file_size(out));
            ++count;
        }
        std::printf("%-8s %6d %12ju %10.2f %12ju %10.2f  %s\n", k.format, count, ours, oursSeconds, theirs,
                    theirsSeconds, std::string(k.ext) == "png" ? "optipng -o2" : "tiffcp -c zip:2");
    }
    return 0;
}

// In a child of its own, so that the decoded pictures stay out of this process.
int PrepareCorpusChild(const std::string& corpus, bool defaultSources, const std::vector<std::string>& sources) {
    if (VIPS_INIT("pressa_image_bench")) return 1;
    std::vector<fs::path> from(sources.begin(), sources.end());
    return bench::MakeCorpus(from, corpus, defaultSources).empty() ? 1 : 0;
}

std::map<std::string, uintmax_t> OutputSizes(const fs::path& dir) {
    std::map<std::string, uintmax_t> sizes;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) sizes[e.path().stem().string()] = e.file_size();
    return sizes;
}

uintmax_t Total(const std::map<std::string, uintmax_t>& sizes) {
    uintmax_t sum = 0;
    for (const auto& [name, size] : sizes) sum += size;
    return sum;
}

std::string KindOf(const std::string& stem) { return stem.substr(0, stem.find('-')); }

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) o.rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--level" && i + 1 < argc) o.level = std::clamp(std::atoi(argv[++i]), 0, 2);
        else if (a == "--lossless") o.lossless = true;
        else o.sources.emplace_back(a);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const std::vector<std::string> rest(argv + std::min(argc, 4), argv + argc);
    if (argc >= 4 && std::string(argv[1]) == "--pressa-child") return RunPressaChild(argv[2], std::atoi(argv[3]), rest);
    if (argc >= 4 && std::string(argv[1]) == "--reference-child")
        return RunReferenceChild(argv[2], std::atoi(argv[3]), rest);
    if (argc >= 4 && std::string(argv[1]) == "--lossless-child")
        return RunLosslessCheck(argv[2], std::atoi(argv[3]), rest);
    if (argc >= 4 && std::string(argv[1]) == "--prepare")
        return PrepareCorpusChild(argv[2], std::string(argv[3]) == "default", rest);

    Options opt = ParseOptions(argc, argv);
    if (flags.quick) opt.rounds = 1;
    const bool defaultSources = opt.sources.empty();
    if (defaultSources) opt.sources = bench::DefaultPictureSources();
    if (opt.sources.empty()) {
        std::fprintf(stderr,
                     "no pictures: install scripts/deps/bench.list and imaging.list (mate-backgrounds, "
                     "gnome-backgrounds) or name picture folders\n");
        return 1;
    }
    pressa::test::TempDir work("pressa-image-bench");
    setenv("PRESSA_DATA_DIR", (work / "data").c_str(), 1);
    fs::create_directories(work / "data");
    const std::string self = SelfPath().string();

    std::vector<std::string> prepare = {self, "--prepare", (work / "corpus").string(),
                                        defaultSources ? "default" : "named"};
    for (const auto& s : opt.sources) prepare.push_back(s.string());
    if (RunChild(prepare) != 0) {
        std::fprintf(stderr, "could not make the corpus\n");
        return 1;
    }
    std::vector<std::string> files;
    std::map<std::string, int> kinds;
    for (const auto& e : fs::directory_iterator(work / "corpus")) {
        files.push_back(e.path().string());
        ++kinds[KindOf(e.path().stem().string())];
    }
    std::sort(files.begin(), files.end());
    if (flags.quick && files.size() > 48) {
        // An even share of the sorted corpus keeps every kind of source.
        std::vector<std::string> share;
        for (size_t i = 0; i < files.size(); i += files.size() / 48) share.push_back(files[i]);
        files = share;
        kinds.clear();
        for (const auto& f : files) ++kinds[KindOf(fs::path(f).stem().string())];
    }

    CiFileArgCmps args;
    args.workArgs.mode = 0;
    args.workArgs.fastLevel = opt.level;
    const int quality = args.ToConvertParam().quality;
    const int hw = int(std::max(1u, std::thread::hardware_concurrency()));
    const int workers = CiTaskPool::WorkerLimitFor(unsigned(hw));
    const int threads = pressa::imaging::LibraryThreadsPerConverter();
    std::printf("corpus: %zu files (", files.size());
    for (const auto& [kind, n] : kinds)
        std::printf("%s%d %s", kind == kinds.begin()->first ? "" : ", ", n, kind.c_str());
    std::printf("); quick mode level %d: JPEG quality %d\n", opt.level, quality);
    std::printf("budget: %d workers x %d library threads (%d hardware threads) for every contender\n\n", workers,
                threads, hw);

    const fs::path outPressa = work / "out-pressa", outVips = work / "out-vips", outConvert = work / "out-convert",
                   outBefore = work / "out-before";
    std::vector<std::string> pressaCmd = {self, "--pressa-child", outPressa.string(), std::to_string(opt.level)};
    pressaCmd.insert(pressaCmd.end(), files.begin(), files.end());
    std::vector<std::vector<std::string>> vipsCmds, convertCmds;
    for (const auto& f : files) {
        const std::string stem = fs::path(f).stem().string();
        vipsCmds.push_back({"env", "VIPS_CONCURRENCY=" + std::to_string(threads), "vips", "copy", f,
                            (outVips / stem).string() + ".jpg[Q=" + std::to_string(quality) + "]"});
        convertCmds.push_back({"convert", "-limit", "thread", std::to_string(threads), f, "-quality",
                               std::to_string(quality), (outConvert / stem).string() + ".jpg"});
    }

    // Every contender runs opt.rounds times, in turns, so that a busy moment of the machine
    // does not fall on one of them alone; the best time and the largest peak count.
    Outcome pressa, vipsRun, convertRun;
    auto keep = [](Outcome& best, const Outcome& now, bool first) {
        if (first || now.seconds < best.seconds) best.seconds = now.seconds;
        best.peakKb = std::max(best.peakKb, now.peakKb);
        best.failures += now.failures;
    };
    for (int round = 0; round < opt.rounds; ++round) {
        for (const auto& out : {outPressa, outVips, outConvert}) {
            fs::remove_all(out);
            fs::create_directories(out);
        }
        keep(pressa, RunSet(work.path(), "pressa", {pressaCmd}, 1), round == 0);
        keep(vipsRun, RunSet(work.path(), "vips", vipsCmds, workers), round == 0);
        keep(convertRun, RunSet(work.path(), "convert", convertCmds, workers), round == 0);
    }
    fs::create_directories(outBefore);
    std::vector<std::string> beforeCmd = {self, "--reference-child", outBefore.string(), std::to_string(quality)};
    beforeCmd.insert(beforeCmd.end(), files.begin(), files.end());
    const bool haveBefore = RunChild(beforeCmd) == 0;

    const auto bytesPressa = OutputSizes(outPressa), bytesVips = OutputSizes(outVips),
               bytesConvert = OutputSizes(outConvert), bytesBefore = OutputSizes(outBefore);
    const double n = double(files.size());
    const long pressaPerWorker = pressa.peakKb / workers;
    std::printf("%-16s %8s %9s %16s %14s %9s\n", "contender", "seconds", "files/s", "peak MiB/worker", "output bytes",
                "failures");
    auto row = [&](const char* name, const Outcome* o, long peak, uintmax_t bytes) {
        if (o)
            std::printf("%-16s %8.2f %9.2f %16.1f %14ju %9d\n", name, o->seconds, n / o->seconds, peak / 1024.0, bytes,
                        o->failures);
        else std::printf("%-16s %8s %9s %16s %14ju %9s\n", name, "-", "-", "-", bytes, haveBefore ? "0" : "some");
    };
    row("pressa", &pressa, pressaPerWorker, Total(bytesPressa));
    row("pressa (before)", nullptr, 0, Total(bytesBefore));
    row("vips", &vipsRun, vipsRun.peakKb, Total(bytesVips));
    row("convert", &convertRun, convertRun.peakKb, Total(bytesConvert));

    // Bytes by kind of source, and the pixel check against the earlier output.
    std::printf("\n%-6s %6s %14s %14s %14s %14s\n", "kind", "files", "pressa", "before", "vips", "convert");
    for (const auto& [kind, count] : kinds) {
        uintmax_t sums[4] = {0, 0, 0, 0};
        const std::map<std::string, uintmax_t>* sets[4] = {&bytesPressa, &bytesBefore, &bytesVips, &bytesConvert};
        for (int i = 0; i < 4; ++i)
            for (const auto& [stem, size] : *sets[i])
                if (KindOf(stem) == kind) sums[i] += size;
        std::printf("%-6s %6d %14ju %14ju %14ju %14ju\n", kind.c_str(), count, sums[0], sums[1], sums[2], sums[3]);
    }
    int compared = 0, differing = 0, large = 0;
    uintmax_t largePressa = 0, largeBefore = 0;  // pictures above 4 megapixels
    for (const auto& [stem, size] : bytesPressa) {
        if (!bytesBefore.count(stem)) continue;
        std::string why;
        uint64_t pixels = 0;
        ++compared;
        if (!bench::SamePixels(outPressa / (stem + ".jpg"), outBefore / (stem + ".jpg"), pixels, why)) {
            ++differing;
            std::printf("pixels differ: %s: %s\n", stem.c_str(), why.c_str());
        }
        if (pixels > 4'000'000) {
            ++large;
            largePressa += size;
            largeBefore += bytesBefore.at(stem);
        }
    }
    std::printf("pictures above 4 megapixels (%d): pressa %ju, before %ju bytes (%.3f)\n", large, largePressa,
                largeBefore, double(largePressa) / double(std::max<uintmax_t>(1, largeBefore)));
    std::printf("\npixel check: %d of %d outputs decode to the same pixels as before%s\n", compared - differing,
                compared, compared == int(files.size()) ? "" : " (some outputs missing)");

    const double speed = vipsRun.seconds / pressa.seconds;
    const double bytesToConvert = double(Total(bytesPressa)) / double(Total(bytesConvert));
    const double bytesToBefore = double(Total(bytesPressa)) / double(std::max<uintmax_t>(1, Total(bytesBefore)));
    const double memory = double(pressaPerWorker) / double(convertRun.peakKb);
    std::printf("\nspeed:  %.2fx vips, %.2fx convert (time %.2f of vips)\n", speed, convertRun.seconds / pressa.seconds,
                1.0 / speed);
    std::printf("memory per worker: %.2f of vips, %.2f of convert\n", double(pressaPerWorker) / vipsRun.peakKb, memory);
    std::printf("bytes: %.3f of convert, %.3f of vips, %.3f of before\n", bytesToConvert,
                double(Total(bytesPressa)) / double(Total(bytesVips)), bytesToBefore);
    std::printf(
        "\ngoals: bytes <= convert: %s; bytes <= 0.8 x before: %s; time <= vips: %s; "
        "memory per worker <= 1/3 of convert: %s; same pixels: %s\n",
        Verdict(bytesToConvert <= 1.0), Verdict(bytesToBefore <= 0.8), Verdict(speed >= 1.0),
        Verdict(memory <= 1.0 / 3.0), Verdict(differing == 0 && compared == int(files.size())));
    const std::string job =
        std::to_string(files.size()) + " pictures to JPEG, quick level " + std::to_string(opt.level);
    bench::PrintSummary(flags, {"image", job, "vips", pressa.seconds, vipsRun.seconds,
                                double(Total(bytesPressa)) / double(std::max<uintmax_t>(1, Total(bytesVips))),
                                double(pressaPerWorker) / double(vipsRun.peakKb)});
    bench::PrintSummary(flags, {"image", job, "convert", pressa.seconds, convertRun.seconds, bytesToConvert, memory});
    if (opt.lossless) {
        std::vector<std::string> lossless = {self, "--lossless-child", work.str(), std::to_string(quality)};
        for (const auto& f : files) {
            VipsImage* header = vips_image_new_from_file(f.c_str(), nullptr);
            if (!header) continue;
            if (uint64_t(vips_image_get_width(header)) * uint64_t(vips_image_get_height(header)) <= 5'000'000)
                lossless.push_back(f);
            g_object_unref(header);
        }
        std::fflush(stdout);
        RunChild(lossless);
    }
    return pressa.failures == 0 ? 0 : 1;
}
