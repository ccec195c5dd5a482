/*
 * Converts the raw messages held by a RecordingWindow into Notice values on request, and points
 * gEngine.messageWindow at that window for as long as the object lives.
 */
#include "tests/playlistfiles/notice_window.h"

#include "core/codes.h"
#include "core/engine_state.h"

namespace testing_support {

namespace {
Notice NoticeOf(const RecordingWindow::Message& message) {
    return {message.message, static_cast<int>(message.wParam), static_cast<int>(message.lParam)};
}
} // namespace

NoticeWindow::NoticeWindow() : window_(kMsgEngineEvent, kMsgStatus) {
    window_.onMessage = [this](const RecordingWindow::Message& message) {
        // onNotice may be unset, and calling an empty std::function would throw.
        if (onNotice) onNotice(NoticeOf(message));
    };
    gEngine.messageWindow = window_.Handle();
}

// The body runs before window_ is destroyed, so the global is cleared while the handle it held is
// still valid.
NoticeWindow::~NoticeWindow() { gEngine.messageWindow = nullptr; }

std::vector<Notice> NoticeWindow::notices() const {
    std::vector<Notice> all;
    for (const RecordingWindow::Message& message : window_.Messages()) all.push_back(NoticeOf(message));
    return all;
}

std::vector<int> NoticeWindow::Events() const {
    std::vector<int> codes;
    for (const Notice& notice : notices()) {
        if (notice.message == kMsgEngineEvent) codes.push_back(notice.code);
    }
    return codes;
}

std::vector<std::pair<int, int>> NoticeWindow::Statuses() const {
    std::vector<std::pair<int, int>> statuses;
    for (const Notice& notice : notices()) {
        if (notice.message == kMsgStatus) statuses.emplace_back(notice.code, notice.value);
    }
    return statuses;
}

} // namespace testing_support
