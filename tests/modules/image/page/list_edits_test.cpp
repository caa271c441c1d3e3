// The image list as a user edits it: a row's remove button, the clear button, the add-files and
// add-folder buttons, and the selection, which stays with its files while rows go.
#include <algorithm>

#include "tests/modules/image/page/page_fixture.h"

namespace pressa::test {
namespace {

class ListEditsTest : public ImagePageTest {
protected:
    // Four small pictures in the list, in name order.
    void AddFour() {
        std::vector<fs::path> files;
        for (int i = 0; i < 4; ++i) {
            files.push_back(src_ / ("p" + std::to_string(i) + ".jpg"));
            pressa::test::MakeNoiseJpeg(files.back(), 32, 24);
        }
        AddFiles(files);
        main_->UpdateLayoutNow();
    }
    std::wstring NameAt(int row) { return List().GetAt(static_cast<size_t>(row)).displayName; }
    // The names of the selected rows, in selection order.
    std::vector<std::wstring> SelectedNames() {
        std::vector<std::wstring> names;
        for (int row : page_->GetAdapter()->GetSelRows()) names.push_back(NameAt(row));
        return names;
    }
    std::wstring Header() { return FindAs<SCtrlHeaderCtrl>(L"lv_header")->GetItemText(0); }
    // The row's remove button, as the list hands it to the page, answered with `answer`.
    SeenDialog RemoveRow(int row, int answer) {
        SeenDialog seen;
        AnswerNext(&seen, answer);
        page_->OnItemRemove(row);
        TestDriver::AnswerNextModal(nullptr);
        return seen;
    }
};

// Removing rows: a no keeps the row; a yes removes it, and the selection (and the row a
// Shift+click extends from) stays on the files it was on.
TEST_F(ListEditsTest, RemovingARowAsksAndTheSelectionStaysWithItsFiles) {
    struct Case {
        const char* name;
        int removed;
        int answer;
        std::vector<std::wstring> left;
    } cases[] = {
        {"no keeps the row", 0, SDlgTipChina::kResultNo, {L"p0.jpg", L"p1.jpg", L"p2.jpg", L"p3.jpg"}},
        {"a row above the selection", 0, SDlgTipChina::kResultOk, {L"p1.jpg", L"p2.jpg", L"p3.jpg"}},
        {"a row between selected rows", 2, SDlgTipChina::kResultOk, {L"p0.jpg", L"p1.jpg", L"p3.jpg"}},
        {"the last row", 3, SDlgTipChina::kResultOk, {L"p0.jpg", L"p1.jpg", L"p2.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        List().Clear();
        AddFour();
        // p1 and p3 selected, p1 clicked first (the anchor).
        SMcAdapterBaseEx* adapter = page_->GetAdapter();
        adapter->SetAnchorSel(1);
        adapter->ToggleSel(3);
        const std::vector<std::wstring> before = SelectedNames();
        ASSERT_EQ(before, (std::vector<std::wstring>{L"p1.jpg", L"p3.jpg"}));

        const SeenDialog seen = RemoveRow(c.removed, c.answer);
        EXPECT_EQ(seen.lines, std::vector<std::wstring>{L"是否从列表中移除该文件？"});
        std::vector<std::wstring> left;
        for (size_t i = 0; i < List().Count(); ++i) left.push_back(List().GetAt(i).displayName);
        EXPECT_EQ(left, c.left);
        std::vector<std::wstring> stillSelected;
        for (const auto& name : before)
            if (std::find(left.begin(), left.end(), name) != left.end()) stillSelected.push_back(name);
        EXPECT_EQ(SelectedNames(), stillSelected);
        EXPECT_EQ(NameAt(adapter->GetAnchorSel()), L"p1.jpg");
        EXPECT_EQ(Header(), L"   文件名称（" + std::to_wstring(left.size()) + L"）");
    }
}

// Clearing: a no keeps every row; a yes empties the list, shows the drop area, and leaves no
// selection behind for the files added next.
TEST_F(ListEditsTest, ClearingAsksAndLeavesNoSelectionBehind) {
    AddFour();
    page_->GetAdapter()->SetAnchorSel(2);
    SeenDialog no;
    AnswerNext(&no, SDlgTipChina::kResultNo);
    ASSERT_TRUE(drv_->Click(L"btn_img_delete"));
    EXPECT_EQ(no.lines, std::vector<std::wstring>{L"是否从列表中移除所有文件？"});
    EXPECT_EQ(List().Count(), 4u);

    SeenDialog yes;
    AnswerNext(&yes, SDlgTipChina::kResultOk);
    ASSERT_TRUE(drv_->Click(L"btn_img_delete"));
    EXPECT_TRUE(yes.shown);
    EXPECT_EQ(List().Count(), 0u);
    EXPECT_TRUE(Find(L"btnDropfile")->IsVisible());
    EXPECT_EQ(Header(), L"   文件名称");
    EXPECT_TRUE(page_->GetAdapter()->GetSelRows().empty());
    EXPECT_EQ(page_->GetAdapter()->GetAnchorSel(), -1);

    AddFour();
    EXPECT_TRUE(page_->GetAdapter()->GetSelRows().empty()) << "no file of the new list is selected";
}

// The add buttons load what the chooser gave: files as they are, folders with the pictures
// in them and in their subfolders; what is not a picture is filed as a failure.
TEST_F(ListEditsTest, AddFilesAndAddFolderLoadWhatTheChooserGave) {
    const fs::path folder = src_ / "相册";
    fs::create_directories(folder / "子目录");
    pressa::test::MakeNoiseJpeg(src_ / "a.jpg", 32, 24);
    pressa::test::MakeNoiseJpeg(src_ / "b.jpg", 32, 24);
    pressa::test::MakeNoiseJpeg(folder / "c.jpg", 32, 24);
    pressa::test::MakeNoiseJpeg(folder / "子目录" / "d.jpg", 32, 24);
    struct Case {
        const char* name;
        const wchar_t* button;
        std::vector<std::wstring> chosen;
        std::vector<std::wstring> listed;
        bool folders;
    } cases[] = {
        {"add files", L"btn_img_addfile", {W(src_ / "a.jpg"), W(src_ / "b.jpg")}, {L"a.jpg", L"b.jpg"}, false},
        {"add a folder", L"btn_img_addfolder", {W(folder)}, {L"a.jpg", L"b.jpg", L"c.jpg", L"d.jpg"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooser_.answer = c.chosen;
        const int reports = main_->importReports;
        const int shown = chooser_.shown;
        ASSERT_TRUE(drv_->Click(c.button));
        EXPECT_EQ(chooser_.shown, shown + 1);
        ASSERT_TRUE(TestDriver::RunUntil([&] { return main_->importReports > reports; }));
        main_->UpdateLayoutNow();
        std::vector<std::wstring> listed;
        for (size_t i = 0; i < List().Count(); ++i) listed.push_back(List().GetAt(i).displayName);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.listed);
        EXPECT_FALSE(Find(L"btnDropfile")->IsVisible());
        EXPECT_TRUE((chooser_.options & FOS_ALLOWMULTISELECT) && (chooser_.options & FOS_FILEMUSTEXIST));
        EXPECT_EQ((chooser_.options & FOS_PICKFOLDERS) != 0, c.folders);
        if (c.folders) continue;
        // The files chooser offers the module's types.
        const std::vector<pressa::services::FileTypeFilter> offered = Bll().GetPool().GetPickerFileTypes();
        ASSERT_EQ(chooser_.types.size(), offered.size());
        for (size_t i = 0; i < offered.size(); ++i) {
            EXPECT_EQ(chooser_.types[i].name, offered[i].name);
            EXPECT_EQ(chooser_.types[i].pattern, offered[i].pattern);
        }
    }
    // A chooser closed without a choice adds nothing.
    chooser_.answer.clear();
    ASSERT_TRUE(drv_->Click(L"btn_img_addfile"));
    TestDriver::RunUntilIdle();
    EXPECT_EQ(List().Count(), 4u);
}

}  // namespace
}  // namespace pressa::test
