// What the control's tests share: an installation folder (a copy of TunariX.DLL with a
// Plugins folder beside it, loaded by full path), and the COM helpers of
// tests/support/com_test_support.h (an event sink that records what it hears, small VARIANT
// and BSTR owners) under their plain names.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <string>
#include <vector>

#include "control/TunariX.h"
#include "control/com_ptr.h"
#include "tests/support/modules/test_modules.h"
#include "tests/support/com_test_support.h"
#include "tests/support/test_support.h"

class ControlInstall {
public:
    ControlInstall();
    ControlInstall(const ControlInstall&) = delete;
    ControlInstall& operator=(const ControlInstall&) = delete;

    // Copies the test decoder into Plugins as fileName; its state is set before Initialize.
    TestDecoderState* AddTestDecoder(const std::string& fileName);
    std::string DllPath() const { return folder_ / "TunariX.DLL"; }
    const testing_support::TempDir& Folder() const { return folder_; }

    // The DLL's exports, the DLL loaded on first use.
    HRESULT GetClassObject(REFCLSID classId, REFIID iid, void** out);
    HRESULT CanUnloadNow();
    ComPtr<IClassFactory> Factory();
    ComPtr<ITunariX> CreateControl();
    // Frees the test's handle of the DLL, so that it unloads; the next call loads it again.
    void Unload();

private:
    HMODULE Module();

    testing_support::TempDir folder_;
    HMODULE module_ = nullptr; // the DLL, one of held_
    std::vector<testing_support::LoadedModule> held_;
};

using testing_support::Bstr;
using testing_support::ConnectEvents;
using testing_support::DisconnectEvents;
using testing_support::HeardEvent;
using testing_support::RecordingSink;
using testing_support::Variant;
using testing_support::Wide;

// Initialises OLE on the test's thread for the test's life.
class OleScope {
public:
    OleScope() { OleInitialize(nullptr); }
    ~OleScope() { OleUninitialize(); }
};
