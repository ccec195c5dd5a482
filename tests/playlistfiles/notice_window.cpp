#include "tests/playlistfiles/notice_window.h"

#include <stdexcept>

#include "engine/engine_state.h"

namespace testing_support {

namespace {
constexpr char kClassName[] = "TunariTestNoticeWindow";
}

NoticeWindow::NoticeWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass); // fails harmlessly when already registered
    window_ = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window_) throw std::runtime_error("cannot create the notice window");
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    gEngine.messageWindow = window_;
}

NoticeWindow::~NoticeWindow() {
    gEngine.messageWindow = nullptr;
    DestroyWindow(window_);
}

std::vector<int> NoticeWindow::Events() const {
    std::vector<int> codes;
    for (const Notice& notice : notices_) {
        if (notice.message == kMsgEngineEvent) codes.push_back(notice.code);
    }
    return codes;
}

std::vector<std::pair<int, int>> NoticeWindow::Statuses() const {
    std::vector<std::pair<int, int>> statuses;
    for (const Notice& notice : notices_) {
        if (notice.message == kMsgStatus) statuses.emplace_back(notice.code, notice.value);
    }
    return statuses;
}

LRESULT CALLBACK NoticeWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && (message == kMsgEngineEvent || message == kMsgStatus)) {
        Notice notice{message, static_cast<int>(wParam), static_cast<int>(lParam)};
        self->notices_.push_back(notice);
        if (self->onNotice) self->onNotice(notice);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace testing_support
