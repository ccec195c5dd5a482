/*
 * Builds its table by walking the functions of the type information once; stored and requested
 * names are folded by the same routine, so they meet whatever their case.
 */
#include "control/dispatch_names.h"

#include "core/text.h"

DispatchNames::DispatchNames(ITypeInfo* info) {
    TYPEATTR* attributes = nullptr;
    // A failure here leaves the table empty, and Find then misses for each name.
    if (FAILED(info->GetTypeAttr(&attributes))) return;
    for (UINT index = 0; index < attributes->cFuncs; ++index) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(index, &function))) continue;
        BSTR name = nullptr;
        if (SUCCEEDED(info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr)) && name) {
            // emplace keeps the first entry, so a property's get and put, which share name and id,
            // fill one.
            ids_.emplace(Fold(name), function->memid);
        }
        SysFreeString(name);
        info->ReleaseFuncDesc(function);
    }
    info->ReleaseTypeAttr(attributes);
}

bool DispatchNames::Find(const OLECHAR* name, DISPID* id) const {
    if (!name) return false;
    auto found = ids_.find(Fold(name));
    if (found == ids_.end()) return false;
    *id = found->second;
    return true;
}

// Member names are ASCII; other characters are kept as they are and simply miss.
std::wstring DispatchNames::Fold(const OLECHAR* name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) c = FoldCase(c);
    return folded;
}
