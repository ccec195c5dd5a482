// Calling the control as a script host does: member names looked up with GetIDsOfNames,
// arguments handed to Invoke as VARIANTs (last first), out parameters as VT_BYREF|VT_VARIANT
// the way VBScript passes a variable; and an event sink that records each event with the
// thread it arrived on and can run a handler (a container's script) inside the call.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "control/com_ptr.h"
#include "tests/support/com_test_support.h"

// One argument of a late-bound call.
struct Arg {
    enum Kind { kText, kNullText, kNumber, kOut } kind;
    std::wstring text;
    LONG number = 0;

    static Arg Text(std::wstring text) { return {kText, std::move(text), 0}; }
    static Arg NullText() { return {kNullText, L"", 0}; }
    static Arg Number(LONG value) { return {kNumber, L"", value}; }
    static Arg Out() { return {kOut, L"", 0}; }
};

// What a late-bound call gave back: Invoke's own result, the error a member raised
// (DISP_E_EXCEPTION carries it), the result VARIANT and the out VARIANTs in argument order.
struct CallResult {
    HRESULT invoke = E_FAIL;
    HRESULT raised = S_OK;
    VARIANT value;
    std::vector<VARIANT> outs;

    CallResult() { VariantInit(&value); }
    ~CallResult();
    CallResult(CallResult&& other) noexcept;
    CallResult(const CallResult&) = delete;
    CallResult& operator=(const CallResult&) = delete;

    // The text of out parameter i (empty when it is not a BSTR).
    std::wstring OutText(size_t i) const;
    LONG Number() const; // the result coerced to VT_I4, or -99999
};

class LateBound {
public:
    explicit LateBound(IDispatch* dispatch) : dispatch_(dispatch) {}

    DISPID IdOf(const wchar_t* member) const;
    CallResult Call(const wchar_t* member, const std::vector<Arg>& args = {}) const;
    CallResult Get(const wchar_t* property) const;
    CallResult Put(const wchar_t* property, LONG value) const;

private:
    CallResult Invoke(const wchar_t* member, WORD flags, const std::vector<Arg>& args, bool put) const;
    ComPtr<IDispatch> dispatch_;
};

// An _ITunariXEvents sink that logs each event as its code (TunariStatus codes are logged as
// they are; the test knows them apart), counts the events that arrived off the thread that
// created it, and runs `handler` inside the call. It must outlive every control it is
// connected to.
class EventLog final : public testing_support::RecordingSink {
public:
    EventLog();

    std::function<void(DISPID id, LONG code, LONG value)> handler;
    bool keepCodes = true; // off for long runs, whose growth must be the engine's own
    std::vector<LONG> msgCodes;
    long long msgEvents = 0;
    long long statusEvents = 0;
    long long events = 0;
    long long offThread = 0;
};

// Dispatches every message queued for this thread now (sent ones are delivered on the way).
void DispatchQueued();
