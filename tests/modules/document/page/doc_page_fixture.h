#pragma once
// A document page (Word, Excel, PowerPoint or PDF) on the stand-in main window, with its
// output folder in a temporary folder, and what its tests read: outputs, the sources' bytes,
// a row's texts.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/modules/mission/page/page_fixture.h"
#include "ui/mc_listview_ex.h"

namespace pressa::test {

// The names of a document page's own controls.
struct DocPageNames {
    const char* part;
    const char* layout;
    const wchar_t* dropArea;
    const wchar_t* list;
    const wchar_t* convert;
    const wchar_t* rightPanel;
};

template <class Page>
class DocPageTest : public MissionPageTest<Page> {
protected:
    using Base = MissionPageTest<Page>;
    using Base::host;
    using Base::page;

    explicit DocPageTest(DocPageNames names) : names_(names) {}

    void SetUp() override {
        Base::SetUp();
        this->OpenPage(names_.part, names_.layout);
        page->GetParam().outputdir = Utf8ToWString(out.str()) + L"/";
        page->GetParam().outputType = 1;
        page->OnSettingChanged(false);
    }

    void Drop(const std::vector<std::filesystem::path>& paths) { this->DropPaths(paths, names_.dropArea); }
    bool Convert() { return this->Click(names_.convert); }

    std::vector<std::filesystem::path> Outputs() const {
        std::vector<std::filesystem::path> files;
        for (auto& e : std::filesystem::recursive_directory_iterator(out.path()))
            if (e.is_regular_file()) files.push_back(e.path());
        return files;
    }
    static std::map<std::string, std::string> BytesUnder(const std::filesystem::path& folder) {
        std::map<std::string, std::string> bytes;
        for (auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.is_regular_file()) bytes[e.path().string()] = read_file(e.path());
        return bytes;
    }
    SOUI::SWindow* RowCell(int row, const wchar_t* cell) {
        page->GetAdapter()->notifyDataSetChanged();
        host->UpdateLayoutNow();
        auto* list = host->template FindChildByName2<SMCListViewEx>(names_.list);
        return list->GetItemPanel(row)->FindChildByName(cell);
    }
    std::wstring RowText(int row, const wchar_t* cell) { return std::wstring(RowCell(row, cell)->GetWindowText()); }
    // How far the middle of a row's cell lies below the middle of its row, in pixels.
    int OffCentre(int row, const wchar_t* cell) {
        SOUI::SWindow* c = RowCell(row, cell);
        auto* list = host->template FindChildByName2<SMCListViewEx>(names_.list);
        SOUI::CRect rc = c->GetWindowRect(), rowRc = list->GetItemPanel(row)->GetWindowRect();
        return (rc.top + rc.bottom) - (rowRc.top + rowRc.bottom);  // twice the offset: no rounding
    }
    // The row's file icon and its idle status, whose text stands in the middle of the row.
    void ExpectIdleRowLook(int row, const wchar_t* iconSkin) {
        SOUI::SWindow* icon = RowCell(row, L"iconFileType");
        ASSERT_NE(icon, nullptr) << "the row has no file icon";
        EXPECT_EQ(icon->GetAttribute(L"skin"), iconSkin);
        EXPECT_EQ(RowText(row, L"itemTextStatus"), L"待处理");
        EXPECT_LE(std::abs(OffCentre(row, L"itemTextStatus")), 2) << "the status text is centred in its row";
    }
    std::wstring Path(const std::filesystem::path& p) const { return Utf8ToWString(p.string()); }
    static std::filesystem::path FsPath(const std::wstring& p) { return std::filesystem::path(WStringToUtf8(p)); }

    const DocPageNames names_;
    TempDir out{"pressa-doc-page-out"};
};

}  // namespace pressa::test
