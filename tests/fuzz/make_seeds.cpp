// Writes the starting corpus of every fuzz target below the folder given as argument, each
// target's seeds in a folder of its name. Run at build time, so that the seeds follow the
// code that writes these formats (the settings writer, the extensions' list encoder, libzip).
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/handover/copy_data_args.h"
#include "app/handover/instance_channel.h"
#include "app/handover/instance_frame.h"
#include "platform/os/profile.h"
#include "services/text.h"
#include "shellext/selection_list.h"

namespace fs = std::filesystem;

namespace {

// The output folder from the command line; every seed path is built below it, so it must be set
// before any seed function runs.
fs::path g_root;

// Writes one seed as root/target/name, making the target's folder on demand and replacing any
// earlier file of that name.
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(g_root / target);
    std::ofstream(g_root / target / name, std::ios::binary | std::ios::trunc) << bytes;
}

// Writes a settings file through the profile writer in a work folder below the root, copies its
// bytes as a seed, adds hand-written files, then removes the work folder.
void ProfileSeeds() {
    const fs::path work = g_root / "profile.work";
    fs::create_directories(work);
    // The encodings the reader accepts, written by the writer where it can.
    const std::string utf16 = (work / "utf16.ini").string();
    pressa::os::WritePrivateProfileString(L"Setting", L"Version", L"3.1.0.2", utf16);
    pressa::os::WritePrivateProfileString(L"Setting", L"OutPath", L"/home/user/图片/压缩结果", utf16);
    pressa::os::WritePrivateProfileString(L"Image", L"Quality", L"80", utf16);
    pressa::os::WritePrivateProfileString(L"Image", L"Name", L"\"quoted\"", utf16);
    // The writer's file is read back whole, byte for byte, so the seed holds exactly what the
    // writer produced.
    Put("profile", "utf16le.ini", [&] {
        std::ifstream in(utf16, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    // Hand-written: CRLF line ends, spaces around a value, and an empty line between sections.
    Put("profile", "utf8.ini", "[Setting]\r\nVersion=3.1\r\nOutPath = /tmp/out \r\n\r\n[Image]\r\nQuality=80\r\n");
    // A section name repeated in another letter case, and values in single and double quotes, with
    // LF line ends.
    Put("profile", "utf8-bom-lf.ini", "\xEF\xBB\xBF[Setting]\nName='a b'\nTheme=\"dark\"\n[setting]\nVersion=2\n");
    // The explicit length of 18 keeps the embedded zero bytes, which would end a string built from
    // the literal alone.
    Put("profile", "utf16be.ini", std::string("\xFE\xFF\0[\0S\0]\0\r\0\n\0k\0=\0v", 18));
    // Lines the reader must get through: a key before any section, an unclosed header, a value
    // containing '=', a doubled closing bracket and an empty key.
    Put("profile", "odd.ini", "no section=1\n[unclosed\n key = value with = sign \n[x]]\n=empty key\n");
    fs::remove_all(work);
}

void SelectionListSeeds() {
    using pressa::shellext::EncodeSelectionList;
    // Encoded by the extensions' own encoder, with non-ASCII text and a space in a path.
    Put("selection_list", "two.lst", EncodeSelectionList({L"/home/user/a.jpg", L"/home/user/图片/b c.png"}));
    // A character outside the Basic Multilingual Plane, an empty path and a path starting with
    // '-'.
    Put("selection_list", "astral.lst", EncodeSelectionList({L"/tmp/\U0001F600.gif", L"", L"-leading"}));
    // Hand-written rather than encoded: LF separators, an empty line, a line that is not base64
    // and a CRLF ending.
    Put("selection_list", "lf-no-zero.lst", "LwB0AG0AcAA=\nLwA=\n\nnot base64\r\n");
}

void UrlSeeds() {
    // Percent escapes that are valid, invalid (%zz) and cut off at the end, with '+' and a space
    // besides.
    Put("url_text", "query", "version=3.1 beta&verinfo=a+b%2Fc%zz%");
    Put("url_text", "url", "https://example.invalid/p?q=图片#frag[1]");
    Put("url_text", "escapes", "%41%2b%20%e5%9b%be%ZZ%0");
}

// Writes nothing, so this target gets no seed folder from here.
void UpdateAnswerSeeds() {}

// Three packets of 20, 21 and 22 bytes, each after one length byte and a zero byte, so 22 + 23 +
// 24 = 69 bytes in all.
void SilkSeeds() {
    std::string packets;
    for (int i = 0; i < 3; ++i) {
        std::string p(20 + i, static_cast<char>(0x40 + i));
        packets += static_cast<char>(p.size());
        packets += '\0';
        packets += p;
    }
    Put("silk_container", "long.silk", std::string("\x02#!SILK_V3", 10) + packets + "\xFF\xFF");
    // Cut at 30 bytes: the first packet takes 22, so the second stops after its two length bytes
    // and 6 of its 21 payload bytes.
    Put("silk_container", "short.silk", "#!SILK_V3" + packets.substr(0, 30));
    // The explicit length of 12 keeps the two zero bytes after the header, which read as one
    // packet of length zero.
    Put("silk_container", "empty-packet.silk", std::string("\x02#!SILK_V3\0\0", 12));
}

// Builds small zip files with libzip, each aimed at one rule the archive target checks.
void ArchiveSeeds() {
    struct Entry {
        const char* name;
        std::string data;
        bool link;
    };
    auto make = [](const std::string& name, const std::vector<Entry>& entries, bool store) {
        const fs::path path = g_root / "archive" / name;
        fs::create_directories(path.parent_path());
        // Removes an older file first, so a seed that fails to build is left absent rather than
        // stale.
        fs::remove(path);
        int err = 0;
        zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        // A zip that cannot be opened is skipped; the other seeds are still written.
        if (!za) return;
        for (const auto& e : entries) {
            // The entries' data outlives zip_close, which reads it.
            zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
            // ZIP_FL_OVERWRITE lets a repeated name replace the earlier entry instead of failing.
            zip_int64_t index = zip_file_add(za, e.name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // libzip takes ownership of the source only when the add succeeds, so on failure
                // it is freed here and the entry skipped.
                zip_source_free(src);
                continue;
            }
            if (store) zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
            // A link entry gets a Unix mode in the upper 16 bits of its external attributes, with
            // its data as the link's target.
            if (e.link)
                zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                 (0120777u) << 16);
        }
        zip_close(za);
    };
    const std::string types =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    // Laid out like a word-processing package: the content-types part, a document part and a media
    // file under word/.
    make("docx.zip",
         {{"[Content_Types].xml", types, false},
          {"word/document.xml", "<w:document/>", false},
          {"word/media/image1.png", std::string(64, '\x89'), false}},
         false);
    make("stored.zip", {{"word/", "", false}, {"word/a.xml", "<a/>", false}}, true);
    // Names that climb out of the target folder, with forward slashes and with backslashes.
    make("slip.zip", {{"../evil.txt", "x", false}, {"a\\..\\..\\b", "y", false}}, true);
    make("absolute.zip", {{"/tmp/abs.txt", "x", false}}, true);
    make("link.zip", {{"word/link", "/etc/passwd", true}}, true);
    // 2 << 20 = 2,097,152 zero bytes, compressed, so the file is small while its content is twice
    // the 1 MiB ratio floor the archive target sets.
    make("ratio.zip", {{"word/zeros.xml", std::string(2 << 20, '\0'), false}}, false);
}

// FFmpeg's files (made before this runs) with the byte that picks the fixer: even for ADTS,
// odd for SWF.
void MediaFixerSeeds() {
    // A raw file that is absent is skipped; a present one becomes a seed and is then removed.
    for (const auto& [raw, pick] : {std::pair<const char*, char>{"adts.raw", 0}, {"swf.raw", 1}}) {
        const fs::path path = g_root / "media_fixers" / raw;
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::string body(std::istreambuf_iterator<char>(in), {});
        in.close();
        // adts.raw becomes adts.in: the pick byte first, then the raw bytes.
        Put("media_fixers", fs::path(raw).replace_extension(".in").string(), std::string(1, pick) + body);
        fs::remove(path);
    }
}

// Single-instance connections: a limit byte (0xFF: the program's own), two seed bytes for the
// segments, then the stream.
void InstanceFrameSeeds() {
    using pressa::app::BuildChannelRequest;
    using pressa::app::BuildInstanceFrame;
    using pressa::app::ChannelRequest;
    // Each seed is the limit byte, two fixed segment-seed bytes, then the stream.
    auto put = [](const std::string& name, char limit, const std::string& stream) {
        Put("instance_frames", name, std::string(1, limit) + "\x35\x07" + stream);
    };
    const std::string two = BuildInstanceFrame({L"compressimage", L"/home/user/图片/a b.jpg"}) +
                            BuildInstanceFrame({L"compressgif", L"/tmp/\U0001F600.gif", L""});
    put("two-frames", '\xFF', two);
    put("noise-between", '\xFF', "\x01" + two.substr(0, 9) + "junk" + two + std::string("/\0/\0|", 5));
    // Limit byte 4 gives the frame target a limit of 8 + 4 × 2 = 16 code units, so the 40-unit
    // frame is oversized and the two frames after it are never returned.
    put("oversized", '\x04', BuildInstanceFrame({std::wstring(40, L'x')}) + two);
    put("copy-data", '\xFF',
        BuildChannelRequest(ChannelRequest::CopyData, 0x720,
                            pressa::app::BuildCopyDataArguments({L"compressvideo", L"/v/a.mp4"})));
    // Limit byte 0x10 gives 8 + 16 × 2 = 40 code units.
    put("activate", '\x10', BuildChannelRequest(ChannelRequest::Activate, 0, {}));
    put("request-trailing", '\x10', BuildChannelRequest(ChannelRequest::Activate, 0, {}) + "more");
    // Fed byte by byte, a long frame shows a parser that scans its whole frame again at every
    // segment (not committed: made here).
    put("long-frame", '\xFF', BuildInstanceFrame({std::wstring(128 * 1024, L'x')}));
    put("magic-then-frame", '\xFF', std::string("\x7fP", 2) + BuildInstanceFrame({L"a", L"b"}));
}

}  // namespace

// Exit code 2 for a wrong argument count; MediaFixerSeeds only converts raw files already placed
// in its folder before this runs.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    g_root = argv[1];
    fs::create_directories(g_root);
    ProfileSeeds();
    SelectionListSeeds();
    UrlSeeds();
    UpdateAnswerSeeds();
    SilkSeeds();
    ArchiveSeeds();
    MediaFixerSeeds();
    InstanceFrameSeeds();
    return 0;
}
