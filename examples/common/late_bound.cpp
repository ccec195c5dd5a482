/*
 * Calls automation members by name and turns results into plain numbers and text. Call,
 * CallWithText and GetLong all go through Invoke, which looks the name up each time and reverses
 * the arguments. Arguments are borrowed for the call: a Variant given to Out must outlive it, and
 * CallWithText frees its own string afterwards.
 */
#include "examples/common/late_bound.h"

// Converts into a second VARIANT, so the input keeps its type: the text "12" gives 12, and "abc"
// gives 0.
long VariantToLong(const VARIANT& value) {
    VARIANT converted;
    VariantInit(&converted);
    long number = 0;
    if (SUCCEEDED(VariantChangeType(&converted, const_cast<VARIANT*>(&value), 0, VT_I4)))
        number = converted.lVal;
    VariantClear(&converted);
    return number;
}

long Variant::AsLong() const { return VariantToLong(v_); }

std::string Variant::AsText() const {
    if (v_.vt != VT_BSTR || !v_.bstrVal) return {};
    int units = int(SysStringLen(v_.bstrVal));
    // GetConsoleOutputCP answers 0 when the process has no console; the ANSI code page is used
    // then.
    UINT codePage = GetConsoleOutputCP() ? GetConsoleOutputCP() : CP_ACP;
    // The first call only measures and the second fills. The explicit length means that no
    // terminator is counted.
    int bytes = WideCharToMultiByte(codePage, 0, v_.bstrVal, units, nullptr, 0, nullptr, nullptr);
    std::string text(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(codePage, 0, v_.bstrVal, units, &text[0], bytes, nullptr, nullptr);
    return text;
}

Argument Out(Variant& target) {
    Argument a;
    a.out = &target;
    a.value.vt = VT_BYREF | VT_VARIANT;
    a.value.pvarVal = target.Raw();
    return a;
}

HRESULT LateBound::Invoke(const wchar_t* name, WORD flags, std::vector<Argument>& args,
                          Variant* result) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // Invoke takes the arguments last first.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        // The callee may overwrite an out VARIANT without freeing it, so whatever an earlier call
        // left there is cleared first.
        if (it->out) VariantClear(it->out->Raw());
        // A shallow copy: strings still belong to the caller's arguments, so the copies must not
        // be cleared.
        reversed.push_back(it->value);
    }
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr,
                         UINT(reversed.size()), 0};
    return object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                           result ? result->Raw() : nullptr, nullptr, nullptr);
}

HRESULT LateBound::Call(const wchar_t* name, std::vector<Argument> args, Variant* result) {
    return Invoke(name, DISPATCH_METHOD, args, result);
}

HRESULT LateBound::CallWithText(const wchar_t* name, const std::wstring& text) {
    Argument a;
    a.value.vt = VT_BSTR;
    a.value.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    std::vector<Argument> args{a};
    HRESULT hr = Invoke(name, DISPATCH_METHOD, args, nullptr);
    SysFreeString(a.value.bstrVal);
    return hr;
}

long LateBound::GetLong(const wchar_t* name) {
    std::vector<Argument> none;
    Variant result;
    // A failed call and a property whose value is 0 look the same to the caller.
    if (FAILED(Invoke(name, DISPATCH_PROPERTYGET, none, &result))) return 0;
    return result.AsLong();
}
