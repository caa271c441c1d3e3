// The program as a user meets it, on the test display: the real Pressa starts; files go to it
// the way a file manager's "Open With" entry sends them (pressa-open, which hands them to the
// running window); the page's start button is clicked with the pointer; the run ends in the
// result box. Then every output decodes, none is larger than its source where the module
// keeps the original instead, and every source is as it was, byte for byte.
//
// A picture of each page after its run is saved when PRESSA_ACCEPTANCE_SHOTS names a folder:
// clang-format off
//   PRESSA_ACCEPTANCE_SHOTS=/tmp/shots xvfb-run -a -s "-screen 0 1600x1000x24" sh -c 'xcompmgr & build-asan/tests/acceptance/acceptance_test'
// clang-format on
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/child_process.h"
#include "tests/support/eventually.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using pressa::test::Eventually;
using pressa::test::Output;
using pressa::test::RunProgram;
using namespace std::chrono_literals;

namespace {

constexpr char kMainTitle[] = "砾森图片压缩软件(联运版)";
constexpr char kResultBoxTitle[] = "砾森图片压缩弹窗";

// How a module's outputs are proved readable.
enum class Decoder { Image, Media, Pdf, Package };
// What a module promises about an output's size.
enum class SizePromise {
    None,                  // the output may be larger (another format was asked for)
    NeverLarger,           // an output not smaller than its source is a copy of the source
    NeverLargerSameFormat  // the same, where the output keeps the source's format
};

using InputMaker = std::function<void(const fs::path& folder)>;

struct ModuleCase {
    const char* name;
    int id;  // the module's number in the program
    const char* keyword;
    const char* startButton;  // the page's start button
    InputMaker makeInputs;
    Decoder decoder;
    SizePromise promise;
};

// Named by the module in test messages.
void PrintTo(const ModuleCase& module, std::ostream* out) { *out << module.name; }

void Make(const std::vector<std::string>& argv) {
    const pressa::test::ProgramRun run = RunProgram(argv, {Output::Null, Output::Captured});
    ASSERT_TRUE(run.Ok()) << argv[0] << " failed: " << run.err;
}

void Ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    Make(args);
}

// A package of the Office kind `kind`: its main part, the content types and relations, and a
// large picture stored without compression, as office programs often leave them.
void MakePackage(const fs::path& file, const std::string& mainPart, const std::string& mainType,
                 const std::string& mainXml, const std::string& mediaFolder) {
    pressa::test::TempDir parts("pressa-acceptance-package");
    parts.write("[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
                "Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" "
                "ContentType=\"image/png\"/><Override PartName=\"/" +
                    mainPart + "\" ContentType=\"" + mainType + "\"/></Types>");
    parts.write("_rels/.rels",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                "Target=\"" +
                    mainPart + "\"/></Relationships>");
    parts.write(mainPart, mainXml);
    fs::create_directories(parts / mediaFolder);
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720", "-frames:v", "1",
            (parts / mediaFolder / "image1.png").string()});
    pressa::test::RunOptions options;
    options.out = options.err = Output::Null;
    options.folder = parts.str();
    ASSERT_TRUE(RunProgram({"zip", "-q", "-X", "-0", "-r", fs::absolute(file).string(), "."}, options).Ok());
}

// A PostScript program of Ghostscript's own library (it lives in a folder named by the version).
std::string GhostscriptLibrary(const std::string& name) {
    std::error_code ec;
    for (const auto& version : fs::directory_iterator("/usr/share/ghostscript", ec))
        if (fs::exists(version.path() / "lib" / name)) return (version.path() / "lib" / name).string();
    return name;
}

// Every module of the program, in the order of its module numbers.
const std::vector<ModuleCase>& AllModules() {
    static const std::vector<ModuleCase> modules = {
        {"image", 1, "compressimage", "btn_img_convert",
         [](const fs::path& in) {
             Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=800x600", "-frames:v", "1", "-q:v", "1",
                     (in / "photo.jpg").string()});
             Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=400x300", "-frames:v", "1", (in / "screen.png").string()});
         },
         Decoder::Image, SizePromise::None},
        {"video", 2, "compressvideo", "btn_convert",
         [](const fs::path& in) {
             Ffmpeg({"-f",
                     "lavfi",
                     "-i",
                     "testsrc=size=640x360:rate=25",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=440",
                     "-t",
                     "3",
                     "-pix_fmt",
                     "yuv420p",
                     "-c:v",
                     "libx264",
                     "-crf",
                     "8",
                     "-c:a",
                     "aac",
                     "-b:a",
                     "192k",
                     (in / "clip.mp4").string()});
         },
         Decoder::Media, SizePromise::NeverLarger},
        {"audio", 3, "compressaudio", "btn_start",
         [](const fs::path& in) {
             Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=4", "-ac", "2", (in / "tone.wav").string()});
             Ffmpeg(
                 {"-f", "lavfi", "-i", "sine=frequency=660:duration=4", "-b:a", "320k", (in / "voice.mp3").string()});
         },
         Decoder::Media, SizePromise::NeverLargerSameFormat},
        {"pdf", 4, "compresspdf", "btnPDFConvert",
         [](const fs::path& in) {
             Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1600x1200", "-frames:v", "1", "-q:v", "1",
                     (in / "picture.jpg").string()});
             const std::string picture = (in / "picture.jpg").string();
             // A page with a large photograph, and a page of text only.
             Make({"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "--permit-file-read=" + picture, "-sDEVICE=pdfwrite",
                   "-o", (in / "report.pdf").string(), "-c",
                   "/Helvetica 24 selectfont 72 720 moveto (Pressa) show showpage", "-f",
                   GhostscriptLibrary("viewjpeg.ps"), "-c",
                   "(" + picture + ") << /PageSize [1600 1200] >> setpagedevice viewJPEG showpage"});
             fs::remove(in / "picture.jpg");
         },
         Decoder::Pdf, SizePromise::NeverLarger},
        {"gif", 5, "compressgif", "btn_convert",
         [](const fs::path& in) {
             Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "2", (in / "anim.gif").string()});
         },
         Decoder::Media, SizePromise::NeverLarger},
        {"powerpoint", 6, "compresspowerpoint", "btnOfficeConvert",
         [](const fs::path& in) {
             MakePackage(in / "slides.pptx", "ppt/presentation.xml",
                         "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:presentation "
                         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"/>",
                         "ppt/media");
         },
         Decoder::Package, SizePromise::NeverLarger},
        {"word", 7, "compressword", "btnOfficeConvert",
         [](const fs::path& in) {
             MakePackage(in / "letter.docx", "word/document.xml",
                         "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
                         "<w:t>Pressa</w:t></w:r></w:p></w:body></w:document>",
                         "word/media");
         },
         Decoder::Package, SizePromise::NeverLarger},
        {"excel", 8, "compressexcel", "btnOfficeConvert",
         [](const fs::path& in) {
             MakePackage(in / "sheet.xlsx", "xl/workbook.xml",
                         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
                         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>",
                         "xl/media");
         },
         Decoder::Package, SizePromise::NeverLarger},
    };
    return modules;
}

bool Decodes(Decoder decoder, const fs::path& file) {
    std::vector<std::string> argv;
    switch (decoder) {
        case Decoder::Image:
            argv = {"vipsheader", file.string()};
            break;
        case Decoder::Media:
            argv = {"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", file.string(), "-f", "null", "-"};
            break;
        case Decoder::Pdf:
            argv = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=nullpage", file.string()};
            break;
        case Decoder::Package:
            argv = {"unzip", "-tq", file.string()};
            break;
    }
    return RunProgram(argv, {Output::Null, Output::Null}).Ok();
}

std::map<fs::path, std::string> Contents(const fs::path& folder) {
    std::map<fs::path, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) contents[entry.path()] = pressa::test::read_file(entry.path());
    return contents;
}

// The program's visible top-level windows with a name (its windows' class is its file name,
// so that windows of other programs on the display never count): id and name.
std::vector<std::pair<std::string, std::string>> NamedWindows() {
    std::vector<std::pair<std::string, std::string>> windows;
    std::istringstream ids(pressa::test::CaptureProgram({"xdotool", "search", "--onlyvisible", "--class", "^Pressa$"}));
    for (std::string id; ids >> id;) {
        std::string name = pressa::test::CaptureProgram({"xdotool", "getwindowname", id});
        while (!name.empty() && name.back() == '\n') name.pop_back();
        if (!name.empty()) windows.emplace_back(id, name);
    }
    return windows;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry GeometryOf(const std::string& window) {
    Geometry g;
    std::istringstream lines(pressa::test::CaptureProgram({"xdotool", "getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const int value = std::atoi(line.c_str() + eq + 1);
        const std::string key = line.substr(0, eq);
        if (key == "X") g.x = value;
        else if (key == "Y") g.y = value;
        else if (key == "WIDTH") g.width = value;
        else if (key == "HEIGHT") g.height = value;
    }
    return g;
}

class Acceptance : public ::testing::TestWithParam<ModuleCase> {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (ctest runs under xvfb-run)";
        for (const char* folder : {"data", "run", "home", "config", "in", "locator"})
            fs::create_directories(dir_ / folder);
        chmod((dir_ / "run").c_str(), 0700);
        // The desktop folder, where outputs may go, is inside the test's folder too.
        env_ = std::make_unique<pressa::test::ChildEnvironment>(std::vector<std::string>{
            "PRESSA_DATA_DIR=" + (dir_ / "data").string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
            "HOME=" + (dir_ / "home").string(), "XDG_CONFIG_HOME=" + (dir_ / "config").string(), "NO_AT_BRIDGE=1",
            "ASAN_OPTIONS=detect_leaks=0"});
    }
    void TearDown() override {
        if (!program_.Started()) return;
        program_.Stop(2s);
        // The next run finds its own windows only.
        EXPECT_TRUE(Eventually([] { return NamedWindows().empty(); })) << "the program's windows stayed";
    }

    // The program's main window, once shown.
    std::string MainWindow() const {
        for (const auto& [id, name] : NamedWindows())
            if (name == kMainTitle) return id;
        return {};
    }
    // The other windows of the program that are shown (dialogs), by name.
    std::vector<std::string> Dialogs() const {
        std::vector<std::string> names;
        for (const auto& [id, name] : NamedWindows())
            if (name != kMainTitle) names.push_back(name);
        return names;
    }

    pressa::test::ProgramRun Run(const std::vector<std::string>& argv, const fs::path& folder = {}) const {
        pressa::test::RunOptions options;
        options.out = options.err = Output::Captured;
        options.inputNull = true;
        options.folder = folder.string();
        options.environment = env_->get();
        return RunProgram(argv, options);
    }

    void SavePicture(const Geometry& window, const std::string& name) const {
        const char* folder = std::getenv("PRESSA_ACCEPTANCE_SHOTS");
        // The list's last repaint may follow the result box: a picture someone looks at waits
        // for it.
        if (folder && *folder) std::this_thread::sleep_for(1500ms);
        const fs::path out = (folder && *folder ? fs::path(folder) : dir_ / "shots") / (name + ".png");
        fs::create_directories(out.parent_path());
        const std::string crop = std::to_string(window.width) + "x" + std::to_string(window.height) + "+" +
                                 std::to_string(window.x) + "+" + std::to_string(window.y);
        EXPECT_TRUE(RunProgram({"import", "-window", "root", "-crop", crop, "+repage", out.string()},
                               {Output::Null, Output::Null})
                        .Ok());
    }

    void CompressThroughTheWindow();

    // The program and the file managers' launcher as this run starts them.
    virtual std::vector<std::string> Program() const { return {PRESSA_PROGRAM}; }
    virtual std::vector<std::string> Launcher() const { return {PRESSA_OPEN}; }

    pressa::test::TempDir dir_{"pressa-acceptance"};
    std::unique_ptr<pressa::test::ChildEnvironment> env_;
    pressa::os::ChildProcess program_;
};

// The same run on the program as `cmake --install` puts it into a prefix, with the build and
// source trees out of its reach (empty folders mounted over them).
class InstalledAcceptance : public Acceptance {
protected:
    static void SetUpTestSuite() {
        prefix_ = std::make_unique<pressa::test::TempDir>("pressa-acceptance-prefix");
        const pressa::test::ProgramRun run =
            RunProgram({CMAKE_PROGRAM, "--install", PRESSA_BUILD_DIR, "--prefix", prefix_->str()},
                       {Output::Null, Output::Captured});
        if (!run.Ok()) {
            std::fprintf(stderr, "cmake --install failed: %s\n", run.err.c_str());
            prefix_.reset();
        }
    }
    static void TearDownTestSuite() { prefix_.reset(); }
    void SetUp() override {
        ASSERT_NE(prefix_, nullptr) << "not installed";
        Acceptance::SetUp();
    }

    static std::vector<std::string> WithoutTrees(const std::string& program) {
        return {"bwrap",
                "--dev-bind",
                "/",
                "/",
                "--tmpfs",
                PRESSA_BUILD_DIR,
                "--tmpfs",
                PRESSA_SOURCE_TREE,
                "--die-with-parent",
                "--",
                program};
    }
    std::vector<std::string> Program() const override { return WithoutTrees(prefix_->str() + "/bin/Pressa"); }
    std::vector<std::string> Launcher() const override { return WithoutTrees(prefix_->str() + "/bin/pressa-open"); }

    static inline std::unique_ptr<pressa::test::TempDir> prefix_;
};

// Files from the file manager come out smaller, and the sources stay as they were.
void Acceptance::CompressThroughTheWindow() {
    const ModuleCase& module = GetParam();
    const fs::path in = dir_ / "in";
    module.makeInputs(in);
    if (HasFatalFailure()) return;
    const std::map<fs::path, std::string> sources = Contents(in);
    ASSERT_FALSE(sources.empty());

    // The program, started the way the desktop starts it.
    pressa::os::ChildSpec spec(Program());
    spec.environment = env_->get();
    spec.folder = (dir_ / "home").string();
    spec.fds = {{0, -1}, {1, -1, true}};
    ASSERT_EQ(program_.Start(spec), 0);
    std::string window;
    ASSERT_TRUE(Eventually([&] { return !(window = MainWindow()).empty(); })) << "the program showed no window";
    const Geometry geometry = GeometryOf(window);
    ASSERT_GT(geometry.width, 0);

    // Where the page's start button is in a window of that size.
    pressa::test::ChildEnvironment locatorEnv({"PRESSA_DATA_DIR=" + (dir_ / "locator").string()});
    pressa::test::RunOptions locatorOptions;
    locatorOptions.out = locatorOptions.err = Output::Captured;
    locatorOptions.environment = locatorEnv.get();
    const pressa::test::ProgramRun located =
        RunProgram({ELEMENT_LOCATOR, std::to_string(geometry.width), std::to_string(geometry.height),
                    std::to_string(module.id), module.startButton},
                   locatorOptions);
    ASSERT_TRUE(located.Ok()) << located.err;
    int buttonX = 0, buttonY = 0;
    ASSERT_EQ(std::sscanf(located.out.c_str(), "%d %d", &buttonX, &buttonY), 2) << located.out;

    // The file manager's entry of the category, with the files chosen in their folder.
    std::vector<std::string> open = Launcher();
    open.push_back(module.keyword);
    for (const auto& [path, bytes] : sources) open.push_back(path.filename().string());
    const pressa::test::ProgramRun opened = Run(open, in);
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    // The running window took the list, loaded the files and closed its loading dialog.
    ASSERT_TRUE(Eventually([&] {
        std::error_code ec;
        return fs::is_empty(dir_ / "data" / "temp", ec) && !ec;
    })) << "the running program did not take the selection list";
    // Loaded once no dialog has shown for two seconds (the loading dialog may come late).
    auto quietSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] {
        const auto now = std::chrono::steady_clock::now();
        if (!Dialogs().empty()) quietSince = now;
        return now - quietSince >= 2s;
    })) << "a dialog stayed open after loading: "
        << ::testing::PrintToString(Dialogs());

    // The start button, clicked.
    ASSERT_TRUE(RunProgram({"xdotool", "mousemove", "--window", window, std::to_string(buttonX),
                            std::to_string(buttonY), "click", "1"},
                           {Output::Null, Output::Null})
                    .Ok());
    std::vector<std::string> dialogs;
    const bool ended = Eventually([&] { return !(dialogs = Dialogs()).empty(); }, 180s);
    SavePicture(geometry, module.name);
    ASSERT_TRUE(ended) << "the run did not end in a dialog";
    ASSERT_EQ(dialogs, std::vector<std::string>{kResultBoxTitle}) << "the run ended in another dialog";

    // One output per source, beside or below the sources, each readable.
    std::map<std::string, fs::path> outputs;  // by the source's stem
    for (const auto& [path, bytes] : Contents(dir_.path())) {
        // Not the program's data, the tools' own files or hidden caches.
        const fs::path relative = path.lexically_relative(dir_.path());
        const std::string top = relative.begin()->string();
        bool hidden = false;
        for (const fs::path& part : relative) hidden = hidden || part.string().rfind('.', 0) == 0;
        if (sources.count(path) || hidden || top == "data" || top == "locator" || top == "shots" || top == "config" ||
            top == "run")
            continue;
        outputs[path.stem().string()] = path;
    }
    std::string found;
    for (const auto& [stem, path] : outputs) found += "\n  " + path.string();
    EXPECT_EQ(outputs.size(), sources.size()) << "outputs:" << found;
    for (const auto& [source, bytes] : sources) {
        SCOPED_TRACE(source.filename().string());
        const auto output = outputs.find(source.stem().string());
        ASSERT_NE(output, outputs.end()) << "no output";
        EXPECT_TRUE(Decodes(module.decoder, output->second)) << output->second;
        const bool sameFormat = output->second.extension() == source.extension();
        if (module.promise == SizePromise::NeverLarger ||
            (module.promise == SizePromise::NeverLargerSameFormat && sameFormat)) {
            EXPECT_LE(fs::file_size(output->second), bytes.size()) << output->second;
        }
    }
    // Every source as it was.
    for (const auto& [source, bytes] : sources)
        EXPECT_TRUE(pressa::test::read_file(source) == bytes) << source << " changed";
}

TEST_P(Acceptance, FilesFromTheFileManagerComeOutSmallerAndTheSourcesStayAsTheyWere) { CompressThroughTheWindow(); }

TEST_P(InstalledAcceptance, FilesFromTheFileManagerComeOutSmallerAndTheSourcesStayAsTheyWere) {
    CompressThroughTheWindow();
}

std::string ModuleName(const ::testing::TestParamInfo<ModuleCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(Modules, Acceptance, ::testing::ValuesIn(AllModules()), ModuleName);
INSTANTIATE_TEST_SUITE_P(Modules, InstalledAcceptance, ::testing::ValuesIn(AllModules()), ModuleName);

}  // namespace
