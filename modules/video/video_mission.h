#pragma once
// One video recompressed through the media engine into the output folder, with the listed
// file's own mode and bit rate. An output that is not smaller than its source is replaced by a
// copy of the source under the source's extension.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/converter.h"
#include "modules/mission/mission_output.h"

class CVVideoOutParam;

namespace pressa::video {

// Error codes a video mission leaves in its record besides the engine's own.
inline constexpr int32_t kVideoErrorCancelled = pressa::mission::kMissionErrorCancelled;
inline constexpr int32_t kVideoErrorOutputPath = pressa::mission::kMissionErrorOutputPath;

}  // namespace pressa::video

class CVVideoCompressMission : public pressa::mission::CPOutputMission, public IProgressHandler {
public:
    // Copies what it needs of the settings (later changes do not reach a queued mission) and
    // the hardware-encoder choice of the global settings.
    CVVideoCompressMission(CPInfoItem* item, const CVVideoOutParam& param);
    ~CVVideoCompressMission() override;

    // 0 on success (also when the source was copied), -1 when cancelled, the engine's negative
    // code when the conversion failed, -22 when no output folder or name could be made.
    int32_t Run() override;

    bool OnReadProgress(const std::wstring&, int64_t, int64_t) override { return true; }
    bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) override;
    void OnMergeFile(int32_t, int32_t, MCConverter*) override {}

    // The user's text of the engine's last failure (the engine's own Chinese text, or the
    // text of its cause); empty when the engine recorded no module or no text. Where in the
    // engine it failed goes to the trace.
    std::wstring GetErrorText() const;
    // The user's text of an engine code and its text.
    static std::wstring UserTextOf(int32_t code, const std::wstring& engineText);

protected:
    // A Stop reaches the engine through the converter's running flag.
    void OnStopLocked() override;

private:
    int32_t Settle(int32_t result, const std::wstring& errorText);
    int32_t Fail(int32_t code, const std::wstring& errorText);
    int32_t KeepSourceCopy();

    bool useHwEncoder_;
    int32_t outputFormat_;
    std::wstring outdir_;
    int32_t outputType_;
    std::wstring folder_;                     // where this run writes, with a trailing '/'
    std::unique_ptr<MCConverter> converter_;  // released when the run settles
};
