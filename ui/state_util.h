#pragma once
// One word of state bits that a derived class gives meaning to (the picture holder of the
// image control, the business layers of the image and audio modules). The word is atomic:
// the interface thread changes bits while workers test them; each operation is one atomic
// load, store, OR or AND-NOT with no ordering beyond the word itself.
#include <atomic>
#include <cstdint>

class CStateUtil {
public:
    virtual ~CStateUtil() = default;

    // The word becomes `value`.
    virtual void SetState(std::int32_t value);
    // Sets the bits.
    virtual void AddState(std::int32_t bits);
    // Clears the bits.
    virtual void RemoveState(std::int32_t bits);
    // True when every given bit is set (so always for 0).
    virtual bool HasState(std::int32_t bits);

    // The whole word, for traces and tests.
    std::uint32_t GetStateWord() const { return state_.load(std::memory_order_relaxed); }

protected:
    CStateUtil() = default;

private:
    std::atomic<std::uint32_t> state_{0};
};
