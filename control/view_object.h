// IViewObjectEx (with IViewObject2 and IViewObject): drawing into the container's device
// context, the view sink, the extent, opaque view status and hit testing.
#pragma once

#include "control/control_state.h"

// Holds only a reference to the ControlState, so that state must outlive this object, and whatever
// SetAdvise stores is visible to other users of the same state. The IUnknown methods are not
// implemented here, so the class stays abstract until a derived class supplies them.
class ViewObject : public IViewObjectEx {
public:
    explicit ViewObject(ControlState& state) : state_(state) {}

    // Only dc and bounds influence the result. The callback is not called, so a container cannot
    // cancel a drawing through it.
    STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, DVTARGETDEVICE* device, HDC targetDevice,
                      HDC dc, LPCRECTL bounds, LPCRECTL metafileBounds,
                      BOOL(STDMETHODCALLTYPE* keepGoing)(ULONG_PTR), ULONG_PTR keepGoingArgument) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** palette) override;
    // Freeze and Unfreeze refuse as a pair: no freeze is granted, so there is no cookie to give
    // back.
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;

    STDMETHODIMP GetExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, LPSIZEL size) override;

    STDMETHODIMP GetRect(DWORD, LPRECTL) override { return E_NOTIMPL; }
    STDMETHODIMP GetViewStatus(DWORD* status) override;
    STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG, DWORD* hit) override;
    STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD* hit) override;
    STDMETHODIMP GetNaturalExtent(DWORD aspect, LONG index, DVTARGETDEVICE* device, HDC targetDevice,
                                  DVEXTENTINFO* extentInfo, LPSIZEL size) override;

protected:
    // Protected and not virtual: outside code cannot delete through a ViewObject pointer, so the
    // lifetime belongs to the derived object.
    ~ViewObject() = default;

private:
    ControlState& state_;
};
