#pragma once
// What the Office and PDF controller tests share: the message sink that plays the interface
// thread, prompts and volumes under the test's control, and a pump that serves the manager's
// messages until its worker has ended.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/document/doc_info_item.h"
#include "modules/document/doc_mission.h"
#include "services/app_messages.h"
#include "services/output_folder.h"
#include "tests/modules/mission/fake_sink.h"
#include "tests/platform/archive/zip_fixtures.h"

namespace pressa::test {

class FakePrompts : public IUIShareCustom {
public:
    bool ConfirmUnwritableFolder(std::wstring proposed) override {
        asked.push_back(proposed);
        return unwritableAnswer;
    }
    int ConfirmLowSpaceFolder(std::wstring proposed) override {
        asked.push_back(proposed);
        return lowSpaceAnswer;
    }
    std::vector<std::wstring> asked;
    bool unwritableAnswer = false;
    int lowSpaceAnswer = -1;
};

class FakeVolumes : public pressa::services::IVolumeInfo {
public:
    uint64_t FreeBytes(const std::wstring&) const override { return freeBytes; }
    std::vector<pressa::services::DriveCandidate> FixedDrives() const override { return drives; }
    uint64_t freeBytes = 1ull << 40;
    std::vector<pressa::services::DriveCandidate> drives;
};

// A listed record, given back to its list when the test ends.
struct RecordRelease {
    void operator()(CDocInfoItem* record) const { record->Release(); }
};
using RecordPtr = std::unique_ptr<CDocInfoItem, RecordRelease>;
inline RecordPtr MakeRecord(const std::filesystem::path& path, bool lowerCaseExtension = true) {
    return RecordPtr(new CDocInfoItem(WidePath(path), lowerCaseExtension));
}

// A module's controller with a hook on every mission it makes.
template <class Controller, class Mission>
class HookedController : public Controller {
public:
    using Controller::Controller;
    pressa::mission::IMissionT<CDocInfoItem>* CreateMission(CDocInfoItem* record) override {
        auto* mission = static_cast<Mission*>(Controller::CreateMission(record));
        if (onCreated) onCreated(*mission);
        return mission;
    }
    std::function<void(Mission&)> onCreated;
};

// Serves every message until the manager posts the end of its queue; answers what came.
inline std::vector<SinkMessage> PumpUntilQueueEnds(FakeMessageSink& sink) {
    std::vector<SinkMessage> seen;
    for (;;) {
        auto m = sink.Next();
        if (!m) break;  // the guard elapsed: the test fails on what it expected
        seen.push_back(*m);
        if (m->msg == WM_MISSION_FINISHED && m->wParam == 0 && m->lParam == 1) break;
    }
    return seen;
}

}  // namespace pressa::test
