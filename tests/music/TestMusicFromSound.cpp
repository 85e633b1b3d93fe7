// Music played into a PulseAudio server the test starts, through the real capture companion
// and the main program's level computation, to the levels the keyboards get and the rows the
// keypad's music step lights: loud and quiet music use the whole range, the beat detector
// follows the kicks, and silence leaves the keys dark.
#include "MusicLighting.h"
#include "ScopedEnv.h"

#include "../audio-capture/PulseTestServer.h"
#include "../audio-capture/TestMusicWriter.h"
#include "CorvaneUSBDevice.h"
#include "lighting/KeyboardLightEngine.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>
#include <random>

namespace vpc::panels {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Bands = std::array<std::int32_t, 25>;
using vpc::testing::ChildProcess;
using vpc::testing::PulseTestServer;

using vpc::testing::kBeatSeconds;
using vpc::testing::WriteMusic;

// Stands for a connected keyboard: keeps what the main program delivers and when.
class LevelRecorder : public devices::CCorvaneUSBDevice {
public:
    struct Delivery {
        Clock::time_point time;
        Bands levels;
        std::uint64_t beats;
    };
    LevelRecorder() {
        lighting::LightSettings settings;
        settings.mode = lighting::mode::kMusic;
        settings.brightness = 4;
        lighting::AudioLightSettings audio;
        audio.audioMode = 2; // the beat ripple: its detector runs on every delivery
        audio.foreground = {255, 255, 255};
        m_beatEngine.ApplyLightSettings(settings, audio, {}, {});
    }
    void SetAudioLevels(const int* levels, int count) override {
        Delivery delivery{Clock::now(), {}, 0};
        std::copy_n(levels, std::min<int>(count, 25), delivery.levels.begin());
        m_beatEngine.SetAudioLevels(delivery.levels);
        delivery.beats = m_beatEngine.State().beats;
        deliveries.push_back(delivery);
    }
    std::vector<Delivery> deliveries;

private:
    lighting::KeyboardLightEngine m_beatEngine;
};

// The keypad's music step as its light thread runs it: every 31.25 ms on the latest levels
// delivered since the step before. Returns, per step, the keys lit as bars.
std::vector<std::vector<std::uint8_t>>
StepKeypad(const std::vector<LevelRecorder::Delivery>& deliveries, int variant, bool sevenColor,
           std::vector<lighting::LedColorBuffer>* colours = nullptr) {
    lighting::KeyboardLightEngine engine;
    lighting::LightSettings settings;
    settings.mode = lighting::mode::kMusic;
    settings.brightness = 4;
    settings.direction = 1;
    lighting::AudioLightSettings audio;
    audio.audioMode = static_cast<std::uint8_t>(variant);
    audio.foreground = {255, 255, 255};
    audio.sevenColor = sevenColor;
    engine.ApplyLightSettings(settings, audio, {}, {});
    std::vector<std::vector<std::uint8_t>> lit;
    if (deliveries.empty())
        return lit;
    std::size_t next = 0;
    for (Clock::time_point step = deliveries.front().time; step <= deliveries.back().time;
         step += 31250us) {
        std::optional<Bands> latest;
        while (next < deliveries.size() && deliveries[next].time <= step)
            latest = deliveries[next++].levels;
        if (latest)
            engine.SetAudioLevels(*latest);
        engine.RunStep(lighting::mode::kMusic);
        const auto state = engine.State();
        std::vector<std::uint8_t> keys;
        for (const std::uint8_t key : engine.Layout().keys)
            if (state.intensity[key] == 255)
                keys.push_back(key);
        lit.push_back(keys);
        if (colours)
            colours->push_back(engine.Colors());
    }
    return lit;
}

int RowsLit(const std::vector<std::uint8_t>& keys) {
    const lighting::KeyLayout& layout = lighting::KeypadLayout();
    int rows = 0;
    for (int r = 0; r < lighting::kMatrixRows; ++r) {
        bool any = false;
        for (int x = 0; x < lighting::kMatrixColumns; ++x)
            any = any || std::find(keys.begin(), keys.end(), layout.KeyAt(x, r)) != keys.end();
        rows += any ? 1 : 0;
    }
    return rows;
}

double Percentile(std::vector<std::int32_t> values, double share) {
    if (values.empty())
        return 0;
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

using vpc::test::ScopedEnv;

class MusicFromSound : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PulseTestServer::Installed()) {
            if (std::getenv("CI"))
                FAIL() << "pulseaudio and pulseaudio-utils are not installed";
            GTEST_SKIP() << "pulseaudio is not installed";
        }
        m_server = std::make_unique<PulseTestServer>();
        ASSERT_TRUE(m_server->Ready()) << "see " << m_server->Folder() << "/pulseaudio.log";
        m_runtime.emplace("XDG_RUNTIME_DIR", m_server->Folder());
        m_home.emplace("HOME", m_server->Folder());
        ASSERT_TRUE(m_user.isValid());
        CMusicLighting::Services services;
        services.connectedDevices = [this](int type) {
            return type == 1 ? std::vector<devices::CCorvaneUSBDevice*>{&m_keyboard}
                             : std::vector<devices::CCorvaneUSBDevice*>{};
        };
        services.notice = [this](const QString& text) { m_notices.push_back(text); };
        m_music = std::make_unique<CMusicLighting>(std::move(services), VPC_AUDIO_CAPTURE_PROGRAM,
                                                   m_server->Folder(), VPC_TEST_DEFAULT_DATA_DIR,
                                                   m_user.path().toStdString());
        m_music->Start();
        m_music->Link().SetCaptureWanted(true, false); // as when a keyboard takes mode 21
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_music->Link().IsConnected(); }, 10000));
    }
    void TearDown() override {
        if (m_music) {
            m_music->Stop();
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return !m_music->Link().CompanionRunning(); }, 10000));
        }
        EXPECT_TRUE(m_notices.empty()) << m_notices.front().toStdString();
    }
    // Plays a file to its end while the main program takes the records; the deliveries of it.
    std::vector<LevelRecorder::Delivery> Play(const std::string& name, double seconds,
                                              double gain) {
        const std::string raw = m_server->Folder() + "/" + name + ".raw";
        if (gain > 0)
            WriteMusic(raw, seconds, gain);
        else
            vpc::testing::WriteTone(raw, 0, seconds);
        const std::size_t first = m_keyboard.deliveries.size();
        ChildProcess player = m_server->Play(raw);
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.WaitForExit(0ms) >= 0; },
                                    static_cast<int>(seconds * 1000) + 10000))
            << name << " played to its end";
        return {m_keyboard.deliveries.begin() + static_cast<std::ptrdiff_t>(first),
                m_keyboard.deliveries.end()};
    }

    std::unique_ptr<PulseTestServer> m_server;
    std::optional<ScopedEnv> m_runtime;
    std::optional<ScopedEnv> m_home;
    QTemporaryDir m_user;
    LevelRecorder m_keyboard;
    std::vector<QString> m_notices;
    std::unique_ptr<CMusicLighting> m_music;
};

// The deliveries from `from` seconds after the first one on.
std::vector<LevelRecorder::Delivery> After(const std::vector<LevelRecorder::Delivery>& all,
                                           double from) {
    std::vector<LevelRecorder::Delivery> kept;
    for (const auto& d : all)
        if (d.time - all.front().time >= std::chrono::duration<double>(from))
            kept.push_back(d);
    return kept;
}

struct LoudnessCase {
    const char* name;
    double gain;
    double settle; // seconds the gain has to follow the loudness
};

TEST_F(MusicFromSound, LoudAndQuietMusicUseTheWholeRangeAndSilenceLeavesTheKeysDark) {
    Play("start", 1.0, 0); // the sink runs; the first deliveries are silence
    for (const LoudnessCase c : {LoudnessCase{"loud", 0.9, 1.0}, {"quiet", 0.045, 6.0}}) {
        SCOPED_TRACE(c.name);
        const auto deliveries = After(Play(c.name, c.settle + 11.0, c.gain), c.settle + 0.5);
        ASSERT_GT(deliveries.size(), 500u) << "levels come many times a second";
        std::vector<std::int32_t> levels;
        for (const auto& d : deliveries)
            levels.insert(levels.end(), d.levels.begin(), d.levels.end());
        const double median = Percentile(levels, 0.5);
        const double p90 = Percentile(levels, 0.9);
        std::printf("%s: median %.0f, 90th percentile %.0f of %zu levels\n", c.name, median, p90,
                    levels.size());
        EXPECT_GE(median, 400);
        EXPECT_GE(p90, 1400);

        // variant 0 on the keypad: half of the steps or more light two rows or more
        const auto steps = StepKeypad(deliveries, 0, false);
        const auto twoRows = std::count_if(steps.begin(), steps.end(),
                                           [](const auto& keys) { return RowsLit(keys) >= 2; });
        std::printf("%s: %ld of %zu keypad steps light two rows or more\n", c.name,
                    static_cast<long>(twoRows), steps.size());
        EXPECT_GE(2 * twoRows, static_cast<long>(steps.size()));

        // beats: one per kick, at the same place in the beat
        std::vector<double> beatTimes;
        for (std::size_t i = 1; i < deliveries.size(); ++i)
            if (deliveries[i].beats != deliveries[i - 1].beats)
                beatTimes.push_back(
                    std::chrono::duration<double>(deliveries[i].time - deliveries.front().time)
                        .count());
        const double span =
            std::chrono::duration<double>(deliveries.back().time - deliveries.front().time).count();
        const int kicks = static_cast<int>(span / kBeatSeconds);
        // where in the beat the detector fires: the kick plus the way through the system
        std::vector<std::int32_t> phases;
        for (const double t : beatTimes)
            phases.push_back(static_cast<std::int32_t>(std::fmod(t, kBeatSeconds) * 1000.0));
        const double usual = Percentile(phases, 0.5);
        int onKick = 0;
        for (const std::int32_t phase : phases) {
            const double off = std::fabs(std::remainder(phase - usual, kBeatSeconds * 1000.0));
            onKick += off <= 30.0 ? 1 : 0;
        }
        const int extra = static_cast<int>(beatTimes.size()) - onKick;
        std::printf("%s: %zu beats for %d kicks, %d within 30 ms of their kick, %d extra\n", c.name,
                    beatTimes.size(), kicks, onKick, extra);
        EXPECT_GE(onKick, kicks * 9 / 10);
        EXPECT_LE(extra, kicks / 10);
    }

    // silence: the levels fall to 0 and stay there, the keys go dark
    const auto silence = After(Play("silence", 3.0, 0), 1.0);
    ASSERT_FALSE(silence.empty());
    for (const auto& d : silence)
        ASSERT_EQ(d.levels, Bands{}) << "silence gives level 0";
    const auto steps = StepKeypad(silence, 0, false);
    EXPECT_TRUE(std::all_of(steps.begin(), steps.end(), [](const auto& k) { return k.empty(); }));
}

TEST_F(MusicFromSound, EveryVariantAndTheSevenColoursUseTheWholeBarRange) {
    Play("start", 1.0, 0);
    const auto deliveries = After(Play("music", 9.0, 0.5), 1.5);
    ASSERT_GT(deliveries.size(), 300u);
    // the most keys a variant lights: steady levels from 0 to full scale
    std::vector<LevelRecorder::Delivery> sweep;
    for (std::int32_t level = 0; level <= 2000; level += 50)
        for (int i = 0; i < 8; ++i) {
            LevelRecorder::Delivery d{deliveries.front().time + (sweep.size() * 31250us), {}, 0};
            d.levels.fill(level);
            sweep.push_back(d);
        }
    // Variant 3 is left out: its rows stand for the loudness of all bands on a 12-row board, and
    // the keypad's four rows all lie below the rows it leaves dark while anything plays.
    for (const int variant : {0, 1, 4, 5, 6}) {
        SCOPED_TRACE(variant);
        std::size_t whole = 0;
        for (const auto& keys : StepKeypad(sweep, variant, false))
            whole = std::max(whole, keys.size());
        ASSERT_GT(whole, 0u);
        std::vector<std::int32_t> lit;
        for (const auto& keys : StepKeypad(deliveries, variant, false))
            lit.push_back(static_cast<std::int32_t>(keys.size()));
        const double low = Percentile(lit, 0.1);
        const double high = Percentile(lit, 0.9);
        const double most = Percentile(lit, 1.0);
        std::printf("variant %d: keys lit %.0f (10th percentile) to %.0f (90th), %.0f at most, "
                    "of %zu\n",
                    variant, low, high, most, whole);
        // The keypad holds 6 of the 23 columns and 4 of the 6 rows the bars are laid out for, so
        // the row bars of variants 5 and 6 fill it from a middling level on; the bars still
        // reach the top and move with the music.
        EXPECT_GE(most, 0.7 * static_cast<double>(whole)) << "the bars reach the top";
        EXPECT_LT(low, high) << "and move";
    }
    // the seven colours: the bars of a step show several colours of the wheel
    std::vector<lighting::LedColorBuffer> colours;
    StepKeypad(deliveries, 0, true, &colours);
    std::size_t mostColours = 0;
    for (const auto& frame : colours) {
        std::vector<std::uint32_t> seen;
        for (const auto& led : frame)
            if (led.brightness > 0 && (led.red | led.green | led.blue) != 0)
                seen.push_back(led.red << 16 | led.green << 8 | led.blue);
        std::sort(seen.begin(), seen.end());
        mostColours = std::max<std::size_t>(
            mostColours,
            static_cast<std::size_t>(std::unique(seen.begin(), seen.end()) - seen.begin()));
    }
    EXPECT_GE(mostColours, 3u);
}

} // namespace
} // namespace vpc::panels
