/*
 * Builds Office-shaped zip packages and test pictures on disk for the office tests.
 * MakeOfficePackage picks the main part by folder (workbook.xml for "xl", presentation.xml for
 * "ppt", document.xml for any other value). It adds the content-types, relationship and
 * core-properties parts, then the caller's media under <folder>/media/, and appends the extra
 * entries last before handing the list to WriteZip. The picture helpers write through the imaging
 * fixtures into a fresh temp folder and return that file's bytes.
 */
#include "tests/modules/office/office_fixtures.h"

#include "tests/platform/imaging/image_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {

void MakeOfficePackage(const std::filesystem::path& path, const std::string& typeFolder, const MediaFiles& media,
                       const std::vector<ZipEntryDef>& extra) {
    const std::string main = typeFolder == "xl"    ? "workbook.xml"
                             : typeFolder == "ppt" ? "presentation.xml"
                                                   : "document.xml";
    std::vector<ZipEntryDef> entries = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
         "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships/>"},
        {"docProps/core.xml", "<?xml version=\"1.0\"?><coreProperties/>"},
        {typeFolder + "/" + main, "<?xml version=\"1.0\"?><body>" + std::string(4000, 't') + "</body>"},
        {typeFolder + "/_rels/" + main + ".rels", "<?xml version=\"1.0\"?><Relationships/>"},
    };
    for (const auto& [name, bytes] : media) entries.push_back({typeFolder + "/media/" + name, bytes});
    // Extras are not checked against the entries above, so callers can add marker entries or names
    // that point outside the folder.
    for (const auto& e : extra) entries.push_back(e);
    WriteZip(path, entries);
}

std::string NoiseJpegBytes(int width, int height, int quality) {
    TempDir dir("pressa-office-fixture");
    MakeNoiseJpeg(dir / "noise.jpg", width, height, quality);
    return read_file(dir / "noise.jpg");
}

std::string AlphaPngBytes() {
    TempDir dir("pressa-office-fixture");
    MakeFixture(Fixture::PngAlpha, dir / "alpha.png");
    return read_file(dir / "alpha.png");
}

}  // namespace pressa::test
