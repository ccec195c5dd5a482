// The control's placeholder picture, drawn in design mode (at run time it is invisible).
#pragma once

#include <windows.h>

// A rectangle over bounds and the text "ATL 3.0 : ITunariActiveX" centred on its middle.
HRESULT DrawControl(HDC dc, const RECT& bounds);
