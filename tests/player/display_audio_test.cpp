/*
 * Tests the display-layer alpha switch, the audio setup script, volume stepping and the volume
 * text, all against fakes. The fakes are empty device files in a temporary folder, fake mixer
 * programs and a fake shell, and a FakeDisplay whose handler takes the place of the driver call in
 * DisplayAudioSetup. Each test builds a fresh DeviceFixture, so the recorded driver requests and
 * program calls start empty. The alpha switch must read the layer record, then write it back with
 * only the alpha bytes changed. The volume text must prefer tinymix's answer and fall back to
 * amixer's.
 */
#include "player/display_audio.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "cinaro/cinaro_fixtures.h"
#include "common/config.h"
#include "common/text.h"

namespace zr {
namespace {

using test::FakePrograms;
using test::StderrCapture;
using Args = std::vector<std::string>;

// A stand-in for the display driver: it checks the argument block, fills the record on a get with
// a pattern of its own, and keeps a copy of each record it is given.
struct FakeDisplay {
    // One driver call as it arrived: its request number and a copy of the record bytes as the
    // caller passed them, taken before the fake fills anything in.
    struct Request {
        unsigned long number;
        std::array<uint8_t, kLayerConfigSize> record;
    };

    // The returned function captures this, so the FakeDisplay must keep its address and outlive
    // every call made through the setup; DeviceFixture holds it as a member for that reason.
    std::function<int(int, unsigned long, void*)> handler() {
        return [this](int, unsigned long number, void* arg) {
            // The argument is read as an array of unsigned longs: element 1 carries the record's
            // address, and elements 0, 2 and 3 must hold 0, 1 and 0.
            const auto* block = static_cast<const unsigned long*>(arg);
            EXPECT_EQ(block[0], 0u);
            EXPECT_EQ(block[2], 1u);
            EXPECT_EQ(block[3], 0u);
            auto* record = reinterpret_cast<uint8_t*>(block[1]);
            Request r{number, {}};
            // The copy comes before the fill, so a get's recorded bytes are what the caller sent,
            // which the alpha test expects to be zero below kLayerChannelOffset.
            std::memcpy(r.record.data(), record, kLayerConfigSize);
            requests.push_back(r);
            if (number == kDispLayerGetConfig) {
                // A failing get is recorded before it fails, so it still counts as one request.
                if (fail_get) return -1;
                for (size_t i = 0; i < kLayerConfigSize; ++i) {
                    // Only bytes before kLayerChannelOffset are overwritten, with i*7+3 truncated
                    // to a byte (i = 40 gives 283, stored as 27); bytes from the channel offset on
                    // keep what the caller wrote.
                    if (i < kLayerChannelOffset) record[i] = static_cast<uint8_t>(i * 7 + 3);
                }
            }
            return 0;
        };
    }

    bool fail_get = false;
    std::vector<Request> requests;
};

// Reads four bytes at the offset in host byte order; memcpy avoids an unaligned read from the byte
// array.
uint32_t u32_at(const std::array<uint8_t, kLayerConfigSize>& record, size_t offset) {
    uint32_t v;
    std::memcpy(&v, record.data() + offset, sizeof v);
    return v;
}

// The console's devices in a temporary folder, mixer commands and the shell faked.
struct DeviceFixture {
    DeviceFixture() {
        setup.framebuffer_device = dev.write("fb0", "");
        setup.display_device = dev.write("disp", "");
        setup.shell = tools.add("fake-sh", "printf '%s' \"$2\" > '" + dev.file("script") + "'");
        setup.display_request = display.handler();
    }

    FakePrograms tools;
    test::TempDir dev;
    FakeDisplay display;
    DisplayAudioSetup setup;
};

// With the framebuffer path pointing at a missing file, every entry point does nothing: no log
// lines, no driver requests, no program runs and an empty volume text, even though mixers are on
// PATH.
TEST(DisplayAudio, WithoutTheFramebufferNothingIsTouched) {
    if constexpr (config::kDeviceIndependent) GTEST_SKIP() << "the device-independent build always runs them";
    DeviceFixture f;
    f.tools.add("amixer", "exit 0");
    f.tools.add("tinymix", "echo 3");
    f.setup.framebuffer_device = f.dev.file("no-fb0");
    StderrCapture log;
    set_ui_layer_alpha(true, f.setup);
    run_audio_setup(f.setup);
    step_volume(true, f.setup);
    EXPECT_EQ(volume_text(f.setup), "");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(f.display.requests.empty());
    EXPECT_TRUE(f.tools.calls("amixer").empty());
    EXPECT_TRUE(f.tools.calls("tinymix").empty());
    EXPECT_TRUE(f.tools.calls("fake-sh").empty());
}

TEST(DisplayAudio, LayerAlphaSwitchKeepsTheDriversOtherBytes) {
    // Each direction gets a fresh fixture, so the request list holds only this call's get and set.
    for (const bool on : {true, false}) {
        DeviceFixture f;
        StderrCapture log;
        set_ui_layer_alpha(on, f.setup);
        ASSERT_EQ(f.display.requests.size(), 2u);
        const auto& get = f.display.requests[0];
        const auto& set = f.display.requests[1];
        EXPECT_EQ(get.number, 0x48u);
        EXPECT_EQ(set.number, 0x47u);
        // The caller must put channel 1 and layer id 0 into the record before the get, and leave
        // the bytes below the channel offset zero.
        EXPECT_EQ(u32_at(get.record, kLayerChannelOffset), 1u);
        EXPECT_EQ(u32_at(get.record, kLayerIdOffset), 0u);
        for (size_t i = 0; i < kLayerChannelOffset; ++i) EXPECT_EQ(get.record[i], 0) << i;  // zero-filled
        for (size_t i = 0; i < kLayerConfigSize; ++i) {
            // Expected set record: the fake's pattern below the channel offset and the caller's
            // own bytes from there on. The exceptions are the alpha mode byte (0 when on, 1 when
            // off) and the alpha value byte (255).
            uint8_t expected = i < kLayerChannelOffset ? static_cast<uint8_t>(i * 7 + 3) : get.record[i];
            if (i == kLayerAlphaModeOffset) expected = on ? 0 : 1;
            if (i == kLayerAlphaValueOffset) expected = 255;
            EXPECT_EQ(set.record[i], expected) << i;
        }
        EXPECT_EQ(log.lines(), Args{std::string("[Player] /dev/disp Channel 1 alpha_mode set to ") + (on ? "0" : "1")});
    }
}

// A failing get is logged and stops the switch after one request. A missing device is logged with
// the OS error and makes no request, so the count stays at 1.
TEST(DisplayAudio, LayerAlphaFailures) {
    DeviceFixture f;
    f.display.fail_get = true;
    {
        StderrCapture log;
        set_ui_layer_alpha(true, f.setup);
        EXPECT_EQ(log.lines(), Args{"[Player] /dev/disp DISP_LAYER_GET_CONFIG failed."});
        EXPECT_EQ(f.display.requests.size(), 1u);  // nothing written to the driver
    }
    f.setup.display_device = f.dev.file("no-disp");
    StderrCapture log;
    set_ui_layer_alpha(false, f.setup);
    EXPECT_EQ(log.lines(), Args{"[Player] Cannot open /dev/disp (No such file or directory (os error 2)). Skipping "
                                "display layer transparency."});
    EXPECT_EQ(f.display.requests.size(), 1u);
}

// The script goes to the shell through "-c" exactly as written, with its leading newline and
// indentation. It is 970 bytes with a 12-space indent in the device-independent build and 1030
// bytes with 16 spaces otherwise, and the trailing indent is four spaces shorter.
TEST(DisplayAudio, AudioScriptRunsThroughTheShell) {
    DeviceFixture f;
    run_audio_setup(f.setup);
    ASSERT_EQ(f.tools.calls("fake-sh").size(), 1u);
    EXPECT_EQ(f.tools.calls("fake-sh")[0][0], "-c");
    const std::string script = read_file(f.dev.file("script")).value_or("");
    const size_t indent = config::kDeviceIndependent ? 12 : 16;
    EXPECT_EQ(script.size(), config::kDeviceIndependent ? 970u : 1030u);
    EXPECT_TRUE(script.starts_with("\n" + std::string(indent, ' ') + "echo 0 > /sys/class/speaker/mute"));
    EXPECT_TRUE(script.ends_with("\n" + std::string(indent, ' ') + "fi\n" + std::string(indent - 4, ' ')));
    EXPECT_NE(script.find("\n" + std::string(indent + 4, ' ') + "tinymix set 9 3 "), std::string::npos);
}

// Each step runs both commands in this order, Headphone by 1 and LINEOUT volume by 2, and a
// failing exit does not stop the second command.
TEST(DisplayAudio, VolumeStepRunsTwoAmixerCommands) {
    DeviceFixture f;
    f.tools.add("amixer", "exit 1");  // failures are ignored
    step_volume(true, f.setup);
    step_volume(false, f.setup);
    EXPECT_EQ(f.tools.calls("amixer"), (std::vector<Args>{{"sset", "Headphone", "1+"},
                                                          {"sset", "LINEOUT volume", "2+"},
                                                          {"sset", "Headphone", "1-"},
                                                          {"sset", "LINEOUT volume", "2-"}}));
}

// A "tinymix get 9" answer is shown as n/7 with the percentage rounded down (3 gives 300/7 = 42.8,
// shown as 42%). A number above 32 bits, a negative, a word or no output sends the lookup to
// "amixer sget Headphone" instead. The amixer cases show that a line whose brackets are empty
// gives empty text, that lines without a bracket pair are passed over, and that the first
// bracket's content is taken even when it is "on".
TEST(DisplayAudio, VolumeText) {
    struct Case {
        std::string tinymix;  // behaviour; "" leaves tinymix out
        std::string amixer;   // behaviour; "" leaves amixer out
        std::string text;
        bool asks_amixer;
    };
    // The doubled %% makes printf print a single %.
    const std::string front = R"(printf 'Simple mixer control\n  Front Left: Playback 2 [67%%] [on]\n')";
    const Case cases[] = {
        {"echo 3", front, "3/7 (42%)", false},
        {"echo 7", front, "7/7 (100%)", false},
        {"echo 0", front, "0/7 (0%)", false},
        {"printf '  +5 extra\\n'", front, "5/7 (71%)", false},
        {"echo 4294967295", front, "4294967295/7 (61356675642%)", false},  // no wrap-around
        {"echo 4294967296", front, "67%", true},
        {"echo -1", front, "67%", true},
        {"echo loud", front, "67%", true},
        {"exit 0", front, "67%", true},
        {"", front, "67%", true},
        {"exit 0", R"(printf 'x\r\n  Mono: Playback [] [on]\r\n  Front Left: [50%%]\n')", "", true},
        {"exit 0", R"(printf '  Mono: ] [\n  Mono: no brackets\n  Front Left: [on] [9%%]\r\n')", "on", true},
        {"exit 0", "printf 'Mono\\nnothing here\\n'", "", true},
        {"exit 0", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tinymix + " / " + c.amixer);
        DeviceFixture f;
        if (!c.tinymix.empty()) f.tools.add("tinymix", c.tinymix);
        if (!c.amixer.empty()) f.tools.add("amixer", c.amixer);
        // PATH holds only the fakes' folder, so a mixer the case leaves out is really absent.
        test::ScopedEnv path("PATH", f.tools.dir().c_str());  // no real mixer commands
        EXPECT_EQ(volume_text(f.setup), c.text);
        // tinymix is asked once, every time; amixer is asked only in the cases whose tinymix
        // answer is unusable.
        if (!c.tinymix.empty()) {
            EXPECT_EQ(f.tools.calls("tinymix"), (std::vector<Args>{{"get", "9"}}));
        }
        if (!c.amixer.empty()) {
            const std::vector<Args> expected =
                c.asks_amixer ? std::vector<Args>{{"sget", "Headphone"}} : std::vector<Args>{};
            EXPECT_EQ(f.tools.calls("amixer"), expected);
        }
    }
}

}  // namespace
}  // namespace zr
