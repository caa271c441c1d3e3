/*
 * Builds PDF inputs for the tests in two ways. MakePdf writes a PostScript program into a scratch
 * folder and has gs render it with the pdfwrite device, optionally painting a random-noise image
 * on each page. NoisePicture only produces that image's PostScript text, which MakePdf splices
 * into its per-page loop. MakeTinyPdf assembles a one-page document as a string and records each
 * object's byte offset so it can write the cross-reference table and trailer itself.
 */
#include "tests/modules/pdf/pdf_fixtures.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/platform/archive/zip_fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

namespace {

// A picture of size x size noise pixels, drawn `extent` points wide.
std::string NoisePicture(int size, int extent) {
    // A row holds size*3 bytes (R, G, B per pixel), so `last` is the highest buffer index: 767 for
    // size 256.
    const std::string n = std::to_string(size), e = std::to_string(extent), last = std::to_string(size * 3 - 1);
    // The matrix [n 0 0 -n 0 n] flips the n x n grid so row 0 lands at the top. The DataSource
    // procedure refills buf with bytes from rand, shifted right 16 bits and masked to 0..255, each
    // time a row is read.
    return "  gsave\n  /DeviceRGB setcolorspace\n  72 200 translate " + e + " " + e + " scale\n" + "  /buf " +
           std::to_string(size * 3) + " string def\n" + "  << /ImageType 1 /Width " + n + " /Height " + n +
           " /BitsPerComponent 8 /Decode [0 1 0 1 0 1]\n" + "     /ImageMatrix [" + n + " 0 0 -" + n + " 0 " + n +
           "]\n" + "     /DataSource { 0 1 " + last +
           " { buf exch rand -16 bitshift 255 and put } for buf } >> image\n" + "  grestore\n";
}

}  // namespace

void MakePdf(const std::filesystem::path& path, int pages, PdfPicture picture) {
    // Effective resolution is pixels over extent/72: 256 px across 400 pt is about 46 dpi, and 512
    // px across 100 pt is about 369 dpi. None leaves the pages with text only.
    const std::string art = picture == PdfPicture::Noise     ? NoisePicture(256, 400)
                            : picture == PdfPicture::HighRes ? NoisePicture(512, 100)
                                                             : std::string();
    // The `for` operator pushes the counter, which `pop` discards; pages=3 gives three passes,
    // each ending in showpage. A count below 1 gives no pages.
    const std::string ps = "1 1 " + std::to_string(pages) + " {\n  pop\n" + art +
                           "  /Helvetica findfont 20 scalefont setfont 72 100 moveto (Test page) show\n"
                           "  showpage\n} for\n";
    TempDir work("pressa-pdf-fixture");
    const auto script = work.write("make.ps", ps);
    // -o also implies batch mode with no pauses. Output is discarded, so only the exit status
    // decides success.
    if (!RunProgram({"gs", "-q", "-dSAFER", "-sDEVICE=pdfwrite", "-o", path.string(), script.string()},
                    {.out = Output::Null, .err = Output::Null})
             .Ok())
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
    // The offset is taken before the object is appended; because the header is 9 bytes, object 1
    // sits at 9.
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry 0 is the free-list head with generation 65535, so the table has objects.size()+1
    // entries.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // Each entry is exactly 20 bytes, e.g. offset 9 gives "0000000009 00000 n \n".
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    // Binary mode keeps newlines untranslated, which would otherwise shift the recorded offsets.
    std::ofstream(path, std::ios::binary) << pdf;
}

}  // namespace pressa::test
