// Self-registration through wine's regsvr32, read back key by key. This program runs in a
// wine prefix of its own (in-own-prefix.sh): it registers and unregisters the control.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include <ole2.h>

#include "control/TunariX.h"
#include "tests/support/test_support.h"

using testing_support::CopyFileTo;
using testing_support::BuiltFile;
using testing_support::TempDir;

namespace {

// The ids are spelled out here instead of being taken from the control's header, so a changed id
// in the library makes these tests fail. Both paths are relative to HKEY_CLASSES_ROOT, which the
// helpers below open.
const std::string kClassKey = "CLSID\\{8E41F7C2-35D9-4B6A-9F03-72C6A1D8E4B5}";
const std::string kLibraryKey = "TypeLib\\{5B0D3A21-6C7E-4F19-B2A4-1D93E7C05A61}";

// Runs regsvr32 to its end and returns its exit code, 0 for success. The /s switch suppresses the
// message boxes that would otherwise wait for a click. If the process cannot be started the result
// is 0xFFFFFFFF, so a test that expects 0 fails just as it does for a failed registration.
DWORD RunRegsvr32(const std::string& arguments) {
    std::string command = "regsvr32.exe /s " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcess takes the command line as a writable buffer, hence the string's own characters
    // and not c_str().
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return static_cast<DWORD>(-1);
    }
    // Before the process ends GetExitCodeProcess would report STILL_ACTIVE, and the registry could
    // still be changing while the test reads it.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// Needed beside Values, which returns an empty map both for a missing key and for a key that holds
// no values.
bool KeyExists(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
}

// Every value of a key by name ("" for the default), strings only.
std::map<std::string, std::string> Values(const std::string& key) {
    std::map<std::string, std::string> values;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return values;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // RegEnumValueA overwrites both sizes with the lengths it found, so they are set back to
        // the full buffers on each pass. Otherwise a long name after a short one would not fit and
        // would end the loop early.
        DWORD nameSize = sizeof name;
        BYTE data[1024];
        DWORD dataSize = sizeof data, type = 0;
        if (RegEnumValueA(handle, index, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
        // Another type leaves a marker, so a REG_DWORD (type 4) becomes "(type 4)": it still
        // counts in size() and does not match the expected text.
        values[name] = type == REG_SZ ? std::string(reinterpret_cast<char*>(data)) : "(type " + std::to_string(type) + ")";
    }
    RegCloseKey(handle);
    return values;
}

// Lists the direct children only. The set makes comparisons independent of the enumeration order,
// and a missing key gives an empty set.
std::set<std::string> Subkeys(const std::string& key) {
    std::set<std::string> names;
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return names;
    char name[256];
    for (DWORD index = 0; RegEnumKeyA(handle, index, name, sizeof name) == ERROR_SUCCESS; ++index) names.insert(name);
    RegCloseKey(handle);
    return names;
}

// Opens the key or creates it if it is missing, then plants a value that the registration does not
// know. A null name writes the key's default value. The function returns void because ASSERT_EQ
// requires that.
void SetForeignValue(const std::string& key, const char* name) {
    HKEY handle = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &handle, nullptr));
    // The size counts the terminating null: seven letters and one more make 8.
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("foreign"), 8);
    RegCloseKey(handle);
}

// Gives each test its own copy of the DLL and an unregistered state before and after it, so the
// tests do not depend on their order.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The space and the apostrophe are deliberate test data: the path has to be quoted on the
        // command line and must reach the registry unchanged.
        std::string folder = dir.MakeDir("it's here");
        dll = folder + "\\TunariX.DLL";
        CopyFileTo(BuiltFile("TunariX.DLL"), dll);
        // Clears what an interrupted earlier run may have left. The exit code is ignored here
        // because UnregisteringWhatWasNeverRegisteredSucceeds checks it.
        RunRegsvr32("/u \"" + dll + "\"");
    }
    // The folder object is a member and is destroyed after TearDown, so the DLL is still there for
    // regsvr32 to load.
    void TearDown() override { RunRegsvr32("/u \"" + dll + "\""); }

    TempDir dir;
    std::string dll;
};

using Table = std::map<std::string, std::map<std::string, std::string>>;

TEST_F(RegistryTest, RegisterWritesExactlyTheTableWithThePathAsItIs) {
    ASSERT_EQ(0u, RunRegsvr32("\"" + dll + "\""));
    const std::string none;
    const Table expected = {
        {"TunariX.ITunariActiveX.1", {{"", "ITunariActiveX Class"}}},
        {"TunariX.ITunariActiveX.1\\CLSID", {{"", "{8E41F7C2-35D9-4B6A-9F03-72C6A1D8E4B5}"}}},
        {"TunariX.ITunariActiveX.1\\Insertable", {}},
        {"TunariX.ITunariActiveX", {{"", "ITunariActiveX Class"}}},
        {"TunariX.ITunariActiveX\\CLSID", {{"", "{8E41F7C2-35D9-4B6A-9F03-72C6A1D8E4B5}"}}},
        {"TunariX.ITunariActiveX\\CurVer", {{"", "TunariX.ITunariActiveX.1"}}},
        {kClassKey, {{"", "ITunariActiveX Class"}}},
        {kClassKey + "\\ProgID", {{"", "TunariX.ITunariActiveX.1"}}},
        {kClassKey + "\\VersionIndependentProgID", {{"", "TunariX.ITunariActiveX"}}},
        {kClassKey + "\\Programmable", {}},
        {kClassKey + "\\InprocServer32", {{"", dll}, {"ThreadingModel", "Apartment"}}},
        {kClassKey + "\\Control", {}},
        {kClassKey + "\\Insertable", {}},
        {kClassKey + "\\ToolboxBitmap32", {{"", dll + ", 101"}}},
        {kClassKey + "\\MiscStatus", {{"", "0"}}},
        {kClassKey + "\\MiscStatus\\1", {{"", "132497"}}},
        {kClassKey + "\\TypeLib", {{"", "{5B0D3A21-6C7E-4F19-B2A4-1D93E7C05A61}"}}},
        {kClassKey + "\\Version", {{"", "1.0"}}},
    };
    for (const auto& [key, values] : expected) EXPECT_EQ(values, Values(key)) << key;
    // The table alone cannot prove that Programmable, Control and Insertable exist, since a
    // missing key also reads as an empty map. Comparing the exact set of subkeys proves it and
    // also catches keys that should not be there.
    EXPECT_EQ((std::set<std::string>{"ProgID", "VersionIndependentProgID", "Programmable", "InprocServer32",
                                     "Control", "Insertable", "ToolboxBitmap32", "MiscStatus", "TypeLib", "Version"}),
              Subkeys(kClassKey));
    EXPECT_EQ((std::set<std::string>{"CLSID", "Insertable"}), Subkeys("TunariX.ITunariActiveX.1"));
    EXPECT_EQ((std::set<std::string>{"CLSID", "CurVer"}), Subkeys("TunariX.ITunariActiveX"));

    // The type library is registered under the library id the IDL declares, for the system
    // kind of the bitness built.
    EXPECT_EQ("TunariX 1.0 Type Library", Values(kLibraryKey + "\\1.0")[""]);
    EXPECT_EQ(dll, Values(kLibraryKey + (sizeof(void*) == 8 ? "\\1.0\\0\\win64" : "\\1.0\\0\\win32"))[""]);
    EXPECT_TRUE(KeyExists("Interface\\{5B0D3A2D-6C7E-4F19-B2A4-1D93E7C05A61}"));
}

TEST_F(RegistryTest, RegisteringAgainReplacesTheReplaceKeysAndKeepsOneCopy) {
    ASSERT_EQ(0u, RunRegsvr32("\"" + dll + "\""));
    // If registration merged into the old key instead of replacing it, byHand would survive:
    // Programmable would not be empty and ProgID would hold two values instead of its default
    // alone.
    SetForeignValue(kClassKey + "\\Programmable", "byHand");
    SetForeignValue(kClassKey + "\\ProgID", "byHand"); // under the class key, which is replaced
    SetForeignValue("TunariX.ITunariActiveX\\Foreign", nullptr);
    ASSERT_EQ(0u, RunRegsvr32("\"" + dll + "\""));
    EXPECT_TRUE(Values(kClassKey + "\\Programmable").empty());
    EXPECT_EQ(1u, Values(kClassKey + "\\ProgID").size());
    EXPECT_TRUE(KeyExists("TunariX.ITunariActiveX\\Foreign")); // not a replace key
    // Unregistering keeps a key that has a foreign subkey, so this one must go before TearDown or
    // its parent would stay behind for the next test.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "TunariX.ITunariActiveX\\Foreign");
}

TEST_F(RegistryTest, UnregisterRemovesTheTableButKeepsClsidAndKeysWithForeignSubkeys) {
    ASSERT_EQ(0u, RunRegsvr32("\"" + dll + "\""));
    SetForeignValue("TunariX.ITunariActiveX\\Foreign", nullptr);
    ASSERT_EQ(0u, RunRegsvr32("/u \"" + dll + "\""));

    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists("TunariX.ITunariActiveX.1"));
    EXPECT_TRUE(KeyExists("CLSID"));
    // The parent survives because of Foreign, but its own CLSID and CurVer subkeys must be gone.
    EXPECT_EQ((std::set<std::string>{"Foreign"}), Subkeys("TunariX.ITunariActiveX"));
    EXPECT_FALSE(KeyExists(kLibraryKey + "\\1.0"));
    EXPECT_FALSE(KeyExists("Interface\\{5B0D3A2D-6C7E-4F19-B2A4-1D93E7C05A61}"));
    // RegDeleteKeyA refuses a key that still has subkeys, so the child is deleted before its
    // parent.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "TunariX.ITunariActiveX\\Foreign");
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "TunariX.ITunariActiveX");
}

// Late binding goes through the registered type library, so before registration the
// dispatch members answer the loader's error (direct calls work all the same).
TEST_F(RegistryTest, LateBoundCallsNeedTheRegistration) {
    ASSERT_EQ(S_OK, OleInitialize(nullptr));
    HMODULE module = LoadLibraryA(dll.c_str());
    ASSERT_NE(nullptr, module);
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    // Calling the DLL's entry point directly creates the control without the class key, which
    // CoCreateInstance would need. The cast through a plain function pointer avoids a warning
    // about mismatched function types.
    auto getClassObject = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, getClassObject(CLSID_ITunariActiveX, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    IDispatch* control = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&control)));
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"Play")};
    DISPID id = 0;
    HRESULT unregistered = control->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, unregistered);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(unregistered, control->GetTypeInfo(0, 0, &info));

    // The control created before the registration is asked again, so its earlier failure to load
    // the type library must not be remembered.
    ASSERT_EQ(0u, RunRegsvr32("\"" + dll + "\""));
    EXPECT_EQ(S_OK, control->GetIDsOfNames(IID_NULL, names, 1, 0, &id)); // loaded on this use
    EXPECT_EQ(4, id);
    // The objects' code lives in the DLL, so they are released before it is unloaded, and OLE is
    // closed last.
    control->Release();
    factory->Release();
    FreeLibrary(module);
    OleUninitialize();
}

// SetUp has already unregistered the control, so this second call finds nothing to remove and must
// still return 0.
TEST_F(RegistryTest, UnregisteringWhatWasNeverRegisteredSucceeds) {
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_EQ(0u, RunRegsvr32("/u \"" + dll + "\""));
}

} // namespace
