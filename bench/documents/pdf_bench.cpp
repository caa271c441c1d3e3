// The PDF mission against the gs command with the same arguments, on ten documents with
// pictures: real ones from Debian's documentation packages where present, the rest made with
// gs from photographs. Usage: pdf_mission_bench [rounds]
//
// Each round runs every document both ways, alternating which goes first; a document's time
// on each side is the median of its rounds. Prints per-document times and sizes and the ratio
// of the totals (the goal is at most 1.05).
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/documents/bench_documents.h"
#include "bench/documents/bench_photos.h"
#include "bench/documents/bench_util.h"
#include "bench/summary.h"
#include "modules/pdf/pdf_compress_controller.h"
#include "services/global_setting.h"
#include "services/text.h"

using pressa::document::CDocMissionSettings;
using pressa::pdf::CPDFGsParams;

namespace fs = std::filesystem;

namespace {

// Real documents shipped by Debian packages (some gzip-compressed).
const char* const kShippedPdfs[] = {
    "/usr/share/doc/valgrind/valgrind_manual.pdf.gz",
    "/usr/share/doc/gnucobol3/gnucobol.pdf.gz",
    "/usr/share/doc/liblcms2-dev/LittleCMS2.14 tutorial.pdf.gz",
    "/usr/share/doc/nettle-dev/nettle.pdf.gz",
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
};

// Copies `from` to `to` in 64 KiB chunks, inflating gzip data on the way. Returns false when
// either file can't be opened, a write comes up short, or gzread reports an error.
bool CopyMaybeGzipped(const fs::path& from, const fs::path& to) {
    gzFile in = gzopen(from.c_str(), "rb");  // reads plain files unchanged
    if (!in) return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[1 << 16];
    int n = 0;
    while (ok && (n = gzread(in, buffer, sizeof buffer)) > 0) ok = std::fwrite(buffer, 1, size_t(n), out) == size_t(n);
    // A negative last read means the copy stopped on an error, even though the loop ended
    // normally.
    if (n < 0) ok = false;
    gzclose(in);
    // out is null here when fopen failed, so it is only closed when open.
    if (out) std::fclose(out);
    return ok;
}

// One input document and its per-round times on each side.
struct Document {
    fs::path path;
    std::vector<double> mission, command;
    uintmax_t missionSize = 0;  // kept by the mission: a copy of the source when not smaller
    // Output size of the gs run in the last round.
    uintmax_t commandSize = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const bench::RunFlags flags = bench::TakeRunFlags(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : flags.quick ? 1 : 3;
    // Quick runs use 4 documents, full runs 10.
    const size_t wanted = flags.quick ? 4 : 10;
    const bench::WorkFolder folder("pressa-pdf-bench", {"in", "out", "cmd", "photos"});
    const fs::path& work = folder.path();
    GlobalSetting::Instance().doneCreatDir.store(false);

    std::vector<Document> docs;
    // Shipped documents come first, up to `wanted`; any that are missing or fail to copy are
    // skipped.
    for (const char* shipped : kShippedPdfs) {
        if (docs.size() >= wanted) break;
        fs::path name = fs::path(shipped).filename();
        // Strips only the .gz suffix, e.g. "nettle.pdf.gz" becomes "nettle.pdf".
        if (name.extension() == ".gz") name = name.stem();
        const fs::path target = work / "in" / name;
        if (fs::exists(shipped) && CopyMaybeGzipped(shipped, target)) docs.push_back(Document{target, {}, {}});
    }
    const auto pictures = bench::BackgroundPictures();
    // Photo documents fill the remaining slots. With no background pictures the loop does not run,
    // and fewer than `wanted` documents are used.
    for (int i = 0; docs.size() < wanted && !pictures.empty(); ++i) {
        const fs::path pdf = work / "in" / ("photos" + std::to_string(i) + ".pdf");
        if (!bench::MakePhotoPdf(work / "photos", pictures, i, pdf)) {
            std::fprintf(stderr, "could not make %s\n", pdf.c_str());
            return 1;
        }
        docs.push_back(Document{pdf, {}, {}});
    }

    // The page's default (quick mode, middle level) and its strongest quick level.
    for (int level : {1, 0}) {
        CDocMissionSettings settings;
        settings.outputType = 1;
        // The trailing slash matters because the settings hold a folder that file names are
        // appended to.
        settings.outputdir = Utf8ToWString((work / "out").string()) + L"/";
        settings.level = level;
        // The gs parameters come from the same settings as the mission, so both sides get the same
        // preset and resolution.
        const CPDFGsParams params = CPDFCompressMission::ParamsFor(settings);
        // Clears the previous level's times; the sizes are simply overwritten by the new runs.
        for (auto& d : docs) d.mission.clear(), d.command.clear();

        for (int round = 0; round < rounds; ++round) {
            for (size_t i = 0; i < docs.size(); ++i) {
                Document& d = docs[i];
                auto runMission = [&] {
                    // The record is heap-allocated and later given back through Release rather
                    // than deleted here.
                    auto* record = new CDocInfoItem(Utf8ToWString(d.path.string()), false);
                    CPDFCompressMission mission(record, settings);
                    d.mission.push_back(bench::Seconds([&] { mission.Run(); }));
                    // A failed mission is reported, but its time is still counted.
                    if (record->runState.load() != CDocInfoItem::RunState::Done)
                        std::fprintf(stderr, "mission failed on %s\n", d.path.c_str());
                    const fs::path out(WStringToUtf8(mission.outputPath()));
                    d.missionSize = fs::file_size(out);
                    fs::remove(out);
                    record->Release();
                };
                auto runCommand = [&] {
                    const fs::path out = work / "cmd" / d.path.filename();
                    auto args =
                        CPDFGsCompressor::BuildArguments(Utf8ToWString(d.path.string()), Utf8ToWString(out.string()),
                                                         params.presetType, params.resolution);
                    // The first argument is replaced by "gs" so that RunCommand looks the program
                    // up in PATH.
                    args[0] = "gs";
                    d.command.push_back(bench::Seconds([&] {
                        if (!bench::RunCommand(args)) std::fprintf(stderr, "gs failed on %s\n", d.path.c_str());
                    }));
                    std::error_code ec;
                    // The error_code overload does not throw when gs wrote no file; ec is set
                    // instead.
                    d.commandSize = fs::file_size(out, ec);
                    fs::remove(out);
                };
                // Alternates by both round and document: in round 0, document 0 runs the mission
                // first and document 1 runs gs first, and round 1 swaps both.
                if ((round + int(i)) % 2 == 0) {
                    runMission();
                    runCommand();
                } else {
                    runCommand();
                    runMission();
                }
            }
        }

        std::printf("\nquick level %d: %s, colour images at %d dpi\n", level,
                    params.presetType == 1 ? "/screen" : "/default", params.resolution);
        std::printf("%-30s %10s %10s %10s %8s %8s\n", "document", "source KB", "mission s", "gs s", "ratio", "out KB");
        double missionTotal = 0, commandTotal = 0;
        uintmax_t missionBytes = 0, commandBytes = 0;
        for (const auto& d : docs) {
            // Each side's median over the rounds; the per-document ratio is mission over gs.
            const double m = bench::Median(d.mission), c = bench::Median(d.command);
            missionTotal += m;
            commandTotal += c;
            missionBytes += d.missionSize;
            commandBytes += d.commandSize;
            std::printf("%-30s %10ju %10.3f %10.3f %8.3f %8ju\n", d.path.filename().c_str(),
                        fs::file_size(d.path) / 1024, m, c, m / c, d.missionSize / 1024);
        }
        std::printf("total: mission %.3f s, gs %.3f s, ratio %.3f (goal <= 1.05), %d rounds\n", missionTotal,
                    commandTotal, missionTotal / commandTotal, rounds);
        bench::PrintSummary(
            flags, {"pdf", std::to_string(docs.size()) + " documents, quick level " + std::to_string(level), "gs",
                    missionTotal, commandTotal, double(missionBytes) / double(std::max<uintmax_t>(1, commandBytes))});
    }
    return 0;
}
