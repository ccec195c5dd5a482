/*
 * Drives the registered control from the test's own thread. The constructor starts COM, creates
 * the control, connects the sink and only then initialises it, so events are heard from Initialize
 * on; the destructor undoes these steps in reverse. Playing to the end means starting playback,
 * then pumping messages until the sink's last event and the control's status both say it is over.
 */
#include "tests/plugins/control_harness.h"

#include <stdexcept>

namespace audio_test {

ControlSession::ControlSession()
{
    CoInitialize(nullptr);
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"TunariX.ITunariActiveX", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ITunariX, control_.PutVoid())))
        throw std::runtime_error("TunariX.ITunariActiveX is not registered in this prefix");
    cookie_ = testing_support::ConnectEvents(control_.Get(), &sink_);
    if (FAILED(control_->Initialize()))
        throw std::runtime_error("Initialize failed");
}

ControlSession::~ControlSession()
{
    control_->Stop();
    control_->Deinitialize();
    testing_support::DisconnectEvents(control_.Get(), cookie_);
    // Released by hand because the member's own destructor would run only after CoUninitialize.
    control_.Reset();
    CoUninitialize();
}

void ControlSession::Append(const std::string &path)
{
    control_->AppendFileToPlaylist(testing_support::Bstr(testing_support::Wide(path).c_str()));
}

long ControlSession::StatusNow() const
{
    long status = -1;
    control_->get_Status(&status);
    return status;
}

bool ControlSession::WaitForEnd(DWORD timeoutMs)
{
    return testing_support::PumpMessagesUntil(
        [this] {
            // A track end followed by another event, as when the next entry starts, does not count
            // as the end.
            const std::vector<long> &events = sink_.MsgEvents();
            return !events.empty() && events.back() == 5 && StatusNow() == 0;
        },
        timeoutMs);
}

bool ControlSession::PlayToEnd(DWORD timeoutMs)
{
    control_->Play();
    return WaitForEnd(timeoutMs);
}

} // namespace audio_test
