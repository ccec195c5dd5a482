// IQuickActivate: the container hands over its site and sinks in one call; the control
// connects them and reports its misc status and view status.
#pragma once

#include "control/control_state.h"

class QuickActivation : public IQuickActivate {
public:
    explicit QuickActivation(ControlState& state) : state_(state) {}

    STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override;
    STDMETHODIMP SetContentExtent(LPSIZEL size) override;
    STDMETHODIMP GetContentExtent(LPSIZEL size) override;

protected:
    ~QuickActivation() = default;

private:
    ControlState& state_;
};
