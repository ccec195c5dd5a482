// A DLL linked exactly as our shipped modules are, whose entry point throws inside
// GuardedCall as a module's body may (an allocation that fails, for one).
#include "plugins/common/entry_guard.h"

#include <stdexcept>

extern "C" __declspec(dllexport) int __cdecl ThrowInsideGuard(void)
{
    return tunari_plugin::GuardedCall(-1, []() -> int { throw std::runtime_error("thrown inside the module"); });
}
