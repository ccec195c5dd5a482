// The module's entry point and its four exports.
#include <windows.h>

#include "control/TunariX.h"
#include "control/class_factory.h"
#include "control/control_window.h"
#include "control/module_lock.h"
#include "control/registration.h"
#include "control/type_info_cache.h"
#include "core/engine_state.h"
#include "engine/lifecycle.h"

namespace {

// The module's long file name, as the registry records it.
bool ModulePath(char (&path)[MAX_PATH]) {
    DWORD length = GetModuleFileNameA(gModuleInstance, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char longPath[MAX_PATH];
    DWORD longLength = GetLongPathNameA(path, longPath, MAX_PATH);
    if (longLength > 0 && longLength < MAX_PATH) lstrcpynA(path, longPath, MAX_PATH);
    return true;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        gModuleInstance = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded by FreeLibrary while the process goes on: nothing may keep pointing here.
        // At process end the system tears everything down itself.
        ShutdownEngineForUnload();
        UnregisterControlWindowClass();
        ReleaseSharedClassFactory();
        ReleaseCachedTypeInfo();
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllCanUnloadNow() { return ModuleLockCount() == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID classId, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(classId, CLSID_ITunariActiveX)) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory* factory = SharedClassFactory();
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(iid, out);
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    char path[MAX_PATH];
    if (!ModulePath(path)) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = WriteRegistryTable(path);
    if (FAILED(hr)) return hr;
    return RegisterModuleTypeLib(path);
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    RemoveRegistryTable();
    char path[MAX_PATH];
    if (ModulePath(path)) UnregisterModuleTypeLib(path);
    return S_OK;
}
