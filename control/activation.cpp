/*
 * Moves a control between inactive, in-place active and UI active, and tells the container about
 * each change. InPlaceActivate climbs as far as the verb asks, while InPlaceDeactivate drops the
 * UI state first and then the in-place state. The flags inPlaceActive and uiActive in ControlState
 * keep a step from running twice. The in-place site is connected on the way up and released on the
 * way down.
 */
#include "control/activation.h"

#include "control/control_window.h"

namespace {

// The frame and document window the site names, with the control's place in them.
struct WindowContext {
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> uiWindow;
    RECT position = {};
    RECT clip = {};
    // Stays a failure when there is no site, so a caller does not take the empty rectangles for a
    // real position.
    HRESULT result = E_FAIL;

    explicit WindowContext(IOleInPlaceSite* site) {
        OLEINPLACEFRAMEINFO frameInfo = {};
        frameInfo.cb = sizeof frameInfo;
        if (site) result = site->GetWindowContext(frame.Put(), uiWindow.Put(), &position, &clip, &frameInfo);
    }

    void SetActiveObject(IOleInPlaceActiveObject* object) {
        // Either pointer may be null: a container without a separate document window supplies only
        // the frame.
        if (uiWindow) uiWindow->SetActiveObject(object, nullptr);
        if (frame) frame->SetActiveObject(object, nullptr);
    }
};

// The site the control activates against: windowless when the container allows it.
HRESULT ConnectInPlaceSite(ControlState& state) {
    ComPtr<IOleInPlaceSiteWindowless> windowlessSite;
    if (SUCCEEDED(state.clientSite.QueryTo(IID_IOleInPlaceSiteWindowless, windowlessSite))) {
        state.inPlaceSite = ComPtr<IOleInPlaceSite>(windowlessSite.Get());
        // Compared with S_OK because a refusal is S_FALSE, which SUCCEEDED would accept.
        state.windowless = windowlessSite->CanWindowlessActivate() == S_OK;
        return S_OK;
    }
    state.windowless = false;
    return state.clientSite.QueryTo(IID_IOleInPlaceSite, state.inPlaceSite);
}

HRESULT UIActivateOnClick(ControlState& state) { return InPlaceActivate(state, OLEIVERB_UIACTIVATE); }

// Only the extended interface can carry the windowless flag; a plain site gets the basic notice.
HRESULT NotifyInPlaceActivation(ControlState& state) {
    ComPtr<IOleInPlaceSiteEx> siteEx;
    if (SUCCEEDED(state.inPlaceSite.QueryTo(IID_IOleInPlaceSiteEx, siteEx))) {
        BOOL noRedraw = FALSE;
        return siteEx->OnInPlaceActivateEx(&noRedraw, state.windowless ? ACTIVATE_WINDOWLESS : 0);
    }
    return state.inPlaceSite->OnInPlaceActivate();
}

HRESULT BecomeInPlaceActive(ControlState& state) {
    HRESULT hr = ConnectInPlaceSite(state);
    if (FAILED(hr)) return hr;
    if (state.inPlaceSite->CanInPlaceActivate() != S_OK) {
        // Dropping the site lets a later attempt connect afresh.
        state.inPlaceSite.Reset();
        return E_FAIL;
    }
    hr = NotifyInPlaceActivation(state);
    if (FAILED(hr)) {
        state.inPlaceSite.Reset();
        return hr;
    }
    // Set only after the container accepted the notice, so InPlaceDeactivate sends its counterpart
    // only when one is due.
    state.inPlaceActive = true;

    WindowContext context(state.inPlaceSite.Get());
    if (SUCCEEDED(context.result)) state.position = context.position;
    if (state.windowless) return S_OK;

    HWND parent = nullptr;
    state.inPlaceSite->GetWindow(&parent);
    if (!CreateControlWindow(state, parent, state.position, UIActivateOnClick)) return E_FAIL;
    return S_OK;
}

HRESULT BecomeUIActive(ControlState& state) {
    if (state.uiActive) return S_OK;
    // Set before the calls out, since SetFocus and the site can re-enter; a nested request then
    // returns at the check above.
    state.uiActive = true;
    state.inPlaceSite->OnUIActivate();
    if (state.window) SetFocus(state.window);

    ComPtr<IOleInPlaceActiveObject> activeObject;
    state.identity->QueryInterface(IID_IOleInPlaceActiveObject, activeObject.PutVoid());
    WindowContext context(state.inPlaceSite.Get());
    context.SetActiveObject(activeObject.Get());
    // Null means the control wants no border space for tools of its own.
    if (context.frame) context.frame->SetBorderSpace(nullptr);
    if (context.uiWindow) context.uiWindow->SetBorderSpace(nullptr);
    return S_OK;
}

} // namespace

HRESULT InPlaceActivate(ControlState& state, LONG verb) {
    // With no client site there is nothing to activate against, so this succeeds and changes no
    // state.
    if (!state.clientSite) return S_OK;
    if (!state.inPlaceActive) {
        HRESULT hr = BecomeInPlaceActive(state);
        if (FAILED(hr)) return hr;
    }
    if (verb == OLEIVERB_SHOW) state.clientSite->ShowObject();
    if (verb == OLEIVERB_PRIMARY || verb == OLEIVERB_UIACTIVATE) return BecomeUIActive(state);
    return S_OK;
}

HRESULT UIDeactivate(ControlState& state) {
    if (!state.uiActive) return S_OK;
    state.uiActive = false;
    // The container must let go of the active object before it hears that the UI state ended.
    WindowContext(state.inPlaceSite.Get()).SetActiveObject(nullptr);
    if (state.inPlaceSite) state.inPlaceSite->OnUIDeactivate(FALSE);
    return S_OK;
}

HRESULT InPlaceDeactivate(ControlState& state) {
    if (!state.inPlaceActive) return S_OK;
    UIDeactivate(state);
    state.inPlaceActive = false;
    DestroyControlWindow(state);
    ComPtr<IOleInPlaceSiteEx> siteEx;
    if (SUCCEEDED(state.inPlaceSite.QueryTo(IID_IOleInPlaceSiteEx, siteEx))) {
        // TRUE tells the container that it need not redraw.
        siteEx->OnInPlaceDeactivateEx(TRUE);
    } else if (state.inPlaceSite) {
        state.inPlaceSite->OnInPlaceDeactivate();
    }
    state.inPlaceSite.Reset();
    state.windowless = false;
    return S_OK;
}

void MoveControl(ControlState& state, const RECT& position) {
    state.position = position;
    if (state.window) {
        // Edges become a size: left 10 and right 110 give width 100. A windowless control only
        // stores the rectangle.
        SetWindowPos(state.window, nullptr, position.left, position.top, position.right - position.left,
                     position.bottom - position.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void SendViewChange(ControlState& state) {
    if (state.viewAdviseSink) state.viewAdviseSink->OnViewChange(DVASPECT_CONTENT, -1);
}
