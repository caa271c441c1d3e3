/*
 * Builds and drives the image page's list controls and right-hand option panel over the business
 * layer's settings. The constructor makes one step edit per value field, each writing through
 * StoreValue, and collects the fast-level names that fall in the settings' range. The control
 * pointers start null and only FindControls sets them, so InitControls (which calls it) must run
 * before the panel is filled. FillOptionPanel shows a set of arguments with the affected controls
 * muted, so showing never writes back. The handlers wired by SubscribeOptionEvents write each user
 * change into the working arguments; a mode or fast-level change also copies the whole working set
 * into the saved one.
 */
#include "modules/image/page/part_image_ui.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "modules/image/image_options.h"
#include "modules/image/page/ci_bll_main.h"
#include "modules/image/page/page_text.h"
#include "services/app_messages.h"
#include "services/text.h"
#include "ui/out_dir_box.h"
#include "ui/total_progress.h"
#include "ui/window_helpers.h"

using pressa::image::Tr;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// kModeRadios and kModePanels are indexed by the same mode number, 0 to 3, which FillOptionPanel
// compares with args.mode. kFormatRadios is indexed 0 jpg, 1 png, 2 bmp.
constexpr const wchar_t* kModeRadios[] = {L"radio_cmpsValFast", L"radio_cmpsRatio", L"radio_cmpsPixel",
                                          L"radio_cmpsSize"};
constexpr const wchar_t* kModePanels[] = {L"wnd_cmpsFast", L"wnd_cmpsRatio", L"wnd_cmpsPixel", L"wnd_cmpsSize"};
constexpr const wchar_t* kFormatRadios[] = {L"radio_cmpsJPG", L"radio_cmpsPNG", L"radio_cmpsBMP"};
// These are the item data of the size-unit combo. InitControls adds KB before MB, so item index
// and data agree, and ApplyTargetSize compares the selected index with kUnitMb.
constexpr int kUnitKb = 0;
constexpr int kUnitMb = 1;

// The largest target size the settings keep, in bytes and in whole megabytes.
int64_t MaxTargetBytes() { return CiFileArgCmps::RangeOf(&CiCompressArgs::fileSize).max; }
// The integer division truncates before the conversion: a maximum of 1572864 bytes gives 1.0, not
// 1.5.
double MaxMegabytes() { return static_cast<double>(MaxTargetBytes() / (1024 * 1024)); }

// Both bounds are inclusive.
bool InRange(int32_t value, pressa::services::SettingRange range) { return value >= range.min && value <= range.max; }

// Runs `fill` with the events of the windows muted: values shown from the settings are not
// written back.
template <class Fill>
void Quietly(std::initializer_list<SWindow*> windows, Fill fill) {
    // Each window's earlier muted state is recorded, so a window that was already muted stays
    // muted afterwards. Null windows are skipped.
    std::vector<std::pair<SWindow*, bool>> was;
    for (SWindow* w : windows)
        if (w) {
            was.emplace_back(w, w->GetEventSet()->isMuted());
            w->GetEventSet()->setMutedState(true);
        }
    fill();
    for (auto& [w, muted] : was) w->GetEventSet()->setMutedState(muted);
}

void PressEnd(SWindow* edit) {
    // An End key press moves the edit's caret to the end of its text.
    if (edit) edit->SSendMessage(WM_KEYDOWN, VK_END, 0);
}

}  // namespace

SPartMoudleImageUi::SPartMoudleImageUi(SDlgBaseWnd* hostWnd, SCtrlPart* partCtrl, CiBllMain& bll)
    : CCompressPage(hostWnd, partCtrl, pressa::ui::ModuleId::Image, kProgressTimer), bll_(bll) {
    // Attach takes over the new adapter's reference without adding one.
    adapter_.Attach(new CiAdapterList);
    struct ValueEditRow {
        ValueField field;
        pressa::ui::StepEditNames names;
        pressa::services::SettingRange range;
    };
    // The table's order does not matter, because each edit is stored at its field's index. Each
    // field's limits come from the settings' range for that member.
    const ValueEditRow edits[kValueFieldCount] = {
        {ValueField::Quality,
         {L"edit_cmpsValRatio", L"btn_ValRatio_up", L"btn_ValRatio_down"},
         CiFileArgCmps::RangeOf(&CiCompressArgs::ratioQuality)},
        {ValueField::Scale,
         {L"edit_cmpsSizeRatio", L"btn_SizeRatio_up", L"btn_SizeRatio_down"},
         CiFileArgCmps::RangeOf(&CiCompressArgs::ratioSize)},
        {ValueField::Width,
         {L"edit_cmpsPixelWidth", L"btn_PixelWidth_up", L"btn_PixelWidth_down"},
         CiFileArgCmps::RangeOf(&CiCompressArgs::pixelWidth)},
        {ValueField::Height,
         {L"edit_cmpsPixelHeight", L"btn_PixelHeight_up", L"btn_PixelHeight_down"},
         CiFileArgCmps::RangeOf(&CiCompressArgs::pixelHeight)},
    };
    // Each step edit finds its controls by name through Find. Its callback captures the field by
    // value, so it always writes its own field.
    for (const ValueEditRow& row : edits)
        valueEdits_[static_cast<size_t>(row.field)] = std::make_unique<pressa::ui::CStepEdit>(
            [this](const wchar_t* name) { return Find(name); }, row.names, row.range,
            [this, field = row.field](int value) { StoreValue(field, value); }, pressa::ui::DownAtMinimum::Enabled);
    // Only levels inside the settings' range get a name. The map keeps them in ascending level
    // order, which is the order InitControls adds them to the combo.
    const pressa::services::SettingRange levels = CiFileArgCmps::RangeOf(&CiCompressArgs::fastLevel);
    for (const auto& [level, name] : CiImageOptions::GetInstance().fastLevelNames)
        if (InRange(level, levels)) fastLevelNames_[level] = Tr(name.c_str());
}

SPartMoudleImageUi::~SPartMoudleImageUi() = default;

CiFileArgCmps& SPartMoudleImageUi::Settings() const { return bll_.GetSettings(); }

SWindow* SPartMoudleImageUi::Find(const wchar_t* name) const { return FindChildByName(name); }

void SPartMoudleImageUi::FindControls() {
    // `typed` is used only for its type: passing the current member picks the control class
    // FindChildByName2 looks for. Without partCtrl_ every lookup gives null.
    auto find = [this](const wchar_t* name, auto* typed) {
        return partCtrl_ ? partCtrl_->FindChildByName2<std::remove_pointer_t<decltype(typed)>>(name) : nullptr;
    };
    SMCListViewEx* list = find(L"lv_image", listView_);
    // The list view holds the adapter; one of a layout loaded anew gets it too.
    if (list && list->GetAdapter() != static_cast<IMcAdapterEx*>(adapter_)) list->SetAdapter(adapter_);
    listView_ = list;
    header_ = find(L"lv_header", header_);
    dropButton_ = Find(L"btnDropfile");
    rightPanel_ = Find(L"winImageRight");
    totalProgress_ = find(L"proTotalProgress", totalProgress_);
    totalStatus_ = Find(L"txtTotalStatus");
    fastLevel_ = find(L"cbx_cmpsValFast", fastLevel_);
    sizeUnit_ = find(L"cbbx_size_unit", sizeUnit_);
    sizeEdit_ = FindChild(L"edit_cmpsSize");
    convertButton_ = Find(L"btn_img_convert");
}

void SPartMoudleImageUi::InitControls() {
    FindControls();
    // The panel starts disabled and dimmed; SetPanelEnabled(true) is needed to open it for input.
    SetPanelEnabled(false);
    if (header_) header_->SetItemText(0, Tr(L"   文件名称"));
    Quietly({fastLevel_, sizeUnit_}, [&] {
        // The empty-combo checks make a second InitControls add no duplicate items. Muting keeps
        // SetCurSel(0) from reaching OnFastLevelChange and saving the first level.
        if (fastLevel_ && fastLevel_->GetCount() == 0) {
            // The item data is the level, so an item's index need not equal its level.
            for (const auto& [level, name] : fastLevelNames_) fastLevel_->AddString(name, -1, level);
            fastLevel_->SetCurSel(0);
        }
        if (sizeUnit_ && sizeUnit_->GetCount() == 0) {
            sizeUnit_->AddString(L"KB", -1, kUnitKb);
            sizeUnit_->AddString(L"MB", -1, kUnitMb);
            sizeUnit_->SetCurSel(0);
        }
    });
}

void SPartMoudleImageUi::FillOptionPanel(const CiCompressArgs& args) {
    // An out-of-range mode leaves the panels and radios as they were.
    if (InRange(args.mode, CiFileArgCmps::RangeOf(&CiCompressArgs::mode))) {
        for (int m = 0; m < 4; ++m) {
            if (SWindow* panel = Find(kModePanels[m])) panel->SetVisible(m == args.mode ? TRUE : FALSE, TRUE);
        }
        // The four radios sit in different rows of the panel, so checking one does not
        // uncheck the others: each is set.
        for (int m = 0; m < 4; ++m) {
            if (SWindow* radio = Find(kModeRadios[m])) radio->SetCheck(m == args.mode ? TRUE : FALSE);
        }
    }
    // Any extension other than "bmp" or "png" shows as JPG, index 0.
    const int format = args.formatExt == L"bmp" ? 2 : args.formatExt == L"png" ? 1 : 0;
    if (SWindow* radio = Find(kFormatRadios[format])) radio->SetCheck(TRUE);

    Quietly({fastLevel_, sizeUnit_, sizeEdit_}, [&] {
        if (fastLevel_) {
            // The item is found by its data, not its index. If no item holds args.fastLevel, the
            // selection stays as it was.
            for (int i = 0; i < fastLevel_->GetCount(); ++i)
                if (fastLevel_->GetItemData(i) == args.fastLevel) {
                    fastLevel_->SetCurSel(i);
                    break;
                }
        }
        // The scale is stored as a fraction and shown as a percent: a ratioSize of 0.75 gives
        // lround(75.0) = 75, and StoreValue divides it back by 100. The entries follow ValueField
        // order.
        const int values[] = {args.ratioQuality, static_cast<int>(std::lround(args.ratioSize * 100.0)), args.pixelWidth,
                              args.pixelHeight};
        for (int i = 0; i < kValueFieldCount; ++i) valueEdits_[static_cast<size_t>(i)]->Show(values[i]);
        // The unit first: the number is read in it.
        const double kilobytes = static_cast<double>(args.fileSize) / 1024.0;
        // For example, 1572864 bytes is 1536 KB, so the unit is MB and the text "1.50". 512000
        // bytes is 500 KB, so the unit stays KB and the text is "500.00".
        const bool megabytes = kilobytes >= 1024.0;
        if (sizeUnit_) sizeUnit_->SetCurSel(megabytes ? kUnitMb : kUnitKb);
        if (sizeEdit_) sizeEdit_->SetWindowText(FormatWString(L"%.2f", megabytes ? kilobytes / 1024.0 : kilobytes));
    });
    // Panels were shown or hidden, so the part lays itself out again.
    if (partCtrl_) partCtrl_->RequestRelayout();
}

void SPartMoudleImageUi::UpdateHeaderTitle() {
    if (!header_) return;
    pressa::ui::UpdateHeaderTitle(header_, static_cast<int>(bll_.GetList().Count()));
}

void SPartMoudleImageUi::UpdateOutDirText() { pressa::ui::UpdateOutDirText(*this, Settings().workArgs.dir); }

bool SPartMoudleImageUi::OnOutDirSelChange(SOUI::EventArgs* e) {
    CiCompressArgs& work = Settings().workArgs;
    pressa::ui::OnOutDirSelChange(*this, {work.dir, work.outputType}, e);
    return true;
}

void SPartMoudleImageUi::OnBrowseOutDir() {
    CiFileArgCmps& settings = Settings();
    const CiCompressArgs before = settings.workArgs;
    // A new folder is saved at once; the output type is saved with the next change.
    if (pressa::ui::OnBrowseOutDir(*this, {settings.workArgs.dir, settings.workArgs.outputType}) &&
        settings.workArgs.dir != before.dir) {
        settings.savedArgs = before;
        settings.savedArgs.dir = settings.workArgs.dir;
    }
}

// ---- option handlers ----------------------------------------------------------------------

void SPartMoudleImageUi::SubscribeOptionEvents() {
    // Without this guard a second call would subscribe each handler again, and each event would
    // then run it twice.
    if (optionEventsSubscribed_) return;
    optionEventsSubscribed_ = true;
    // A control missing from the layout is skipped without notice.
    auto on = [this](const wchar_t* name, int event, bool (SPartMoudleImageUi::*handler)(SOUI::EventArgs*)) {
        if (SWindow* w = Find(name)) w->subscribeEvent(event, SOUI::Subscriber(handler, this));
    };
    for (const wchar_t* name : kFormatRadios) on(name, SOUI::EVT_CMD, &SPartMoudleImageUi::OnFormatClick);
    for (const wchar_t* name : kModeRadios) on(name, SOUI::EVT_CMD, &SPartMoudleImageUi::OnModeClick);
    on(L"cbx_cmpsValFast", SOUI::EVT_CB_SELCHANGE, &SPartMoudleImageUi::OnFastLevelChange);
    for (auto& edit : valueEdits_) edit->Subscribe();
    on(L"edit_cmpsSize", SOUI::EVT_RE_NOTIFY, &SPartMoudleImageUi::OnSizeEditNotify);
    on(L"cbbx_size_unit", SOUI::EVT_CB_SELCHANGE, &SPartMoudleImageUi::OnSizeUnitChange);
    on(L"cbx_outdir", EventCBSelChanging::EventID, &SPartMoudleImageUi::OnOutDirSelChange);
    pressa::ui::KeepOutDirShortened(*this, [this] { return Settings().workArgs.dir; });
}

bool SPartMoudleImageUi::OnFormatClick(SOUI::EventArgs* e) {
    if (!e || !e->sender) return false;
    const ULONG_PTR data = e->sender->GetUserData();
    // User data 1 means png, 2 means bmp, and anything else means jpg. The panel is then refilled
    // from the working arguments, so it shows whatever SetFormat left there.
    Settings().SetFormat(data == 1 ? L"png" : data == 2 ? L"bmp" : L"jpg");
    FillOptionPanel(Settings().workArgs);
    return true;
}

bool SPartMoudleImageUi::OnModeClick(SOUI::EventArgs* e) {
    // Only a radio box counts as a mode click.
    if (!e || !e->sender || !e->sender->IsClass(SOUI::SRadioBox::GetClassName())) return false;
    const auto mode = static_cast<int32_t>(e->sender->GetUserData());
    CiFileArgCmps& settings = Settings();
    // Clicking the mode already chosen changes nothing: there is no save and no refill.
    if (mode == settings.workArgs.mode) return true;
    settings.workArgs.mode = mode;
    // The whole working set is saved, not only the mode.
    settings.savedArgs = settings.workArgs;
    FillOptionPanel(settings.workArgs);
    return true;
}

bool SPartMoudleImageUi::OnFastLevelChange(SOUI::EventArgs*) {
    // With nothing selected (-1) nothing is stored.
    if (!fastLevel_ || fastLevel_->GetCurSel() < 0) return false;
    const auto level = static_cast<int32_t>(fastLevel_->GetItemData(fastLevel_->GetCurSel()));
    CiFileArgCmps& settings = Settings();
    if (level != settings.workArgs.fastLevel) {
        settings.workArgs.fastLevel = level;
        settings.savedArgs = settings.workArgs;
    }
    return true;
}

void SPartMoudleImageUi::StoreValue(ValueField field, int value) {
    CiFileArgCmps& settings = Settings();
    switch (field) {
        case ValueField::Quality:
            settings.SetRatioQuality(value);
            break;
        case ValueField::Scale:
            // The percent goes back to a fraction: 75 becomes 0.75.
            settings.SetRatioSize(value / 100.0);
            break;
        case ValueField::Width:
            settings.SetPixelWidth(value);
            break;
        case ValueField::Height:
            settings.SetPixelHeight(value);
            break;
    }
}

void SPartMoudleImageUi::ApplyTargetSize(bool fromEdit) {
    if (!sizeEdit_ || !sizeUnit_) return;
    // wcstod reads the leading number only: "12abc" gives 12, and text without a number gives 0.
    double value = std::wcstod(sizeEdit_->GetWindowText().c_str(), nullptr);
    // NaN, infinity and negative values all become 0.
    if (!std::isfinite(value) || value < 0) value = 0;
    int64_t bytes;
    if (sizeUnit_->GetCurSel() == kUnitMb) {
        // Only the MB branch rewrites the edit when it clamps. With a maximum of 100 MB, typing
        // 250 turns the text into "100" and stores 104857600 bytes.
        if (value > MaxMegabytes()) {
            value = MaxMegabytes();
            // Muted so that the rewrite does not run OnSizeEditNotify again.
            Quietly({sizeEdit_}, [&] { sizeEdit_->SetWindowText(FormatWString(L"%.0f", value)); });
        }
        // In 64 bits: 2048 MB and more do not fit 32.
        bytes = static_cast<int64_t>(value * 1048576.0);
    } else {
        // KB is clamped in bytes without changing the text. The fraction of a byte is dropped: 1.5
        // KB gives 1536.
        bytes = static_cast<int64_t>(std::min(value * 1024.0, static_cast<double>(MaxTargetBytes())));
    }
    Settings().SetFileSize(bytes);
    // The caret is moved only after typing, not after a unit change.
    if (fromEdit) PressEnd(sizeEdit_);
}

bool SPartMoudleImageUi::OnSizeEditNotify(SOUI::EventArgs* e) {
    auto* note = static_cast<SOUI::EventRENotify*>(e);
    // The cast relies on this handler being subscribed only to EVT_RE_NOTIFY. Rich-edit
    // notifications other than EN_CHANGE are ignored.
    if (!note || note->iNotify != SOUI::EN_CHANGE) return false;
    ApplyTargetSize(true);
    return true;
}

bool SPartMoudleImageUi::OnSizeUnitChange(SOUI::EventArgs*) {
    // The number shown is read again in the new unit: "500" under KB switched to MB stores 500 MB.
    ApplyTargetSize(false);
    return true;
}

void SPartMoudleImageUi::SetPanelEnabled(bool enabled) {
    if (!rightPanel_) return;
    rightPanel_->EnableWindow(enabled ? TRUE : FALSE, TRUE);
    // Its controls keep their own states: the panel as a whole looks unavailable.
    rightPanel_->SetAttribute(SStringW(L"alpha"), SStringW(enabled ? L"255" : L"140"), FALSE);
}

void SPartMoudleImageUi::EnableStepButtons() {
    for (auto& edit : valueEdits_) edit->EnableButtonsFromText();
}
