/*
 * Converts one picture. CImgConvertTask::Run drives the converter through reading, the orientation
 * step, format preparation, an optional resize, quality and writing, with five stage monitors
 * turning the library's reports into one shared percentage. CConvertTask wraps it: it picks and
 * creates the output folder, checks the source, converts into a temporary output, commits it and
 * sends the result record to the owner window. phase_ makes Run and a cancel before the run
 * exclude each other.
 */
#include "modules/image/img_convert_task.h"

#include <unistd.h>

#include "services/app_messages.h"
#include "services/failure_text.h"
#include "services/global_setting.h"
#include "services/output_file.h"
#include "services/paths.h"
#include "services/text.h"

using pressa::services::COutputFile;
using pressa::services::FileSide;
using pressa::services::kProductDisplayName;
using pressa::services::OutputNaming;

using enum pressa::imaging::ImgStage;

namespace {

// prefix holds the five characters a report's tag is matched on; base and scale give the span of
// the file's percentage that the stage drives. The shares in kStages add up to 100: a resize
// report of 5 of 10 gives 20 + 10 = 30. Both dither stages use the same prefix.
struct StageDef {
    int32_t id;
    const char* prefix;
    int32_t base;
    int32_t scale;
};

// Registration order and the share of the file's progress each stage covers.
constexpr StageDef kStages[] = {
    {kImgStageLoad, "Load/", 0, 20},     {kImgStageResize, "Resiz", 20, 20}, {kImgStageDither, "Dithe", 40, 25},
    {kImgStageDither2, "Dithe", 65, 20}, {kImgStageSave, "Save/", 85, 15},
};

// Creates the converter on construction and releases it at the end of the scope; it is declared
// after monitors so it goes first, while the raw monitor pointers it holds are still valid.
struct ConverterHandle {
    IImgConvert* c = CrceateImgConvert();
    ~ConverterHandle() { ReleaseImgConvert(c); }
};

// Computes in 64 bits so that a large side times the percent cannot overflow: 4000 px at 50 gives
// 2000, while 3 px at 10 gives 0, which is raised to 1.
uint32_t ScaledDimension(uint32_t size, int32_t percent) {
    uint64_t scaled = uint64_t(size) * uint32_t(percent) / 100u;
    // A small picture at a small scale would round to nothing.
    if (scaled == 0) return 1;
    return scaled > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(scaled);
}

}  // namespace

// Always answers true; the outcome is in result, and progress ends at 100 in every case.
bool CImgConvertTask::Run(CImgTaskResult* result) {
    if (!result) return false;
    started.store(true);
    const std::string input = PathToOs(result->inputPath);
    const std::string output = PathToOs(result->outputPath);
    const std::string format = WStringToUtf8(param.formatName);

    bool ok = false;
    std::string lastError;
    {
        std::vector<std::unique_ptr<CCMNProgress>> monitors;
        ConverterHandle conv;
        for (const auto& stage : kStages) {
            auto m = std::make_unique<CCMNProgress>(progress, cancelFlag, stage.id);
            m->tagPrefix = stage.prefix;
            m->base = stage.base;
            m->scale = stage.scale;
            m->filterOn = true;
            conv.c->SetMonitor(stage.id, m.get());
            monitors.push_back(std::move(m));
        }
        auto cancelled = [this] { return cancelFlag->load(); };
        // Each step runs only when the previous one succeeded and no cancel came in between.
        auto step = [&](bool stepOk) {
            ok = stepOk;
            return ok && !cancelled();
        };
        // A cancel before the start, or an empty input, skips the converter and leaves ok false.
        if (!cancelled() && !input.empty()) {
            [&] {
                if (!step(conv.c->Read(input.c_str()))) return;
                if (param.postLoadStep) {
                    conv.c->PostLoadStep();  // its answer does not matter
                    if (cancelled()) return;
                }
                // The dimensions are taken after loading and before any resize, so a scale applies
                // to the source size.
                const ImgInfo info = *conv.c->GetInfo();
                if (!step(conv.c->PrepareFormat(format.c_str()))) return;
                // Exact pixels take priority when both are set, and a value below 1 is raised to
                // 1; otherwise a scale other than 100 resizes both sides by it.
                if (param.width != -1 && param.height != -1) {
                    if (!step(conv.c->Resize(uint32_t(std::max(param.width, 1)), uint32_t(std::max(param.height, 1)))))
                        return;
                } else if (param.scalePercent != 100) {
                    if (!step(conv.c->Resize(ScaledDimension(info.width, param.scalePercent),
                                             ScaledDimension(info.height, param.scalePercent))))
                        return;
                }
                if (!step(conv.c->SetQuality(param.quality, format.c_str(), param.targetSize))) return;
                step(conv.c->Write(output.c_str()));
            }();
        }
        if (!ok) {
            lastError = conv.c->GetLastError();
            result->failure = pressa::imaging::LastFailureOf(conv.c);
        }
    }  // the converter is released before its monitors
    if (!ok) result->errorText = Utf8ToWString(lastError);
    const bool cancelledNow = cancelFlag->load();
    // output is the temporary path that Convert supplied, so a failed or cancelled run leaves no
    // partial file.
    if ((cancelledNow || !ok) && !output.empty()) unlink(output.c_str());
    result->cancelled = cancelledNow;
    // A cancelled conversion has no output, so it never counts as converted.
    result->state = ok && !cancelledNow ? ImgTaskState::Converted : ImgTaskState::Failed;
    if (progress) progress->store(100);
    return true;
}

// Report never lowers the counter, so the 100 stored here stays even if a stage reports later.
bool CImgConvertTask::Cancel() {
    cancelFlag->store(true);
    if (progress) progress->store(100);
    return true;
}

// Returns the folder-creation error, or 0. Any format name containing PNG (such as "PNG24") is
// written as .png. Example: "/pics/cat.tiff" with JPG, outputMode 1 and the sub-folder on gives
// "/pics/", then the product name, then "/cat.jpg".
int CConvertTask::MakeOutputPath() {
    std::wstring ext = param.formatName;
    if (ext.find(L"PNG") != std::wstring::npos) ext = L"PNG";
    std::wstring folder;
    if (param.outputMode == 2) {
        folder = param.GetOutputDir() + L"/";
    } else {
        const std::wstring& src = inputPath;
        const size_t slash = src.rfind(L'/');
        folder = slash == std::wstring::npos ? src : src.substr(0, slash);
        folder += L"/";
        if (param.productSubFolder) folder += std::wstring(kProductDisplayName) + L"/";
    }
    std::wstring path = folder + GetNameNoExt(inputPath) + L"." + ToLowerCopy(ext);
    NormalizePathSlashes(path);
    outputPath = path;
    const std::wstring outputFolder = GetFolderOfPath(path);
    if (runFolders) return runFolders->Create(outputFolder);
    pressa::services::CRunFolders kept;  // made for this task alone: they stay
    return kept.Create(outputFolder);
}

std::wstring CConvertTask::FailureTextOf(const CImgTaskResult& result) {
    using pressa::imaging::ImgFailure;
    using pressa::services::FailureCause;
    using pressa::services::FailureText;
    // Only the too-large, unreadable and write-failure kinds get their own text; every other kind
    // falls through to the generic failure text.
    switch (result.failure.kind) {
        case ImgFailure::TooLarge:
            return FailureText(FailureCause::PictureTooLarge);
        case ImgFailure::Unreadable:
            return FailureText(FailureCause::Damaged);
        case ImgFailure::WriteFailed:
            return pressa::services::FailureTextOfErrno(result.failure.err, FileSide::Output);
        case ImgFailure::None:
        case ImgFailure::Cancelled:
        case ImgFailure::Other:
            break;
    }
    return FailureText(FailureCause::Failed);
}

void CConvertTask::SendResult(CImgTaskResult* result) {
    // The receiver deletes the record; when no window takes it (none given, gone, or closed
    // while this worker waited) it is ours to free.
    pressa::kit::SendMessageOwned(ownerWindow, WM_IMG_CONVERT_RESULT, reinterpret_cast<WPARAM>(result), 0,
                                  [](UINT, WPARAM w, LPARAM) { delete reinterpret_cast<CImgTaskResult*>(w); });
}

// phase_ leaves the queued state once, so whichever of Run and Cancel gets there first sends the
// task's one result and the other sends none. The result is sent even when Convert stopped early.
bool CConvertTask::Run() {
    int expected = kQueued;
    if (!phase_.compare_exchange_strong(expected, kRunning)) return true;
    auto* result = new CImgTaskResult();
    result->inputPath = inputPath;
    result->state = ImgTaskState::Failed;
    Convert(result);
    // Holds the committed path, or empty when no output was made.
    outputPath = result->outputPath;
    SendResult(result);
    return true;
}

// Runs its steps in order: choose the output path and create its folder, check that the source
// reads, begin a temporary output, convert into it, then commit. Any failing step stops the rest.
void CConvertTask::Convert(CImgTaskResult* result) {
    if (inputPath.empty()) return;
    // Each early failure clears the output path and sets progress to 100, so the row does not stay
    // midway.
    auto fail = [&](int err, FileSide side) {
        result->errorText = pressa::services::FailureTextOfErrno(err, side);
        result->outputPath.clear();
        result->cancelled = cancelFlag->load();
        if (progress) progress->store(100);
    };
    if (int err = MakeOutputPath()) return fail(err, FileSide::Output);
    if (int err = pressa::services::ProbeSourceReadable(inputPath)) return fail(err, FileSide::Source);
    COutputFile out;
    if (int err = out.Begin(GetFolderOfPath(outputPath), GetFileBaseName(outputPath, false)))
        return fail(err, FileSide::Output);
    result->outputPath = out.TempPath();
    CImgConvertTask::Run(result);
    // The converter's raw text is traced and then replaced by FailureTextOf's; a cancelled run
    // keeps its text and is not traced.
    if (result->state != ImgTaskState::Converted) {
        if (!result->cancelled) {
            pressa::services::TraceFailure(L"image " + inputPath, WStringToUtf8(result->errorText));
            result->errorText = FailureTextOf(*result);
        }
        result->outputPath.clear();
        return;
    }
    // A failed commit turns an already converted picture into a failure.
    if (int err = out.Commit(OutputNaming::Underscore0)) {
        result->state = ImgTaskState::Failed;
        return fail(err, FileSide::Output);
    }
    result->outputPath = out.FinalPath();
}

// The flag is set first so that a running conversion stops. If the task was still queued, Run will
// now do nothing, so the cancelled result is sent here instead.
bool CConvertTask::Cancel() {
    CImgConvertTask::Cancel();
    int expected = kQueued;
    if (!phase_.compare_exchange_strong(expected, kCancelledBeforeRun)) return true;
    auto* result = new CImgTaskResult();
    result->inputPath = inputPath;
    result->cancelled = true;
    result->state = ImgTaskState::Failed;
    SendResult(result);
    return true;
}
