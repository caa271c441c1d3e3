// How the list box paints its items: the two alternating backgrounds, the selected and the
// hovered item's colours, and the check frame of each state, read back from the picture.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/ui/controls_fixture.h"
#include "ui/listbox_ex.h"

using namespace pressa::test;
using SOUI::CPoint;
using SOUI::CRect;

namespace {

class ListBoxExTest : public ControlsTest {};

bool Near(std::uint32_t pixel, std::uint32_t rgb) {
    for (int shift : {0, 8, 16}) {
        int a = static_cast<int>((pixel >> shift) & 0xFF), b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > 8) return false;
    }
    return true;
}

TEST_F(ListBoxExTest, ItemsArePaintedInTheColoursAndCheckFramesOfTheirState) {
    // Items without text, so that only backgrounds and check images are painted.
    std::string items;
    for (int i = 0; i < 5; ++i) items += R"(<item text="" icon="0"/>)";
    Host(R"(<listboxEx name="lb" pos="10,10,@200,@170" itemHeight="30" hotTrack="1" curSel="2"
                       colorItemBkgnd="#FF0000" colorItemBkgnd2="#00FF00" colorItemSelBkgnd="#0000FF"
                       colorItemHotBkgnd="#FFFF00" imageType="check" checkSkin="gs_list_check" icon-x="4"><items>)" +
         items + "</items></listboxEx>");
    auto* lb = Find<SListBoxEx>(L"lb");
    ASSERT_NE(lb, nullptr);
    ASSERT_EQ(lb->GetCurSel(), 2);
    drv_->MoveTo(lb->GetItemBox(3).CenterPoint());
    ASSERT_EQ(lb->GetHoverItem(), 3);

    SOUI::SAutoRefPtr<SOUI::IBitmap> shot;
    shot.Attach(drv_->Render());
    ASSERT_NE(shot, nullptr);
    // The check image (16 by 16) stands 4 pixels in, in the middle of the item's height. Its
    // frames: normal grey-framed white, hovered blue-framed white, selected filled blue.
    const std::uint32_t kGreyFrame = 0xB8BEC9, kBlue = 0x2F7BFF, kWhite = 0xFFFFFF;
    struct Case {
        const char* name;
        int item;
        std::uint32_t background;
        std::uint32_t frame;   // the image's left edge
        std::uint32_t inside;  // inside the frame
    } cases[] = {
        {"even item", 0, 0xFF0000, kGreyFrame, kWhite},
        {"odd item", 1, 0x00FF00, kGreyFrame, kWhite},
        {"selected item", 2, 0x0000FF, kBlue, kBlue},
        {"hovered item", 3, 0xFFFF00, kBlue, kWhite},
        {"even item after them", 4, 0xFF0000, kGreyFrame, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRect box = lb->GetItemBox(c.item);
        const std::uint32_t bg = shot->GetPixel(box.right - 5, box.CenterPoint().y) & 0xFFFFFF;
        EXPECT_TRUE(Near(bg, c.background)) << std::hex << bg;
        const CPoint image(box.left + 4, box.top + (30 - 16) / 2);
        const std::uint32_t frame = shot->GetPixel(image.x + 2, image.y + 8) & 0xFFFFFF;
        EXPECT_TRUE(Near(frame, c.frame)) << std::hex << frame;
        const std::uint32_t inside = shot->GetPixel(image.x + 5, image.y + 5) & 0xFFFFFF;
        EXPECT_TRUE(Near(inside, c.inside)) << std::hex << inside;
    }
}

}  // namespace
