/*
 * Tests the input module: the mapping of evdev key codes and terminal bytes to Buttons, the evdev
 * reader and the terminal reader. The evdev reader is fed regular files or a FIFO named with a
 * path prefix plus a number. The terminal reader reads bytes from a file descriptor. Device
 * contents are built from serialized input_event records written into a TempDir. Readers send
 * Buttons through a channel, which the tests empty with try_recv or wait on with recv_timeout.
 * StderrCapture redirects standard error into a file so that the log lines of the readers can be
 * compared exactly.
 */
#include "input/input.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/text.h"
#include "common/thread.h"
#include "support/input_events.h"
#include "support/test_support.h"

namespace zr {
namespace {

using test::TempDir;
using Buttons = std::vector<Button>;

using test::input_record;
// Each helper returns one serialized input_event record; concatenating them gives the content of a
// device file.
std::string record(uint16_t type, uint16_t code, int32_t value) { return input_record(type, code, value); }
std::string key(uint16_t code, int32_t value) { return record(EV_KEY, code, value); }
std::string hat_y(int32_t value) { return record(EV_ABS, ABS_HAT0Y, value); }
std::string hat_x(int32_t value) { return record(EV_ABS, ABS_HAT0X, value); }

// Collects only the buttons already sent and never blocks, because try_recv returns nothing once
// the channel is empty.
Buttons drain(Receiver<Button>& rx) {
    Buttons out;
    while (std::optional<Button> b = rx.try_recv()) out.push_back(*b);
    return out;
}

// Regular files named event0, event1, ... stand in for the devices; each holds what one read
// returns.
struct FakeDevices {
    TempDir dir;
    // The readers take this path and append the device number to it, as the log lines in
    // HatStateIsSharedByAllDevices show.
    std::string prefix = dir.file("event");
    void add(int n, const std::string& content) { dir.write("event" + std::to_string(n), content); }
};

// Writes what the process logs to standard error into a file while it lives.
class StderrCapture {
public:
    explicit StderrCapture(std::string path) : path_(std::move(path)) {
        // Flushing first sends output that is still buffered to the real standard error rather
        // than into the file.
        std::fflush(stderr);
        // The duplicate keeps the original standard error so that restore can put it back.
        saved_ = ::dup(STDERR_FILENO);
        // O_TRUNC makes each capture start empty; once dup2 has run, fd is no longer needed
        // because descriptor 2 refers to the file.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text() {
        // Restoring before reading means the file holds only what was written during the capture,
        // and later test output goes to the terminal.
        restore();
        return read_file(path_).value_or("");
    }

private:
    void restore() {
        // A value of -1 marks the capture as already restored, so the destructor after text() does
        // nothing.
        if (saved_ < 0) return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

TEST(KeyButton, DirectionsRepeatOtherButtonsOnlyPressAndReleasesSendNothing) {
    struct Case {
        uint16_t code;
        Button button;
        bool repeats;
    } cases[] = {
        {KEY_UP, Button::Up, true},     {KEY_DOWN, Button::Down, true}, {KEY_LEFT, Button::Left, true},
        {KEY_RIGHT, Button::Right, true}, {BTN_EAST, Button::A, false},  {BTN_SOUTH, Button::B, false},
        {KEY_ESC, Button::B, false},    {BTN_WEST, Button::X, false},   {BTN_NORTH, Button::Y, false},
        {BTN_TL, Button::L1, false},    {BTN_TR, Button::R1, false},    {BTN_MODE, Button::Menu, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_button(c.code, 1), c.button) << c.code;
        // Value 2 is an autorepeat, which maps only for the four directions.
        EXPECT_EQ(key_button(c.code, 2), c.repeats ? std::optional(c.button) : std::nullopt) << c.code;
        EXPECT_EQ(key_button(c.code, 0), std::nullopt) << c.code;
        // Releases (0) and any other value map to nothing.
        EXPECT_EQ(key_button(c.code, 3), std::nullopt) << c.code;
    }
    // Keys outside the table, such as Enter and Select, map to nothing even when pressed.
    EXPECT_EQ(key_button(KEY_ENTER, 1), std::nullopt);
    EXPECT_EQ(key_button(BTN_SELECT, 1), std::nullopt);
}

TEST(TerminalButton, MapsTheByteTableAndIgnoresEverythingElse) {
    const std::map<int, Button> table = {
        {'w', Button::Up},    {'W', Button::Up},    {'s', Button::Down}, {'S', Button::Down}, {'a', Button::Left},
        {'A', Button::Left},  {'d', Button::Right}, {'D', Button::Right}, {'\n', Button::A},  {' ', Button::A},
        {'j', Button::A},     {'J', Button::A},     {'b', Button::B},    {'B', Button::B},    {'k', Button::B},
        {'K', Button::B},     {'x', Button::X},     {'X', Button::X},    {'/', Button::X},    {'y', Button::Y},
        {'Y', Button::Y},     {'r', Button::Y},     {'R', Button::Y},    {'q', Button::L1},   {'Q', Button::L1},
        {'[', Button::L1},    {'e', Button::R1},    {'E', Button::R1},   {']', Button::R1},   {27, Button::Menu},
        {'m', Button::Menu},  {'M', Button::Menu},
    };
    // All 256 byte values are checked, so every byte missing from the table must map to nothing.
    for (int byte = 0; byte < 256; ++byte) {
        const auto it = table.find(byte);
        const std::optional<Button> want = it == table.end() ? std::nullopt : std::optional(it->second);
        EXPECT_EQ(terminal_button(static_cast<uint8_t>(byte)), want) << byte;
    }
}

TEST(EvdevReader, SendsPressesAndAutorepeatsOfDirectionsOnly) {
    FakeDevices devs;
    // The expected result is a Down press plus two repeats, a single A for the held button, and B
    // for Escape; the EV_SYN and EV_MSC records send nothing.
    devs.add(0, key(KEY_DOWN, 1) + key(KEY_DOWN, 2) + key(KEY_DOWN, 2) + key(KEY_DOWN, 0) +  // held d-pad
                    record(EV_SYN, 0, 0) + key(BTN_EAST, 1) + key(BTN_EAST, 2) + key(BTN_EAST, 0) +  // held A
                    record(EV_MSC, 4, 1) + key(KEY_ESC, 1) + key(KEY_ESC, 0));
    auto [tx, rx] = make_channel<Button>();
    InputDevices devices = open_input_devices(devs.prefix);
    ASSERT_EQ(devices.fds.size(), 1u);
    EXPECT_TRUE(poll_input_devices(devices, tx));
    EXPECT_EQ(drain(rx), (Buttons{Button::Down, Button::Down, Button::Down, Button::A, Button::B}));
    EXPECT_FALSE(poll_input_devices(devices, tx));  // at the end of the file: nothing delivered
}

TEST(EvdevReader, SendsHatMovesOnlyWhenTheAxisChanges) {
    struct Case {
        std::string records;
        Buttons want;
    } cases[] = {
        {hat_y(-1) + hat_y(-1) + hat_y(0) + hat_y(-1), {Button::Up, Button::Up}},
        {hat_y(-1) + hat_y(1), {Button::Up, Button::Down}},
        {hat_x(-1) + hat_x(0) + hat_x(1) + hat_x(1), {Button::Left, Button::Right}},
        {hat_y(1) + hat_x(1) + hat_y(0) + hat_x(0), {Button::Down, Button::Right}},
        {hat_y(2) + hat_y(0) + record(EV_ABS, ABS_X, -1) + record(EV_ABS, ABS_HAT1Y, -1), {}},
    };
    // In the first case, a repeated -1 is sent again only after the axis has returned to 0; in the
    // last case, a hat value of 2, ABS_X and ABS_HAT1Y send nothing.
    for (const Case& c : cases) {
        FakeDevices devs;
        devs.add(0, c.records);
        auto [tx, rx] = make_channel<Button>();
        InputDevices devices = open_input_devices(devs.prefix);
        EXPECT_TRUE(poll_input_devices(devices, tx));
        EXPECT_EQ(drain(rx), c.want);
    }
}

TEST(EvdevReader, HatStateIsSharedByAllDevices) {
    FakeDevices devs;
    devs.add(0, hat_y(-1));
    // Device 0 sends Up. Device 3's -1 matches the shared value and sends nothing, and its 0 sends
    // nothing either. Device 9's -1 is then a change and sends the second Up.
    devs.add(3, hat_y(-1) + hat_y(0));
    devs.add(9, hat_y(-1));
    auto [tx, rx] = make_channel<Button>();
    TempDir logs;
    StderrCapture capture(logs.file("stderr"));
    InputDevices devices = open_input_devices(devs.prefix);
    // Devices numbered with gaps are all found and logged in ascending order.
    EXPECT_EQ(capture.text(), "[Input] Opened input device: " + devs.prefix + "0\n" +
                                  "[Input] Opened input device: " + devs.prefix + "3\n" +
                                  "[Input] Opened input device: " + devs.prefix + "9\n");
    EXPECT_TRUE(poll_input_devices(devices, tx));
    EXPECT_EQ(drain(rx), (Buttons{Button::Up, Button::Up}));  // device 3 repeats device 0's -1
}

TEST(EvdevReader, HandlesWholeRecordsOnlyAndAtMostSixteenPerRead) {
    // A record one byte short of a whole input_event.
    const std::string partial = key(KEY_UP, 1).substr(0, sizeof(input_event) - 1);
    std::string seventeen;
    // One record more than a single read takes.
    for (int i = 0; i < 17; ++i) seventeen += key(KEY_RIGHT, 1);
    struct Case {
        std::string content;
        std::vector<size_t> per_poll;  // buttons sent by each poll until nothing is delivered
    } cases[] = {
        {partial, {}},                       // 23 (or 15) bytes: no record
        {key(KEY_UP, 1) + partial, {1}},     // the trailing partial record is ignored
        {seventeen, {16, 1}},                // 16 records per read
        {"", {}},
    };
    for (const Case& c : cases) {
        FakeDevices devs;
        devs.add(0, c.content);
        auto [tx, rx] = make_channel<Button>();
        InputDevices devices = open_input_devices(devs.prefix);
        // Each listed poll must deliver exactly its count, and one more poll must then report that
        // nothing was delivered.
        for (size_t count : c.per_poll) {
            EXPECT_TRUE(poll_input_devices(devices, tx));
            EXPECT_EQ(drain(rx).size(), count);
        }
        EXPECT_FALSE(poll_input_devices(devices, tx));
        EXPECT_TRUE(drain(rx).empty());
    }
}

TEST(EvdevReader, EndsWithOneLogLineWhenNoDeviceExists) {
    TempDir dir;
    auto [tx, rx] = make_channel<Button>();
    StderrCapture capture(dir.file("stderr"));
    // The directory holds no event files, so no device exists.
    evdev_input_thread(tx, dir.file("event"));  // returns: nothing to read
    EXPECT_EQ(capture.text(), "[Input] No /dev/input/event* devices found. Falling back to terminal input.\n");
    EXPECT_TRUE(drain(rx).empty());
}

// The reader thread as the program runs it, fed through a FIFO. The thread never ends; it keeps
// polling the FIFO (which then reports end of file) until the test program exits.
TEST(EvdevReader, ThreadDeliversEventsFromAFifo) {
    // It is static so that the directory is not removed when the test ends while the detached
    // thread still uses the path.
    static TempDir dir;  // outlives the detached thread's use of the path
    const std::string prefix = dir.file("event");
    ASSERT_EQ(::mkfifo((prefix + "0").c_str(), 0600), 0);
    auto [tx, rx] = make_channel<Button>();
    {
        // Keeps the reader's log line out of the test output.
        StderrCapture quiet(dir.file("stderr"));
        spawn_detached([tx = std::move(tx), prefix]() mutable { evdev_input_thread(std::move(tx), prefix); });
        const int fd = ::open((prefix + "0").c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
        ASSERT_GE(fd, 0);
        // Expected: Left for the press, nothing for its release, Down for hat value 1, and Menu
        // for BTN_MODE.
        const std::string events = key(KEY_LEFT, 1) + key(KEY_LEFT, 0) + hat_y(1) + key(BTN_MODE, 1);
        ASSERT_EQ(::write(fd, events.data(), events.size()), static_cast<ssize_t>(events.size()));
        ::close(fd);
    }
    Buttons got;
    for (int i = 0; i < 3; ++i) {
        std::optional<Button> b = rx.recv_timeout(std::chrono::seconds(5));
        ASSERT_TRUE(b);
        got.push_back(*b);
    }
    EXPECT_EQ(got, (Buttons{Button::Left, Button::Down, Button::Menu}));
}

// The reading end of a pipe that holds the bytes `input` and whose writing end is closed.
int pipe_with(const std::string& input) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    if (::write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
    ::close(fds[1]);
    // The caller owns the returned descriptor; -1 means that creating or filling the pipe failed.
    return fds[0];
}

TEST(TerminalReader, TranslatesBytesAndEndsAtEndOfInput) {
    // Traced with the table: d d → Right Right, \r nothing, j → A, \n → A, ESC → Menu, k → B, ?
    // and z nothing, \r nothing, \n → A.
    const int in = pipe_with("dd\rj\n\x1b" "k?z\r\n");
    ASSERT_GE(in, 0);
    auto [tx, rx] = make_channel<Button>();
    terminal_input_thread(tx, in);  // returns at the end of the pipe
    ::close(in);
    EXPECT_EQ(drain(rx), (Buttons{Button::Right, Button::Right, Button::A, Button::A, Button::Menu, Button::B,
                                  Button::A}));
}

TEST(TerminalReader, EndsWithoutSendingWhenTheInputIsClosed) {
    const int in = pipe_with("dd");
    ASSERT_GE(in, 0);
    ::close(in);  // reads now fail with EBADF
    auto [tx, rx] = make_channel<Button>();
    // The first read fails, so the reader returns before sending anything.
    terminal_input_thread(tx, in);
    EXPECT_TRUE(drain(rx).empty());
}

// The handler does nothing; installing it only lets SIGUSR1 interrupt the blocked read instead of
// ending the process.
void on_signal(int) {}

// A pipe that stays open, as a launcher's or a terminal's input does: each byte is delivered as
// soon as it is written, not once a buffer has filled, and a signal that interrupts the waiting
// read does not end the reader.
TEST(TerminalReader, DeliversEachByteOfAnOpenPipeAndSurvivesInterruptions) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    struct sigaction action {};
    action.sa_handler = on_signal;  // no SA_RESTART: the read fails with EINTR
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);
    auto [tx, rx] = make_channel<Button>();
    // A joinable thread rather than a detached one, so join() can show that the reader ends.
    std::thread reader([tx = std::move(tx), fd = fds[0]]() mutable { terminal_input_thread(std::move(tx), fd); });
    ASSERT_EQ(::write(fds[1], "m", 1), 1);
    EXPECT_EQ(rx.recv_timeout(std::chrono::seconds(5)), Button::Menu);
    for (int i = 0; i < 3; ++i) {
        ::pthread_kill(reader.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The '\r' maps to nothing, so only X arrives.
    ASSERT_EQ(::write(fds[1], "x\r", 2), 2);
    EXPECT_EQ(rx.recv_timeout(std::chrono::seconds(5)), Button::X);
    ::close(fds[1]);
    reader.join();  // end of input ends it
    ::close(fds[0]);
    ::sigaction(SIGUSR1, &old, nullptr);
    // Nothing beyond Menu and X was sent.
    EXPECT_TRUE(drain(rx).empty());
}

}  // namespace
}  // namespace zr
