#include "modules/mission/page/mission_compress_part_impl.h"

namespace pressa::mission {

CPCompressAdapter* MissionPageTraits<CPInfoItem>::MakeAdapter(const MissionAdapterParts& parts, Controller& controller,
                                                              AdapterArg kind) {
    return new CPCompressAdapter(parts.dropButton, parts.rightPanel, parts.header, &controller,
                                 &controller.GetManager(), parts.tooltip, parts.tooltipMgr, kind);
}

MissionRowProgress MissionPageTraits<CPInfoItem>::ProgressOf(CPInfoItem& item) {
    MissionRowProgress row;
    if (item.runState.load() == CPInfoItem::RunState::Idle) return row;
    CPInfoItem::ResultState result = item.resultState.load();
    row.started = true;
    row.finished = result != CPInfoItem::ResultState::None;
    row.percent = result == CPInfoItem::ResultState::Failed ? 100 : item.progress.load();
    return row;
}

MissionRowResult MissionPageTraits<CPInfoItem>::ResultOf(CPInfoItem& item) {
    std::lock_guard<std::mutex> guard(item.lock);
    return {item.finishState, item.errorCode, item.path, item.errorText, item.outputPath};
}

}  // namespace pressa::mission

template class CMissionCompressPartT<CPInfoItem>;
