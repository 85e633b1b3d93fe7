// Music lighting from sound to the keypad: clicks played into a PulseAudio server of its own
// reach the simulated keypad as live frames; the time from each click at the sink's output
// (seen on its monitor by a recorder of our own with 1 ms fragments) to the first live frame
// with a lit key, median and 95th percentile; and the companion's CPU while music plays.
// Usage: bench_music_latency [clicks] [music seconds]
#include "CorvaneKeyboardDevice.h"
#include "MusicLighting.h"

#include "../../tests/audio-capture/PulseTestServer.h"
#include "../../tests/audio-capture/TestMusicWriter.h"
#include "CSimHidBackend.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vpc::testing::ChildProcess;
using vpc::testing::PulseTestServer;

// Records the sink's monitor in 1 ms pieces and notes when a click starts after a quiet spell.
class ClickProbe {
public:
    // Opens a mono 32-bit float record stream at 48 kHz on the monitor of test_sink; if that fails
    // the error is printed, no reading thread starts and Clicks stays empty.
    explicit ClickProbe(const std::string& server) {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, 48000, 1};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        // 48 samples at 48000 Hz is 1 ms of sound (192 bytes), so each read in Run returns about
        // once a millisecond and stamps clicks to that resolution.
        attributes.fragsize = 48 * sizeof(float);
        int error = 0;
        m_pulse =
            pa_simple_new(server.c_str(), "click probe", PA_STREAM_RECORD, "test_sink.monitor",
                          "probe", &format, nullptr, &attributes, &error);
        if (!m_pulse) {
            std::fprintf(stderr, "probe: %s\n", pa_strerror(error));
            return;
        }
        m_thread = std::thread([this] { Run(); });
    }
    // Setting the flag first lets Run leave its loop after the read in progress; the stream is
    // freed only after the join, so the thread never reads a freed stream.
    ~ClickProbe() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join(); // a read returns within 1 ms of sound
        if (m_pulse)
            pa_simple_free(m_pulse);
    }
    std::vector<Clock::time_point> Clicks() const {
        const std::lock_guard lock(m_mutex);
        return m_clicks;
    }

private:
    // A piece is loud if any sample's magnitude exceeds 0.1, and a click is noted only when the
    // last loud piece lies more than 500 ms back, so one click gives one time. lastLoud starts at
    // the clock's epoch, so the first loud piece always counts. Loud pieces at 1000, 1001 and 1002
    // ms give one click at 1000; one at 2550 ms is 1548 ms later and gives another. A failed read
    // ends the thread.
    void Run() {
        std::array<float, 48> piece{};
        Clock::time_point lastLoud{};
        while (!m_stop) {
            int error = 0;
            if (pa_simple_read(m_pulse, piece.data(), sizeof(piece), &error) < 0)
                return;
            const Clock::time_point now = Clock::now();
            const bool loud = std::any_of(piece.begin(), piece.end(),
                                          [](float s) { return std::fabs(s) > 0.1f; });
            if (loud) {
                if (now - lastLoud > 500ms) {
                    const std::lock_guard lock(m_mutex);
                    m_clicks.push_back(now);
                }
                lastLoud = now;
            }
        }
    }
    pa_simple* m_pulse = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Clock::time_point> m_clicks;
};

// Returns user plus system CPU time in seconds. Parsing starts after the last ')' because the
// command name may hold spaces; skipping ') ' makes index 0 the state field, so indices 11 and 12
// are fields 14 and 15. 250 ticks at 100 a second give 2.5 s; an unreadable file gives 0.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 0; i < 13 && fields >> field; ++i)
        if (i >= 11)
            ticks += std::stod(field); // utime, stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Takes the values by copy so sorting leaves the caller's vector alone, then picks index share ×
// (n − 1) rounded down: for 40 values 0.95 gives index 37, 0 the least, 1 the most. Empty gives 0.
double Percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A non-numeric argument reads as 0 and so becomes the floor of 5.
    const int clicks = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    const double musicSeconds = argc > 2 ? std::max(5.0, std::atof(argv[2])) : 30.0;

    PulseTestServer server;
    if (!server.Ready()) {
        std::fprintf(stderr, "the PulseAudio server did not start; see %s/pulseaudio.log\n",
                     server.Folder().c_str());
        return 1;
    }
    // PulseAudio clients locate their server under XDG_RUNTIME_DIR by default, so pointing it at
    // the test folder sends them to the private server, whose socket the probe also opens as
    // pulse/native there.
    setenv("XDG_RUNTIME_DIR", server.Folder().c_str(), 1);
    setenv("HOME", server.Folder().c_str(), 1);
    QTemporaryDir userRoot;
    qputenv("VPC_USER_DATA_ROOT", userRoot.path().toUtf8());
    qputenv("VPC_DEFAULT_DATA_DIR", VPC_BENCH_DEFAULT_DATA);

    // the simulated keypad on the cable, in music mode, as the device list drives it
    auto bus = vpc::sim::CSimHidBackend::Create();
    auto keypad = bus->AddKeypad();
    keypad->PlugCable();
    vpc::hid::SetDefaultHidBackend(bus);
    auto device = std::make_unique<vpc::devices::CCorvaneKeyboardDevice>();
    device->SetDeviceName(QStringLiteral("keyboard"));
    device->SetLightType(0);
    device->Init();
    vpc::hid::CCommandChannel& channel = device->Channel();
    if (!channel.WiredInterface().Open(bus->CommandPath(*keypad, vpc::sim::SimLink::Cable), true,
                                       true, true, false)) {
        std::fprintf(stderr, "the simulated keypad did not open\n");
        return 1;
    }
    channel.SetMode(1);
    channel.SetEnabled(true);
    device->OnDeviceArrived();
    const int variant = 5; // rows of the middle and high bands
    device->SetAudioLightInfo(variant, 0x00FFFFFF, 1);
    device->SetLightInfo(21u | (4u << 8), 0xFF000000u, 0, 0);
    device->ApplyLightSettings();
    QTimer frames; // timer 1000 of the device list
    // The lambda holds device by reference, so the timer must stop before device is reset at the
    // end.
    QObject::connect(&frames, &QTimer::timeout, [&] { device->SendLightFrame(); });
    frames.start(50);

    vpc::panels::CMusicLighting::Services services;
    services.connectedDevices = [&](int type) {
        return type == 1 ? std::vector<vpc::devices::CCorvaneUSBDevice*>{device.get()}
                         : std::vector<vpc::devices::CCorvaneUSBDevice*>{};
    };
    services.notice = [](const QString& text) {
        std::fprintf(stderr, "notice: %s\n", qPrintable(text));
    };
    vpc::panels::CMusicLighting music(std::move(services), VPC_AUDIO_CAPTURE_PROGRAM,
                                      server.Folder(), VPC_BENCH_DEFAULT_DATA,
                                      userRoot.path().toStdString());
    music.Start();
    music.Link().SetCaptureWanted(true, false);
    if (!QTest::qWaitFor([&] { return music.Link().IsConnected(); }, 10000)) {
        std::fprintf(stderr, "the companion did not connect\n");
        return 1;
    }

    // clicks 1.5-1.6 s apart (the bars fall and the keys go dark between them)
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(0.0, 0.1);
    std::vector<double> at;
    double t = 1.0;
    for (int i = 0; i < clicks; ++i, t += 1.5 + jitter(random))
        at.push_back(t);
    const std::string raw = server.Folder() + "/clicks.raw";
    vpc::testing::WriteClicks(raw, t + 1.0, at);
    std::vector<double> latencies;
    {
        // The probe lives in this block, so its destructor stops recording and frees its stream
        // before the music part.
        ClickProbe probe(server.Folder() + "/pulse/native");
        QTest::qWait(300);
        // Cleared after the 300 ms wait, so only packets sent while the clicks play are matched.
        keypad->ClearPacketLog();
        ChildProcess player = server.Play(raw);
        if (!QTest::qWaitFor([&] { return player.WaitForExit(0ms) >= 0; },
                             static_cast<int>(t * 1000) + 10000))
            std::fprintf(stderr, "the clicks did not play to their end\n");
        const auto heard = probe.Clicks();
        const auto packets = keypad->AcceptedPackets(0x12);
        // Each heard click is paired with the first accepted 0x12 packet at or after it whose
        // colour bytes are not all zero. A click with no such packet adds no latency, so the shown
        // count can be below the heard count.
        for (const Clock::time_point click : heard) {
            for (const auto& packet : packets) {
                if (packet.time < click)
                    continue;
                // the frame's colour bytes follow the 8-byte header; byte 4 counts them
                const auto first = packet.bytes.begin() + 8;
                // Capping the count at 56 keeps the scan within the first 64 bytes (8 + 56).
                const auto end = first + std::min<std::ptrdiff_t>(packet.bytes[4], 56);
                const bool lit = std::any_of(first, end, [](std::uint8_t b) { return b != 0; });
                if (lit) {
                    latencies.push_back(
                        std::chrono::duration<double, std::milli>(packet.time - click).count());
                    break;
                }
            }
        }
        std::printf("clicks heard at the output: %zu of %d; shown on the keypad: %zu\n",
                    heard.size(), clicks, latencies.size());
    }
    std::printf("latency from a click at the output to the keypad's live frame (variant %d): "
                "median %.1f ms, 95th percentile %.1f ms, least %.1f ms, most %.1f ms\n",
                variant, Percentile(latencies, 0.5), Percentile(latencies, 0.95),
                Percentile(latencies, 0.0), Percentile(latencies, 1.0));

    // the companion's CPU while music plays
    const std::string song = server.Folder() + "/music.raw";
    vpc::testing::WriteMusic(song, musicSeconds + 3.0, 0.8);
    ChildProcess player = server.Play(song);
    QTest::qWait(2000);
    // CPU use is the growth of the companion's CPU seconds over the wall time between readings:
    // 0.6 s over 30 s prints 2.00 %.
    const pid_t companion = music.Link().ChildPid();
    const double cpu0 = CpuSeconds(companion);
    const Clock::time_point wall0 = Clock::now();
    const auto frames0 = keypad->LiveFramesReceived();
    QTest::qWait(static_cast<int>(musicSeconds * 1000));
    const double cpu = CpuSeconds(companion) - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    std::printf("companion (pid %d) while music plays: %.2f %% of one core over %.1f s; "
                "%.1f live frames a second on the keypad\n",
                static_cast<int>(companion), 100.0 * cpu / wall, wall,
                (keypad->LiveFramesReceived() - frames0) / wall);
    // The companion gets up to 10 s to end, and the frame timer stops before the device's workers
    // stop and it is destroyed; the default backend is cleared last.
    player.Stop();
    music.Stop();
    if (!QTest::qWaitFor([&] { return !music.Link().CompanionRunning(); }, 10000))
        std::fprintf(stderr, "the companion did not end\n");
    frames.stop();
    device->StopWorkers();
    device.reset();
    vpc::hid::SetDefaultHidBackend(nullptr);
    return 0;
}
