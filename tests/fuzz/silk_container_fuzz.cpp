// The SILK v3 container reader on any file: the magic is recognised or refused, and the
// packets it reads never add up to more than the file holds.
#include <cstdint>
#include <string>

#include "modules/audio/readers/analysis_silkv3.h"
#include "modules/audio/readers/sa_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = pressa::fuzz::WriteScratchFile("voice.silk", data, size);
    CAnalysisSilkv3 reader;
    reader.Open(path.c_str());
    int check = reader.Check();
    CSAFile file;
    FUZZ_CHECK(file.Open(path.c_str(), CSAFile::kRead) == 0, path);
    FUZZ_CHECK(file.Size() == size, "the measured size is not the file's");
    bool header = CAnalysisSilkv3::ReadHeader(file);
    FUZZ_CHECK(header == (check == 0), "Check and ReadHeader disagree");
    if (!header) return 0;
    size_t headerSize = size > 0 && data[0] == 0x02 ? 10 : 9;
    size_t total = headerSize;
    for (const auto& packet : CAnalysisSilkv3::ReadPackets(file)) total += 2 + packet.size();
    FUZZ_CHECK(total <= size, "the packets hold more than the file");
    return 0;
}
