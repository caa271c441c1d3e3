#pragma once
// The Office, PDF and audio modules run the way their pages run them, for the suites that
// put them under hostile conditions: one document through its page's mission, one sound
// file through the audio task manager.
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "modules/audio/ca_format.h"
#include "modules/audio/ca_task_manager.h"
#include "modules/document/doc_mission.h"
#include "services/global_setting.h"
#include "tests/modules/audio/audio_task_support.h"
#include "tests/modules/document/doc_harness.h"
#include "tests/platform/archive/zip_fixtures.h"

namespace pressa::test {

struct DocumentResult {
    CDocInfoItem::RunState state;
    std::wstring error;
    std::filesystem::path output;
};

// `beside`: the output goes into the source's own folder, else into `out`.
template <class Mission>
DocumentResult RunDocument(const std::filesystem::path& source, const std::filesystem::path& out,
                           bool lowerCaseExtension, bool beside = false) {
    pressa::document::CDocMissionSettings settings;
    settings.outputdir = WidePath(out) + L"/";
    settings.outputType = beside ? 0 : 1;
    auto record = MakeRecord(source, lowerCaseExtension);
    Mission(record.get(), settings).Run();
    std::lock_guard<std::mutex> guard(record->lock);
    return {record->runState.load(), record->errorText, PathOf(record->outputPath)};
}

// Compresses the sound file to MP3; the finished report.
inline CaTaskReport RunAudio(const std::filesystem::path& source, const std::filesystem::path& out,
                             bool beside = false) {
    AudioReportWindow window;
    CaTaskManager manager;
    CaConvertArgs args;
    args.outputType = beside ? 0 : 1;
    args.dir = WidePath(out) + L"/";
    args.format = GetAudioFormatInfo(pressa::audio::kAudioFormatMp3);
    manager.AddFile(WidePath(source));
    if (!manager.RunInfoTask(WidePath(source), window.hwnd)) return {};
    manager.SetArgs(args);
    manager.SubmitCompressAll(window.hwnd);
    const bool finished = window.WaitFinished(1);
    manager.files.Clear();
    return finished ? window.finished.front() : CaTaskReport{};
}

}  // namespace pressa::test
