// IOleControl: no mnemonics, ambient changes accepted, FreezeEvents counted. Engine events
// do not consult the freeze count: they are delivered whatever the container froze.
#pragma once

#include "control/control_state.h"

class OleControl : public IOleControl {
public:
    explicit OleControl(ControlState& state) : state_(state) {}

    STDMETHODIMP GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL freeze) override {
        if (freeze) {
            ++state_.freezeCount;
        } else if (state_.freezeCount > 0) {
            --state_.freezeCount;
        }
        return S_OK;
    }

protected:
    ~OleControl() = default;

private:
    ControlState& state_;
};
