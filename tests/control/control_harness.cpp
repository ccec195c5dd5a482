/*
 * Sets up a folder with a copy of the control's DLL and, on request, decoder copies under Plugins,
 * then calls the DLL's exports directly. CreateControl builds on Factory, and Factory on
 * GetClassObject, which reaches the DLL through Module; that loads it on the first call. All
 * loaded modules sit in held_, and module_ remembers which handle there is the DLL's. After Unload
 * it is null, so the next call loads the DLL afresh.
 */
#include "tests/control/control_harness.h"

#include <algorithm>
#include <stdexcept>

using namespace testing_support;

ControlInstall::ControlInstall() {
    folder_.MakeDir("Plugins");
    CopyFileTo(BuiltFile("TunariX.DLL"), DllPath());
}

TestDecoderState* ControlInstall::AddTestDecoder(const std::string& fileName) {
    std::string path = folder_ / ("Plugins\\" + fileName);
    CopyFileTo(BuiltFile("tunari_test_decoder.dll"), path);
    held_.emplace_back(path);
    // The state lies inside the decoder module, so the pointer is good only while the entry in
    // held_ keeps that module loaded.
    return ExportedPointer<TestDecoderState>(held_.back().Handle(), TEST_DECODER_STATE_EXPORT);
}

HMODULE ControlInstall::Module() {
    if (!module_) {
        held_.emplace_back(DllPath());
        module_ = held_.back().Handle();
    }
    return module_;
}

void ControlInstall::Unload() {
    if (!module_) return;
    // Found by handle, since decoders may have been added before or after the DLL, and they must
    // stay loaded.
    held_.erase(std::find_if(held_.begin(), held_.end(),
                             [this](const LoadedModule& held) { return held.Handle() == module_; }));
    module_ = nullptr;
}

HRESULT ControlInstall::GetClassObject(REFCLSID classId, REFIID iid, void** out) {
    using Function = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    auto function = reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(GetProcAddress(Module(), "DllGetClassObject")));
    return function(classId, iid, out);
}

HRESULT ControlInstall::CanUnloadNow() {
    using Function = HRESULT(WINAPI*)();
    auto function =
        reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(Module(), "DllCanUnloadNow")));
    return function();
}

ComPtr<IClassFactory> ControlInstall::Factory() {
    ComPtr<IClassFactory> factory;
    if (FAILED(GetClassObject(CLSID_ITunariActiveX, IID_IClassFactory, factory.PutVoid()))) {
        throw std::runtime_error("no class object");
    }
    return factory;
}

ComPtr<ITunariX> ControlInstall::CreateControl() {
    ComPtr<ITunariX> control;
    if (FAILED(Factory()->CreateInstance(nullptr, IID_ITunariX, control.PutVoid()))) {
        throw std::runtime_error("no control");
    }
    return control;
}
