#include "ui/compress_page.h"

#include "services/failure_text.h"
#include "services/folder_scan.h"
#include "services/output_file.h"
#include "services/text.h"
#include "ui/drag_hover.h"
#include "ui/tip_china.h"

using pressa::services::TranslateText;

CCompressPage::CCompressPage(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, pressa::ui::ModuleId moduleId,
                             UINT_PTR progressTimer)
    : ICompressPart(hostWnd, partCtrl), moduleId_(moduleId), progressTimer_(progressTimer) {}

void CCompressPage::OnTimer(UINT_PTR id) {
    if (id == progressTimer_) OnProgressTick();
    ICompressPart::OnTimer(id);
}

void CCompressPage::LoadFiles(std::vector<std::wstring> paths) {
    using pressa::ui::IntakeAnswer;
    using pressa::ui::IntakeResult;
    auto take = [this](const std::wstring& path) {
        IntakeResult result = TakePath(path);
        // A file of the page's kinds that is gone or may not be read is refused under that cause,
        // whatever the page could not make of it.
        if (result.answer == IntakeAnswer::Unreadable || result.answer == IntakeAnswer::NoInfo)
            if (int err = pressa::services::ProbeSourceReadable(path))
                return IntakeResult{IntakeAnswer::Unreadable,
                                    pressa::services::FailureTextOfErrno(err, pressa::services::FileSide::Source)};
        return result;
    };
    pressa::ui::RunIntake(*this, paths, pressa::ui::MainWindowOf(*this), moduleId_,
                          {take, [this] { return initialised_.load(); }, [this] { return HasRows(); }});
}

void CCompressPage::OnDrop(const std::vector<std::wstring>* paths) {
    if (!paths) {
        auto tr = [](const wchar_t* text) { return TranslateText(L"text", text); };
        SDlgTipChina box(tr(L"提示"), tr(L"确认"), std::wstring());
        box.AddText(tr(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"));
        box.DoModalOnTop();
        return;
    }
    if (!AcceptsDrop()) return;
    std::vector<std::wstring> files;
    // An empty name among the dropped ones is passed over; the names after it still count.
    for (const std::wstring& path : *paths)
        if (!path.empty()) CollectFilesRecursive(path.c_str(), files);
    pressa::ui::PostLoadFiles(pressa::ui::MainWindowOf(*this), std::move(files), moduleId_);
}

void CCompressPage::OnDragEnter() { pressa::ui::OnDragEnter(*this); }

void CCompressPage::OnDragLeave() { pressa::ui::OnDragLeave(*this); }
