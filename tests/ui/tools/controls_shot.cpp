// Shows the program's controls in a settings panel on the GTK host, the combo box's drop-down
// open, and saves a picture of that part of the screen. A tool for looking at the result, not
// a test:
//
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'xcompmgr & build/tests/ui/ui_controls_shot --out /tmp/controls.png'
//
// --scale N shows the window at N percent; --hold-ms N waits that long before the picture.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kit/testing/test_driver.h"
#include "tests/ui/tools/shot_support.h"
#include "ui/combobox_ex.h"
#include "ui/control_registration.h"
#include "ui/dlg_base_wnd.h"
#include "ui/dpi.h"

namespace {

// The panel is a heading with the logo at 24, 32 and 40, then a white rounded card with one row
// each for a three-digit number edit, a cue-text edit beside a disabled one, a switch on and one
// off, three of five stars, and a combo box with three icon items.
const char* kPanel = R"(<SOUI name="controls_panel" title="压缩设置" width="560" height="430">
 <root layout="vbox" colorBkgnd="#F4F6FA" padding="24,20,24,20" interval="16">
  <window layout="hbox" size="-2,-1" gravity="center" interval="10">
   <iconex src2="app_logo:24"/>
   <text font="size:16,bold:1" colorText="#222222">压缩设置</text>
   <window size="0,0" weight="1"/>
   <iconex src2="app_logo:32"/>
   <iconex src2="app_logo:40"/>
  </window>
  <window layout="vbox" size="-2,0" weight="1" colorBkgnd="#FFFFFF" round="8,8" padding="24,20,24,20" interval="14">
   <window layout="hbox" size="-2,32" gravity="center" interval="8">
    <text size="96,-1" class="ft-wryh-13--ct-666666">宽高同比</text>
    <edit2 name="edit_wantpixel" size="120,32" class="cls_edit2" number="1" maxBuf="3" text="80"/>
    <text class="ft-wryh-13--ct-333333">%</text>
   </window>
   <window layout="hbox" size="-2,32" gravity="center" interval="8">
    <text size="96,-1" class="ft-wryh-13--ct-666666">目标大小</text>
    <edit2 name="edit_target" size="120,32" class="cls_edit2" cueText="请输入大小"/>
    <edit2 name="edit_off" size="120,32" class="cls_edit2" cueText="不可用" enable="0"/>
   </window>
   <window layout="hbox" size="-2,24" gravity="center" interval="12">
    <text size="96,-1" class="ft-wryh-13--ct-666666">保留元数据</text>
    <switchcontrol name="sw_on" size="36,20" bkgndSkin="gs_switch_off" bkgndSkinSelect="gs_switch_on"
                   thumbSkin="gs_switch_thumb" left-margin="2" right-margin="2" top-margin="2" bottom-margin="2"
                   currentState="1" cursor="hand"/>
    <switchcontrol name="sw_off" size="36,20" bkgndSkin="gs_switch_off" bkgndSkinSelect="gs_switch_on"
                   thumbSkin="gs_switch_thumb" left-margin="2" right-margin="2" top-margin="2" bottom-margin="2"
                   cursor="hand"/>
   </window>
   <window layout="hbox" size="-2,24" gravity="center">
    <text size="96,-1" class="ft-wryh-13--ct-666666">评分</text>
    <starsrating name="stars" starfore="gs_star_off" starchoose="gs_star_on" stargap="6" starnums="5"
                 starchoosenums="3" cursor="hand"/>
   </window>
   <window layout="hbox" size="-2,32" gravity="center">
    <text size="96,-1" class="ft-wryh-13--ct-666666">输出路径</text>
    <comboboxEx name="cbx_outdir" size="260,32" class="cls_combobox" curSel="0" dropDwonOffsetY="4" x-offset="8">
     <listStyle class="cls_combo_list" itemHeight="32" iconSkin="gs_outdir_icons" icon-x="10" text-x="34"/>
     <items>
      <item text="/home/user/图片/压缩结果" icon="0" data="0"/>
      <item text="与源文件目录相同" icon="1" data="1"/>
      <item text="自定义目录" icon="2" data="2"/>
     </items>
    </comboboxEx>
   </window>
  </window>
 </root>
</SOUI>)";

}  // namespace

int main(int argc, char** argv) {
    // Defaults are used for whatever the command line leaves out; a ToolApp failure becomes the
    // exit code.
    shot::Options opt = shot::ParseOptions(argc, argv, {"controls.png", 1200, 100, ""});
    shot::ToolApp tool("controls_panel", kPanel);
    if (tool.failure()) return tool.failure();
    // Registered before the panel is made from the layout that uses these control tags.
    pressa::ui::RegisterControls(tool.app());

    // Kept outside the block so the panel is destroyed before the program reports and exits.
    bool saved = false;
    {
        SDlgBaseWnd panel(L"LAYOUT:controls_panel");
        panel.Create(nullptr, 120, 80, 0, 0);
        // Scaling is applied only when the requested scale is not 100, starting from the window's
        // current rectangle.
        if (opt.scale != 100) {
            SOUI::CRect rc = panel.GetWindowRect();
            pressa::ui::ApplyDpiScale(&panel, opt.scale, SOUI::CRect(rc.TopLeft(), rc.Size()));
        }
        panel.ShowWindow(SW_SHOWNORMAL);
        // Waits up to ten seconds for the first draw, so the picture is not taken of an empty
        // window.
        pressa::kit::TestDriver::RunUntil([&] { return panel.GetNative()->IsDrawn(); }, std::chrono::seconds(10));
        // The field being edited and the drop-down open, as a user would leave them.
        if (SOUI::SWindow* target = panel.FindChildByName(L"edit_target")) target->SetFocus();
        // The typed lookup returns null when the name or type does not match, and then the
        // drop-down step is skipped.
        if (auto* cb = panel.FindChildByName2<SComboBoxEx>(L"cbx_outdir")) {
            cb->DropDown();
            if (SOUI::SDropDownWnd* drop = cb->GetDropDownWnd()) {
                SListBoxEx* list = cb->GetListBox();
                // Moves the pointer to the centre of the second item, which leaves it in its hover
                // look for the picture.
                pressa::kit::TestDriver(drop).MoveTo(list->GetItemBox(1).CenterPoint());
            }
        }
        shot::Hold(opt.holdMs);
        SOUI::CRect area = panel.GetWindowRect();
        // Grows the captured area by 16 on each side, 32 in width and height in all, so the area
        // just around the panel is included.
        area.InflateRect(16, 16);
        saved = shot::SaveScreen(area, opt.out);
        panel.DestroyWindow();
    }
    // Exits with 1 when saving fails; otherwise prints the picture's path on standard output.
    if (!saved) {
        std::fprintf(stderr, "the picture was not saved\n");
        return 1;
    }
    std::printf("%s\n", opt.out.c_str());
    return 0;
}
