// IConnectionPointContainer over the control's two connection points, enumerated in map
// order: property notifications first, then the event interface.
#pragma once

#include <ocidl.h>

#include "control/connection_point.h"

class ConnectionPointContainer : public IConnectionPointContainer {
public:
    explicit ConnectionPointContainer(REFIID eventIid) : propertyNotify_(*this, IID_IPropertyNotifySink), events_(*this, eventIid) {}

    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override;
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

protected:
    ~ConnectionPointContainer() = default;
    ConnectionPoint& EventPoint() { return events_; }
    void DisconnectAllSinks();

private:
    ConnectionPoint propertyNotify_;
    ConnectionPoint events_;
};
