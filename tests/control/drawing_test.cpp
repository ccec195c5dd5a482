// The placeholder picture: a rectangle over the bounds and the text centred on its middle,
// drawn through IViewObject::Draw into a memory device context and into a metafile.
#include <gtest/gtest.h>

#include "tests/control/control_harness.h"

namespace {

// Draws the control's picture into two kinds of device context and checks the result from outside:
// as pixels of a 32-bit memory bitmap, and as the records of an enhanced metafile. The fixture
// creates the control through its install object and asks it for IViewObject. Both picture tests
// go through the Draw helper, which fixes the arguments apart from the device context and the
// bounds. CollectRecord then condenses the metafile's records into a DrawingRecords for
// comparison. The last test calls the interface directly, because the helper's reference parameter
// cannot express null bounds.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        control = install.CreateControl();
        control->QueryInterface(IID_IViewObject, view.PutVoid());
    }
    HRESULT Draw(HDC dc, const RECTL& bounds) {
        return view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0);
    }

    // Members are destroyed in reverse order, so both interface pointers are released before
    // install and ole go away. Keep this order when adding members.
    OleScope ole;
    ControlInstall install;
    ComPtr<ITunariX> control;
    ComPtr<IViewObject> view;
};

TEST_F(DrawingTest, MemoryPictureHasTheFrameAndTheTextBaselineCentredAt100By50) {
    constexpr int kWidth = 200, kHeight = 100;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, bitmap);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, kWidth, kHeight};
    // Grey differs from the black frame and the white fill, so a pixel the control leaves
    // unpainted fails the checks below.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));

    ASSERT_EQ(S_OK, Draw(dc, {0, 0, kWidth, kHeight}));
    // GDI may batch drawing calls, so they are flushed before the bitmap's memory is read
    // directly.
    GdiFlush();
    // Rows are 200 four-byte pixels without padding, so (5, 5) is element 1005. The mask drops the
    // unused high byte.
    auto pixel = [&](int x, int y) { return static_cast<const DWORD*>(bits)[y * kWidth + x] & 0xFFFFFF; };
    EXPECT_EQ(0u, pixel(0, 50));           // the frame, in the default black pen
    EXPECT_EQ(0u, pixel(kWidth - 1, 50));
    EXPECT_EQ(0u, pixel(100, 0));
    EXPECT_EQ(0u, pixel(100, kHeight - 1));
    EXPECT_EQ(0xFFFFFFu, pixel(5, 5));     // filled with the default white brush

    // The box starts inside out: if no text pixel is found, right stays -1, below left. The scan
    // skips a two-pixel border so that the frame does not count as text.
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = 2; y < kHeight - 2; ++y) {
        for (int x = 2; x < kWidth - 2; ++x) {
            if (pixel(x, y) == 0xFFFFFFu) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, left) << "no text drawn";
    EXPECT_NEAR(100, (left + right) / 2, 3) << "text from x=" << left << " to " << right;
    EXPECT_EQ(49, bottom) << "no character of the text descends below its baseline at y=50";
    EXPECT_LT(top, 49);

    // The bitmap has to be deselected first, since GDI does not delete one that is still selected
    // into a device context.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

struct DrawingRecords {
    bool rectangle = false;
    RECTL rectangleBox = {};
    DWORD textAlign = 0;
    POINTL textReference = {-1, -1};
    DWORD textCharacters = 0;
};

// Runs once per metafile record, with the DrawingRecords passed through the LPARAM. A later record
// of the same kind overwrites an earlier one, and the nonzero result keeps the enumeration going.
int CALLBACK CollectRecord(HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) {
    auto* records = reinterpret_cast<DrawingRecords*>(data);
    switch (record->iType) {
    case EMR_RECTANGLE:
        records->rectangle = true;
        records->rectangleBox = reinterpret_cast<const EMRRECTANGLE*>(record)->rclBox;
        break;
    case EMR_SETTEXTALIGN:
        records->textAlign = reinterpret_cast<const EMRSETTEXTALIGN*>(record)->iMode;
        break;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: {
        // The ANSI and wide records share one layout, so a single cast serves both.
        const auto* text = reinterpret_cast<const EMREXTTEXTOUTA*>(record);
        records->textReference = text->emrtext.ptlReference;
        records->textCharacters = text->emrtext.nChars;
        break;
    }
    default:
        break;
    }
    return 1;
}

TEST_F(DrawingTest, MetafileRecordsRectangleAlignmentAndTextPoint) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dc);
    ASSERT_EQ(S_OK, Draw(dc, {10, 20, 211, 121}));
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    DrawingRecords records;
    EnumEnhMetaFile(nullptr, metafile, CollectRecord, &records, nullptr);
    DeleteEnhMetaFile(metafile);

    EXPECT_TRUE(records.rectangle);
    EXPECT_EQ(10, records.rectangleBox.left);
    EXPECT_EQ(20, records.rectangleBox.top);
    EXPECT_EQ(static_cast<DWORD>(TA_CENTER | TA_BASELINE), records.textAlign);
    EXPECT_EQ(110, records.textReference.x); // (10 + 211) / 2, truncated
    EXPECT_EQ(70, records.textReference.y);  // (20 + 121) / 2, truncated
    EXPECT_EQ(24u, records.textCharacters);
}

TEST_F(DrawingTest, DrawWithoutBoundsOutsideWindowlessActivationIsRejected) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(E_INVALIDARG, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, nullptr, nullptr,
                                       nullptr, 0));
    DeleteDC(dc);
}

} // namespace
