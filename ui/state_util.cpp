/*
 * Implements the state word with relaxed atomics; setting and clearing bits are read-modify-write,
 * so concurrent changes to different bits are not lost.
 */
#include "ui/state_util.h"

void CStateUtil::SetState(std::int32_t value) {
    state_.store(static_cast<std::uint32_t>(value), std::memory_order_relaxed);
}

void CStateUtil::AddState(std::int32_t bits) {
    state_.fetch_or(static_cast<std::uint32_t>(bits), std::memory_order_relaxed);
}

void CStateUtil::RemoveState(std::int32_t bits) {
    // Example: with the word at 0b1011, removing 0b0011 leaves 0b1000.
    state_.fetch_and(~static_cast<std::uint32_t>(bits), std::memory_order_relaxed);
}

bool CStateUtil::HasState(std::int32_t bits) {
    auto b = static_cast<std::uint32_t>(bits);
    return (state_.load(std::memory_order_relaxed) & b) == b;
}
