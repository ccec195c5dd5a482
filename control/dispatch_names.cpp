#include "control/dispatch_names.h"

#include <climits>

#include "core/text.h"

namespace {

// The arguments a caller passes: the declared parameters but the return value and the
// locale, which the dispatch supplies itself.
UINT MostArguments(const FUNCDESC& function) {
    if (function.cParamsOpt == -1) return UINT_MAX;
    UINT count = 0;
    for (SHORT i = 0; i < function.cParams; ++i) {
        USHORT flags = function.lprgelemdescParam[i].paramdesc.wParamFlags;
        if (!(flags & (PARAMFLAG_FRETVAL | PARAMFLAG_FLCID))) ++count;
    }
    return count;
}

} // namespace

DispatchNames::DispatchNames(ITypeInfo* info) {
    TYPEATTR* attributes = nullptr;
    if (FAILED(info->GetTypeAttr(&attributes))) return;
    for (UINT index = 0; index < attributes->cFuncs; ++index) {
        FUNCDESC* function = nullptr;
        if (FAILED(info->GetFuncDesc(index, &function))) continue;
        BSTR name = nullptr;
        if (SUCCEEDED(info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr)) && name) {
            ids_.emplace(Fold(name), function->memid);
        }
        SysFreeString(name);
        forms_.push_back({function->memid, WORD(function->invkind), MostArguments(*function)});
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

bool DispatchNames::TooManyArguments(DISPID id, WORD flags, UINT count) const {
    bool known = false;
    for (const Form& form : forms_) {
        if (form.id != id || !(form.invokeKind & flags)) continue;
        if (count <= form.mostArguments) return false;
        known = true;
    }
    return known;
}

// Member names are ASCII; other characters are kept as they are and simply miss.
std::wstring DispatchNames::Fold(const OLECHAR* name) {
    std::wstring folded(name);
    for (wchar_t& c : folded) c = FoldCase(c);
    return folded;
}
