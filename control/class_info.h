// IProvideClassInfo2: the coclass's type information from the registered library, and
// _ITunariXEvents as the default source interface.
#pragma once

#include <ocidl.h>

class ClassInfo : public IProvideClassInfo2 {
public:
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

protected:
    ~ClassInfo() = default;
};
