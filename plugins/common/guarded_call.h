// Module entry points run the module's code inside one of these: an exception (an
// allocation that failed, say) never crosses into the host, whose code is not ours; the
// call gives its failure result instead.
#pragma once

namespace tunari_plugin {

template <typename Result, typename Body>
Result Guarded(Result failure, Body body)
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

template <typename Body>
void Guarded(Body body)
{
    try {
        body();
    } catch (...) {
    }
}

} // namespace tunari_plugin
