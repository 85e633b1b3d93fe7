// Music lighting with the real capture companion and a PulseAudio server the test starts: the
// main program's side starts the companion, connects, and level frames of a tone played into
// the null sink become keyboard levels in the tone's band; at the end the companion is stopped.
#include "MusicLighting.h"
#include "ScopedEnv.h"

#include "../audio-capture/PulseTestServer.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace vpc::panels {
namespace {

using vpc::testing::PulseTestServer;

// XDG_RUNTIME_DIR and HOME of this process while a test needs the server's (the companion that
// the link starts inherits them).
using vpc::test::ScopedEnv;

TEST(MusicWithCompanion, MusicPlayedBecomesKeyboardLevelsAndTheCompanionStopsAtTheEnd) {
    if (!PulseTestServer::Installed()) {
        if (std::getenv("CI"))
            FAIL() << "pulseaudio and pulseaudio-utils are not installed";
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    PulseTestServer server;
    ASSERT_TRUE(server.Ready()) << "see " << server.Folder() << "/pulseaudio.log";
    const ScopedEnv runtime("XDG_RUNTIME_DIR", server.Folder());
    const ScopedEnv home("HOME", server.Folder());
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());

    // the keyboard levels at each delivery
    std::vector<std::array<std::int64_t, CMusicLevels::kKeyboardBands>> delivered;
    int deliveries = 0;
    std::vector<QString> notices;
    CMusicLighting::Services services;
    CMusicLighting* lighting = nullptr;
    services.connectedDevices = [&](int type) {
        if (type == 1) {
            ++deliveries;
            delivered.push_back(lighting->Levels().KeyboardBands());
        }
        return std::vector<devices::CCorvaneUSBDevice*>{};
    };
    services.notice = [&](const QString& text) { notices.push_back(text); };
    CMusicLighting music(std::move(services), VPC_AUDIO_CAPTURE_PROGRAM, server.Folder(),
                         VPC_TEST_DEFAULT_DATA_DIR, user.path().toStdString());
    lighting = &music;
    music.Start();
    // no keyboard shows music or screen colours: the companion captures nothing
    EXPECT_FALSE(music.Link().LevelsWanted());
    EXPECT_FALSE(music.Link().ScreenColorsWanted());
    // as when a keyboard takes mode 21
    music.Link().SetCaptureWanted(true, false);
    deliveries = 0;
    delivered.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return music.Link().IsConnected(); }, 10000))
        << "the companion was started and connected";
    EXPECT_EQ(music.Link().Launches(), 1);

    // a 200 Hz tone, 240 ms on (faded in and out over 20 ms) and 240 ms off, four seconds
    // long: sub-band 33 (125 x ln(5) / ln(400) = 33.6) changes from frame to frame, and so
    // keyboard band 6 (sub-bands 30 to 33); nothing else sounds
    const std::string raw = server.Folder() + "/tone.raw";
    {
        std::ofstream out(raw, std::ios::binary);
        constexpr int kHalf = 48000 * 240 / 1000;
        constexpr int kFade = 48000 * 20 / 1000;
        for (int n = 0; n < 48000 * 4; ++n) {
            const int at = n % (2 * kHalf);
            double envelope = 0;
            if (at < kHalf) {
                const int edge = std::min(at, kHalf - 1 - at);
                envelope = edge >= kFade ? 1.0 : 0.5 - 0.5 * std::cos(3.14159265 * edge / kFade);
            }
            const auto s = static_cast<std::int16_t>(8000.0 * envelope *
                                                     std::sin(200.0 * n / 48000.0 * 6.283185307));
            out.write(reinterpret_cast<const char*>(&s), sizeof(s));
        }
    }
    constexpr std::size_t kToneBand = 6;
    const auto farBandsDark = [](const auto& bands) {
        return std::all_of(bands.begin(), bands.begin() + 4, [](auto v) { return v == 0; }) &&
               std::all_of(bands.begin() + 9, bands.end(), [](auto v) { return v == 0; });
    };
    vpc::testing::ChildProcess player = server.Play(raw);
    EXPECT_TRUE(QTest::qWaitFor([&] { return deliveries >= 3; }, 10000))
        << "levels were delivered to the keyboards";
    // the first frames of a stream differ from nothing before them in every band: the levels
    // are read once that start has faded from the bands
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !delivered.empty() && farBandsDark(delivered.back()); }, 10000));
    delivered.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.size() >= 12; }, 10000))
        << "about a second and a half of the tone";
    EXPECT_TRUE(music.Levels().IsDataActive());
    std::array<std::int64_t, CMusicLevels::kKeyboardBands> peaks{};
    std::array<std::int64_t, CMusicLevels::kKeyboardBands> totals{};
    for (std::size_t d = 0; d < delivered.size(); ++d) {
        EXPECT_TRUE(farBandsDark(delivered[d])) << "delivery " << d;
        for (std::size_t band = 0; band < peaks.size(); ++band) {
            peaks[band] = std::max(peaks[band], delivered[d][band]);
            totals[band] += delivered[d][band];
        }
    }
    EXPECT_GE(peaks[kToneBand], 300) << "the tone's band rises and falls with the tone";
    // the fades reach the bands beside it, and loud bars reach the top of the scale: over the
    // whole tone the tone's own band is the loudest
    for (const std::size_t band : {4u, 5u, 7u, 8u})
        EXPECT_LT(totals[band], totals[kToneBand]) << "band " << band;
    player.Stop();

    music.Stop();
    EXPECT_FALSE(music.Link().IsWatchdogRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !music.Link().CompanionRunning(); }, 10000))
        << "the companion ends when told to stop";
    EXPECT_TRUE(notices.empty()) << notices.front().toStdString();
    EXPECT_TRUE(std::filesystem::exists(user.path().toStdString() + "/AudioFile.json"));
}

} // namespace
} // namespace vpc::panels
