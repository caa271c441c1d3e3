#pragma once
// Path, file and folder helpers on POSIX paths ('/' is the only separator).
//
// Splitting rules: the file name is the text after the last '/'; its extension is the text
// after the last '.' of the file name, where a dot that starts the name (".profile") is not
// an extension. Nothing here limits the length of a path.
#include <cstdint>
#include <string>

#include "platform/kit/SString.h"

// ---- splitting (nothing on disk) ------------------------------------------------------------
// Up to and including the last '/'; a path without '/' is returned whole.
SOUI::SStringW GetFolderWithSlash(const std::wstring& path);
// The file name without its extension; empty when the path has no '/'.
SOUI::SStringW GetNameNoExt(const std::wstring& path);
// The extension without its dot, case unchanged; empty when the file name has none.
SOUI::SStringW GetExtNoDot(const std::wstring& path);
std::wstring GetExtensionOf(const std::wstring& path);
// The file name without its extension.
std::wstring GetFileTitleOf(const std::wstring& path);
// Up to and including the last '/'; empty when the path has no '/'.
std::wstring GetFolderOfPath(const std::wstring& path);
// The file name; with `stripExtension` also without its extension.
std::wstring GetFileBaseName(const std::wstring& path, bool stripExtension);
// The extension with its dot; empty when there is none.
std::wstring GetFileExtension(const std::wstring& path);
// An existing folder is its own answer; otherwise the folder that holds the path, ending in
// '/'; empty when the path has no '/'.
std::wstring GetParentFolder(const std::wstring& path);
// Runs of '/' become one.
void NormalizePathSlashes(std::wstring& path);

// ---- files ----------------------------------------------------------------------------------
// Size of a regular file (symbolic links followed); 0 when there is none.
uint64_t GetFileSizeOf(const std::wstring& path);
uint64_t QueryFileSize(const std::wstring& path);
// Full path of the running program; false and `out` untouched when it cannot be read.
bool GetModuleFilePath(std::wstring& out);

// ---- folder creation ------------------------------------------------------------------------
// 0 when the folder exists afterwards; 22 for a null path; -1 when a level above cannot be
// made; else the errno of the last creation. Trailing '/' are ignored.
int CreateDirectoryTree(const wchar_t* path);
// Creates every missing level, one caller at a time; true when the folder exists afterwards.
bool CreateFolderPath(const std::wstring& path);
// Creates the folder (one level) unless it is a folder already.
void EnsureFolder(const std::wstring& path);
// The base itself when nothing or a folder is there, else the first of base(0), base(1), ...
// that is free or a folder; that folder is created and returned with a trailing '/'.
SOUI::SStringW MakeUniqueFolder(const std::wstring& base);

// ---- free names: the answer is reserved by creating it empty (O_CREAT|O_EXCL) -----------------
// folder/title.ext, else folder/title_1.ext ... title_65534.ext ("title" alone when `ext` is
// empty); empty when no name could be created.
SOUI::SStringW MakeUniqueFileName(const std::wstring& folder, const std::wstring& title, const std::wstring& ext);
// The path itself when it is free, else name_0.ext, name_1.ext, ... in the same folder.
// When the folder is missing the path is answered without reserving anything. The last two
// arguments are accepted for callers that pass them and change nothing.
SOUI::SStringW MakeUniqueOutputPath(const std::wstring& path, int unused = 0, const std::wstring& unusedText = {});

// ---- deletion (no trash, no questions) ------------------------------------------------------
// Removes a file, a symbolic link (never its target) or a folder with everything in it;
// links inside the folder are removed, not followed. True when something was removed.
bool DeletePathSilently(const std::wstring& path);
bool DeleteFileSilently(const std::wstring& path);
// Deletes every file directly inside the folder whose name begins with "magick-".
void DeleteMagickTempFiles(const std::wstring& folder);

// ---- the file manager -----------------------------------------------------------------------
// Shows the item in the desktop's file manager: its folder opened with the item selected
// (FileManager1 on the session bus), else the folder that holds the path (xdg-open).
bool SelectInExplorer(const std::wstring& path);
template <class OwnerWindow>
bool SelectInExplorer(OwnerWindow /*owner*/, const std::wstring& path) {
    return SelectInExplorer(path);
}
