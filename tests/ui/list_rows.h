/*
 * Supplies an in-memory adapter of made-up files, built on SMcAdapterBaseEx, and an observer that
 * tallies what adapters announce. FileRows fills each row panel by looking up named children and
 * setting their text, class and progress, skipping any name the layout lacks. Its row helpers
 * change the files vector first and then call the base's notify methods. MoveItems is the reorder
 * hook the base calls from MoveSelTo, and it rewrites the selection it is given. Public counters
 * and switches let tests see and steer those calls.
 */
#pragma once
// A file list for the list tests and tools: rows of made-up files (name, size, progress),
// the row move of the pages that reorder, and counts of what the views were told.
#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/kit/controls.h"
#include "platform/kit/listview.h"
#include "ui/mc_adapter_base.h"

namespace pressa::test {

class FileRows : public SMcAdapterBaseEx {
public:
    struct File {
        std::wstring name;
        long long bytes = 0;
        int progress = 0;  // 0..100; 100 done, -1 failed
    };

    // Row i comes from MakeFile(i), so each name embeds its index and is unique in the list; tests
    // match rows by name after moves.
    explicit FileRows(int n) {
        for (int i = 0; i < n; ++i) files.push_back(MakeFile(i));
    }
    static File MakeFile(int i) {
        static const wchar_t* const kStems[] = {L"旅行照片", L"产品展示图", L"会议记录",
                                                L"IMG",      L"屏幕截图",   L"家庭合影"};
        static const wchar_t* const kExts[] = {L".jpg", L".png", L".webp", L".heic"};
        SOUI::SStringW name;
        // Stems and extensions cycle independently; for i = 7 this takes the second stem, the
        // fourth extension and the index padded to 00007.
        name.Format(L"%ls_%05d%ls", kStems[i % 6], i, kExts[i % 4]);
        // A run under way: most files done, some running, some waiting, a few failed.
        int progress = i % 13 == 5 ? -1 : i % 10 < 6 ? 100 : i % 10 == 6 ? 5 + i * 37 % 90 : 0;
        // The size is 180000 plus i * 7919 modulo 9,000,000 bytes, so i = 2 gives 195838. In the
        // progress choice above, the failure test comes first: i = 5 fails (-1) although 5 % 10 <
        // 6, i = 3 is done, i = 6 runs at 5 + 222 % 90 = 47, and i = 7 waits at 0.
        return File{name, 180'000LL + (static_cast<long long>(i) * 7919 % 9'000'000), progress};
    }

    int getCount() override { return static_cast<int>(files.size()); }
    // Every call is counted in views. A panel is built from the template only while it has no
    // children, so a reused panel keeps its children and only has its values rewritten.
    void getView(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) override {
        ++views;
        if (pItem->GetChildrenCount() == 0) pItem->InitFromXml(xmlTemplate);
        const File& f = files[static_cast<size_t>(position)];
        if (SOUI::SWindow* w = pItem->FindChildByName(L"txt_name")) {
            w->SetWindowText(f.name);
            w->SetToolTipText(f.name);
        }
        SOUI::SStringW t;
        if (SOUI::SWindow* w = pItem->FindChildByName(L"txt_ext")) {
            // Takes what follows the last dot, so ".webp" gives class lst_ext_webp and text WEBP;
            // the class is set before the text is upper-cased.
            std::wstring ext = f.name.substr(f.name.rfind(L'.') + 1);
            w->SetAttribute(L"class", SOUI::SStringW(L"lst_ext_") + ext);
            for (wchar_t& c : ext) c = static_cast<wchar_t>(std::towupper(c));
            w->SetWindowText(ext);
        }
        if (SOUI::SWindow* w = pItem->FindChildByName(L"txt_size")) w->SetWindowText(SizeText(f.bytes));
        // A done file shows 30% of its size, so 195838 bytes shows 57.4 KB; any other state shows
        // dashes.
        if (SOUI::SWindow* w = pItem->FindChildByName(L"txt_zip"))
            w->SetWindowText(f.progress >= 100 ? SizeText(f.bytes * 3 / 10) : SOUI::SStringW(L"--"));
        // The bar shows -1 as 0 and is visible only while a file runs (1 to 99); waiting, done and
        // failed files hide it.
        if (auto* p = static_cast<SOUI::SProgress*>(pItem->FindChildByName(L"prog"))) {
            p->SetValue(std::max(0, f.progress));
            p->SetVisible(f.progress > 0 && f.progress < 100, FALSE);
        }
        if (SOUI::SWindow* w = pItem->FindChildByName(L"txt_state")) {
            // The failure test comes first, so -1 never counts as waiting; anything at or above
            // 100 counts as done.
            const wchar_t* cls = f.progress < 0      ? L"lst_state_failed"
                                 : f.progress == 0   ? L"lst_state_wait"
                                 : f.progress >= 100 ? L"lst_state_done"
                                                     : L"lst_state_run";
            w->SetAttribute(L"class", cls);
            w->SetWindowText(f.progress < 0      ? SOUI::SStringW(L"压缩失败")
                             : f.progress == 0   ? SOUI::SStringW(L"等待压缩")
                             : f.progress >= 100 ? SOUI::SStringW(L"压缩完成")
                                                 : t.Format(L"%d%%", f.progress));
        }
    }
    SOUI::SStringW GetColumnName(int iCol) const override {
        SOUI::SStringW n;
        return n.Format(L"col%d", iCol);
    }
    // Switches to MB at 1048576 bytes: 195838 gives 191.2 KB, and 1500000 gives 1.43 MB.
    static SOUI::SStringW SizeText(long long bytes) {
        SOUI::SStringW t;
        if (bytes >= 1024 * 1024) return t.Format(L"%.2f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
        return t.Format(L"%.1f KB", static_cast<double>(bytes) / 1024.0);
    }

    // The pages' row move: the selected rows, in ascending order, in front of the row that
    // had index `target`; the selection's entries become their new indices in list order.
    bool MoveItems(int target, pressa::ui::SelList& sel) override {
        // The call is counted before the canMove check, so a refused move still shows that the
        // base asked.
        ++moveCalls;
        if (!canMove) return false;
        std::vector<int> rows(sel.begin(), sel.end());
        std::sort(rows.begin(), rows.end());
        std::vector<File> moved, rest;
        int insertAt = 0;
        for (int i = 0; i < getCount(); ++i) {
            // insertAt is the number of unselected rows in front of target. For rows {1, 2} and
            // target 6 those rows are 0, 3, 4 and 5, so the pair lands at indices 4 and 5.
            if (i == target) insertAt = static_cast<int>(rest.size());
            if (std::binary_search(rows.begin(), rows.end(), i)) moved.push_back(files[static_cast<size_t>(i)]);
            else rest.push_back(files[static_cast<size_t>(i)]);
        }
        if (target >= getCount()) insertAt = static_cast<int>(rest.size());
        rest.insert(rest.begin() + insertAt, moved.begin(), moved.end());
        files = std::move(rest);
        // Each entry becomes insertAt plus its rank among the sorted rows, and the selection keeps
        // its own order: sel {5, 2} with target 1 gives insertAt 1 and sel {2, 1}.
        for (size_t k = 0; k < sel.size(); ++k) {
            auto pos = std::lower_bound(rows.begin(), rows.end(), sel[k]) - rows.begin();
            sel.Set(k, insertAt + static_cast<int>(pos));
        }
        return true;
    }
    // Returning true keeps the row out; with vetoOdd set, every odd row is refused.
    bool OnSelAdding(int row) override { return vetoOdd && row % 2 == 1; }

    // Rows leave or arrive the way the pages change their lists.
    void RemoveRows(int first, int n) {
        // The vector changes before the notice, so getCount already gives the new count when the
        // base responds. first + n must not pass the end.
        files.erase(files.begin() + first, files.begin() + first + n);
        NotifyRowsRemoved(first, n);
    }
    void InsertRows(int first, int n) {
        // Inserted files are numbered from 10000, so their names differ from those in any list of
        // fewer than 10000 rows.
        for (int i = 0; i < n; ++i) files.insert(files.begin() + first + i, MakeFile(10'000 + i));
        NotifyRowsInserted(first, n);
    }
    void ClearRows() {
        files.clear();
        NotifyRowsCleared();
    }

    std::vector<File> files;
    // canMove steers MoveItems and vetoOdd steers OnSelAdding; moveCalls and views count the
    // MoveItems and getView calls.
    bool canMove = true;
    bool vetoOdd = false;
    int moveCalls = 0;
    long long views = 0;
};

// Counts what an adapter tells its views.
class CountingObserver : public SOUI::TObjRefImpl<SOUI::ILvDataSetObserver> {
public:
    // In the tests, selection changes arrive as onInvalidated and row changes arrive as onChanged.
    void onChanged() override { ++changed; }
    void onInvalidated() override { ++invalidated; }
    void OnItemChanged(int) override { ++items; }
    int changed = 0, invalidated = 0, items = 0;
};

}  // namespace pressa::test
