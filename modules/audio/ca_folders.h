#pragma once
// The audio module's folders and the names of its temporary files.
#include "platform/kit/SString.h"

namespace pressa::audio {

// The data folder + "module-audio/": the settings file lives here. Creates nothing.
SOUI::SStringW GetAudioModuleDir();
// The module folder + "cache/": temporary WAV files. Creates nothing.
SOUI::SStringW GetAudioCacheDir();

}  // namespace pressa::audio

// The next value of the process-wide serial counter (the first call answers "1").
SOUI::SStringW NextSerialText();

// A name that was free and is now taken by an empty file: the path itself, else
// name_0.ext, name_1.ext, ... in its folder. When the folder is missing the path is answered
// and the later writer reports the failure.
SOUI::SStringW MakeUniqueFilePath(const std::wstring& path);
