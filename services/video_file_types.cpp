/*
 * Holds the table of video formats the program opens or writes. From it come the extension lists,
 * the open-dialog filter and two membership tests. Each row gives semicolon-separated patterns, a
 * MIME type, a description, and input and output flags. Each membership test owns a trie, filled
 * once from GetVideoExtensions, and looks up a path's extension in it. The dialog filter is built
 * once, then handed out by pointer.
 */
#include "services/video_file_types.h"

#include <array>
#include <mutex>

#include "services/ext_trie.h"
#include "services/paths.h"

namespace {

// "*.m4v" stands in two rows, and row 17 carries "video/wtv": both as the table has always been.
constexpr std::array<VideoFormatRow, 23> kVideoFormats{{
    {L"*.mp4", L"video/mp4", L"MPEG-4 File (*.mp4)", true, true},
    {L"*.avi", L"video/x-msvideo", L"Audio Video Interleaved File (*.avi)", true, true},
    {L"*.mkv", L"video/x-matroska", L"MKV file format File (*.mkv)", true, true},
    {L"*.wmv", L"video/x-ms-wmv", L"Windows Media File (*.wmv)", true, false},
    {L"*.flv", L"video/x-flv", L"Flash Video File (*.flv)", true, true},
    {L"*.f4v", L"video/x-f4v", L"Flash Video File (*.f4v)", true, true},
    {L"*.swf", L"application/x-shockwave-flash", L"Shock wave flash (*.swf)", true, false},
    {L"*.ogv", L"video/ogg", L"Ogg Video File (*.ogv)", true, false},
    {L"*.mov", L"video/quicktime", L"QuickTime File (*.mov)", true, true},
    {L"*.m4v", L"video/x-m4v", L"M4v File (*.m4v)", true, true},
    {L"*.asf", L"video/x-ms-asf", L"Microsoft Advanced Systems Format (ASF) File (*.asf)", true, false},
    {L"*.vob", L"video/x-ms-vob", L"Video Object File (*.vob)", true, false},
    {L"*.mxf", L"application/mxf", L"Material eXchange Format (*.mxf)", true, false},
    {L"*.webm", L"video/webm", L"Open Web Media Project - Video File (*.webm)", true, false},
    {L"*.mpg;*.mpeg;*.ps", L"video/mpeg", L"MPEG program stream File(*.mpg,*.mpeg,*.ps)", true, false},
    {L"*.wtv", L"video/wtv", L"Windows Recorded TV Show File (*.wtv)", true, true},
    {L"*.m2ts;*.m2t;*.mts;*.ts", L"video/wtv", L"MPEG-2 Transport Stream File(*.ts,*.mts,*.m2t,*.m2ts)", true, true},
    {L"*.3gp;*.3gpp", L"video/3gp", L"3GPP file format(*.3gp,*.3gpp)", true, true},
    {L"*.dv", L"video/x-dv", L"Digital Video Format File (*.dv)", true, false},
    {L"*.rmvb", L"application/vnd.rn-realmedia", L"RealMedia VBR File (*.rmvb)", true, false},
    {L"*.rm", L"application/vnd.rn-realmedia", L"RealMedia File (*.rm)", true, false},
    {L"*.m2v", L"video/mpeg", L"raw MPEG-2 video File (*.m2v)", true, false},
    {L"*.m4v;*.m4b", L"video/mp4", L"iPod H.264 MP4 (MPEG-4 Part 14) File (*.m4v,*.m4b)", true, true},
}};

// One extension set, filled on first use. Loader threads of different pages may ask at the
// same moment, so the fill runs exactly once before anyone reads.
class VideoExtensionSet {
public:
    // input_ picks which flag of the table the set follows: true for input, false for output.
    explicit VideoExtensionSet(bool input) : input_(input) {}

    bool Contains(const std::wstring& path) {
        // call_once makes concurrent first callers wait until the fill ends, so no thread queries
        // a half-built trie. Later calls only call Find.
        std::call_once(filled_, [this] {
            for (const std::wstring& ext : GetVideoExtensions(input_)) trie_.Insert(ext);
        });
        return trie_.Find(GetExtensionOf(path));
    }

private:
    const bool input_;
    std::once_flag filled_;
    CExtTrie trie_{pressa::services::TrieCase::Folding};
};

}  // namespace

namespace pressa::services {

std::span<const VideoFormatRow> VideoFormatTable() { return kVideoFormats; }

}  // namespace pressa::services

std::vector<std::wstring> GetVideoExtensions(bool wantInput) {
    std::vector<std::wstring> extensions;
    for (const VideoFormatRow& row : kVideoFormats) {
        if (!(wantInput ? row.input : row.output)) continue;
        // Every pattern is "*." and the extension; ';' separates them.
        const std::wstring_view patterns = row.patterns;
        // Worked: "*.mpg;*.mpeg;*.ps" starts at 2 and finds ';' at 5, taking "mpg". It resumes at
        // 8, past ";*.", and takes "mpeg" up to 12. The rest, from 15, gives "ps".
        size_t start = 2;
        for (size_t semicolon; (semicolon = patterns.find(L';', start)) != std::wstring_view::npos;
             start = semicolon + 3)
            extensions.emplace_back(patterns.substr(start, semicolon - start));
        extensions.emplace_back(patterns.substr(start));
    }
    return extensions;
}

bool IsVideoInputFile(const std::wstring& path) {
    // A function-local static is initialised once even when first calls run at the same time. The
    // set fills its trie on its first query.
    static VideoExtensionSet inputs(true);
    return inputs.Contains(path);
}

bool IsVideoOutputFormat(const std::wstring& path) {
    static VideoExtensionSet outputs(false);
    return outputs.Contains(path);
}

std::vector<pressa::services::FileTypeFilter> BuildVideoOpenFilter() {
    std::wstring all;
    for (const VideoFormatRow& row : kVideoFormats) {
        // The combined entry joins every input row's patterns with ';', so it lists the same
        // extensions as the rows that follow it.
        if (!row.input) continue;
        if (!all.empty()) all += L';';
        all += row.patterns;
    }
    std::vector<pressa::services::FileTypeFilter> filter;
    filter.push_back({L"All Supported Formats File (" + all + L")", all});
    for (const VideoFormatRow& row : kVideoFormats)
        if (row.input) filter.push_back({row.description, row.patterns});
    return filter;
}

int GetVideoOpenFilter(const pressa::services::FileTypeFilter** entries, int* count) {
    static std::once_flag built;
    static std::vector<pressa::services::FileTypeFilter> filter;
    // Built once and never changed afterwards, so the pointer handed out stays valid. Either
    // out-parameter may be null, and the size is also returned.
    std::call_once(built, [] { filter = BuildVideoOpenFilter(); });
    const int size = static_cast<int>(filter.size());
    if (entries) *entries = filter.data();
    if (count) *count = size;
    return size;
}
