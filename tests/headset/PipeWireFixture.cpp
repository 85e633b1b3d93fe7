/*
 * Runs a private PipeWire daemon and WirePlumber session in a temporary folder, with the
 * environment pointed at it, for headset audio tests. The constructor starts the daemon, then the
 * session, and on any failure leaves a message in m_error and returns early. Tests then create
 * null-audio-sink nodes for the headset and extra sinks, and poll the graph until nodes or
 * defaults appear. Tones are written as WAV files, played with pw-play and recorded back with
 * pw-record. They are measured as the level at one frequency and compared with a computed
 * equaliser response. The destructor stops the session before the daemon and then restores every
 * environment variable it changed.
 */
#include "PipeWireFixture.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vpc::test {

namespace {

using namespace std::chrono_literals;
using devices::headset::CChildProcess;
using devices::headset::PipeWireNode;
using devices::headset::RunTool;
using Clock = std::chrono::steady_clock;

// Polling interval shared by every wait loop in this file.
constexpr auto kLookAgain = 50ms;

// The daemon: the parts of the desktop's own configuration a session manager and clients need.
constexpr const char* kDaemonConfig = R"(context.properties = {
    core.daemon = true
    core.name = pipewire-0
    support.dbus = false
    default.clock.rate = 48000
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-profiler }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
      args = { factory.name = support.node.driver node.name = Dummy-Driver
               node.group = pipewire.dummy priority.driver = 20000 } }
]
)";

// WirePlumber without the machine's own devices: only what the test makes.
constexpr const char* kNoDevices = "alsa_monitor.enabled = false\n"
                                   "v4l2_monitor.enabled = false\n"
                                   "libcamera_monitor.enabled = false\n";

// Creates any missing parent folders. The result reflects only whether the flush succeeded, and
// the constructor does not check it.
bool Write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

} // namespace

// Each tool is looked up first. The first one missing sets m_error and returns before any folder
// is made or process started.
CPipeWireFixture::CPipeWireFixture() {
    for (const char* tool : {"pipewire", "wireplumber", "pw-cli", "pw-dump", "pw-metadata",
                             "pw-play", "pw-record", "pw-mon", "pw-link"})
        if (devices::headset::FindProgram(tool).empty()) {
            m_error = std::string(tool) + " is not installed (packages pipewire, pipewire-bin, "
                                          "wireplumber)";
            return;
        }
    if (!m_root.isValid()) {
        m_error = "no temporary folder";
        return;
    }
    const std::filesystem::path root = m_root.path().toStdString();
    const std::filesystem::path run = root / "run";
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    Write(root / "daemon.conf", kDaemonConfig);
    Write(root / "config/wireplumber/main.lua.d/99-no-devices.lua", kNoDevices);
    Write(root / "config/wireplumber/bluetooth.lua.d/99-no-devices.lua",
          "bluez_monitor.enabled = false\n");
    // Clients and both services find the daemon's socket through XDG_RUNTIME_DIR. WirePlumber
    // reads the no-devices files through XDG_CONFIG_HOME. An empty value, as for PIPEWIRE_REMOTE,
    // means the variable is unset.
    const std::vector<std::pair<const char*, std::string>> env = {
        {"XDG_RUNTIME_DIR", run.string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_STATE_HOME", (root / "state").string()},
        {"PIPEWIRE_REMOTE", ""},
    };
    // Each old value is saved, including whether it was absent, before anything is changed, so the
    // destructor can restore it exactly.
    for (const auto& [name, value] : env) {
        const char* old = std::getenv(name);
        m_savedEnv.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }
    // The daemon is started only after the environment is changed, so it opens its socket in the
    // private run folder.
    if (!m_daemon.Start({"pipewire", "-c", (root / "daemon.conf").string()})) {
        m_error = "pipewire does not start";
        return;
    }
    // One 10-second deadline covers both the socket wait and the WirePlumber wait. Each loop also
    // ends early if its process exits.
    const auto deadline = Clock::now() + 10s;
    while (!devices::headset::CPipeWireGraph::ServerRunning() && Clock::now() < deadline &&
           m_daemon.Running())
        std::this_thread::sleep_for(kLookAgain);
    // The check is repeated because the loop above also ends on timeout or when the daemon exits.
    if (!devices::headset::CPipeWireGraph::ServerRunning()) {
        m_error = "pipewire did not open its socket";
        return;
    }
    if (!m_session.Start({"wireplumber"})) {
        m_error = "wireplumber does not start";
        return;
    }
    // WirePlumber is ready when it has made the "default" metadata
    bool ready = false;
    // Each poll runs pw-metadata with a 2-second limit and looks for the "default" metadata in its
    // output.
    while (!ready && Clock::now() < deadline && m_session.Running()) {
        const auto listing = RunTool({"pw-metadata", "-n", "default"}, 2s);
        ready =
            listing.has_value() && listing->find("Found \"default\" metadata") != std::string::npos;
        if (!ready)
            std::this_thread::sleep_for(kLookAgain);
    }
    if (!ready)
        m_error = "wireplumber did not make the default metadata";
}

// The session goes before the daemon it connects to. The environment is restored only after both
// have stopped.
CPipeWireFixture::~CPipeWireFixture() {
    m_session.Stop();
    m_daemon.Stop();
    for (const auto& [name, value] : m_savedEnv) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

// Both nodes are null-audio-sink adapters. object.linger keeps them in the graph after pw-cli
// exits. The call succeeds only when both were created and both are visible in the graph.
bool CPipeWireFixture::PlugHeadset() {
    const std::string sink =
        std::string("{ factory.name = support.null-audio-sink node.name = \"") + kHeadsetSink +
        "\" node.description = \"Vorna QMT58 Headset\" media.class = "
        "Audio/Sink audio.position = [ FL FR ] object.linger = true "
        "device.bus = usb }";
    const std::string source =
        std::string("{ factory.name = support.null-audio-sink node.name = \"") + kHeadsetSource +
        "\" node.description = \"Vorna QMT58 Headset Microphone\" media.class = "
        "Audio/Source/Virtual audio.position = [ MONO ] object.linger = true device.bus = usb "
        // what is captured follows the source's volume and mute, as a sound card's does
        "monitor.channel-volumes = true }";
    // The && chain stops at the first failure, so a failed creation skips the waits.
    return RunTool({"pw-cli", "create-node", "adapter", sink}, 5s) &&
           RunTool({"pw-cli", "create-node", "adapter", source}, 5s) && WaitForNode(kHeadsetSink) &&
           WaitForNode(kHeadsetSource);
}

// A plain stereo sink with no description or bus, for tests that need a second output.
bool CPipeWireFixture::AddSink(const std::string& name) {
    return RunTool({"pw-cli", "create-node", "adapter",
                    "{ factory.name = support.null-audio-sink node.name = \"" + name +
                        "\" media.class = Audio/Sink audio.position = [ FL FR ] "
                        "object.linger = true }"},
                   5s) &&
           WaitForNode(name);
}

// The results of the destroy commands are ignored. Success is judged only by both names
// disappearing from the graph.
bool CPipeWireFixture::UnplugHeadset() {
    RunTool({"pw-cli", "destroy", kHeadsetSink}, 5s);
    RunTool({"pw-cli", "destroy", kHeadsetSource}, 5s);
    return WaitForNode(kHeadsetSink, false) && WaitForNode(kHeadsetSource, false);
}

std::vector<PipeWireNode> CPipeWireFixture::NodesNamed(const std::string& name) const {
    std::vector<PipeWireNode> found;
    // If the graph cannot be listed, the result is the same as finding no node.
    if (const auto nodes = graph.Nodes())
        for (const PipeWireNode& node : *nodes)
            if (node.name == name)
                found.push_back(node);
    return found;
}

// When waiting for absence, an empty PipeWireNode stands for success and nullopt for the deadline
// passing. The graph is checked at least once even with a zero timeout.
std::optional<PipeWireNode> CPipeWireFixture::WaitForNode(const std::string& name, bool present,
                                                          std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const std::vector<PipeWireNode> nodes = NodesNamed(name);
        if (present && !nodes.empty())
            return nodes.front();
        if (!present && nodes.empty())
            return PipeWireNode{};
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(kLookAgain);
    }
}

bool CPipeWireFixture::WaitForDefault(bool sink, const std::string& name,
                                      std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    // Compares the current default sink or source with the name until they match or the deadline
    // passes.
    while (graph.Default(sink, false) != name) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kLookAgain);
    }
    return true;
}

// Writes `seconds` of sines (all at `amplitude`) as a 16-bit WAV file.
static bool WriteTones(const std::string& path, const std::vector<int>& hz, int channels,
                       double amplitude, int seconds) {
    // As an example, 120 seconds of stereo is 5,760,000 frames of 4 bytes, or 23,040,000 data
    // bytes. The RIFF size field then holds 36 plus that.
    constexpr int kRate = 48000;
    const std::uint32_t frames = static_cast<std::uint32_t>(kRate * seconds);
    const std::uint32_t frameBytes = static_cast<std::uint32_t>(2 * channels);
    const std::uint32_t dataBytes = frames * frameBytes;
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The header is a 16-byte PCM format chunk (format 1) with byte rate = rate x frame bytes,
    // followed by the data chunk.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(kRate);
    u32(kRate * frameBytes);
    u16(static_cast<std::uint16_t>(frameBytes));
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    std::vector<std::int16_t> block;
    // Samples are buffered about one second at a time and written whenever the buffer reaches its
    // capacity or the last frame is done.
    block.reserve(static_cast<std::size_t>(channels) * kRate);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (const int f : hz)
            v += amplitude * std::sin(2 * M_PI * f * t);
        // The summed sines must stay within plus or minus 1 before scaling. Two tones at 0.05 peak
        // at 0.1, and one at 0.3 peaks at 0.3.
        const auto sample = static_cast<std::int16_t>(std::lround(v * 32767));
        for (int c = 0; c < channels; ++c)
            block.push_back(sample);
        if (block.size() == block.capacity() || i + 1 == frames) {
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 2));
            block.clear();
        }
    }
    return static_cast<bool>(out.flush());
}

// Plays a two-minute mono tone as the node vpc_test_voice and links it into the headset source's
// input. The link is retried until pw-link succeeds, 10 seconds pass or the player exits, and
// m_linked records the outcome.
CMicrophoneTone::CMicrophoneTone(const std::string& folder, int hz) {
    const std::string path = folder + "/microphone.wav";
    if (!WriteTones(path, {hz}, 1, 0.3, 120) ||
        !m_player.Start({"pw-play", "--target", "0", "-P", "{ node.name = vpc_test_voice }", path}))
        return;
    const auto deadline = Clock::now() + 10s;
    while (!m_linked && Clock::now() < deadline && m_player.Running()) {
        m_linked = RunTool({"pw-link", "vpc_test_voice:output_MONO",
                            std::string(kHeadsetSource) + ":input_MONO"},
                           2s)
                       .has_value();
        if (!m_linked)
            std::this_thread::sleep_for(kLookAgain);
    }
}

CMicrophoneTone::~CMicrophoneTone() {
    m_player.Stop();
}

// --- tones -------------------------------------------------------------------------------------

CToneMeter::CToneMeter(const std::string& folder, int lowHz, int highHz)
    : m_low(lowHz), m_high(highHz) {
    // two minutes of both sines, 16-bit stereo WAV, each at a twentieth of full scale
    const std::string path = folder + "/tones.wav";
    // If the file cannot be written, no player is started, and Playing() then reports false.
    if (!WriteTones(path, {m_low, m_high}, 2, 0.05, 120))
        return;
    m_player.Start({"pw-play", "--media-role", "Music", path});
}

CToneMeter::~CToneMeter() {
    m_player.Stop();
}

bool CToneMeter::Playing() {
    return m_player.Running();
}

// Records the sink's monitor and returns the levels in dB at the low and high tones, or nullopt if
// the recording came up short.
std::optional<ToneLevels> CToneMeter::Measure(const std::string& sink, double seconds) const {
    const auto samples = Record(sink, true, seconds);
    if (!samples)
        return std::nullopt;
    return ToneLevels{LevelAt(*samples, m_low), LevelAt(*samples, m_high)};
}

// pw-record writes raw 32-bit float samples to standard output, which is read through a pipe.
std::optional<std::vector<float>> Record(const std::string& node, bool sinkMonitor,
                                         double seconds) {
    constexpr int kRate = 48000;
    // a sink's monitor is recorded in stereo and its left channel kept: a mono recording
    // would be a down-mix of both
    const int channels = sinkMonitor ? 2 : 1;
    std::vector<std::string> argv = {"pw-record", "--target",   node,
                                     "--format",  "f32",        "--rate",
                                     "48000",     "--channels", std::to_string(channels)};
    if (sinkMonitor) {
        argv.push_back("-P");
        argv.push_back("{ stream.capture.sink = true }");
    }
    argv.push_back("-");
    CChildProcess recorder;
    if (!recorder.Start(argv, true))
        return std::nullopt;
    // the first 0.3 s are left out: the stream starts with silence while it is linked
    const std::size_t skip = static_cast<std::size_t>(0.3 * kRate);
    // For seconds = 1 this is 14,400 + 48,000 = 62,400 frames. In stereo that is 499,200 bytes
    // before the loop stops.
    const std::size_t wanted = skip + static_cast<std::size_t>(seconds * kRate);
    std::string bytes;
    // The deadline allows 8 seconds beyond the recording length for startup and linking.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000) + 8000);
    char chunk[16384];
    const std::size_t frameBytes = 4 * static_cast<std::size_t>(channels);
    while (bytes.size() < wanted * frameBytes && Clock::now() < deadline) {
        pollfd fd{recorder.OutputFd(), POLLIN, 0};
        // Each wait lasts at most 500 ms, so the deadline is checked even when no data arrives. A
        // read of 0 or less means end of stream or an error, and ends the loop.
        const int ready = ::poll(&fd, 1, 500);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(recorder.OutputFd(), chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    recorder.Stop();
    // A short recording returns nullopt rather than a partial buffer.
    if (bytes.size() < wanted * frameBytes)
        return std::nullopt;
    std::vector<float> samples(wanted - skip);
    for (std::size_t i = 0; i < samples.size(); ++i)
        std::memcpy(&samples[i], bytes.data() + (skip + i) * frameBytes, 4);
    return samples;
}

// Computes one discrete Fourier transform bin at hz. A sine of amplitude A gives 2 x |sum| / N
// close to A, so 0.05 reads as about -26 dB.
double LevelAt(const std::vector<float>& samples, double hz, int rate) {
    std::complex<double> sum = 0;
    const double step = 2 * M_PI * hz / rate;
    for (std::size_t i = 0; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * std::polar(1.0, -step * static_cast<double>(i));
    const double amplitude =
        2 * std::abs(sum) / static_cast<double>(std::max<std::size_t>(samples.size(), 1));
    return 20 * std::log10(amplitude + 1e-12);
}

double PeakFrequency(const std::vector<float>& samples, double from, double to, double step,
                     int rate) {
    // Scans from `from` to `to` in `step` increments. Because the comparison is strict, the first
    // of equal levels wins. If `from` > `to`, `from` is returned.
    double best = from;
    double bestLevel = -1e9;
    for (double hz = from; hz <= to; hz += step) {
        const double level = LevelAt(samples, hz, rate);
        if (level > bestLevel) {
            bestLevel = level;
            best = hz;
        }
    }
    return best;
}

double EqualiserResponse(const std::array<std::int32_t, 10>& gains, double hz, int rate) {
    // the peaking filter of the audio EQ cookbook, one an octave wide per band
    constexpr double kCentres[10] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    constexpr double kQ = 1.41;
    // The filters are evaluated on the unit circle at hz. The bands' dB responses are summed, as
    // for filters in series.
    const std::complex<double> z = std::polar(1.0, 2 * M_PI * hz / rate);
    double db = 0;
    for (int band = 0; band < 10; ++band) {
        // Gains are in dB per band. A gain of 0 gives a = 1, which makes num equal den, so that
        // band adds 0 dB.
        const double a = std::pow(10.0, gains[static_cast<std::size_t>(band)] / 40.0);
        const double w0 = 2 * M_PI * kCentres[band] / rate;
        const double alpha = std::sin(w0) / (2 * kQ);
        const double c = std::cos(w0);
        const std::complex<double> zi = 1.0 / z;
        const std::complex<double> num = (1 + alpha * a) - 2 * c * zi + (1 - alpha * a) * zi * zi;
        const std::complex<double> den = (1 + alpha / a) - 2 * c * zi + (1 - alpha / a) * zi * zi;
        db += 20 * std::log10(std::abs(num / den));
    }
    return db;
}

} // namespace vpc::test
