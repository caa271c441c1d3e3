#include "tests/modules/pdf/pdf_fixtures.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/platform/archive/zip_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

void MakePdf(const std::filesystem::path& path, int pages, PdfPicture picture) {
    const std::string noise = R"(
  gsave
  /DeviceRGB setcolorspace
  72 200 translate 400 400 scale
  << /ImageType 1 /Width 256 /Height 256 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]
     /ImageMatrix [256 0 0 -256 0 256]
     /DataSource { 0 1 767 { buf exch rand -16 bitshift 255 and put } for buf } >> image
  grestore
)";
    const std::string highRes = R"(
  gsave
  /DeviceRGB setcolorspace
  72 200 translate 100 100 scale
  << /ImageType 1 /Width 512 /Height 512 /BitsPerComponent 8 /Decode [0 1 0 1 0 1]
     /ImageMatrix [512 0 0 -512 0 512]
     /DataSource { 0 1 1535 { wide exch rand -16 bitshift 255 and put } for wide } >> image
  grestore
)";
    const std::string art = picture == PdfPicture::Noise ? noise : picture == PdfPicture::HighRes ? highRes : "";
    const std::string ps = "/buf 768 string def\n/wide 1536 string def\n1 1 " + std::to_string(pages) + " {\n  pop\n" + art +
                           "  /Helvetica findfont 20 scalefont setfont 72 100 moveto (Test page) show\n"
                           "  showpage\n} for\n";
    TempDir work("pressa-pdf-fixture");
    const auto script = work.write("make.ps", ps);
    if (RunProgram({"gs", "-q", "-dSAFER", "-sDEVICE=pdfwrite", "-o", path.string(), script.string()}) != 0)
        throw std::runtime_error("gs could not make " + path.string());
}

void MakeTinyPdf(const std::filesystem::path& path) {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

}  // namespace pressa::test
