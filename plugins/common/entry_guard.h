// Module entry points are called by a host written in any language: no C++ exception may
// leave one. GuardedCall runs the body and turns an exception into the call's failure result.
#pragma once

namespace tunari_plugin {

template <typename Result, typename Body>
Result GuardedCall(Result failure, Body body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void GuardedCall(Body body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}

} // namespace tunari_plugin
