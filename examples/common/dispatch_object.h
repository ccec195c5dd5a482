// The IUnknown and IDispatch plumbing shared by the small automation objects the examples
// implement themselves (event sinks, the script host's objects): reference counting, the
// interface query, and no type information. Each object answers GetIDsOfNames and Invoke.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

class DispatchObject : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;

protected:
    // alsoAnswers: one more interface id the object is queried for (an event interface).
    explicit DispatchObject(const IID& alsoAnswers = IID_IDispatch) : alsoAnswers_(alsoAnswers) {}
    virtual ~DispatchObject() = default;

private:
    IID alsoAnswers_;
    ULONG references_ = 1;
};
