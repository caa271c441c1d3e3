/*
 * Three factories choose a reader: by the SILK magic in the header, by the file extension, or by
 * header first and extension after. Every reader goes through OpenAndCheck, so a caller gets
 * either null or a reader that is open and has passed Check.
 */
#include <cstring>
#include <string>

#include "modules/audio/readers/analysis_ape.h"
#include "modules/audio/readers/analysis_cda.h"
#include "modules/audio/readers/analysis_midi.h"
#include "modules/audio/readers/analysis_silkv3.h"
#include "modules/audio/readers/sa_analysis.h"
#include "modules/audio/readers/sa_file.h"

namespace {

// An unknown extension leaves reader null, which passes straight through as null.
std::unique_ptr<ISAAnalysis> OpenAndCheck(std::unique_ptr<ISAAnalysis> reader, const char* path) {
    if (!reader) return nullptr;
    reader->Open(path);  // the check below decides
    if (reader->Check() != 0) return nullptr;
    return reader;
}

// The text after the last '.', provided that dot lies in the file name.
std::string ExtensionOf(const std::string& path) {
    // For example, "C:\a.b\song.MID" gives "mid", while "/x.d/file" gives an empty result because
    // its last dot lies before the separator.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    size_t sep = path.rfind('\\');
    if (sep == std::string::npos) sep = path.rfind('/');
    if (sep != std::string::npos && sep > dot) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

}  // namespace

std::unique_ptr<ISAAnalysis> CreateAnalysisByHeader(const char* path) {
    CSAFile file;
    if (path == nullptr || file.Open(path, CSAFile::kRead) != 0) return nullptr;
    // The buffer is zero-filled so that a short file is compared against zeros; how much Read
    // delivers is not checked.
    char head[1024] = {};
    file.Read(head, 1, sizeof head);
    file.Close();
    // Both forms put their text at offset 1: "!SILK_V3" for the short form and "#!SILK_V3" for the
    // long form.
    const bool silk = std::memcmp(head + 1, "!SILK_V3", 8) == 0 || std::memcmp(head + 1, "#!SILK_V3", 9) == 0;
    if (!silk) return nullptr;
    // A match on the magic alone is not enough; Check reopens the file and tests the first byte as
    // well.
    return OpenAndCheck(std::make_unique<CAnalysisSilkv3>(), path);
}

std::unique_ptr<ISAAnalysis> CreateAnalysisByExt(const char* path) {
    if (path == nullptr) return nullptr;
    const std::string ext = ExtensionOf(path);
    std::unique_ptr<ISAAnalysis> reader;
    if (ext == "mid") {
        reader = std::make_unique<CAnalysisMidi>();
    } else if (ext == "ape") {
        reader = std::make_unique<CAnalysisApe>();
    } else if (ext == "cda") {
        reader = std::make_unique<CAnalysisCda>();
    } else if (ext == "silk" || ext == "slk" || ext == "aud" || ext == "amr") {
        reader = std::make_unique<CAnalysisSilkv3>();
    }
    return OpenAndCheck(std::move(reader), path);
}

std::unique_ptr<ISAAnalysis> CreateAnalysis(const char* path) {
    if (path == nullptr) return nullptr;
    // The header wins over the extension, so a .mid file that starts with the SILK magic gets the
    // SILK reader.
    if (auto reader = CreateAnalysisByHeader(path)) return reader;
    return CreateAnalysisByExt(path);
}
