#include "tests/modules/pdf/pdf_fixtures.h"

#include <stdexcept>
#include <string>

#include "tests/platform/archive/zip_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

void MakePdf(const std::filesystem::path& path, int pages, bool picture) {
    const std::string image = R"(
  gsave
  /DeviceRGB setcolorspace
  72 200 translate 400 400 scale
  << /ImageType 1 /Width 256 /Height 256 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]
     /ImageMatrix [256 0 0 -256 0 256]
     /DataSource { 0 1 767 { buf exch rand -16 bitshift 255 and put } for buf } >> image
  grestore
)";
    const std::string ps = "/buf 768 string def\n1 1 " + std::to_string(pages) + " {\n  pop\n" +
                           (picture ? image : std::string()) +
                           "  /Helvetica findfont 20 scalefont setfont 72 100 moveto (Test page) show\n"
                           "  showpage\n} for\n";
    TempDir work("pressa-pdf-fixture");
    const auto script = work.write("make.ps", ps);
    if (RunProgram({"gs", "-q", "-dSAFER", "-sDEVICE=pdfwrite", "-o", path.string(), script.string()}) != 0)
        throw std::runtime_error("gs could not make " + path.string());
}

}  // namespace pressa::test
