#pragma once
// A module page that fulfils the page contract without a module behind it, for the main
// window's tests, its screenshot tool, its smoke program and its benchmark. It takes the
// paths its test accepts into a list, files the others under a reason, can be made busy (a
// close then stops it on a thread of its own, with the mask over the window), and records
// what the main window asks of it.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/compress_part.h"

namespace pressa::test {

class StandInPage : public ICompressPart {
public:
    // Which paths the page takes; a refused one is filed under the reason it answers.
    using Test = std::function<bool(const std::wstring& path, std::wstring& reason)>;
    // Reason of the default test.
    static constexpr const wchar_t* kNotAFile = L"不支持该文件格式";

    StandInPage(SDlgBaseWnd* host, SCtrlPart* part, int moduleId);
    ~StandInPage() override;

    // ---- what a test sets ----
    // Default: every regular file is taken.
    Test accept;
    // Runs on the loader thread before each path (a gate, a delay).
    std::function<void(int index)> beforePath;
    // Runs on the loader thread when a load ends, with the files taken and refused.
    std::function<void(int taken, int refused)> afterLoad;
    // Answers of OnActivate and ConfirmSwitch.
    bool activateAnswer = true;
    bool leaveAnswer = true;
    // While busy the page cannot close at once: CanClose starts its stop.
    std::atomic<bool> busy{false};
    // How long the stop takes.
    std::chrono::milliseconds stopTime{20};

    // ---- what a test reads ----
    int moduleId() const { return moduleId_; }
    std::vector<std::wstring> Files() const;
    size_t FileCount() const;
    int initCount = 0;
    int activateCount = 0;
    int refreshCount = 0;
    int canCloseCount = 0;
    std::vector<std::wstring> askedTitles;  // ConfirmSwitch
    std::vector<bool> settingChanges;       // OnSettingChanged
    std::vector<UINT> messages;             // OnMessage, in order
    bool stopping() const { return stopper_.joinable(); }

    // ICompressPart
    void OnInitDialog(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCommand(UINT code, UINT id, LPARAM lParam) override {}
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCopyData(WPARAM wParam, LPARAM lParam) override {}
    void OnSettingChanged(bool doneCreatDir) override { settingChanges.push_back(doneCreatDir); }
    bool OnActivate(int moduleId, LPARAM arg) override;
    bool CanClose() override;
    bool IsBusy() const override { return busy.load(); }
    bool ConfirmSwitch(const std::wstring& targetTitle) override;
    void RefreshListState() override { ++refreshCount; }
    void LoadFiles(std::vector<std::wstring> paths) override;

private:
    HWND Host() const;

    const int moduleId_;
    mutable std::mutex listLock_;
    std::vector<std::wstring> files_;
    bool closeRequested_ = false;
    std::thread stopper_;
};

}  // namespace pressa::test
