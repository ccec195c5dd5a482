/*
 * Draws with the pen, brush and font currently selected in the device context.
 */
#include "control/draw.h"

HRESULT DrawControl(HDC dc, const RECT& bounds) {
    static const char kText[] = "ATL 3.0 : ITunariActiveX";
    Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    // The length leaves out the terminating null.
    TextOutA(dc, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, kText, sizeof kText - 1);
    return S_OK;
}
