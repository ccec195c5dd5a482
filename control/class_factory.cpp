/*
 * Keeps one class factory for the whole module and hands it out as a borrowed pointer. The first
 * request creates it under a lock, and sharedFactory owns its initial reference until
 * ReleaseSharedClassFactory gives that up. The factory itself forwards creation to CTunariActiveX
 * and server locks to the module lock.
 */
#include "control/class_factory.h"

#include <new>
#include <utility>

#include "control/module_lock.h"
#include "control/process_lock.h"
#include "control/tunari_activex.h"

namespace {

IClassFactory* sharedFactory = nullptr;

ProcessLock& FactoryLock() {
    static ProcessLock lock;
    return lock;
}

} // namespace

STDMETHODIMP ClassFactory::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
        *out = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ClassFactory::AddRef() { return InterlockedIncrement(&references_); }

STDMETHODIMP_(ULONG) ClassFactory::Release() {
    // The count is kept in a local because the member is gone after the delete.
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
}

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    return CTunariActiveX::Create(outer, iid, out);
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        LockModule();
    } else {
        UnlockModule();
    }
    return S_OK;
}

IClassFactory* SharedClassFactory() {
    // Exchanging null for null changes nothing, so this is an atomic read that spares later calls
    // the lock.
    IClassFactory* factory = static_cast<IClassFactory*>(
        InterlockedCompareExchangePointer(reinterpret_cast<void**>(&sharedFactory), nullptr, nullptr));
    if (factory) return factory;
    ProcessLock::Held held(FactoryLock());
    // Checked again, as another thread may have created it during the wait.
    if (!sharedFactory) sharedFactory = new (std::nothrow) ClassFactory;
    return sharedFactory;
}

void ReleaseSharedClassFactory() {
    IClassFactory* factory = nullptr;
    {
        ProcessLock::Held held(FactoryLock());
        // Detached under the lock but released outside it.
        std::swap(factory, sharedFactory);
    }
    if (factory) factory->Release();
}
