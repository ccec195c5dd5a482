// What the control's OLE interfaces share: the extent, the container's site and sinks, and
// the in-place state. Each interface base of the control works on this one record.
#pragma once

#include <ocidl.h>
#include <oleidl.h>

#include "control/com_ptr.h"

constexpr LONG kNaturalExtent = 5080; // HIMETRIC, two inches
// The extent a new control reports and saves: 0x13C8, the value of the persisted form that
// existing containers hold for a fresh control (00 03 00 00 C8 13 00 00 C8 13 00 00).
constexpr LONG kInitialExtent = 5064;
constexpr DWORD kViewStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;

struct ControlState {
    IUnknown* identity = nullptr; // the controlling unknown (the outer object when aggregated)
    SIZEL extent = {kInitialExtent, kInitialExtent};
    SIZEL naturalExtent = {kNaturalExtent, kNaturalExtent};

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
    HRESULT (*activateOnClick)(ControlState& state) = nullptr; // what a click on that window does
    RECT position = {};
    LONG freezeCount = 0;
};
