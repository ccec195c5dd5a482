// The two in-place interfaces: IOleInPlaceObjectWindowless (the container deactivates,
// moves and, when windowless, forwards messages) and IOleInPlaceActiveObject (the frame's
// view of the UI-active control).
#pragma once

#include "control/control_state.h"

class InPlaceObject : public IOleInPlaceObjectWindowless {
public:
    explicit InPlaceObject(ControlState& state) : state_(state) {}

    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
    // A windowless control leaves every message to the container's default handling.
    STDMETHODIMP OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT* result) override;
    STDMETHODIMP GetDropTarget(IDropTarget** target) override;

protected:
    ~InPlaceObject() = default;

private:
    ControlState& state_;
};

class InPlaceActiveObject : public IOleInPlaceActiveObject {
public:
    explicit InPlaceActiveObject(ControlState& state) : state_(state) {}

    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

protected:
    ~InPlaceActiveObject() = default;

private:
    ControlState& state_;
};
