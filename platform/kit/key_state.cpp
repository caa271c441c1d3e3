#include "platform/kit/key_state.h"

namespace pressa::kit {

namespace {
// Interface thread only, like the input events that set it.
DWORD g_keyModifiers = 0;
}  // namespace

DWORD GetKeyModifiers() { return g_keyModifiers; }
void SetKeyModifiers(DWORD modifiers) { g_keyModifiers = modifiers; }

}  // namespace pressa::kit
