/*
 * Connects a test's sink to a control's event source and turns each fired event into a record the
 * test can compare. ConnectEvents finds the connection point through EventPoint and advises the
 * sink, and DisconnectEvents needs the cookie it returned. In between, the control calls Invoke,
 * which checks the form of the call, unpacks the arguments, leaves a text in the result, hands the
 * event to Keep and last runs onEvent. Keep fills the sink's own lists and the journal, which
 * several sinks may share to show their relative order.
 */
#include "tests/support/com_test_support.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "control/com_ptr.h"

namespace testing_support {

std::wstring Wide(const std::string& text) {
    int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], size);
    // The -1 length makes the count include the ending NUL, so "abc" gives size 4 and is cut back
    // to 3 characters here.
    wide.resize(size - 1);
    return wide;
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

STDMETHODIMP RecordingSink::Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT* argError) {
    if (GetCurrentThreadId() != thread_) ++offThread_;
    const UINT expectedArguments = id == 2 ? 2 : 1;
    if (riid != IID_NULL || locale != 1024 || flags != DISPATCH_METHOD || !params || params->cNamedArgs != 0 ||
        params->rgdispidNamedArgs || params->cArgs != expectedArguments || !result || V_VT(result) != VT_EMPTY ||
        exception || argError) {
        malformedCall = true;
    }
    HeardEvent event{id, {}};
    // COM passes arguments last first, so walking rgvarg from the end restores call order: with
    // cArgs 2 it reads index 1, then 0.
    for (UINT argument = params ? params->cArgs : 0; argument-- > 0;) {
        if (V_VT(&params->rgvarg[argument]) != VT_I4) malformedCall = true;
        event.arguments.push_back(V_I4(&params->rgvarg[argument]));
    }
    if (id == 1 && event.arguments.size() != 1) {
        ADD_FAILURE() << "TunariMsgEvent with " << event.arguments.size() << " arguments";
    }
    if (result) {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(L"left by the sink");
    }
    // Recording comes before onEvent, so a handler that fires further events finds this one
    // already in the lists.
    if (keepEvents_) Keep(event);
    if (onEvent) onEvent(event);
    return resultToReturn;
}

void RecordingSink::Keep(const HeardEvent& event) {
    heard_.push_back(event);
    if (event.id == 1 && event.arguments.size() == 1) msgEvents_.push_back(event.arguments[0]);
    if (journal_) {
        // Builds one journal line, such as "a:2(5,7)" for sink "a", dispid 2 and arguments 5 and
        // 7.
        std::string line = name_ + ":" + std::to_string(event.id) + "(";
        for (size_t i = 0; i < event.arguments.size(); ++i) {
            line += (i ? "," : "") + std::to_string(event.arguments[i]);
        }
        journal_->push_back(line + ")");
    }
}

namespace {

ComPtr<IConnectionPoint> EventPoint(IUnknown* control) {
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    // The second call runs only when the first succeeded, so container is set by the time it is
    // used.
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

} // namespace testing_support
