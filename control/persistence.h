// The control's persisted state: its extent in a 12-byte stream (version 0x300, width,
// height, little-endian), kept as such by IPersistStreamInit and as the stream "Contents"
// by IPersistStorage. The control never reports unsaved changes.
#pragma once

#include <ocidl.h>

#include "control/control_state.h"

constexpr DWORD kPersistVersion = 0x300;

HRESULT LoadExtent(IStream* stream, SIZEL& extent);
HRESULT SaveExtent(IStream* stream, const SIZEL& extent);

class StreamPersistence : public IPersistStreamInit {
public:
    explicit StreamPersistence(ControlState& state) : state_(state) {}

    STDMETHODIMP GetClassID(CLSID* classId) override;
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(LPSTREAM stream) override;
    STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP InitNew() override { return S_OK; }

protected:
    ~StreamPersistence() = default;

private:
    ControlState& state_;
};

class StoragePersistence : public IPersistStorage {
public:
    explicit StoragePersistence(ControlState& state) : state_(state) {}

    STDMETHODIMP GetClassID(CLSID* classId) override;
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP InitNew(IStorage*) override { return S_OK; }
    STDMETHODIMP Load(IStorage* storage) override;
    STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
    STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }

protected:
    ~StoragePersistence() = default;

private:
    ControlState& state_;
};
