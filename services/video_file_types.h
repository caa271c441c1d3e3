#pragma once
// The video format table: which containers the video module reads and which it can write, by
// extension, with their open-dialog descriptions; the extension tests built from it and the
// video page's open-dialog filter.
#include <span>
#include <string>
#include <vector>

struct VideoFormatRow {
    const wchar_t* patterns;     // one or more "*.ext" joined by ';'
    const wchar_t* mimeType;     // kept for reference; nothing reads it
    const wchar_t* description;  // shown in the open dialog
    bool input;                  // the module reads this format
    bool output;                 // the module can write it
};

namespace pressa::services {

// One entry of a file dialog's type list.
struct FileTypeFilter {
    std::wstring name;     // shown to the user
    std::wstring pattern;  // "*.mpg;*.mpeg;*.ps"
};

// The 23 rows, in their order.
std::span<const VideoFormatRow> VideoFormatTable();

}  // namespace pressa::services

// Extensions without "*." of every row that the module reads (wantInput) or writes, in table
// order, each row's patterns in their order; duplicates remain.
std::vector<std::wstring> GetVideoExtensions(bool wantInput);

// Whether the path's extension (any case) is one the module reads / can write. The sets are
// built on the first call, once, whichever threads call.
bool IsVideoInputFile(const std::wstring& path);
bool IsVideoOutputFormat(const std::wstring& path);

// The video page's open-dialog filter: "All Supported Formats File (...)" first, then one
// entry per readable row. Built on the first call; `entries` stays valid until the process
// ends. Answers the count, also stored in `count`; either pointer may be null.
int GetVideoOpenFilter(const pressa::services::FileTypeFilter** entries, int* count);
// Builds that list; GetVideoOpenFilter keeps the one it built.
std::vector<pressa::services::FileTypeFilter> BuildVideoOpenFilter();
