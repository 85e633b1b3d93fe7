// A private PipeWire with WirePlumber for the headset's sound tests, in a runtime folder of
// its own: a null sink and a virtual source stand for a USB headset, a tone is played into the
// default output and the headset sink's monitor is recorded and measured.
#pragma once

#include "ChildProcess.h"
#include "PipeWireGraph.h"

#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vpc::test {

// The node names a USB headset's sink and source have.
inline constexpr const char* kHeadsetSink = "alsa_output.usb-Vorna_QMT58_Headset-00.analog-stereo";
inline constexpr const char* kHeadsetSource = "alsa_input.usb-Vorna_QMT58_Headset-00.mono-fallback";

class CPipeWireFixture {
public:
    // Starts the daemon and the session manager; Error() says what went wrong.
    CPipeWireFixture();
    ~CPipeWireFixture();
    CPipeWireFixture(const CPipeWireFixture&) = delete;
    CPipeWireFixture& operator=(const CPipeWireFixture&) = delete;

    // Empty when the fixture runs; else what is missing.
    const std::string& Error() const { return m_error; }
    std::string RuntimeDir() const { return m_root.path().toStdString() + "/run"; }

    // Plugs the virtual headset in (its sink and source) or takes it out.
    bool PlugHeadset();
    // Adds another output (the machine's speakers, say).
    bool AddSink(const std::string& name);
    bool UnplugHeadset();
    // Waits until a node of that name is there (or gone, with `present` false).
    std::optional<devices::headset::PipeWireNode>
    WaitForNode(const std::string& name, bool present = true,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until the desktop's default output (sink) or input is the named node.
    bool WaitForDefault(bool sink, const std::string& name,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // The nodes of that name now.
    std::vector<devices::headset::PipeWireNode> NodesNamed(const std::string& name) const;

    const devices::headset::CPipeWireGraph graph;

private:
    QTemporaryDir m_root;
    std::string m_error;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedEnv;
    devices::headset::CChildProcess m_daemon;
    devices::headset::CChildProcess m_session;
};

// Levels of two tones in what the headset sink plays, in dB below full scale.
struct ToneLevels {
    double low = -200;
    double high = -200;
};

// Plays a tone of two sines (1 kHz and 8 kHz, the same level) into the default output for as
// long as it lives, and measures them on the headset sink's monitor.
class CToneMeter {
public:
    CToneMeter(const std::string& folder, int lowHz = 1000, int highHz = 8000);
    ~CToneMeter();
    bool Playing();
    // Records `seconds` of the sink's monitor and measures both tones; nothing when nothing
    // could be recorded.
    std::optional<ToneLevels> Measure(const std::string& sink, double seconds = 0.6) const;

private:
    int m_low;
    int m_high;
    devices::headset::CChildProcess m_player;
};

// Speaks a tone into the virtual headset's microphone for as long as it lives (its player is
// linked to the microphone's input by hand: no session manager links into a source).
class CMicrophoneTone {
public:
    CMicrophoneTone(const std::string& folder, int hz);
    ~CMicrophoneTone();
    // True once the tone is linked into the microphone.
    bool Linked() const { return m_linked; }

private:
    devices::headset::CChildProcess m_player;
    bool m_linked = false;
};

// Records a node (a source, or a sink's monitor) and gives its samples, mono, 48 kHz.
std::optional<std::vector<float>> Record(const std::string& node, bool sinkMonitor, double seconds);
// The level of one frequency in the samples (a single-bin DFT), dB of full scale.
double LevelAt(const std::vector<float>& samples, double hz, int rate = 48000);
// The loudest frequency in the samples between `from` and `to` Hz, in `step` steps.
double PeakFrequency(const std::vector<float>& samples, double from, double to, double step,
                     int rate = 48000);

// The change, in dB, that the ten peaking filters with these gains make at `hz`.
double EqualiserResponse(const std::array<std::int32_t, 10>& gains, double hz, int rate = 48000);

} // namespace vpc::test
