// The class object of ITunariActiveX: IUnknown and IClassFactory. Its own reference count is
// interlocked and takes no part in the module lock count.
#pragma once

#include <unknwn.h>

class ClassFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    LONG references_ = 1;
};

// The one class object, created on first request and kept until the module unloads;
// null when it cannot be allocated (the next request tries again). Borrowed.
IClassFactory* SharedClassFactory();
void ReleaseSharedClassFactory();
