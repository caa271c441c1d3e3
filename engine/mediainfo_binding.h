#pragma once
// MediaInfoLib, reached at run time by library name, for the few values FFmpeg cannot tell.
// Every query opens the file on a handle of its own; 0 means "cannot be told" (no library,
// a file it cannot open, or no such value).
#include <cstdint>
#include <string>

double GetDurationByMediaInfo(const std::wstring& path);       // seconds
double GetAudioBitRateByMediaInfo(const std::wstring& path);   // kbit/s, first audio stream
int32_t GetVideoBitRateByMediaInfo(const std::wstring& path);  // kbit/s, first video stream

// Seconds from MediaInfo's "HH:MM:SS.mmm" text; numbers are read in the C locale.
double ParseDurationText(const std::wstring& text);

namespace pressa::engine {

// The library file loaded by the next query that finds none loaded ("libmediainfo.so.0").
void SetMediaInfoLibraryName(const std::string& name);

}  // namespace pressa::engine
