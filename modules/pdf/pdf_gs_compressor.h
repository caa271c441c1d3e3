#pragma once
// Rewrites one PDF document through Ghostscript's pdfwrite device with a preset and a colour
// image resolution.
//
// Ghostscript runs in the helper program pressa-gs-helper (started with posix_spawn and an
// argument vector), which copies the interpreter's standard output to a pipe: the page
// progress is read from there. Cancel ends the helper (SIGTERM, then SIGKILL) and deletes the
// partial output. Ghostscript keeps its default SAFER mode. Its scratch files go into a
// folder of its own under the data folder's "temp", removed after the run; the helper ends
// with the program that started it.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

class CPDFGsCompressor {
public:
    // (percent, page, page count)
    using ProgressCallback = std::function<void(double, int, int)>;
    // (code, text, input path)
    using ResultCallback = std::function<void(int, std::wstring, std::wstring)>;

    CPDFGsCompressor();
    ~CPDFGsCompressor();
    CPDFGsCompressor(const CPDFGsCompressor&) = delete;
    CPDFGsCompressor& operator=(const CPDFGsCompressor&) = delete;

    // One complete run; results only through the callbacks and the output file.
    void Run(const std::wstring& input, const std::wstring& output, int presetType, int colorImageResolution);
    // From any thread: ends a run in progress at once (or the next one, if it has not begun
    // its cancel-flag reset yet).
    void Cancel();

    // The argument vector of a run (UTF-8). A '%' in the output name is doubled, so that
    // Ghostscript writes one file of exactly that name instead of one file per page.
    static std::vector<std::string> BuildArguments(const std::wstring& input, const std::wstring& output,
                                                   int presetType, int colorImageResolution);
    // Feeds one chunk of the interpreter's standard output; lines are parsed whole, also when
    // they arrive in pieces.
    void GsStdoutParse(const char* text, int length);
    // The progress parser applied to one whole line (the interpreter's own callback contract).
    // It also notes when the interpreter had to repair the document.
    void ParseStdoutLine(std::string line);
    // Where the helper program is looked for: beside the running program, then in
    // ../libexec/pressa/ from there, then in the build tree.
    static std::string FindHelper();

    ProgressCallback progressCallback;
    ResultCallback errorCallback;
    ResultCallback finishedCallback;
    int pageCount = 0;
    // Ghostscript said it repaired the document (a damaged or truncated file).
    bool repaired = false;
    // Ghostscript said the document needs a password, or that it found no page to process:
    // it then writes a document without pages and still ends well, which is no result.
    bool needsPassword = false;
    bool noPages = false;
    // Pages Ghostscript reported as not found (each becomes an empty page of the output).
    int missingPages = 0;
    std::atomic<bool> cancelFlag{false};
    // Empty: FindHelper().
    std::string helperPath;

private:
    void Finish(int result, bool created, const std::wstring& input, const std::wstring& output);

    int wakeFd_ = -1;          // eventfd written by Cancel
    std::string pendingLine_;  // standard output not yet ended by a line feed
};

// The whole text as UTF-8.
std::string ToUtf8String(const std::wstring& text);

// The failures the compressor reports, each with its text.
enum class PdfFailure {
    InputMissing,  // no regular readable file
    InputEmpty,
    NoInstance,  // no interpreter could be made
    RunFailed,
    Encrypted,
    NoPages,  // a damaged document of which no page could be read
};
const wchar_t* PdfFailureText(PdfFailure failure);
inline constexpr PdfFailure kAllPdfFailures[] = {PdfFailure::InputMissing, PdfFailure::InputEmpty,
                                                 PdfFailure::NoInstance,   PdfFailure::RunFailed,
                                                 PdfFailure::Encrypted,    PdfFailure::NoPages};

// The PDF module's test of a file before it is listed or run: false, with code -1 and the
// reason, for a path that is no regular readable file ("输入文件错误") or an empty file
// ("文件为空") — Ghostscript would make a document of nothing out of it.
bool CheckPdfFile(const std::wstring& path, int& code, std::wstring& text);

// The page count the document's page tree declares (the largest /Count of a /Pages
// dictionary in its plain text); 0 when none can be read, as in a file cut before its tree.
int DeclaredPdfPageCount(const std::wstring& path);
// Whether the document's trailer names an /Encrypt dictionary (it needs a password or
// decryption before Ghostscript can read its pages).
bool PdfDeclaresEncryption(const std::wstring& path);

// The note a successful run leaves when Ghostscript had to repair the source: the pages it
// kept, and those the source declared when that is more. Empty when nothing was repaired.
std::wstring RepairNote(bool repaired, int declaredPages, int outputPages);
