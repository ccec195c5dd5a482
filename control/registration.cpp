#include "control/registration.h"

#include <oleauto.h>

#include <cstring>
#include <string>

#include "control/TunariX.h"
#include "control/com_ptr.h"
#include "core/owned_handle.h"
#include "core/wide_text.h"

namespace {

// Replace deletes the key with its whole subtree before it is written anew. Keep exempts the key
// from removal. None does neither: the key is created or opened, and removed later if it has no
// subkeys.
enum class Mark { None, Replace, Keep };

// One key under HKEY_CLASSES_ROOT. "%CLSID%", "%LIBID%" and "%MODULE%" are replaced by the
// class id, the library id and the module path; a null value is not written.
struct RegistryRow {
    const char* key;
    const char* defaultValue;
    Mark mark = Mark::None;
    const char* valueName = nullptr;
    const char* valueData = nullptr;
};

// Order matters in both directions. The Replace row for the class key wipes everything below it,
// so it must stand before the rows that fill its subkeys. Removal needs each parent above its
// children. The bare "CLSID" row is Keep because all registered classes share that key.
const RegistryRow kTable[] = {
    {"TunariX.ITunariActiveX.1", "ITunariActiveX Class"},
    {"TunariX.ITunariActiveX.1\\CLSID", "%CLSID%"},
    {"TunariX.ITunariActiveX.1\\Insertable", nullptr},
    {"TunariX.ITunariActiveX", "ITunariActiveX Class"},
    {"TunariX.ITunariActiveX\\CLSID", "%CLSID%"},
    {"TunariX.ITunariActiveX\\CurVer", "TunariX.ITunariActiveX.1"},
    {"CLSID", nullptr, Mark::Keep},
    {"CLSID\\%CLSID%", "ITunariActiveX Class", Mark::Replace},
    {"CLSID\\%CLSID%\\ProgID", "TunariX.ITunariActiveX.1"},
    {"CLSID\\%CLSID%\\VersionIndependentProgID", "TunariX.ITunariActiveX"},
    {"CLSID\\%CLSID%\\Programmable", nullptr, Mark::Replace},
    {"CLSID\\%CLSID%\\InprocServer32", "%MODULE%", Mark::None, "ThreadingModel", "Apartment"},
    {"CLSID\\%CLSID%\\Control", nullptr, Mark::Replace},
    {"CLSID\\%CLSID%\\Insertable", nullptr, Mark::Replace},
    {"CLSID\\%CLSID%\\ToolboxBitmap32", "%MODULE%, 101", Mark::Replace},
    {"CLSID\\%CLSID%\\MiscStatus", "0"},
    {"CLSID\\%CLSID%\\MiscStatus\\1", "132497"},
    {"CLSID\\%CLSID%\\TypeLib", "%LIBID%"},
    {"CLSID\\%CLSID%\\Version", "1.0"},
};

// The braced text form takes 38 characters and a terminator, so 40 is enough for both buffers.
std::string GuidText(REFGUID guid) {
    wchar_t wide[40] = {};
    StringFromGUID2(guid, wide, 40);
    char text[40] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

// The registry receives the path as it stands: there is no script syntax to escape for.
std::string Expand(const char* pattern, const char* modulePath) {
    const struct {
        const char* name;
        std::string value;
    } variables[] = {{"%CLSID%", GuidText(CLSID_ITunariActiveX)},
                     {"%LIBID%", GuidText(LIBID_TunariXLib)},
                     {"%MODULE%", modulePath}};
    std::string text = pattern;
    for (const auto& variable : variables) {
        // The search resumes behind the inserted value, so a value containing its own placeholder
        // cannot loop forever. The module path comes last in the list, so placeholder-like text
        // inside it is not expanded either. Example: "%MODULE%, 101" with C:\App\a.ocx gives
        // "C:\App\a.ocx, 101".
        for (size_t at = text.find(variable.name); at != std::string::npos;
             at = text.find(variable.name, at + variable.value.size())) {
            text.replace(at, std::char_traits<char>::length(variable.name), variable.value);
        }
    }
    return text;
}

// A null name sets the key's default value. The stored size counts the terminating null, as REG_SZ
// data requires.
LONG SetString(HKEY key, const char* name, const std::string& value) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
}

LONG WriteRow(const RegistryRow& row, const char* modulePath) {
    std::string keyName = Expand(row.key, modulePath);
    // The result is ignored because on a first registration there is no key to delete.
    if (row.mark == Mark::Replace) RegDeleteTreeA(HKEY_CLASSES_ROOT, keyName.c_str());
    OwnedKey key;
    LONG error = RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                 key.Put(), nullptr);
    if (error != ERROR_SUCCESS) return error;
    if (row.defaultValue) error = SetString(key.Get(), nullptr, Expand(row.defaultValue, modulePath));
    // Written only if the default value succeeded, so the first error is the one returned. Unlike
    // the default value, valueData is not expanded.
    if (error == ERROR_SUCCESS && row.valueName) error = SetString(key.Get(), row.valueName, row.valueData);
    return error;
}

void RemoveRow(const RegistryRow& row) {
    if (row.mark == Mark::Keep) return;
    // An empty module path will do, since no key name in the table contains %MODULE%.
    std::string keyName = Expand(row.key, "");
    OwnedKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_READ | KEY_WRITE, key.Put()) != ERROR_SUCCESS) return;
    if (row.valueName) RegDeleteValueA(key.Get(), row.valueName);
    DWORD subkeys = 0;
    LONG error = RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    key.Reset(); // closed before the key is deleted
    // A key that still has subkeys stays, which protects entries that this table did not create.
    if (error == ERROR_SUCCESS && subkeys == 0) RegDeleteKeyA(HKEY_CLASSES_ROOT, keyName.c_str());
}

// The library from the module's resource, or else from the ".tlb" file beside it.
HRESULT LoadModuleTypeLib(const char* modulePath, std::wstring& loadedFrom, ComPtr<ITypeLib>& library) {
    // loadedFrom is set before each attempt, so on success it names the file that really held the
    // library. For C:\App\a.ocx the second attempt is C:\App\a.tlb.
    loadedFrom = WideFromAnsi(modulePath);
    if (SUCCEEDED(LoadTypeLib(loadedFrom.c_str(), library.Put()))) return S_OK;
    std::string tlbPath = modulePath;
    size_t dot = tlbPath.rfind('.');
    tlbPath = (dot == std::string::npos ? tlbPath : tlbPath.substr(0, dot)) + ".tlb";
    loadedFrom = WideFromAnsi(tlbPath.c_str());
    return LoadTypeLib(loadedFrom.c_str(), library.Put());
}

// On a 64-bit system the 32-bit and the 64-bit control are registered side by side: each
// bitness has a view of CLSID of its own, while the program ids are one key for both.
// True when the class is served in the other view, so that the program ids must stay.
bool OtherBitnessServesTheClass() {
#ifdef _WIN64
    const REGSAM otherView = KEY_WOW64_32KEY;
#else
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return false;
    const REGSAM otherView = KEY_WOW64_64KEY;
#endif
    OwnedKey server;
    return RegOpenKeyExA(HKEY_CLASSES_ROOT, Expand("CLSID\\%CLSID%\\InprocServer32", "").c_str(), 0,
                         KEY_READ | otherView, server.Put()) == ERROR_SUCCESS;
}

bool IsProgramIdRow(const RegistryRow& row) {
    return std::strncmp(row.key, "CLSID", 5) != 0;
}

using UnRegisterTypeLibFunction = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);

} // namespace

HRESULT WriteRegistryTable(const char* modulePath) {
    for (const RegistryRow& row : kTable) {
        LONG error = WriteRow(row, modulePath);
        if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    }
    return S_OK;
}

void RemoveRegistryTable() {
    const bool programIdsStay = OtherBitnessServesTheClass();
    for (size_t row = sizeof kTable / sizeof kTable[0]; row-- > 0;) {
        if (!(programIdsStay && IsProgramIdRow(kTable[row]))) RemoveRow(kTable[row]);
    }
}

HRESULT RegisterModuleTypeLib(const char* modulePath) {
    std::wstring path;
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadModuleTypeLib(modulePath, path, library);
    if (FAILED(hr)) return hr;
    // The folder keeps its final separator: C:\App\a.ocx gives C:\App\. With no separator, npos +
    // 1 wraps to 0 and the folder is empty.
    std::wstring helpFolder = path.substr(0, path.find_last_of(L"\\/:") + 1);
    return RegisterTypeLib(library.Get(), &path[0], &helpFolder[0]);
}

void UnregisterModuleTypeLib(const char* modulePath) {
    std::wstring path;
    ComPtr<ITypeLib> library;
    if (FAILED(LoadModuleTypeLib(modulePath, path, library))) return;
    TLIBATTR* attributes = nullptr;
    // The attributes belong to the library and must go back through ReleaseTLibAttr, so the steps
    // below fall through to it instead of returning early.
    if (FAILED(library->GetLibAttr(&attributes))) return;
    // From the system folder only: a planted oleaut32.dll beside the host must not win.
    char systemFolder[MAX_PATH] = {};
    // A result of 0 means failure, and one of MAX_PATH or more means the buffer was too small; in
    // both cases the unregistration is skipped.
    UINT length = GetSystemDirectoryA(systemFolder, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::string oleaut = std::string(systemFolder) + "\\oleaut32.dll";
        OwnedModule module(LoadLibraryA(oleaut.c_str()));
        if (module.Valid()) {
            auto unregister = reinterpret_cast<UnRegisterTypeLibFunction>(
                reinterpret_cast<void*>(GetProcAddress(module.Get(), "UnRegisterTypeLib")));
            if (unregister) {
                unregister(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                           attributes->syskind);
            }
        }
    }
    library->ReleaseTLibAttr(attributes);
}
