#pragma once
// Text and path functions shared by the engine's objects and the probe.
//
// Tags that are not UTF-8 are read as GB18030, and wav/aac outputs get their tags in it: such
// tags come from players and taggers of the Chinese-language world this program serves, and
// GB18030 covers every Unicode character, so those outputs can carry any tag text back out.
#include <cstdint>
#include <string>
#include <vector>

std::wstring EngineUtf8ToWide(const std::string& text);
std::string EngineWideToUtf8(const std::wstring& text);

namespace pressa::engine {
std::wstring EngineGb18030ToWide(const std::string& text);
std::string EngineWideToGb18030(const std::wstring& text);
}  // namespace pressa::engine

// Size in bytes of a file; 0 when it cannot be opened or is not a regular file.
int64_t GetFileSize64(const std::wstring& path);

// The text after the last "." of a path when that dot lies in the last path element.
std::string EngineFileExtension(const std::string& path);
std::wstring EngineFileExtensionW(const std::wstring& path);

// Splits at every occurrence of sep; the text after the last separator is always the last
// element (even when empty). An empty separator gives an empty list.
std::vector<std::wstring> EngineSplitW(const std::wstring& text, const std::wstring& sep);
