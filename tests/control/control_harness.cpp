#include "tests/control/control_harness.h"

#include <algorithm>
#include <stdexcept>

using namespace testing_support;

ControlInstall::ControlInstall() {
    folder_.MakeDir("Plugins");
    CopyFileTo(BuiltFile("TunariX.DLL"), DllPath());
}

ControlInstall::~ControlInstall() {
    for (HMODULE module : held_) FreeLibrary(module);
}

TestDecoderState* ControlInstall::AddTestDecoder(const std::string& fileName) {
    std::string path = folder_ / ("Plugins\\" + fileName);
    CopyFileTo(BuiltFile("tunari_test_decoder.dll"), path);
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) throw std::runtime_error("cannot load " + path);
    held_.push_back(module);
    using Getter = TestDecoderState*(TUNARI_CALL*)(void);
    auto getter = reinterpret_cast<Getter>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, TEST_DECODER_STATE_EXPORT)));
    if (!getter) throw std::runtime_error("test decoder without state export");
    return getter();
}

HMODULE ControlInstall::Module() {
    if (!module_) {
        module_ = LoadLibraryA(DllPath().c_str());
        if (!module_) throw std::runtime_error("cannot load " + DllPath());
        held_.push_back(module_);
    }
    return module_;
}

void ControlInstall::Unload() {
    if (!module_) return;
    FreeLibrary(module_);
    held_.erase(std::find(held_.begin(), held_.end(), module_));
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

STDMETHODIMP RecordingSink::QueryInterface(REFIID iid, void** out) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID__ITunariXEvents)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP RecordingSink::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}

STDMETHODIMP RecordingSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    HeardEvent event{id, {}};
    for (UINT argument = params->cArgs; argument-- > 0;) event.arguments.push_back(V_I4(&params->rgvarg[argument]));
    heard_.push_back(event);
    if (journal_) {
        std::string line = name_ + ":" + std::to_string(id) + "(";
        for (size_t i = 0; i < event.arguments.size(); ++i) {
            line += (i ? "," : "") + std::to_string(event.arguments[i]);
        }
        journal_->push_back(line + ")");
    }
    return S_OK;
}

std::vector<LONG> RecordingSink::MsgEvents() const {
    std::vector<LONG> codes;
    for (const HeardEvent& event : heard_) {
        if (event.id == 1) codes.push_back(event.arguments.at(0));
    }
    return codes;
}

namespace {

ComPtr<IConnectionPoint> EventPoint(IUnknown* control) {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (FAILED(control->QueryInterface(IID_IConnectionPointContainer, container.PutVoid())) ||
        FAILED(container->FindConnectionPoint(DIID__ITunariXEvents, point.Put()))) {
        throw std::runtime_error("no event connection point");
    }
    return point;
}

} // namespace

DWORD ConnectEvents(IUnknown* control, IUnknown* sink) {
    DWORD cookie = 0;
    if (FAILED(EventPoint(control)->Advise(sink, &cookie))) throw std::runtime_error("advise failed");
    return cookie;
}

void DisconnectEvents(IUnknown* control, DWORD cookie) { EventPoint(control)->Unadvise(cookie); }

std::wstring Wide(const std::string& text) {
    int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], size);
    wide.resize(size - 1);
    return wide;
}
