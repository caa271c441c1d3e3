#pragma once
// Output folders of the GIF and video modules: the check a controller runs on the chosen
// folder before it queues files, and the folder a mission writes into.
#include <cstdint>
#include <string>

#include "modules/mission/message_sink.h"
#include "services/output_folder.h"

// The chosen output folder (plus the product sub-folder while doneCreatDir is set) checked for
// a new file and `neededBytes` of free space, with the user asked about another folder when it
// fails. False when the run must not start. An accepted proposal becomes `outdir` (with a
// trailing '/') and WM_OUTDIR_CHANGED (wParam: doneCreatDir) is posted to `sink`.
bool CheckMissionOutputFolder(std::wstring& outdir, uint64_t neededBytes, IMissionMessageSink* sink,
                              IUIShareCustom* prompts, const IVolumeInfo& volumes);

// The folder a mission writes into, ending with '/': `outdir` when `outputType` is 1, else the
// source's own folder, plus the product sub-folder while doneCreatDir is set. Created when
// missing; empty when it cannot be made.
std::wstring PrepareMissionOutputFolder(const std::wstring& outdir, int32_t outputType, const std::wstring& source);
