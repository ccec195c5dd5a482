// Calling an automation object late-bound, the way a script host does: names looked up with
// GetIDsOfNames, calls made with Invoke. Small owners for BSTR, VARIANT and interfaces.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <string>
#include <vector>

// The number a VARIANT holds, converted as automation does (0 when it holds none).
long VariantToLong(const VARIANT& value);

template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { Reset(); }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T** Out() { Reset(); return &p_; }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void Reset() { if (p_) p_->Release(); p_ = nullptr; }

private:
    T* p_ = nullptr;
};

class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    VARIANT* Raw() { return &v_; }
    // The value as a number (0 when it has none).
    long AsLong() const;
    // The value as text in the console's code page.
    std::string AsText() const;

private:
    VARIANT v_;
};

// An argument for Invoke: a value, or a reference to a Variant the callee writes ([out]).
struct Argument {
    Variant* out = nullptr;
    VARIANT value = {};
};
Argument Out(Variant& target);

class LateBound {
public:
    explicit LateBound(IDispatch* object) : object_(object) {}
    // Arguments in declaration order; the result of the member goes into result when given.
    HRESULT Call(const wchar_t* name, std::vector<Argument> args = {}, Variant* result = nullptr);
    HRESULT CallWithText(const wchar_t* name, const std::wstring& text);
    long GetLong(const wchar_t* name);

private:
    HRESULT Invoke(const wchar_t* name, WORD flags, std::vector<Argument>& args, Variant* result);
    IDispatch* object_;
};

