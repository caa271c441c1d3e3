// The selection list reader on any bytes: it decodes without fault, and every path it reads
// is written back by the extensions' encoder to a list that reads as the same paths.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shellext/selection_list.h"
#include "tests/fuzz/fuzz_support.h"

using namespace pressa::shellext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::wstring> paths = DecodeSelectionList(text);
    for (const auto& path : paths) {
        FUZZ_CHECK(path.find(L'\0') == std::wstring::npos, "a path holds a zero");
        FUZZ_CHECK(DecodeSelectionLine(EncodeSelectionLine(path)) == path, "a path does not survive its line");
    }
    FUZZ_CHECK(DecodeSelectionList(EncodeSelectionList(paths)) == paths, "the list does not survive its file");

    std::vector<uint8_t> bytes;
    if (Base64Decode(text, bytes)) {
        std::vector<uint8_t> again;
        FUZZ_CHECK(Base64Decode(Base64Encode(bytes.data(), bytes.size()), again) && again == bytes,
                   "Base64 does not survive encoding");
    } else {
        FUZZ_CHECK(bytes.empty(), "a refused Base64 text left output behind");
    }
    std::u16string units(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    std::wstring wide = FromUtf16(units);
    FUZZ_CHECK(FromUtf16(ToUtf16(wide)) == wide, "UTF-16 does not survive a round");
    return 0;
}
