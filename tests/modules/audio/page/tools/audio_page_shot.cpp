// The audio page on the GTK host in the middle of a real run: music files made with ffmpeg
// (and a SILK voice file) are loaded, one file is taken away so that its row fails, the run
// starts with two workers, and once some files are done and others are part-way the window is
// saved as a picture of the screen. A tool for looking at the page, not a test:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" sh -c
//     'xcompmgr & build-asan/tests/modules/audio/page/audio_page_shot --out /tmp/audio_page.png'
//
// --scene empty shows the page before any file was added; --hold-ms N waits that long for the
// compositor before the picture is taken.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/audio/page/ca_bll_main.h"
#include "modules/audio/page/part_module_audio_controller.h"
#include "services/global_setting.h"
#include "services/text.h"
#include "tests/engine/media_fixtures.h"
#include "tests/modules/audio/audio_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/tools/shot_support.h"
#include "ui/control_registration.h"
#include "ui/dlg_base_wnd.h"

using pressa::audio::kCaTaskKindCompress;
using pressa::audio::kItemCompressed;
using pressa::audio::kItemInProgress;

namespace {

namespace fs = std::filesystem;

// The main window around the page: caption, module bar, the page's part.
const char* kLayout =
    R"xml(<SOUI name="audio_shot_main" title="砾森图片压缩软件(联运版)" width="1204" height="688" trCtx="text">
 <root layout="vbox" colorBkgnd="#FFFFFF">
  <window layout="hbox" size="-2,40" gravity="center" padding="16,0,16,0" interval="8">
   <img size="22,22" skin="gs_app_logo_shot"/>
   <text font="size:14,bold:1" colorText="#1F2329">砾森图片压缩软件(联运版)</text>
   <window size="0,0" weight="1"/>
   <text font="size:14" colorText="#86909C">—     ✕</text>
  </window>
  <window size="-2,1" colorBkgnd="#EBEDF2"/>
  <window layout="hbox" size="-2,52" gravity="center" padding="14,0,14,0" interval="4">
   <text size="-1,34" padding="12,0,12,0" font="size:14" colorText="#4E5969">返回首页</text>
   <window size="1,18" extend="10,0,10,0" colorBkgnd="#EBEDF2"/>
   <text size="-1,34" padding="14,0,14,0" font="size:14" colorText="#4E5969">图片压缩</text>
   <text size="-1,34" padding="14,0,14,0" font="size:14" colorText="#4E5969">GIF压缩</text>
   <text size="-1,34" padding="14,0,14,0" font="size:14" colorText="#4E5969">视频压缩</text>
   <text size="-1,34" padding="14,0,14,0" font="size:14,bold:1" colorText="#2F7BFF" colorBkgnd="#EEF4FF" round="6,6">音频压缩</text>
   <text size="-1,34" padding="14,0,14,0" font="size:14" colorText="#4E5969">PDF压缩</text>
   <text size="-1,34" padding="14,0,14,0" font="size:14" colorText="#4E5969">Word压缩</text>
   <text size="-1,34" padding="14,0,14,0" font="size:14" colorText="#4E5969">PPT压缩</text>
   <text size="-1,34" padding="14,0,14,0" font="size:14" colorText="#4E5969">Excel压缩</text>
  </window>
  <window size="-2,1" colorBkgnd="#EBEDF2"/>
  <part name="part_audio" size="-2,0" weight="1" src="layout:part_audio_compress"/>
 </root>
</SOUI>)xml";

fs::path Make(const fs::path& dir, const std::string& name, const std::string& source, double seconds) {
    const fs::path p = dir / name;
    pressa::test::RunFfmpeg({"-f", "lavfi", "-i", source + ":sample_rate=44100:duration=" + std::to_string(seconds),
                             "-ac", "2", p.string()});
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    shot::Options opt = shot::ParseOptions(argc, argv, {"audio_page.png", 1200, 100, "run"});
    pressa::test::TempDir data("pressa-shot-data");
    setenv("PRESSA_DATA_DIR", data.str().c_str(), 1);
    GlobalSetting::Instance().doneCreatDir = false;
    shot::ToolApp tool("audio_shot_main", kLayout);
    if (tool.failure()) return tool.failure();
    pressa::ui::RegisterControls(tool.app());
    pugi::xml_document skins;
    skins.load_string(R"(<skin><imglst name="gs_app_logo_shot" src="ICON:app_logo"/></skin>)");
    SOUI::SSkinPoolMgr::getSingleton().GetGlobalPool()->LoadSkins(skins.child("skin"));

    pressa::test::TempDir work("pressa-shot-audio");
    const fs::path music = work / "音乐";
    const fs::path out = work / "压缩结果";
    fs::create_directories(music);
    fs::create_directories(out);
    std::vector<std::wstring> paths;
    if (opt.scene != "empty") {
        const std::string noise = "anoisesrc=color=pink:amplitude=0.3";
        const std::pair<const char*, double> files[] = {
            {"01 晨光序曲.wav", 150}, {"02 Summer Breeze.flac", 120},    {"03 旧录音.mp3", 20},
            {"04 城市夜色.wav", 140}, {"05 海边的风.mp3", 110},          {"06 Morning Run.ogg", 90},
            {"07 雨后.m4a", 100},     {"08 轻音乐精选 - 钢琴.wav", 130}, {"09 旅途.wma", 95},
        };
        for (const auto& [name, seconds] : files)
            paths.push_back(Utf8ToWString(Make(music, name, noise, seconds).string()));
        const std::string silk = pressa::test::EncodeSilk(pressa::test::MakeSinePcm(1, 24000, 16, 24000 * 20), 24000);
        if (!silk.empty()) {
            const fs::path voice = work.write("音乐/10 语音留言.mp3", silk);
            paths.push_back(Utf8ToWString(voice.string()));
        }
    }

    bool saved = false;
    {
        SDlgBaseWnd main(L"LAYOUT:audio_shot_main");
        main.Create(nullptr, 120, 60, 0, 0);
        main.ShowWindow(SW_SHOWNORMAL);
        CDlgModalStack::GetInstance().AddOwnerWindow(main.m_hWnd);
        auto* part = main.FindChildByName2<SCtrlPart>(L"part_audio");
        {
            SPartModuleAudioController page(&main, part);
            CaBllMain& bll = *CaBllMain::GetInstance();
            bll.settings.current.dir = Utf8ToWString(out.string()) + L"/";
            bll.settings.current.outputType = 1;
            AttachPartHandler(&main, part, &page);
            page.OnActivate(static_cast<int>(pressa::ui::ModuleId::Audio), 0);
            if (!paths.empty()) {
                page.LoadFiles(paths);
                pressa::kit::TestDriver::RunUntilIdle();
                page.RefreshListState();
                // A file that goes away after it was listed: its row fails.
                std::filesystem::remove(music / "03 旧录音.mp3");
                if (CTaskPool* pool = bll.taskManager.GetPool(kCaTaskKindCompress)) pool->SetWorkerLimit(2);
                bll.StartAll();
                // Some done, some part-way.
                pressa::kit::TestDriver::RunUntil(
                    [&] {
                        int done = 0, partway = 0;
                        for (size_t i = 0; i < bll.taskManager.files.Count(); ++i) {
                            const CaAudioItem item = bll.taskManager.files.GetAt(i);
                            if (item.state == kItemCompressed) ++done;
                            if (item.state == kItemInProgress && item.progress > 0.3) ++partway;
                        }
                        return done >= 3 && partway >= 1;
                    },
                    std::chrono::minutes(5));
                ::SendMessage(main.m_hWnd, WM_REFRESH_PROGRESS, 0, 0);
            }
            main.UpdateLayoutNow();
            pressa::kit::TestDriver::RunUntil([&] { return main.GetNative()->IsDrawn(); }, std::chrono::seconds(10));
            SOUI::CRect area = main.GetWindowRect();
            area.InflateRect(16, 16);
            shot::Hold(opt.holdMs);
            saved = shot::SaveScreen(area, opt.out);
            bll.taskManager.CancelAll();
            part->SetHandler(nullptr);
        }
        main.DestroyWindow();
    }
    return shot::Finish(saved, opt.out);
}
