/*
 * Drives one conversion or merge run through an MCStateMachine paired with a hook chosen for the
 * run, and filters progress reports on their way to the caller's handler. Convert and Merge
 * register devices, then either rerun a machine kept from an earlier call or build a new one. A
 * new machine gets its cancel flag pointed at running and the hook attached. Finish traces the
 * run's error or reports completion. Machine and hook stay alive after a run until Stop, which
 * also resets the progress state and re-arms running.
 */
#include "engine/converter.h"

#include <limits>

#include "engine/av_devices.h"
#include "engine/engine_log.h"
#include "engine/engine_text.h"
#include "engine/run_hooks.h"
#include "services/debug_str.h"
#include "services/text.h"

using pressa::engine::InstallEngineLogCallback;

namespace {
// Trace type of a failed run's error line.
constexpr int kRunErrorTraceType = 4;
}  // namespace

MCConverter::MCConverter() { InstallEngineLogCallback(); }

MCConverter::~MCConverter() { Stop(); }

void MCConverter::Stop() {
    stateMachine.reset();
    hook.reset();
    // With the totals reset to 0, the next Filter computes 0/0, a NaN that compares false, so the
    // first report after Stop always passes.
    lastConvertDone = lastConvertTotal = lastReadDone = lastReadTotal = 0;
    // Re-arms the converter after a cancel wrote 0.
    running = 1;
}

// A machine and hook left from an earlier Convert or Merge are run again, and the new call's
// arguments are ignored. Stop must be called between runs to start a different one. A pair with
// only one half set is dropped.
bool MCConverter::RunKept(int32_t* result) {
    if (stateMachine && hook) {
        *result = stateMachine->Run();
        return true;
    }
    stateMachine.reset();
    hook.reset();
    return false;
}

// Needs stateMachine to be set. A run without error text ends with a 100/100 report under the last
// input's name, which Filter still drops if running is 0.
int32_t MCConverter::Finish(int32_t result, const std::string& lastName) {
    const MCErrorInfo& error = stateMachine->error;
    if (!error.text.empty()) {
        CDebugStr::Trace(kRunErrorTraceType, EngineUtf8ToWide(error.text + " " + error.module));
    } else {
        ReportConvertProgress(PathFromOs(lastName), 100, 100);
    }
    return result;
}

int32_t MCConverter::Convert(const std::string& input, const std::string& output, const MCConvertParam& param) {
    pressa::engine::RegisterAvDevices();
    int32_t result = 0;
    if (RunKept(&result)) return result;
    stateMachine = std::make_unique<MCStateMachine>(param, input, output);
    stateMachine->cancelFlag = &running;
    // A reverse run gets the UpEndHook and any other the ConvertHook; the machine only borrows the
    // hook, which the converter owns.
    if (param.filter.reverse) hook = std::make_unique<UpEndHook>(this);
    else hook = std::make_unique<ConvertHook>(this);
    stateMachine->hook = hook.get();
    result = stateMachine->Run();
    return Finish(result, input);
}

int32_t MCConverter::Merge(std::vector<std::string> inputs, const std::string& output, const MCConvertParam& param) {
    if (inputs.empty()) return 0;
    pressa::engine::RegisterAvDevices();
    int32_t result = 0;
    if (RunKept(&result)) return result;
    // The second input decides the output's streams; a list of one is set up from its only entry.
    const std::string& setupInput = inputs.size() >= 2 ? inputs[1] : inputs[0];
    stateMachine = std::make_unique<MCStateMachine>(param, setupInput, output);
    stateMachine->cancelFlag = &running;
    // The merge stops at the end of the first time range, or has no limit when there is none.
    const int64_t limit = param.timeRanges.empty() ? std::numeric_limits<int64_t>::max() : param.timeRanges[0].end;
    // The last name is copied before inputs is moved into the hook.
    const std::string last = inputs.back();
    hook = std::make_unique<MergeHook>(this, std::move(inputs), output, limit);
    stateMachine->hook = hook.get();
    result = stateMachine->Run();
    return Finish(result, last);
}

namespace {
// Forwards when the ratio has not fallen; a total of 0 or less is no progress at all.
template <typename Call>
bool Filter(const std::atomic<uint8_t>& running, IProgressHandler* handler, int64_t& lastDone, int64_t& lastTotal,
            int64_t done, int64_t total, Call call) {
    // Nothing is forwarded with no handler, a cancelled run or a non-positive total. After 50/100,
    // 40/100 is dropped while 40/50 passes and becomes the new kept ratio.
    if (!handler || running == 0 || total <= 0) return false;
    const double last = static_cast<double>(lastDone) / static_cast<double>(lastTotal);
    const double now = static_cast<double>(done) / static_cast<double>(total);
    if (last > now) return false;
    lastDone = done;
    lastTotal = total;
    return call();
}
}  // namespace

// The handler sees displayName when it is set, otherwise the name passed in.
bool MCConverter::ReportConvertProgress(const std::wstring& name, int64_t done, int64_t total) {
    return Filter(running, handler, lastConvertDone, lastConvertTotal, done, total,
                  [&] { return handler->OnConvertProgress(displayName.empty() ? name : displayName, done, total); });
}

bool MCConverter::ReportReadProgress(const std::wstring& name, int64_t done, int64_t total) {
    return Filter(running, handler, lastReadDone, lastReadTotal, done, total,
                  [&] { return handler->OnReadProgress(displayName.empty() ? name : displayName, done, total); });
}
