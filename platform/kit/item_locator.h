#pragma once
// Row positions of list views: where each row starts, how high it is, and which row lies at
// a given offset. Positions count from the top of the first row; a divider of a fixed size
// follows every row.
#include <vector>

#include "platform/kit/adapter.h"
#include "platform/kit/layout_size.h"

namespace SOUI {

class IListViewItemLocator : public TObjRefImpl<IObjRef> {
public:
    virtual void SetAdapter(ILvAdapter* adapter) { adapter_ = adapter; }
    // The adapter's row count changed (or the rows did).
    virtual void OnDataSetChanged() = 0;
    virtual bool IsFixHeight() const = 0;
    virtual int GetItemHeight(int iItem) const = 0;
    // Rows of variable height learn their height when their panel has been filled.
    virtual void SetItemHeight(int iItem, int nHeight) = 0;
    virtual int GetTotalHeight() const = 0;
    virtual int Item2Position(int iItem) const = 0;
    // The row at an offset (clamped into the rows; -1 without rows).
    virtual int Position2Item(int position) const = 0;
    virtual int GetScrollLineSize() const = 0;
    void SetDividerSize(const SLayoutSize& size) { divider_ = size; }
    int GetDividerSize() const { return divider_.toPixelSize(scale_); }
    void SetScale(int scale) { scale_ = scale; }
    int GetScale() const { return scale_; }

protected:
    int Count() const { return adapter_ ? adapter_->getCount() : 0; }
    SAutoRefPtr<ILvAdapter> adapter_;
    SLayoutSize divider_{0.f, SLayoutSize::px};
    int scale_ = 100;
};

// Every row has the same height.
class SListViewItemLocatorFix : public IListViewItemLocator {
public:
    explicit SListViewItemLocatorFix(const SLayoutSize& height) : height_(height) {}
    void OnDataSetChanged() override {}
    bool IsFixHeight() const override { return true; }
    int GetItemHeight(int) const override { return std::max(1, height_.toPixelSize(scale_)); }
    void SetItemHeight(int, int) override {}
    int GetTotalHeight() const override;
    int Item2Position(int iItem) const override;
    int Position2Item(int position) const override;
    int GetScrollLineSize() const override { return GetItemHeight(0); }

private:
    SLayoutSize height_;
};

// Rows start at a default height and keep what their filled panel wants.
class SListViewItemLocatorFlex : public IListViewItemLocator {
public:
    explicit SListViewItemLocatorFlex(const SLayoutSize& defHeight) : defHeight_(defHeight) {}
    void SetAdapter(ILvAdapter* adapter) override;
    void OnDataSetChanged() override;
    bool IsFixHeight() const override { return false; }
    int GetItemHeight(int iItem) const override;
    void SetItemHeight(int iItem, int nHeight) override;
    int GetTotalHeight() const override;
    int Item2Position(int iItem) const override;
    int Position2Item(int position) const override;
    int GetScrollLineSize() const override { return std::max(1, defHeight_.toPixelSize(scale_)); }

private:
    void Rebuild() const;
    SLayoutSize defHeight_;
    std::vector<int> heights_;               // -1: not measured (the default)
    mutable std::vector<long long> starts_;  // start of each row, and the total at the end
    mutable bool stale_ = true;
    mutable int builtScale_ = 0;
};

}  // namespace SOUI
