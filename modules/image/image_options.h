#pragma once
// The image module's fixed tables: compression modes, fast-mode levels and the format
// table that says which extensions may be added to the list and which may be written.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct ImageFormatRow {
    int32_t id = 92;
    std::wstring ext;       // lower case, no dot
    std::wstring extUpper;  // the format name handed to the conversion
    int32_t readable = 0;
    int32_t writable = 0;
};

class CiImageOptions {
public:
    static CiImageOptions& GetInstance();

    // The 83 rows in ascending id, built on the first call.
    const std::vector<ImageFormatRow>& GetFormats();
    std::vector<ImageFormatRow> GetReadableFormats();
    std::vector<ImageFormatRow> GetWritableFormats();
    // Every readable extension mapped to itself (exact, case-sensitive keys).
    std::map<std::wstring, std::wstring> GetReadableMap();
    // The row of that id; id 92 with empty extensions and no flags when there is none.
    ImageFormatRow FindFormat(int32_t id);

    std::map<int32_t, std::wstring> fastLevelNames;
    std::map<int32_t, std::wstring> modeNames;
    std::vector<ImageFormatRow> formats;

private:
    CiImageOptions();
    std::once_flag formatsOnce_;
};
