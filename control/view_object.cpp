/*
 * Draws the control and answers the container's questions about its view from the shared
 * ControlState. Draw only settles the rectangle and leaves the painting to DrawControl. SetAdvise
 * records the sink with its aspects and flags in that state, and GetAdvise reads them back. The
 * hit tests use just the bounds the caller passes in, not the stored position.
 */
#include "control/view_object.h"

#include "control/draw.h"

STDMETHODIMP ViewObject::Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                              BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) {
    if (!dc) return E_INVALIDARG;
    RECT area;
    // Bounds from the caller win even while the control is active. Without them only an active
    // windowless control has a rectangle to fall back on.
    if (bounds) {
        area = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    } else if (state_.inPlaceActive && state_.windowless) {
        area = state_.position; // a windowless control draws where the container placed it
    } else {
        return E_INVALIDARG;
    }
    return DrawControl(dc, area);
}

STDMETHODIMP ViewObject::GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE** palette) {
    // Cleared although the call fails, so the caller is not left with a stale pointer.
    if (palette) *palette = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP ViewObject::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) {
    // There is one sink slot: a later call replaces the sink, aspects and flags together.
    state_.viewAdviseSink = ComPtr<IAdviseSink>(sink);
    state_.viewAdviseAspects = aspects;
    state_.viewAdviseFlags = flags;
    return S_OK;
}

STDMETHODIMP ViewObject::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) {
    // Each out pointer is optional, so a caller may ask for just one of the three.
    if (aspects) *aspects = state_.viewAdviseAspects;
    if (flags) *flags = state_.viewAdviseFlags;
    if (sink) CopyOut(state_.viewAdviseSink.Get(), sink);
    return S_OK;
}

STDMETHODIMP ViewObject::GetExtent(DWORD, LONG, DVTARGETDEVICE*, LPSIZEL size) {
    if (!size) return E_POINTER;
    *size = state_.extent;
    return S_OK;
}

STDMETHODIMP ViewObject::GetViewStatus(DWORD* status) {
    if (!status) return E_POINTER;
    *status = kViewStatus;
    return S_OK;
}

// PtInRect leaves out the right and bottom edges: with bounds 0,0,100,50 the point 99,49 hits and
// 100,49 is outside.
STDMETHODIMP ViewObject::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG, DWORD* hit) {
    if (!bounds || !hit) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    *hit = PtInRect(bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP ViewObject::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD* hit) {
    if (!bounds || !location || !hit) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    // IntersectRect needs somewhere to write, but only its answer counts. Rectangles that merely
    // share an edge, such as 0 to 10 and 10 to 20, do not intersect.
    RECT common;
    *hit = IntersectRect(&common, bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP ViewObject::GetNaturalExtent(DWORD aspect, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO* extentInfo,
                                          LPSIZEL size) {
    if (!extentInfo || !size) return E_POINTER;
    if (aspect != DVASPECT_CONTENT || extentInfo->dwExtentMode != DVEXTENT_CONTENT) return E_NOTIMPL;
    *size = state_.naturalExtent;
    return S_OK;
}
