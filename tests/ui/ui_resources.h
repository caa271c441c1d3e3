#pragma once
// The program's resources for tests and tools: the resource folder and the global UI
// definitions loaded into the kit's pools as start-up loads them.
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/kit/app.h"
#include "platform/kit/skin.h"
#include "platform/kit/style.h"
#include "ui/dlg_base.h"

namespace pressa::test {

inline bool AddResourceFolder(SOUI::SApplication& app, const std::string& folder) {
    auto* provider = new SOUI::SResProviderFiles;
    bool ok = provider->Init(folder);
    if (ok) app.AddResProvider(provider);
    provider->Release();
    return ok;
}

inline bool LoadGlobalDefs(SOUI::SApplication& app) {
    pugi::xml_document skin, style, color, theme;
    if (!app.LoadXmlDocument(skin, L"UIDEFGLOBAL:global_skin") ||
        !app.LoadXmlDocument(style, L"UIDEFGLOBAL:global_style") ||
        !app.LoadXmlDocument(color, L"UIDEFGLOBAL:global_color") ||
        !app.LoadXmlDocument(theme, L"UIDEFGLOBAL:global_theme_style"))
        return false;
    SOUI::SSkinPoolMgr::getSingleton().GetGlobalPool()->LoadSkins(skin.child("skin"));
    SOUI::SStylePoolMgr::getSingleton().GetGlobalPool()->Init(style.child("style"));
    app.LoadNamedColors(color.child("color"));
    SOUI::SStylePoolMgr::getSingleton().GetGlobalPool()->InitTheme(theme.child("themeStyle"), pressa::ui::ThemeName());
    return true;
}

// A stand-in for the main window: caption, module list, file list and bottom bar.
inline const char* kMainStandIn = R"(<SOUI name="main_standin" title="砾森图片压缩软件" width="960" height="620">
 <root layout="vbox" colorBkgnd="#F4F6FA">
  <window size="-2,48" colorBkgnd="#FFFFFF">
   <text pos="20,|0" offset="0,-0.5" font="size:16,bold:1" colorText="#222222">砾森图片压缩软件</text>
   <text pos="-96,|0" offset="0,-0.5" font="size:15" colorText="#999999">—    □    ✕</text>
  </window>
  <window size="-2,1" colorBkgnd="#E6E8EE"/>
  <window layout="hbox" size="-2,0" weight="1">
   <window layout="vbox" size="168,-2" colorBkgnd="#FFFFFF" padding="12,16,12,0" interval="6">
    <text size="-2,40" padding="20,0,0,0" font="size:14" colorText="#FFFFFF" colorBkgnd="#2F7BFF" round="6,6">图片压缩</text>
    <text size="-2,40" padding="20,0,0,0" font="size:14" colorText="#333333">视频压缩</text>
    <text size="-2,40" padding="20,0,0,0" font="size:14" colorText="#333333">音频压缩</text>
    <text size="-2,40" padding="20,0,0,0" font="size:14" colorText="#333333">PDF压缩</text>
    <text size="-2,40" padding="20,0,0,0" font="size:14" colorText="#333333">GIF压缩</text>
    <text size="-2,40" padding="20,0,0,0" font="size:14" colorText="#333333">Word压缩</text>
    <text size="-2,40" padding="20,0,0,0" font="size:14" colorText="#333333">Excel压缩</text>
    <text size="-2,40" padding="20,0,0,0" font="size:14" colorText="#333333">PPT压缩</text>
   </window>
   <window layout="vbox" size="0,-2" weight="1" padding="20,16,20,16" interval="12">
    <window layout="hbox" size="-2,34" interval="10">
     <button class="tip_btn_strong" size="112,34" text="添加文件"/>
     <button class="tip_btn_normal" size="112,34" text="添加文件夹"/>
    </window>
    <window layout="vbox" size="-2,0" weight="1" colorBkgnd="#FFFFFF" round="6,6">
     <window layout="hbox" size="-2,38" colorBkgnd="#F0F2F7" padding="16,0,16,0">
      <text size="0,-2" weight="3" font="size:13" colorText="#666666">文件名</text>
      <text size="0,-2" weight="1" font="size:13" colorText="#666666">原始大小</text>
      <text size="0,-2" weight="1" font="size:13" colorText="#666666">压缩后</text>
      <text size="0,-2" weight="1" font="size:13" colorText="#666666">状态</text>
     </window>
     <window layout="hbox" size="-2,40" padding="16,0,16,0">
      <text size="0,-2" weight="3" font="size:13" colorText="#333333">旅行照片_001.jpg</text>
      <text size="0,-2" weight="1" font="size:13" colorText="#333333">4.82 MB</text>
      <text size="0,-2" weight="1" font="size:13" colorText="#333333">1.16 MB</text>
      <text size="0,-2" weight="1" font="size:13" colorText="#21A366">完成</text>
     </window>
     <window layout="hbox" size="-2,40" padding="16,0,16,0">
      <text size="0,-2" weight="3" font="size:13" colorText="#333333">产品展示图.png</text>
      <text size="0,-2" weight="1" font="size:13" colorText="#333333">2.37 MB</text>
      <text size="0,-2" weight="1" font="size:13" colorText="#333333">—</text>
      <text size="0,-2" weight="1" font="size:13" colorText="#999999">等待中</text>
     </window>
    </window>
    <window layout="hbox" size="-2,36" gravity="center">
     <text size="0,-2" weight="1" font="size:13" colorText="#666666">输出目录：/home/user/图片/压缩结果</text>
     <button class="tip_btn_strong" size="128,36" text="开始压缩"/>
    </window>
   </window>
  </window>
 </root>
</SOUI>)";

}  // namespace pressa::test

#include <functional>

#include "platform/kit/native.h"
#include "platform/kit/testing/test_driver.h"
#include "platform/kit/winapi.h"
#include "ui/tip_china.h"

namespace pressa::test {

// The scene of the pictures: the stand-in (already created) shown and registered as the
// owner window, and the message box of an output-folder prompt over it. `inside` runs in the
// box's loop once both windows are drawn; answers the box's result.
inline INT_PTR ShowPromptOverMain(SDlgBaseWnd& main, const std::function<void(SOUI::SHostDialog*)>& inside) {
    main.ShowWindow(SW_SHOWNORMAL);
    CDlgModalStack::GetInstance().AddOwnerWindow(main.m_hWnd);
    pressa::kit::TestDriver::RunUntil([&] { return main.GetNative()->IsDrawn(); }, std::chrono::seconds(10));
    SDlgTipChina box(L"提示", L"更换到推荐目录", L"取消");
    box.AddText(L"当前路径下无法创建文件，推荐导出至").AddText(L"/home/user/图片/压缩结果");
    pressa::kit::TestDriver::AnswerNextModal([&](SOUI::SHostDialog* dlg) {
        pressa::kit::TestDriver::RunUntil(
            [&] {
                SDlgBaseWnd* mask = box.GetMaskWnd();
                return dlg->GetNative()->IsDrawn() && (!mask || mask->GetNative()->IsDrawn());
            },
            std::chrono::seconds(10));
        inside(dlg);
    });
    return box.DoModal(CDlgModalStack::GetInstance().GetTopWindow());
}

// The program's resources from the source folder, the main-window stand-in
// ("LAYOUT:main_standin") and any further layouts (name -> XML) written to `scratch`, and the
// global definitions: what the GTK suites and the picture tools start from.
inline bool LoadProgramResources(SOUI::SApplication& app, const std::string& sourceDir,
                                 const std::filesystem::path& scratch,
                                 const std::map<std::string, std::string>& layouts = {}) {
    std::map<std::string, std::string> all = layouts;
    all["main_standin"] = kMainStandIn;
    std::filesystem::create_directories(scratch / "layout");
    std::string index = "<resource><LAYOUT>";
    for (const auto& [name, xml] : all) {
        std::ofstream(scratch / "layout" / (name + ".xml")) << xml;
        index += "<file name=\"" + name + "\" path=\"layout/" + name + ".xml\"/>";
    }
    std::ofstream(scratch / "index.xml") << index << "</LAYOUT></resource>";
    return AddResourceFolder(app, sourceDir + "/resources") && AddResourceFolder(app, scratch.string()) &&
           LoadGlobalDefs(app);
}

// What the main window does once it is built: scaled for the display's DPI, then centred on
// the work area.
inline void LayOutAsMainWindow(SDlgBaseWnd& w) {
    ::SendMessage(w.m_hWnd, WM_INITDIALOG, 0, 0);
    RECT work = pressa::kit::GetMonitorWorkArea(w.m_hWnd);
    SOUI::CRect rc = w.GetWindowRect();
    w.SetWindowPos(nullptr, work.left + (work.right - work.left - rc.Width()) / 2,
                   work.top + (work.bottom - work.top - rc.Height()) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace pressa::test
