/*
 * Finds the control's connection points by interface id or lists them, and drops the sinks of both
 * together.
 */
#include "control/connection_point_container.h"

#include "control/com_enumerator.h"

STDMETHODIMP ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (!points) return E_POINTER;
    *points = nullptr;
    // Plain pointers are enough here: the enumerator takes its own references, which the points
    // pass on to this container.
    std::vector<IConnectionPoint*> items = {&propertyNotify_, &events_};
    return ConnectionPointEnumerator::Create(this, items, 0, points);
}

STDMETHODIMP ConnectionPointContainer::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    for (ConnectionPoint* candidate : {&propertyNotify_, &events_}) {
        if (IsEqualIID(iid, candidate->Iid())) return CopyOut<IConnectionPoint>(candidate, point);
    }
    return CONNECT_E_NOCONNECTION;
}

void ConnectionPointContainer::DisconnectAllSinks() {
    propertyNotify_.DisconnectAll();
    events_.DisconnectAll();
}
