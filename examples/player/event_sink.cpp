/*
 * Turns the control's event calls into PlayerEvent records, each queued until Take removes it and
 * also handed at once to the arrived callback.
 */
#include "examples/player/event_sink.h"

#include "examples/common/late_bound.h"

bool EventSink::Take(PlayerEvent& event) {
    if (events_.empty()) return false;
    event = events_.front();
    events_.pop_front();
    return true;
}

void EventSink::Record(PlayerEvent event) {
    events_.push_back(event);
    // Called after the push, so events fired by calls the callback makes queue up behind this one.
    if (arrived_) arrived_(event);
}

// dispid 1: TunariMsgEvent(msgId); dispid 2: TunariStatus(msgId, comp), arguments last first.
STDMETHODIMP EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO*, UINT*) {
    if (result) VariantInit(result);
    if (!params) return E_INVALIDARG;
    if (id == 1 && params->cArgs == 1) {
        long code = VariantToLong(params->rgvarg[0]);
        bool startReport = code == 4 || (code >= 100 && code <= 104);
        // Code 102 carries the current entry's name, code 2 an empty string.
        Record({false, code, 0, startReport && current_ ? current_() : std::string()});
        return S_OK;
    }
    if (id == 2 && params->cArgs == 2) {
        // TunariStatus(302, 40) arrives with 40 in rgvarg[0] and 302 in rgvarg[1].
        Record({true, VariantToLong(params->rgvarg[1]), VariantToLong(params->rgvarg[0]), {}});
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}
