#pragma once
// CPDocListAdapter: the list of the Word, Excel, PowerPoint and PDF pages (lvOffice, lvPDF).
// It draws each row from its CDocInfoItem (file name, sizes, the status by run state, the
// progress bar, the start button by run phase, the failure tip) and starts, cancels or
// restarts a row's file through the page's controller. The list itself, with its lock and the
// rows whose removal waits for their worker, is CPListAdapterT's; the Office and PDF adapters
// add their own test of a new file.
#include <cstdint>
#include <string>

#include "modules/document/doc_info_item.h"
#include "modules/document/doc_mission.h"
#include "modules/mission/page/list_adapter.h"
#include "modules/mission/page/mission_compress_part.h"

class SMgrTooltip;
class STooltip;

class CPDocListAdapter : public CPListAdapterT<CDocInfoItem> {
public:
    // None of the pointers is owned; the tooltip window and its manager may be null.
    CPDocListAdapter(const pressa::mission::MissionAdapterParts& parts,
                     pressa::document::CDocCompressController* controller);
    ~CPDocListAdapter() override;

    void getView(int position, SOUI::SWindow* pItem, pugi::xml_node xmlTemplate) override;

    // The row's start button: the record's run phase is the operation (not started or ended
    // starts the file, started cancels it).
    void StartRow(CDocInfoItem* item) override;

    // The page's adapter maker for a list of kind Adapter (see MissionPageTraits<CDocInfoItem>).
    template <class Adapter>
    static CPDocListAdapter* MakeOf(const pressa::mission::MissionAdapterParts& parts,
                                    pressa::document::CDocCompressController& controller) {
        return new Adapter(parts, &controller);
    }

protected:
    bool IsBusy(CDocInfoItem* item) override;
    void BindRow(SOUI::SWindow* row) override;

private:
    pressa::document::CDocCompressController* controller_;
};

namespace pressa::mission {

// The document pages' list: the page chooses its adapter (Office or PDF) by the maker it
// passes to Build.
template <>
struct MissionPageTraits<CDocInfoItem> {
    using Adapter = CPDocListAdapter;
    using Controller = pressa::document::CDocCompressController;
    using AdapterArg = CPDocListAdapter* (*)(const MissionAdapterParts& parts, Controller& controller);
    static CMissionManagerT<CDocInfoItem>& ManagerOf(Controller& controller) { return controller.manager_; }
    static Adapter* MakeAdapter(const MissionAdapterParts& parts, Controller& controller, AdapterArg make) {
        return make(parts, controller);
    }
    static MissionRowProgress ProgressOf(CDocInfoItem& item);
    static MissionRowResult ResultOf(CDocInfoItem& item);
};

}  // namespace pressa::mission
