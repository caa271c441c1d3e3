// Shows a page-like window with a 10,000-row file list (name, sizes, status with progress)
// on the GTK host, selects a few rows the way a person would, and saves a picture of that
// part of the screen. With --scene errors the failure list of a finished run is shown over
// it, with --scene import the failure list of files that could not be added. A tool for
// looking at the result, not a test:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'xcompmgr & build/tests/ui/ui_file_list_shot --out /tmp/list.png'
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'xcompmgr & build/tests/ui/ui_file_list_shot --scene errors --out
//   /tmp/errors.png'
//
// --hold-ms N waits that long for the compositor before the picture is taken.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/ui/list_rows.h"
#include "tests/ui/tools/shot_support.h"
#include "ui/ctrl_header_ctrl.h"
#include "ui/dlg_base_wnd.h"
#include "ui/dlg_error_result.h"
#include "ui/mc_listview_ex.h"

namespace {

constexpr int kRows = 10'000;

// Looks of the rows that a page's layout would hold.
const char* kSkins = R"(<skin>
  <colorrect name="shot_prog_rail" normal="#E9EDF5" cornerSize="3"/>
  <colorrect name="shot_prog_pos" normal="#2F7BFF" cornerSize="3"/>
  <colorrect name="shot_header_item" normal="#F5F7FB" hover="#EEF2F9" pushdown="#E6ECF6"/>
</skin>)";

const char* kLayout = R"(<SOUI name="file_list_shot" title="砾森图片压缩软件" width="980" height="620" trCtx="text">
 <themeStyle><style theme="default">
  <class name="lst_ext" font="size:10,bold:1" colorText="#FFFFFF" align="center" round="4,4"/>
  <class name="lst_ext_jpg" font="size:10,bold:1" colorText="#FFFFFF" align="center" colorBkgnd="#3A86FF" round="4,4"/>
  <class name="lst_ext_png" font="size:10,bold:1" colorText="#FFFFFF" align="center" colorBkgnd="#22B07D" round="4,4"/>
  <class name="lst_ext_webp" font="size:9,bold:1" colorText="#FFFFFF" align="center" colorBkgnd="#8A5CF6" round="4,4"/>
  <class name="lst_ext_heic" font="size:9,bold:1" colorText="#FFFFFF" align="center" colorBkgnd="#F59E0B" round="4,4"/>
  <class name="lst_name" font="size:13" colorText="#1F2329" dotted="1"/>
  <class name="lst_cell" font="size:13" colorText="#5F6673"/>
  <class name="lst_state_wait" font="size:13" colorText="#8F959E"/>
  <class name="lst_state_run" font="size:13" colorText="#2F7BFF"/>
  <class name="lst_state_done" font="size:13" colorText="#1AA260"/>
  <class name="lst_state_failed" font="size:13" colorText="#E5484D"/>
 </style></themeStyle>
 <root layout="vbox" colorBkgnd="#F4F6FA" padding="20,16,20,18" interval="12">
  <window layout="hbox" size="-2,34" interval="10" gravity="center">
   <text font="size:16,bold:1" colorText="#1F2329">图片压缩</text>
   <text name="txt_summary" extend="6,0,0,0" font="size:13" colorText="#8F959E"/>
   <window size="0,0" weight="1"/>
   <button class="tip_btn_normal" size="-1,32" padding="18,0,18,0">添加文件</button>
   <button class="tip_btn_normal" size="-1,32" padding="18,0,18,0">清空列表</button>
   <button class="tip_btn_strong" size="-1,32" padding="22,0,22,0">开始压缩</button>
  </window>
  <window size="-2,0" weight="1" colorBkgnd="#FFFFFF" colorBorder="#E3E6EC" margin="1" round="6,6" padding="1">
   <mclistviewex name="lv_files" pos="0,0,-0,-0" headerHeight="38" canSwapItem="0" hscrollshow="0"
                 sbSkin="gs_scrollbar" sbWidth="8" colorDropBk="#2F7BFF" dropBkAlpha="40"
                 dividerSize="1" dividerSkin="gs_list_divider">
    <ctrlheader name="hdr_files" matchParent="1" dividerSkin="gs_list_divider" itemSkin="shot_header_item"
                sortHeader="0" font="size:13" colorText="#5F6673" align="left" padding="16,0,8,0"
                colorBkgnd="#F5F7FB" colorBorder="#E3E6EC" margin="0,0,0,1">
     <items>
      <item width="330" weight="1">文件名称</item>
      <item width="120">原文件大小</item>
      <item width="120">压缩后大小</item>
      <item width="210">状态</item>
     </items>
    </ctrlheader>
    <template itemHeight="46" colorHover="#F6F9FF" colorSelected="#E8F0FF">
     <window name="col0">
      <text name="txt_ext" pos="16,|0" size="34,20" offset="0,-0.5" class="lst_ext"/>
      <text name="txt_name" pos="[12,0,-12,-0" class="lst_name"/>
     </window>
     <window name="col1"><text name="txt_size" pos="16,0,-8,-0" class="lst_cell"/></window>
     <window name="col2"><text name="txt_zip" pos="16,0,-8,-0" class="lst_cell"/></window>
     <window name="col3" layout="hbox" gravity="center" padding="16,0,12,0" interval="10">
      <progress name="prog" size="110,6" bkgndSkin="shot_prog_rail" posSkin="shot_prog_pos"/>
      <text name="txt_state" size="-1,-2" class="lst_state_wait"/>
     </window>
    </template>
   </mclistviewex>
  </window>
 </root>
</SOUI>)";

// A click on a row, with the keys a person holds.
void ClickRow(SOUI::SHostWnd& host, SMCListViewEx* lv, int row, UINT keys = 0) {
    SOUI::CRect rc = lv->GetItemRect(row);
    SOUI::CPoint pt(rc.left + 120, rc.CenterPoint().y);
    host.OnNativeMouse(WM_MOUSEMOVE, keys, pt);
    host.OnNativeMouse(WM_LBUTTONDOWN, MK_LBUTTON | keys, pt);
    host.OnNativeMouse(WM_LBUTTONUP, keys, pt);
}

SDlgErrorResult::FailureMap RunFailures(const pressa::test::FileRows& rows) {
    SDlgErrorResult::FailureMap failures;
    int n = 0;
    for (const auto& f : rows.files) {
        if (f.progress >= 0) continue;
        const wchar_t* reason = n % 3 == 0 ? L"图片已损坏或格式不受支持" : L"输出目录空间不足";
        failures[reason].push_back(L"/home/user/图片/2024 春季旅行/" + f.name);
        if (++n == 14) break;
    }
    failures[L"文件路径过长"].push_back(
        L"/home/user/图片/归档/2023/客户交付/第四季度/产品目录/高分辨率原图/已修图/最终版本/封面_最终版_v7_确认.png");
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    // --scene list (the default), errors or import.
    shot::Options opt = shot::ParseOptions(argc, argv, {"file_list.png", 1200, 100, "list"});
    const std::string& out = opt.out;
    const int holdMs = opt.holdMs;
    const std::string& scene = opt.scene;
    shot::ToolApp tool("file_list_shot", kLayout);
    if (tool.failure()) return tool.failure();
    tool.app().RegisterWindowClass<SMCListViewEx>();
    tool.app().RegisterWindowClass<SCtrlHeaderCtrl>();
    pugi::xml_document skins;
    skins.load_string(kSkins);
    SOUI::SSkinPoolMgr::getSingleton().GetGlobalPool()->LoadSkins(skins.child("skin"));

    bool saved = false;
    {
        SDlgBaseWnd main(L"LAYOUT:file_list_shot");
        main.Create(nullptr, 150, 90, 0, 0);
        main.ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(main.m_hWnd);
        auto* lv = main.FindChildByName2<SMCListViewEx>(L"lv_files");
        auto* rows = new pressa::test::FileRows(kRows);
        lv->SetAdapter(rows);
        main.UpdateLayoutNow();
        // Somewhere in the middle of the list: a run of rows picked with Shift, one more with
        // Ctrl, and the pointer resting on another row.
        lv->SetScrollPos(true, lv->GetItemLocator()->Item2Position(4'180));
        ClickRow(main, lv, 4'182);
        ClickRow(main, lv, 4'185, MK_SHIFT);
        ClickRow(main, lv, 4'188, MK_CONTROL);
        SOUI::CRect hover = lv->GetItemRect(4'190);
        main.OnNativeMouse(WM_MOUSEMOVE, 0, SOUI::CPoint(hover.left + 300, hover.CenterPoint().y));
        SOUI::SStringW summary;
        summary.Format(L"共 %d 个文件，已选 %d 个", kRows, static_cast<int>(rows->GetSelRows().size()));
        main.FindChildByName(L"txt_summary")->SetWindowText(summary);
        pressa::kit::TestDriver::RunUntil([&] { return main.GetNative()->IsDrawn(); }, std::chrono::seconds(10));

        SOUI::CRect area = main.GetWindowRect();
        area.InflateRect(24, 24);
        if (scene == "errors" || scene == "import") {
            bool import = scene == "import";
            SDlgErrorResult::FailureMap intake = {
                {L"不支持的文件格式", {L"/home/user/下载/说明文档.pdf", L"/home/user/下载/音乐/片头曲.mp3"}},
                {L"文件已在列表中", {L"/home/user/图片/2024 春季旅行/旅行照片_00012.jpg"}},
            };
            SDlgErrorResult dlg(import ? 0 : 2,
                                import ? L"无法导入该文件，请检查失败原因" : L"部分文件压缩失败，可查看失败原因",
                                import ? intake : RunFailures(*rows), L"", import ? L"提示" : L"压缩结果");
            pressa::kit::TestDriver::AnswerNextModal([&](SOUI::SHostDialog* d) {
                pressa::kit::TestDriver::RunUntil([&] { return d->GetNative()->IsDrawn(); }, std::chrono::seconds(10));
                shot::Hold(holdMs);
                saved = shot::SaveScreen(area, out);
                d->EndDialog(1);
            });
            dlg.DoModal(CDlgModalStack::GetInstance().GetTopWindow());
        } else {
            shot::Hold(holdMs);
            saved = shot::SaveScreen(area, out);
        }
        main.DestroyWindow();
        rows->Release();
    }
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
