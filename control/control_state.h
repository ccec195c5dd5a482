// What the control's OLE interfaces share: the extent, the container's site and sinks, and
// the in-place state. Each interface base of the control works on this one record.
#pragma once

#include <ocidl.h>
#include <oleidl.h>

#include "control/com_ptr.h"

constexpr LONG kInitialExtent = 5080; // HIMETRIC, two inches
constexpr DWORD kViewStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;

struct ControlState {
    IUnknown* identity = nullptr; // the controlling unknown (the outer object when aggregated)
    SIZEL extent = {kInitialExtent, kInitialExtent};
    SIZEL naturalExtent = {kInitialExtent, kInitialExtent};

    ComPtr<IOleClientSite> clientSite;
    ComPtr<IOleAdviseHolder> oleAdviseHolder;
    ComPtr<IDataAdviseHolder> dataAdviseHolder;
    ComPtr<IAdviseSink> viewAdviseSink;
    DWORD viewAdviseAspects = 0;
    DWORD viewAdviseFlags = 0;

    ComPtr<IOleInPlaceSite> inPlaceSite;
    bool inPlaceActive = false;
    bool uiActive = false;
    bool windowless = false;
    HWND window = nullptr; // the control's own window when activated with one
    RECT position = {};
    LONG freezeCount = 0;
};
