// The message box: its answers for every button and key, its buttons and lines, its width
// rules, and what it looks like when rendered.
#include "ui/tip_china.h"
#include "tests/ui/ui_fixture.h"

using namespace pressa::test;

namespace {

// A pixel counts as white only when alpha and all three colour channels are 0xFF, so a
// half-transparent white does not count.
bool IsWhite(std::uint32_t argb) { return (argb & 0xFFFFFFFFu) == 0xFFFFFFFFu; }

class TipChinaTest : public UiTest {
protected:
    // Shows the box; `inside` runs in its loop with the box and a driver for it. Answers the
    // box's result.
    INT_PTR Run(SDlgTipChina& box, const std::function<void(SDlgTipChina&, TestDriver&)>& inside,
                HWND owner = nullptr) {
        // Registered before `DoModal`, so `inside` runs within the box's own modal loop; every
        // `inside` here ends the box, by an action or by `End`, so `DoModal` can return its
        // result.
        TestDriver::AnswerNextModal([&](SOUI::SHostDialog* dlg) {
            TestDriver d(dlg);
            // The cast holds because the next modal is always `box` itself.
            inside(*static_cast<SDlgTipChina*>(dlg), d);
        });
        return box.DoModal(owner);
    }
    // Ends with 0; no test that uses `End` checks the result.
    static void End(SDlgTipChina& box, TestDriver&) { box.EndDialog(0); }
};

// Results: 1 for OK and Enter, 2 for No, n and both close messages, 8 for the close button and
// Escape, 100 for `CloseDlg`.
TEST_F(TipChinaTest, EveryButtonAndKeyGivesItsResult) {
    struct Case {
        const char* how;
        bool withNo;
        std::function<void(SDlgTipChina&, TestDriver&)> act;
        INT_PTR expect;
    };
    // Posted rather than sent, so WM_CLOSE is handled by the box's loop after the action returns.
    auto systemClose = [](SDlgTipChina& b, TestDriver&) { ::PostMessage(b.m_hWnd, WM_CLOSE, 0, 0); };
    const Case cases[] = {
        {"OK button", true, [](SDlgTipChina&, TestDriver& d) { d.Click(L"btn_ok"); }, 1},
        {"Enter", true, [](SDlgTipChina&, TestDriver& d) { d.Key(VK_RETURN); }, 1},
        {"No button", true, [](SDlgTipChina&, TestDriver& d) { d.Click(L"btn_no"); }, 2},
        {"n", true, [](SDlgTipChina&, TestDriver& d) { d.Key('N'); }, 2},
        {"system close", true, systemClose, 2},
        {"window manager close", true, [](SDlgTipChina& b, TestDriver&) { b.OnNativeClose(); }, 2},
        {"close button", true, [](SDlgTipChina&, TestDriver& d) { d.Click(L"btn_close"); }, 8},
        {"Escape", true, [](SDlgTipChina&, TestDriver& d) { d.Key(VK_ESCAPE); }, 8},
        {"closed by the modal stack", true, [](SDlgTipChina& b, TestDriver&) { b.CloseDlg(); }, 100},
        // Without a No button: n does nothing, the rest as before.
        {"n without No button, then Escape", false,
         [](SDlgTipChina&, TestDriver& d) {
             // n is ignored when there is no No button; Escape must still end the box with 8,
             // which shows it stayed open after n.
             d.Key('N');
             d.Key(VK_ESCAPE);
         },
         8},
        {"Enter without No button", false, [](SDlgTipChina&, TestDriver& d) { d.Key(VK_RETURN); }, 1},
        {"system close without No button", false, systemClose, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SDlgTipChina box(L"提示", L"确定", c.withNo ? L"取消" : L"");
        box.AddText(L"确定要继续吗？");
        // Starts true, so a case without a No button fails if the visibility is never read.
        bool noShown = true;
        EXPECT_EQ(Run(box,
                      [&](SDlgTipChina& b, TestDriver& d) {
                          noShown = b.FindChildByName(L"btn_no")->IsVisible(TRUE);
                          c.act(b, d);
                      }),
                  c.expect);
        EXPECT_EQ(noShown, c.withNo);
    }
}

// With both button texts empty, both buttons are hidden and Enter and n do nothing; only Escape
// ends the box, with 8.
TEST_F(TipChinaTest, WithoutButtonsOnlyTheCloseWaysEndIt) {
    SDlgTipChina box(L"提示", L"", L"");
    box.AddText(L"正在处理");
    bool okShown = true, noShown = true;
    EXPECT_EQ(Run(box,
                  [&](SDlgTipChina& b, TestDriver& d) {
                      okShown = b.FindChildByName(L"btn_ok")->IsVisible(TRUE);
                      noShown = b.FindChildByName(L"btn_no")->IsVisible(TRUE);
                      d.Key(VK_RETURN);
                      d.Key('N');
                      d.Key(VK_ESCAPE);
                  }),
              8);
    EXPECT_FALSE(okShown);
    EXPECT_FALSE(noShown);
}

TEST_F(TipChinaTest, TitleButtonsIconAndLines) {
    struct Case {
        const char* what;
        std::vector<const wchar_t*> lines;
        std::vector<std::wstring> elements;  // texts of the elements in "wnd_tip"
    };
    // Empty lines make no element; when no line has text, one element of 28 spaces stands in as
    // the blank line, and it is its own tooltip too.
    const Case cases[] = {
        {"two lines", {L"第一行", L"第二行"}, {L"第一行", L"第二行"}},
        {"an empty second line gives no element", {L"只有一行", L""}, {L"只有一行"}},
        {"no text keeps one blank line", {}, {std::wstring(28, L' ')}},
        {"only empty lines", {L"", L""}, {std::wstring(28, L' ')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SDlgTipChina box(L"标题", L"确定", L"取消");
        for (const wchar_t* l : c.lines) box.AddText(l);
        std::vector<std::wstring> texts, tips;
        SStringW title, nativeTitle;
        Run(box, [&](SDlgTipChina& b, TestDriver& d) {
            for (SOUI::SWindow* e : b.FindChildByName(L"wnd_tip")->GetChildren()) {
                texts.push_back(e->GetWindowText());
                tips.push_back(e->GetToolTipText());
            }
            title = b.FindChildByName(L"title_name")->GetWindowText();
            // Read from the native window, so the title must reach both the title element and the
            // window system.
            nativeTitle = pressa::kit::GetWindowTextString(b.m_hWnd);
            End(b, d);
        });
        EXPECT_EQ(texts, c.elements);
        EXPECT_EQ(tips, c.elements) << "each line is its own tip";
        EXPECT_EQ(title, L"标题");
        EXPECT_EQ(nativeTitle, L"标题");
    }
    // The six-text form: two lines and an icon that keeps its room.
    SDlgTipChina icon(L"提示", L"第一行", L"第二行", L"gs_btn_close", L"确定", L"");
    SStringW extend, skin;
    int lines = 0;
    Run(icon, [&](SDlgTipChina& b, TestDriver& d) {
        extend = b.FindChildByName(L"img_tip")->GetAttribute(L"extend");
        skin = b.FindChildByName(L"img_tip")->GetAttribute(L"skin");
        lines = b.FindChildByName(L"wnd_tip")->GetChildrenCount();
        End(b, d);
    });
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(skin, L"gs_btn_close");
    // With an icon, the image keeps 12 pixels of room on its right; without one, no room at all.
    EXPECT_EQ(extend, L"0,0,12,0");
    SDlgTipChina noIcon(L"提示", L"一行", L"", L"", L"确定", L"");
    Run(noIcon, [&](SDlgTipChina& b, TestDriver& d) {
        extend = b.FindChildByName(L"img_tip")->GetAttribute(L"extend");
        End(b, d);
    });
    EXPECT_EQ(extend, L"0,0,0,0") << "no icon leaves no room";
}

TEST_F(TipChinaTest, CentredTextCentresEveryLineAndTheBlock) {
    for (int centre : {0, 1}) {
        SDlgTipChina box(L"提示", L"确定", L"取消");
        box.AddText(L"短").AddText(L"一行长得多的文字");
        box.centerText = centre;
        std::vector<UINT> aligns;
        // Starts at -5, a value that does not match `G_Center`, so an unread gravity cannot pass
        // the centred case.
        int gravity = -5;
        Run(box, [&](SDlgTipChina& b, TestDriver& d) {
            SOUI::SWindow* tip = b.FindChildByName(L"wnd_tip");
            gravity = tip->GetLayoutGravity();
            for (SOUI::SWindow* e : tip->GetChildren()) aligns.push_back(e->GetStyle().align);
            End(b, d);
        });
        UINT want = centre ? DT_CENTER : DT_LEFT;
        EXPECT_EQ(aligns, (std::vector<UINT>{want, want}));
        // The text block gets centre gravity only when `centerText` is 1.
        EXPECT_EQ(gravity == SOUI::G_Center, centre == 1);
    }
}

TEST_F(TipChinaTest, ALineWiderThan800PixelsWraps) {
    SStringW longLine;
    // Eight copies of one sentence, far wider than 800 pixels on a single line.
    for (int i = 0; i < 8; ++i) longLine += L"输出目录剩余空间不足，继续处理可能导致部分任务失败。";
    SDlgTipChina box(L"提示", L"确定", L"取消");
    box.AddText(longLine).AddText(L"短行");
    CRect tipRc, lineRc, shortRc, wnd;
    int oneLine = 0;
    Run(box, [&](SDlgTipChina& b, TestDriver& d) {
        // Layout is forced first, so the rectangles reflect the added text.
        b.UpdateLayoutNow();
        SOUI::SWindow* tip = b.FindChildByName(L"wnd_tip");
        tipRc = tip->GetWindowRect();
        lineRc = tip->GetChildren()[0]->GetWindowRect();
        shortRc = tip->GetChildren()[1]->GetWindowRect();
        oneLine = tip->GetChildren()[1]->MeasureText(L"短行").cy;
        wnd = b.GetWindowRect();
        End(b, d);
    });
    // The text area is capped at 800 pixels, and the long line must take at least four single-line
    // heights.
    EXPECT_EQ(tipRc.Width(), 800);
    EXPECT_LE(lineRc.Width(), 800);
    EXPECT_GE(lineRc.Height(), 4 * oneLine) << "the long line wraps onto several lines";
    EXPECT_GE(shortRc.top, lineRc.bottom) << "the next line starts below the wrapped one";
    // 874 = 800 text + 30 + 30 content margins + 7 + 7 shadow.
    EXPECT_EQ(wnd.Width(), 800 + 30 + 30 + 7 + 7) << "text area, content margins and the shadow border";
}

TEST_F(TipChinaTest, TheWindowIsAtLeastTheMinimumWidthAtItsScale) {
    struct Case {
        int scale;
        // At 150: 320 × 1.5 = 480, and the 7-pixel padding becomes 10.5, rounded to 11, giving
        // 502.
        int minOuter;  // floor(320 * scale / 100 + 0.5) plus the root's padding at that scale
    };
    for (const Case& c : {Case{100, 320 + 7 + 7}, Case{150, 480 + 11 + 11}, Case{200, 640 + 14 + 14}}) {
        SCOPED_TRACE(c.scale);
        SetDisplayScale(c.scale);
        SDlgTipChina box(L"提示", L"确定", L"");
        box.AddText(L"好");
        int width = 0, scale = 0;
        CRect tip, content;
        Run(box, [&](SDlgTipChina& b, TestDriver& d) {
            b.UpdateLayoutNow();
            width = b.GetWindowRect().Width();
            scale = b.GetScale();
            tip = b.FindChildByName(L"wnd_tip")->GetWindowRect();
            content = b.FindChildByName(L"wnd_content")->GetWindowRect();
            End(b, d);
        });
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(width, c.minOuter);
        // A one-character line still widens to the whole content row.
        EXPECT_EQ(tip.Width(), content.Width()) << "a short text fills the widened content row";
    }
}

TEST_F(TipChinaTest, TheRenderedBoxHasItsShadowFrameTextAndButtons) {
    SDlgTipChina box(L"提示", L"更换到推荐目录", L"取消");
    box.AddText(L"当前路径下无法创建文件，推荐导出至").AddText(L"/home/user/图片/压缩结果");
    SOUI::SAutoRefPtr<SOUI::IBitmap> shot;
    CRect wnd, text, ok, no, close;
    int unknownGlyphs = -1;
    Run(box, [&](SDlgTipChina& b, TestDriver& d) {
        shot.Attach(d.Render());
        wnd = b.GetClientRect();
        text = b.FindChildByName(L"wnd_tip")->GetChildren()[0]->GetWindowRect();
        ok = d.Find(L"btn_ok")->GetWindowRect();
        no = d.Find(L"btn_no")->GetWindowRect();
        close = d.Find(L"btn_close")->GetWindowRect();
        SOUI::SWindow* line = b.FindChildByName(L"wnd_tip")->GetChildren()[0];
        // Wraps the rendered picture with the first line's font at its scale, so glyphs missing
        // from that font can be counted.
        SOUI::IRenderTarget rt(shot.get());
        rt.SetFont(line->GetStyle().GetFont(0), line->GetScale());
        unknownGlyphs = rt.CountUnknownGlyphs(L"当前路径下无法创建文件，推荐导出至更换到推荐目录取消提示");
        End(b, d);
    });
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->Size(), wnd.Size());
    EXPECT_EQ(unknownGlyphs, 0) << "every Chinese character has a glyph";
    // The shadow border: transparent at the very corner, a soft shade along the edges.
    EXPECT_EQ(shot->GetPixel(0, 0) >> 24, 0u);
    std::uint32_t edge = shot->GetPixel(3, wnd.Height() / 2);
    EXPECT_GT(edge >> 24, 0u);
    // Three pixels into the 7-pixel shadow, at mid-height, alpha must be above 0 and below 0xC0.
    EXPECT_LT(edge >> 24, 0xC0u);
    // The rounded white box: its corner pixel is not painted white, just inside it is.
    EXPECT_FALSE(IsWhite(shot->GetPixel(7, 7)));
    EXPECT_TRUE(IsWhite(shot->GetPixel(7 + 8, 7 + 8)));
    // Text in the first line, the strong colour on the OK button, buttons in a row at the right.
    int dark = 0;
    for (int y = text.top; y < text.bottom; ++y)
        for (int x = text.left; x < text.right; ++x) {
            std::uint32_t p = shot->GetPixel(x, y);
            // A pixel counts as dark when the mean of its RGB is below 0xB0; the first line must
            // have more than 50 of them.
            dark += (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3 < 0xB0;
        }
    EXPECT_GT(dark, 50);
    // The mask drops alpha; the sample lies 3 pixels in from the OK button's left edge, at
    // mid-height.
    EXPECT_EQ(shot->GetPixel(ok.left + 3, ok.top + ok.Height() / 2) & 0xFFFFFF, 0x2F7BFFu);
    EXPECT_GE(ok.Width(), 76);
    EXPECT_GE(ok.Height(), 30);
    EXPECT_EQ(ok.top, no.top);
    // No and OK sit 10 apart, and OK ends 30 pixels in from the white box's right edge (client
    // right minus the 7-pixel shadow).
    EXPECT_EQ(ok.left - no.right, 10);
    EXPECT_EQ(wnd.right - 7 - ok.right, 30);
    // The close button sits inside the white box and starts right of the text.
    EXPECT_LT(close.right, wnd.right - 7);
    EXPECT_GT(close.left, text.left);
}

}  // namespace
