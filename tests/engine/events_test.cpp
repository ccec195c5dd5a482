// Delivering TunariMsgEvent and TunariStatus to the sinks of a control's connection point.
#include "engine/events.h"

#include <gtest/gtest.h>

#include "core/engine_state.h"
#include "tests/engine/engine_fixture.h"

namespace engine_testing {
namespace {

// Computes the same value that Advise hands out, so a test can disconnect a sink without having
// kept its cookie.
DWORD Cookie(IDispatch* sink) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(sink)); }

// A control with sinks A, B, C in slots 0 to 2, each logging into its own log and the
// order of calls into one shared list.
class FiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // All four sinks get a handler but only the first three are connected. The fourth is a
        // spare for tests that connect a sink in the middle of a firing.
        for (int i = 0; i < 4; ++i) {
            sinks[i].handler = [this, i](const Event&) { order.push_back(i); };
        }
        for (int i = 0; i < 3; ++i) Advise(i);
    }
    void Advise(int i) {
        DWORD cookie = 0;
        ASSERT_EQ(control.point.Advise(&sinks[i], &cookie), S_OK);
        EXPECT_EQ(cookie, Cookie(&sinks[i]));
    }
    void Unadvise(int i) { ASSERT_EQ(control.point.Unadvise(Cookie(&sinks[i])), S_OK); }

    Events logs[4];
    RecordingSink sinks[4] = {RecordingSink(&logs[0]), RecordingSink(&logs[1]), RecordingSink(&logs[2]),
                              RecordingSink(&logs[3])};
    std::vector<int> order;
    // Declared last and so destroyed first: its connection point releases the sinks while they,
    // their logs and the order list still exist.
    TestControl control;
};

TEST_F(FiringTest, EverySinkReceivesTheEventInSlotOrderInTheRequiredForm) {
    FireMsgEvent(&control, 4);
    FireStatus(&control, 7, 99);
    // The first event reaches all three sinks before the second reaches any.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(logs[i], (Events{Msg(4), Status(7, 99)})) << "sink " << i;
        EXPECT_FALSE(sinks[i].malformedCall) << "sink " << i;
    }
}

TEST_F(FiringTest, ADisconnectedSlotIsSkipped) {
    Unadvise(1);
    FireMsgEvent(&control, 2);
    // Slot 1 is still in the list but empty, so the firing goes on to slot 2.
    EXPECT_EQ(order, (std::vector<int>{0, 2}));
}

TEST_F(FiringTest, EachSlotIsReadWhenItsTurnComes) {
    // A's handler disconnects C and connects D, which takes B's emptied slot.
    Unadvise(1);
    sinks[0].handler = [this](const Event&) {
        order.push_back(0);
        Unadvise(2);
        Advise(3);
    };
    FireMsgEvent(&control, 2);
    // Slot 0 calls A, slot 1 by then holds D, and slot 2 has been emptied. D is called in the
    // firing during which it was connected, and C is not called.
    EXPECT_EQ(order, (std::vector<int>{0, 3}));
    EXPECT_EQ(control.point.slots[1], &sinks[3]);
}

TEST_F(FiringTest, TheSlotCountIsTakenOnceBeforeTheFirstSink) {
    sinks[0].handler = [this](const Event&) {
        order.push_back(0);
        // The size check makes the handler connect D only once, as the second firing finds four
        // slots.
        if (control.point.slots.size() == 3) Advise(3); // lands in a fourth slot
    };
    FireMsgEvent(&control, 2);
    // D is already in slot 3, but the count of 3 was taken before A ran, so D has to wait for the
    // next event.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    order.clear();
    FireMsgEvent(&control, 2);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(FiringTest, AFailingSinkDoesNotStopTheOthers) {
    sinks[0].resultToReturn = E_FAIL;
    sinks[1].resultToReturn = DISP_E_MEMBERNOTFOUND;
    FireStatus(&control, 200, 0);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST_F(FiringTest, ASinkIsHeldWhileItIsCalled) {
    ULONG during = 0;
    // Reads the count from inside the call. The extra reference keeps a sink alive even if its
    // handler disconnects it, and the last check shows that it is given back.
    sinks[0].handler = [&](const Event&) { during = sinks[0].References(); };
    const ULONG before = sinks[0].References();
    FireMsgEvent(&control, 1);
    EXPECT_EQ(during, before + 1);
    EXPECT_EQ(sinks[0].References(), before);
}

// Covers both a null control and a control whose slot list is empty.
TEST_F(FiringTest, NothingIsFiredWithoutAControlOrWithoutSinks) {
    FireMsgEvent(nullptr, 1);
    FireStatus(nullptr, 7, 99);
    TestControl empty;
    FireMsgEvent(&empty, 1);
    EXPECT_TRUE(order.empty());
}

TEST_F(FiringTest, AControlDestroyedByAHandlerIsNotReadAgain) {
    gEngine.eventSource = &control;
    sinks[0].handler = [this](const Event&) {
        order.push_back(0);
        EngineForgetClient(&control);
        // Only marks the control as gone. The object itself stays alive, so a read after this
        // point is counted instead of touching freed memory.
        control.destroyed = true;
    };
    FireMsgEvent(&control, 2);
    // B and C are still connected, yet the firing ends after A.
    EXPECT_EQ(order, (std::vector<int>{0}));
    EXPECT_EQ(control.readsAfterDestroyed, 0);
    EXPECT_EQ(gEngine.eventSource, nullptr);
}

TEST_F(FiringTest, ForgettingAnotherControlKeepsTheEventSource) {
    gEngine.eventSource = &control;
    TestControl other;
    EngineForgetClient(&other);
    EXPECT_EQ(gEngine.eventSource, &control);
    // The engine state is global and outlives this test, so the pointer to the fixture's control
    // is taken out again.
    gEngine.eventSource = nullptr;
}

} // namespace
} // namespace engine_testing
