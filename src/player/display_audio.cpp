#include "player/display_audio.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/log.h"
#include "common/process.h"
#include "common/text.h"

namespace zr {

namespace {

// The console build touches the hardware only on the console, which has "/dev/fb0".
bool on_device(const DisplayAudioSetup& setup) {
    return config::kDeviceIndependent || path_exists(setup.framebuffer_device);
}

// Owns the display driver's descriptor.
struct DisplayFd {
    int fd = -1;
    explicit DisplayFd(int descriptor) : fd(descriptor) {}
    DisplayFd(const DisplayFd&) = delete;
    DisplayFd& operator=(const DisplayFd&) = delete;
    ~DisplayFd() {
        if (fd >= 0) ::close(fd);
    }
};

void put_u32(std::array<uint8_t, kLayerConfigSize>& record, size_t offset, uint32_t value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// The lines of the audio set-up script: unmute the speaker, set the playback levels (each with its
// amixer equivalent where tinymix fails), switch the outputs on, and raise a silent headphone
// volume to 3. The line after the `if` belongs inside it and is indented one step further.
constexpr std::string_view kAudioScriptLines[] = {
    "echo 0 > /sys/class/speaker/mute 2>/dev/null || true",
    "rm -f /tmp/system/muted 2>/dev/null || true",
    "tinymix set 3 0 2>/dev/null || amixer sset 'digital volume' 0 2>/dev/null || true",
    "tinymix set 7 140 140 2>/dev/null || amixer sset 'DAC volume' 140 2>/dev/null || true",
    "tinymix set 16 255 255 2>/dev/null || amixer sset 'Soft Volume Master' 255 2>/dev/null || true",
    "tinymix set 6 25 2>/dev/null || amixer sset 'LINEOUT volume' 25 2>/dev/null || true",
    "tinymix set 10 1 2>/dev/null || true",
    "tinymix set 13 1 2>/dev/null || true",
    "tinymix set 14 1 2>/dev/null || true",
    "amixer sset 'HpSpeaker' on 2>/dev/null || true",
    "cur_vol=$(tinymix get 9 2>/dev/null | awk '{print $1}')",
    "if [ -z \"$cur_vol\" ] || [ \"$cur_vol\" -eq 0 ]; then",
    "tinymix set 9 3 2>/dev/null || amixer sset 'Headphone' 3 2>/dev/null || true",
    "fi",
};
constexpr size_t kAudioScriptInnerLine = 12;

// The script as one text: a leading newline, every line indented and ended by a newline, then the
// closing indent. The device-independent build indents one step less.
std::string audio_script() {
    const size_t indent = config::kDeviceIndependent ? 12 : 16;
    std::string script = "\n";
    for (size_t i = 0; i < std::size(kAudioScriptLines); ++i) {
        script.append(i == kAudioScriptInnerLine ? indent + 4 : indent, ' ');
        script.append(kAudioScriptLines[i]);
        script.push_back('\n');
    }
    script.append(indent - 4, ' ');
    return script;
}

// Runs a mixer command with empty input and its output captured; nothing when it cannot start.
std::optional<std::string> mixer_output(const std::vector<std::string>& argv) {
    Result<CapturedRun> run = run_captured(argv);
    if (!run) return std::nullopt;
    return lossy_utf8(run->out);
}

// An unsigned 32-bit decimal: an optional "+", then digits only, within range.
std::optional<uint32_t> parse_u32(std::string_view word) {
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty() || word.front() == '+' || word.front() == '-') return std::nullopt;
    uint32_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// The text between the first "[" and the first "]" of the first line of amixer's report that names
// a channel and has such a pair.
std::optional<std::string> amixer_level(std::string_view report) {
    while (!report.empty()) {
        const size_t end = report.find('\n');
        std::string_view line = report.substr(0, end);
        report = end == std::string_view::npos ? std::string_view{} : report.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find("Mono:") == std::string_view::npos && line.find("Front Left:") == std::string_view::npos)
            continue;
        const size_t open = line.find('[');
        const size_t close = line.find(']');
        if (open == std::string_view::npos || close == std::string_view::npos || open > close) continue;
        return std::string(line.substr(open + 1, close - open - 1));
    }
    return std::nullopt;
}

}  // namespace

DisplayAudioSetup DisplayAudioSetup::console() {
    return {.framebuffer_device = std::string(config::kFramebufferDevice),
            .display_device = std::string(config::kDisplayDevice),
            .shell = "/bin/sh",
            .display_request = [](int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }};
}

void set_ui_layer_alpha(bool per_pixel_alpha) { set_ui_layer_alpha(per_pixel_alpha, DisplayAudioSetup::console()); }

void set_ui_layer_alpha(bool per_pixel_alpha, const DisplayAudioSetup& setup) {
    if (!on_device(setup)) return;
    const DisplayFd disp{::open(setup.display_device.c_str(), O_RDWR | O_CLOEXEC)};
    if (disp.fd < 0) {
        log_line("[Player] Cannot open /dev/disp (" + os_error_text(errno) +
                 "). Skipping display layer transparency.");
        return;
    }
    alignas(8) std::array<uint8_t, kLayerConfigSize> record{};
    put_u32(record, kLayerChannelOffset, 1);
    put_u32(record, kLayerIdOffset, 0);
    std::array<unsigned long, 4> block{0, reinterpret_cast<uintptr_t>(record.data()), 1, 0};
    if (setup.display_request(disp.fd, kDispLayerGetConfig, block.data()) < 0) {
        log_line("[Player] /dev/disp DISP_LAYER_GET_CONFIG failed.");
        return;
    }
    const uint8_t alpha_mode = per_pixel_alpha ? 0 : 1;
    record[kLayerAlphaModeOffset] = alpha_mode;
    record[kLayerAlphaValueOffset] = 255;
    (void)setup.display_request(disp.fd, kDispLayerSetConfig, block.data());
    log_line("[Player] /dev/disp Channel 1 alpha_mode set to " + std::to_string(alpha_mode));
}

void run_audio_setup() { run_audio_setup(DisplayAudioSetup::console()); }

void run_audio_setup(const DisplayAudioSetup& setup) {
    if (!on_device(setup)) return;
    (void)run_inherited({setup.shell, "-c", audio_script()});
}

void step_volume(bool louder) { step_volume(louder, DisplayAudioSetup::console()); }

void step_volume(bool louder, const DisplayAudioSetup& setup) {
    if (!on_device(setup)) return;
    (void)run_captured({"amixer", "sset", "Headphone", louder ? "1+" : "1-"});
    (void)run_captured({"amixer", "sset", "LINEOUT volume", louder ? "2+" : "2-"});
}

std::string volume_text() { return volume_text(DisplayAudioSetup::console()); }

std::string volume_text(const DisplayAudioSetup& setup) {
    if (!on_device(setup)) return {};
    if (std::optional<std::string> out = mixer_output({"tinymix", "get", "9"})) {
        if (std::optional<uint32_t> level = parse_u32(first_word(*out))) {
            // Worked out in 64 bits: a level this large is nonsense, but its percentage should not wrap.
            const uint64_t percent = uint64_t{*level} * 100 / 7;
            return std::to_string(*level) + "/7 (" + std::to_string(percent) + "%)";
        }
    }
    std::optional<std::string> report = mixer_output({"amixer", "sget", "Headphone"});
    if (!report) return {};
    return amixer_level(*report).value_or("");
}

}  // namespace zr
