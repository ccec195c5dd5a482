// IDataObject: the control renders no data formats; data advise sinks are kept by the
// system's data advise holder.
#pragma once

#include "control/control_state.h"

// One interface base of the control; the IUnknown methods are left to the derived class.
class DataObject : public IDataObject {
public:
    explicit DataObject(ControlState& state) : state_(state) {}

    // Refused whatever the format, without touching the arguments, so the caller receives no
    // medium to release.
    STDMETHODIMP GetData(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** formats) override;
    STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP DUnadvise(DWORD cookie) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advises) override;

protected:
    // Protected and not virtual, so the object cannot be deleted through this base.
    ~DataObject() = default;

private:
    // Held by reference: the record must outlive the use of this object.
    ControlState& state_;
};
