/*
 * Tests player_key, which maps one input event to a player key and keeps hat state in a PlayerHat
 * between calls. It also tests player_input_thread, which reads fixed-size records from files
 * named by a prefix and a number and sends the resulting keys over a channel. ReaderRig starts the
 * thread on a temporary folder holding event0 and event3, appends raw records to them and collects
 * keys with a deadline. Its destructor clears the running flag so the detached thread ends.
 */
#include "player/player_input.h"

#include <linux/input.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/thread.h"
#include "input/input.h"
#include "support/input_events.h"
#include "support/test_support.h"

namespace zr {
namespace {

using namespace std::chrono_literals;
using Keys = std::vector<PlayerKey>;

using test::input_record;
std::string record(uint16_t type, uint16_t code, int32_t value) { return input_record(type, code, value); }

// Value 1 is a press, 2 a repeat and 0 a release. Repeats are kept for volume and seeking keys but
// dropped for Exit (ESC), TogglePause and Next. A release never gives a key, and a non-EV_KEY
// event is ignored even with a known code.
TEST(PlayerKey, KeyCodesAndValues) {
    struct Case {
        uint16_t code;
        int32_t value;
        std::optional<PlayerKey> key;
    };
    const Case cases[] = {
        {KEY_ESC, 1, PlayerKey::Exit},          {KEY_ESC, 2, std::nullopt},
        {KEY_UP, 1, PlayerKey::VolumeUp},       {KEY_UP, 2, PlayerKey::VolumeUp},
        {KEY_DOWN, 2, PlayerKey::VolumeDown},   {KEY_LEFT, 2, PlayerKey::Rewind},
        {KEY_RIGHT, 1, PlayerKey::FastForward}, {KEY_RIGHT, 2, PlayerKey::FastForward},
        {KEY_VOLUMEUP, 2, PlayerKey::VolumeUp}, {KEY_VOLUMEDOWN, 1, PlayerKey::VolumeDown},
        {BTN_SOUTH, 1, PlayerKey::Exit},        {BTN_EAST, 1, PlayerKey::TogglePause},
        {BTN_EAST, 2, std::nullopt},            {BTN_WEST, 1, PlayerKey::ToggleAspect},
        {BTN_NORTH, 1, std::nullopt},           {BTN_TL, 1, PlayerKey::Previous},
        {BTN_TR, 1, PlayerKey::Next},           {BTN_TR, 2, std::nullopt},
        {BTN_TL2, 2, PlayerKey::Rewind},        {BTN_TR2, 1, PlayerKey::FastForward},
        {BTN_MODE, 1, PlayerKey::Exit},         {KEY_ENTER, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        PlayerHat hat;
        EXPECT_EQ(player_key(hat, EV_KEY, c.code, c.value), c.key) << c.code << " value " << c.value;
        EXPECT_EQ(player_key(hat, EV_KEY, c.code, 0), std::nullopt) << "release of " << c.code;
    }
    PlayerHat hat;
    EXPECT_EQ(player_key(hat, EV_SYN, KEY_UP, 1), std::nullopt);
}

// A hat gives a key only when an axis changes to a non-zero value: X at 1 is FastForward and at -1
// Rewind, Y at -1 is VolumeUp and at 1 VolumeDown. Each axis keeps its own state, so Y at 1, then
// X at 1, then Y at 1 again gives only two keys. Going back to 0 lets the next move count.
TEST(PlayerKey, HatCountsOnlyChanges) {
    struct Case {
        std::vector<std::pair<uint16_t, int32_t>> moves;
        Keys keys;
    };
    const Case cases[] = {
        {{{ABS_HAT0X, 1}, {ABS_HAT0X, 0}, {ABS_HAT0X, 1}}, {PlayerKey::FastForward, PlayerKey::FastForward}},
        {{{ABS_HAT0X, 1}, {ABS_HAT0X, 1}}, {PlayerKey::FastForward}},
        {{{ABS_HAT0X, -1}}, {PlayerKey::Rewind}},
        {{{ABS_HAT0Y, -1}, {ABS_HAT0Y, 1}}, {PlayerKey::VolumeUp, PlayerKey::VolumeDown}},
        {{{ABS_HAT0Y, 1}, {ABS_HAT0X, 1}, {ABS_HAT0Y, 1}}, {PlayerKey::VolumeDown, PlayerKey::FastForward}},
        {{{ABS_X, 1}}, {}},
    };
    for (const Case& c : cases) {
        PlayerHat hat;
        Keys got;
        for (auto [code, value] : c.moves) {
            if (auto k = player_key(hat, EV_ABS, code, value)) got.push_back(*k);
        }
        EXPECT_EQ(got, c.keys);
    }
}

// 16 bytes with a 4-byte long and 24 with an 8-byte long: the timestamp's two longs plus 2-byte
// type, 2-byte code and 4-byte value.
TEST(PlayerInput, RecordSizeIsThePlatformsOwn) {
    EXPECT_EQ(input_record_size(), sizeof(input_event));
    EXPECT_EQ(input_record_size(), sizeof(long) == 4 ? 16u : 24u);
}

// Files named event0, event1, ... stand in for the devices: what is appended to one is what the
// reader's next read of it returns.
struct ReaderRig {
    test::TempDir dir;
    std::string prefix = dir.file("event");
    // Shared with the reader thread, which keeps running while it is true.
    RunningFlag running = std::make_shared<std::atomic<bool>>(true);
    Receiver<PlayerKey> rx;

    // rx is initialised by start(), which uses dir and prefix, so those members must stay declared
    // before rx.
    explicit ReaderRig(std::chrono::milliseconds ignore_for) : rx(start(ignore_for)) {}
    ~ReaderRig() { running->store(false); }

    Receiver<PlayerKey> start(std::chrono::milliseconds ignore_for) {
        // Only event0 and event3 exist, so the reader must pick up event3 although event1 and
        // event2 are missing.
        dir.write("event0", "");
        dir.write("event3", "");
        auto [tx, r] = make_channel<PlayerKey>();
        // The detached thread owns the sender and its own copies of the flag and prefix; when it
        // returns, the sender goes with it and the channel disconnects.
        spawn_detached([tx = std::move(tx), flag = running, p = prefix, ignore_for]() {
            player_input_thread(tx, flag, p, ignore_for);
        });
        return std::move(r);
    }
    void append(int n, const std::string& bytes) const {
        std::ofstream(dir.file("event" + std::to_string(n)), std::ios::binary | std::ios::app) << bytes;
    }
    // Keys received within `wait`, stopping once `count` have come.
    Keys collect(size_t count, std::chrono::milliseconds wait = 2000ms) {
        Keys out;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        // Each receive waits at most 20 ms, so collecting ends at most about that long after the
        // deadline or as soon as `count` keys have come.
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            if (auto k = rx.recv_timeout(20ms)) out.push_back(*k);
        }
        return out;
    }
};

// The press at 300 ms falls inside the 800 ms grace period. Collecting until 1200 ms shows it was
// dropped rather than held back, and the R1 press appended after that is delivered.
TEST(PlayerInput, PressesInTheGracePeriodAreDroppedNotDelayed) {
    static_assert(kPlayerStartGrace == 800ms);
    const auto t0 = std::chrono::steady_clock::now();
    ReaderRig rig(kPlayerStartGrace);
    std::this_thread::sleep_until(t0 + 300ms);
    rig.append(0, record(EV_KEY, BTN_EAST, 1));  // A, inside the grace period
    // A press held back instead of dropped would arrive once the grace period is over.
    EXPECT_EQ(rig.collect(1, std::chrono::duration_cast<std::chrono::milliseconds>(t0 + 1200ms -
                                                                                  std::chrono::steady_clock::now())),
              Keys{});
    rig.append(3, record(EV_KEY, BTN_TR, 1));  // R1, after it
    EXPECT_EQ(rig.collect(2, 1000ms), Keys{PlayerKey::Next});
}

TEST(PlayerInput, DecodesWholeRecordsOnly) {
    const size_t rec = input_record_size();
    ReaderRig rig(0ms);
    // A record and part of another in one read: only the whole one counts.
    rig.append(0, record(EV_KEY, BTN_TR, 1) + std::string(rec - 8, '\0'));
    EXPECT_EQ(rig.collect(1), Keys{PlayerKey::Next});
    rig.append(3, std::string(rec - 4, '\x01'));
    EXPECT_EQ(rig.collect(1, 200ms), Keys{});
    // Press, repeat and release of KEY_RIGHT give two FastForward keys; press and repeat of BTN_TR
    // give one Next, since Next repeats are dropped.
    rig.append(0, record(EV_KEY, KEY_RIGHT, 1) + record(EV_KEY, KEY_RIGHT, 2) + record(EV_KEY, KEY_RIGHT, 0) +
                      record(EV_KEY, BTN_TR, 1) + record(EV_KEY, BTN_TR, 2));
    EXPECT_EQ(rig.collect(3), (Keys{PlayerKey::FastForward, PlayerKey::FastForward, PlayerKey::Next}));
}

// Once the flag is cleared, the thread must end within 2 s.
TEST(PlayerInput, EndsOnceTheFlagIsCleared) {
    ReaderRig rig(0ms);
    EXPECT_FALSE(rig.rx.disconnected());
    rig.running->store(false);
    // The thread's sender goes with it, which disconnects the channel.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!rig.rx.disconnected() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(rig.rx.disconnected());
}

}  // namespace
}  // namespace zr
