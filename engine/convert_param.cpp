/*
 * Gives MCEffectItem value semantics over its owned argument set and assembles a run's audio
 * effect list. Copies duplicate the argument set through CopyArg, moves hand the pointer over and
 * leave the source empty, and the destructor releases whatever is held, so each set has one owner.
 * BuildAudioEffectList relies on this: copying the filter's extra effects gives the returned list
 * its own sets and leaves the filter's untouched.
 */
#include "engine/convert_param.h"

#include <algorithm>
#include <utility>

namespace {
// An empty item copies as empty; otherwise a fresh set receives the source's contents.
QAE::IAEArg* CopyArg(const QAE::IAEArg* src) {
    if (!src) return nullptr;
    QAE::IAEArg* arg = QAE::__gnrArg();
    arg->CopyFrom(src);
    return arg;
}
}  // namespace

MCEffectItem::MCEffectItem(const MCEffectItem& other) : type(other.type), arg(CopyArg(other.arg)) {}

MCEffectItem::MCEffectItem(MCEffectItem&& other) noexcept : type(other.type), arg(std::exchange(other.arg, nullptr)) {}

MCEffectItem& MCEffectItem::operator=(const MCEffectItem& other) {
    if (this != &other) {
        // The copy is made before the held set is released.
        QAE::IAEArg* copy = CopyArg(other.arg);
        QAE::__releaseArg(&arg);
        arg = copy;
        type = other.type;
    }
    return *this;
}

MCEffectItem& MCEffectItem::operator=(MCEffectItem&& other) noexcept {
    if (this != &other) {
        QAE::__releaseArg(&arg);
        arg = std::exchange(other.arg, nullptr);
        type = other.type;
    }
    return *this;
}

MCEffectItem::~MCEffectItem() { QAE::__releaseArg(&arg); }

namespace pressa::engine {

std::vector<MCEffectItem> BuildAudioEffectList(const MCFilterParam& filter) {
    std::vector<MCEffectItem> list = filter.extraEffects;
    bool hasSpeed = std::any_of(list.begin(), list.end(),
                                [](const MCEffectItem& item) { return item.type == QAE::AE_EFFECT_SPEED; });
    // A speed of 1.0 adds no effect, and a speed effect already among the extra effects wins over
    // filter.speed.
    if (filter.speed != 1.0 && !hasSpeed) {
        QAE::IAEArg* arg = QAE::__gnrArg();
        arg->SetFloat("sox_ratio", static_cast<float>(filter.speed));
        list.emplace_back(QAE::AE_EFFECT_SPEED, arg);
    }
    if (filter.volume != 1.0) {
        QAE::IAEArg* arg = QAE::__gnrArg();
        arg->SetFloat("volume_ratio", static_cast<float>(filter.volume));
        list.emplace_back(QAE::AE_EFFECT_VOLUME, arg);
    }
    if (!filter.mixFile.empty()) {
        QAE::IAEArg* arg = QAE::__gnrArg();
        arg->SetBool("mix_repeat", true);
        arg->SetString("mix_file_name", filter.mixFile.c_str());
        arg->SetInt64("mix_start", filter.mixStart);
        int64_t count = 0;
        // The open-ended default range (end INT64_MAX) must not wrap for a negative start.
        if (__builtin_sub_overflow(filter.mixEnd, filter.mixStart, &count)) count = INT64_MAX;
        arg->SetInt64("mix_nmb", count);
        // Mix volume is sent in percent against a fixed 100 for the source, so 0.5 gives 50.
        arg->SetInt("mix_volume_dst", static_cast<int32_t>(filter.mixVolume * 100));
        arg->SetInt("mix_volume_src", 100);
        list.emplace_back(QAE::AE_EFFECT_MIX, arg);
    }
    return list;
}

}  // namespace pressa::engine
