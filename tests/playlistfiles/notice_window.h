// A stand-in for the engine's hidden window: records the notices (1027 events, 1028 statuses)
// sent to gEngine.messageWindow, so that event sequences can be checked without the engine.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

namespace testing_support {

struct Notice {
    UINT message; // 1027 or 1028
    int code;
    int value;
    bool operator==(const Notice& other) const {
        return message == other.message && code == other.code && value == other.value;
    }
};

class NoticeWindow {
public:
    // Creates the window and makes it gEngine.messageWindow; the destructor undoes both.
    NoticeWindow();
    ~NoticeWindow();
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    std::vector<Notice> notices() const;
    std::vector<int> Events() const;                  // codes of 1027
    std::vector<std::pair<int, int>> Statuses() const; // (code, value) of 1028
    void Clear() { window_.Clear(); }

    // Runs inside the sent notice, after it was recorded, as a script's handler would.
    std::function<void(const Notice&)> onNotice;

private:
    RecordingWindow window_;
};

} // namespace testing_support
