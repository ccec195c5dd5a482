/*
 * Hands the container's in-place calls to the activation functions, together with the shared
 * state.
 */
#include "control/in_place_objects.h"

#include "control/activation.h"

namespace {

// Without a window of its own the control answers E_FAIL and a null handle.
HRESULT ControlWindow(const ControlState& state, HWND* window) {
    if (!window) return E_POINTER;
    *window = state.window;
    return state.window ? S_OK : E_FAIL;
}

} // namespace

STDMETHODIMP InPlaceObject::GetWindow(HWND* window) { return ControlWindow(state_, window); }

// The leading :: is needed: the bare name would find this method, which takes no arguments.
STDMETHODIMP InPlaceObject::InPlaceDeactivate() { return ::InPlaceDeactivate(state_); }

STDMETHODIMP InPlaceObject::UIDeactivate() { return ::UIDeactivate(state_); }

STDMETHODIMP InPlaceObject::SetObjectRects(LPCRECT position, LPCRECT) {
    if (!position) return E_POINTER;
    // Only the position is used; the clip rectangle is ignored.
    MoveControl(state_, *position);
    return S_OK;
}

STDMETHODIMP InPlaceObject::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) {
    if (result) *result = 0;
    return S_FALSE;
}

STDMETHODIMP InPlaceObject::GetDropTarget(IDropTarget** target) {
    if (target) *target = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP InPlaceActiveObject::GetWindow(HWND* window) { return ControlWindow(state_, window); }
