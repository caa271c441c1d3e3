#pragma once
// Adapters feed list views: they count the rows, fill a row's panel from the row template,
// and tell the views that observe them when their data changed.
//
// A view calls, for every row it shows, getView(position, panel, template): a panel without
// children is new and is built from the template first (pItem->CreateChildren(xmlTemplate)),
// a panel with children is being reused for this row (or refreshed) and only needs its
// contents set. Panels are recycled per view type.
#include <algorithm>
#include <vector>

#include <pugixml.hpp>

#include "platform/kit/obj_ref.h"
#include "platform/kit/types.h"

namespace SOUI {

class SWindow;

// Told by an adapter about changes of its data.
struct ILvDataSetObserver : public IObjRef {
    // The rows changed (count, order, contents): the view rebuilds what it shows.
    virtual void onChanged() = 0;
    // The rows are the same but their look is stale: the view refreshes the shown rows.
    virtual void onInvalidated() = 0;
    // One row changed: the view refreshes that row alone.
    virtual void OnItemChanged(int iItem) = 0;
};

// Sort flags of a header item.
enum SHDSORTFLAG { ST_NULL = 0, ST_UP = 1, ST_DOWN = 2 };

struct ILvAdapter : public IObjRef {
    virtual void registerDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual void unregisterDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual int getCount() = 0;
    virtual void getView(int position, SWindow* pItem, pugi::xml_node xmlTemplate) = 0;
    // View type of a row in a state (WndState_* bits); 0 .. getViewTypeCount() - 1.
    virtual int getItemViewType(int position, DWORD dwState) = 0;
    virtual int getViewTypeCount() = 0;
    // The size a filled row panel wants within the given width and height (-1: unbounded);
    // only its height counts for rows of variable height.
    virtual SIZE getViewDesiredSize(int position, SWindow* pItem, int wid, int hei) = 0;
    virtual bool isEmpty() = 0;
    virtual ULONG_PTR getItemData(int position) = 0;
    virtual SStringW getItemDesc(int position) = 0;
    // Called once when the adapter is set on a view, with the view's "template" element.
    virtual void InitByTemplate(pugi::xml_node xmlTemplate) = 0;
};

// The adapter of a multi-column list view: rows whose column windows are named.
struct IMcAdapter : public ILvAdapter {
    // Name of the child window of a row panel that shows column iCol.
    virtual SStringW GetColumnName(int iCol) const = 0;
    // Whether a column shows at all; the views of the kit do not ask.
    virtual bool IsColumnVisible(int iCol) const { return true; }
    // A click on header item iCol asks the adapter to sort: stFlags holds the sort flag of
    // every column (the clicked one already turned); answer whether the rows were re-sorted.
    virtual bool OnSort(int iCol, SHDSORTFLAG* stFlags, int nCols) = 0;
};

// Observer bookkeeping and defaults for adapters. BaseInterface is ILvAdapter or IMcAdapter
// (or an extension of them). Observers are held once each, with a reference, in
// registration order.
template <class BaseInterface>
class LvAdatperImpl : public BaseInterface {
public:
    ~LvAdatperImpl() override {
        for (ILvDataSetObserver* o : observers_) o->Release();
        observers_.clear();
    }

    void notifyDataSetChanged() {
        for (ILvDataSetObserver* o : Snapshot()) o->onChanged();
    }
    void notifyDataSetInvalidated() {
        for (ILvDataSetObserver* o : Snapshot()) o->onInvalidated();
    }
    void notifyItemDataChanged(int iItem) {
        for (ILvDataSetObserver* o : Snapshot()) o->OnItemChanged(iItem);
    }

    void registerDataSetObserver(ILvDataSetObserver* observer) override {
        if (!observer || std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return;
        observer->AddRef();
        observers_.push_back(observer);
    }
    void unregisterDataSetObserver(ILvDataSetObserver* observer) override {
        auto it = std::find(observers_.begin(), observers_.end(), observer);
        if (it == observers_.end()) return;
        observers_.erase(it);
        observer->Release();
    }
    int getItemViewType(int position, DWORD dwState) override { return getItemViewType(position); }
    int getViewTypeCount() override { return 1; }
    SIZE getViewDesiredSize(int position, SWindow* pItem, int wid, int hei) override;
    bool isEmpty() override { return this->getCount() <= 0; }
    ULONG_PTR getItemData(int position) override { return 0; }
    SStringW getItemDesc(int position) override { return SStringW(); }
    void InitByTemplate(pugi::xml_node xmlTemplate) override {}
    // The one-argument view type that the default two-argument one forwards to.
    virtual int getItemViewType(int position) { return 0; }
    int GetObserverCount() const { return static_cast<int>(observers_.size()); }

protected:
    // Observers may unregister while they are told: tell a copy, each held meanwhile.
    std::vector<SAutoRefPtr<ILvDataSetObserver>> Snapshot() const {
        return std::vector<SAutoRefPtr<ILvDataSetObserver>>(observers_.begin(), observers_.end());
    }
    std::vector<ILvDataSetObserver*> observers_;
};

// The adapter bases programs derive from: reference counted (the creator's reference plus
// one per view that holds it).
class SAdapterBase : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {};

class SMcAdapterBase : public TObjRefImpl<LvAdatperImpl<IMcAdapter>> {
public:
    bool OnSort(int iCol, SHDSORTFLAG* stFlags, int nCols) override { return false; }
};

}  // namespace SOUI

#include "platform/kit/window.h"

namespace SOUI {

template <class BaseInterface>
SIZE LvAdatperImpl<BaseInterface>::getViewDesiredSize(int position, SWindow* pItem, int wid, int hei) {
    return pItem->GetDesiredSize(wid, hei);
}

}  // namespace SOUI
