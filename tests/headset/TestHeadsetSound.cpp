// The headset's sound, measured: a private PipeWire with WirePlumber, a null sink named as a
// USB headset, the simulated headset's device with its panels, a tone of 1 kHz and 8 kHz played
// into the default output and recorded on the headset sink's monitor. A preset, a restart and
// a replug change what the headset plays by the equaliser's gains; band moves change the
// running filter and never hold the window; problems show in the panel.
#include "PipeWireFixture.h"

#include "CorvaneHS6533Device.h"
#include "EqualiserFilter.h"
#include "HeadsetAudio.h"
#include "HeadsetPanels.h"
#include "HeadsetRoutes.h"
#include "VoiceChanger.h"

#include "CSimHeadset.h"
#include "CSimHidBackend.h"
#include "DialogBuilder.h"
#include "SkinResources.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>

namespace vpc::test {
namespace {

using namespace std::chrono_literals;
using devices::CCorvaneHS6533Device;
using devices::headset::EqPresetTable;
using devices::headset::kEqualiserSinkNode;
using Clock = std::chrono::steady_clock;

// The margin for every dB comparison in these tests; MeasureChange stops early only once both
// tones are within half of it (0.5 dB), so the final EXPECT_NEAR keeps room for the noise of one
// more recording.
constexpr double kToleranceDb = 1.0;

// Each test gets its own private PipeWire with the virtual headset plugged in and the simulated
// HID headset attached. The device is not started here, so a test can first change the environment
// it reads at start (LADSPA_PATH, XDG_RUNTIME_DIR, VPC_SIM_HEADSET_SINK) and then call
// StartDevice.
class HeadsetSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        pipewire = std::make_unique<CPipeWireFixture>();
        // On CI a PipeWire that cannot start is a failure; FAIL() returns from SetUp, so the skip
        // below is reached only off CI.
        if (!pipewire->Error().empty()) {
            if (std::getenv("CI") != nullptr)
                FAIL() << "a private PipeWire cannot run: " << pipewire->Error();
            GTEST_SKIP() << pipewire->Error();
        }
        ASSERT_TRUE(pipewire->PlugHeadset());
        // The tone meter plays into the default output, so the headset sink must be the default
        // before any device or tone is started.
        ASSERT_TRUE(pipewire->WaitForDefault(true, kHeadsetSink)) << "the only output";
        ASSERT_TRUE(userRoot.isValid());
        qputenv("VPC_USER_DATA_ROOT", userRoot.path().toUtf8());
        qputenv("VPC_DEFAULT_DATA_DIR", VPC_TEST_DEFAULT_DATA);
        // The names of the nodes the fixture plugged in, handed over through the environment; the
        // last test overwrites the sink with one that does not exist.
        qputenv("VPC_SIM_HEADSET_SINK", kHeadsetSink);
        qputenv("VPC_SIM_HEADSET_SOURCE", kHeadsetSource);
        ASSERT_TRUE(
            CSkinResources::Instance().SetResourcePath(QString::fromUtf8(VPC_TEST_SKIN_DIR)));
        panels::RegisterHeadsetControls();
        bus = sim::CSimHidBackend::Create();
        headset = sim::CSimHeadset::Create();
        bus->Attach(headset);
        headset->PlugCable();
        hid::SetDefaultHidBackend(bus);
        // No services are given, so routes that would show a message have nowhere to send it;
        // these tests read problems from the panel instead.
        panels::RegisterHeadsetRoutes(routes, {});
    }
    void TearDown() override {
        // The device and the tone player go before the PipeWire fixture, so the daemon is only
        // stopped once nothing in the test still uses it.
        StopDevice();
        meter.reset();
        hid::SetDefaultHidBackend(nullptr);
        for (const char* name : {"VPC_USER_DATA_ROOT", "VPC_DEFAULT_DATA_DIR",
                                 "VPC_SIM_HEADSET_SINK", "VPC_SIM_HEADSET_SOURCE"})
            qunsetenv(name);
        pipewire.reset();
    }

    // The program's headset as it starts: its page, the chip, the saved state applied.
    void StartDevice() {
        // The factory makes the device for its own class name and returns nullptr for any other
        // class name.
        QWidget* root = CDialogBuilder::Create(
            QStringLiteral("XML\\DeviceXml\\hs6533device.xml"),
            [](const QString& className) -> QWidget* {
                if (className == QLatin1String(CCorvaneHS6533Device::kClassName))
                    return new CCorvaneHS6533Device();
                return nullptr;
            },
            nullptr);
        // qobject_cast gives null when the page's root is not the device, and the assertion then
        // reports the builder's last error.
        device.reset(qobject_cast<CCorvaneHS6533Device*>(root));
        ASSERT_TRUE(device) << CDialogBuilder::LastError().toStdString();
        devices::DeviceIdentity identity;
        identity.vendorId = sim::CSimHeadset::kVendorId;
        identity.productId = sim::CSimHeadset::kProductId;
        identity.interfaceNumber = 3;
        identity.modelCode = devices::kModelHeadset;
        identity.path = bus->CommandPath(*headset, sim::SimLink::Cable);
        device->SetPageLayoutName(QStringLiteral("XML\\DeviceXml\\hs6533device.xml"));
        device->SetLedCapacity(13);
        device->SetDeviceName(QStringLiteral("HD"));
        device->SetIdentity(identity);
        // Init comes before OnDeviceArrived, the order in which the program starts a connected
        // headset.
        device->Init();
        device->OnDeviceArrived();
        voice = device->findChild<panels::CVoice6533ControlUI*>();
        ASSERT_NE(voice, nullptr);
    }
    void StopDevice() {
        if (device)
            device->StopWorkers();
        device.reset(); // its filter ends with it
        voice = nullptr;
    }
    // Runs one page event through the route table, as the page would when a control changes.
    int Notify(const char* type, QWidget* sender) {
        TNotifyUI msg;
        msg.sType = QString::fromLatin1(type);
        msg.pSender = sender;
        return routes.Run(msg, {device.get(), 7});
    }
    QWidget* Part(const QString& name) { return device->FindPageControl(name); }
    void SelectPreset(int n) {
        QWidget* option = Part(QStringLiteral("6533_eq_option_%1").arg(n));
        ASSERT_NE(option, nullptr);
        // The control is marked selected first, so the route sees the new state when the
        // SelectChanged event is run.
        CControlUI(option).Selected(true, false);
        Notify(DuiEvent::SelectChanged, option);
    }
    // Waits until the chip has put everything into effect.
    void WaitApplied() { ASSERT_TRUE(device->AudioChip()->WaitIdle(20s)); }
    // Waits for a condition of the panel, running the window's events meanwhile.
    bool PanelUntil(const std::function<bool()>& condition) {
        // Runs the window's events in slices of up to 50 ms and checks the condition between them;
        // false after 15 s without it.
        const auto deadline = Clock::now() + 15s;
        while (!condition()) {
            if (Clock::now() > deadline)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return true;
    }
    // Measures until the change against `reference` is the expected one, or 15 s passed (the
    // sound takes a moment to follow a new link); the last measurement.
    ToneLevels MeasureChange(const ToneLevels& reference, double lowDb, double highDb) {
        // Starts from the ToneLevels defaults (-200 dB), so when no recording succeeds the result
        // stays far off and the caller's expectation fails.
        ToneLevels last;
        const auto deadline = Clock::now() + 15s;
        // A do-while, so at least one measurement is made even if the deadline has already passed.
        // Example: reference low -26.02 and lowDb 3 stop the loop once low is between -23.52 and
        // -22.52 dB.
        do {
            if (const auto levels = meter->Measure(kHeadsetSink))
                last = *levels;
            if (std::abs(last.low - reference.low - lowDb) < kToleranceDb / 2 &&
                std::abs(last.high - reference.high - highDb) < kToleranceDb / 2)
                break;
        } while (Clock::now() < deadline);
        return last;
    }
    // The tones as the headset plays them through a flat equaliser (preset 5: all bands 0).
    ToneLevels FlatReference() {
        SelectPreset(5);
        WaitApplied();
        // Zero change is expected against the level as played, so this keeps measuring until the
        // flat equaliser has taken over the sound.
        const ToneLevels levels = MeasureChange({-26.02, -26.02}, 0, 0);
        EXPECT_NEAR(levels.low, -26.02, kToleranceDb) << "the tone as played";
        EXPECT_NEAR(levels.high, -26.02, kToleranceDb);
        return levels;
    }
    void ExpectChange(const char* when, const ToneLevels& reference,
                      const std::array<std::int32_t, 10>& gains) {
        // The expected changes come from the gains at the two tone frequencies; an empty gains
        // array is all zeros, so it expects 0 dB at both.
        const double low = EqualiserResponse(gains, 1000);
        const double high = EqualiserResponse(gains, 8000);
        const ToneLevels levels = MeasureChange(reference, low, high);
        std::cout << when << ": 1 kHz " << levels.low - reference.low << " dB (expected " << low
                  << "), 8 kHz " << levels.high - reference.high << " dB (expected " << high
                  << ")\n";
        // The difference to the flat reference is checked, not the absolute level, so an offset in
        // the played level cancels out.
        EXPECT_NEAR(levels.low - reference.low, low, kToleranceDb) << when;
        EXPECT_NEAR(levels.high - reference.high, high, kToleranceDb) << when;
    }

    std::unique_ptr<CPipeWireFixture> pipewire;
    QTemporaryDir userRoot;
    std::shared_ptr<sim::CSimHidBackend> bus;
    std::shared_ptr<sim::CSimHeadset> headset;
    std::unique_ptr<CCorvaneHS6533Device> device;
    panels::CVoice6533ControlUI* voice = nullptr;
    panels::CRouteTable routes;
    std::unique_ptr<CToneMeter> meter;
};

TEST_F(HeadsetSoundTest, APresetIsHeardAfterTheChoiceARestartAndAReplug) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    meter = std::make_unique<CToneMeter>(userRoot.path().toStdString());
    ASSERT_TRUE(meter->Playing());
    const ToneLevels flat = FlatReference();
    // After the flat preset the equaliser's sink has to be the default output, or the tone would
    // not pass through the filter.
    ASSERT_TRUE(pipewire->WaitForDefault(true, kEqualiserSinkNode))
        << "the equaliser stands in for the headset as the default output";

    // presets that raise 8 kHz, each chosen, then the program restarted with it
    for (const int preset : {12, 9}) {
        // Presets are numbered from 1 and the table from 0: preset 12 is entry 11 and preset 9 is
        // entry 8.
        const auto& gains = EqPresetTable()[static_cast<std::size_t>(preset - 1)];
        SelectPreset(preset);
        WaitApplied();
        ExpectChange(("preset " + std::to_string(preset)).c_str(), flat, gains);
        // Stopping the device removes its filter node, and the headset's sink must be the default
        // again before the unfiltered sound is measured.
        StopDevice();
        ASSERT_TRUE(pipewire->WaitForNode(kEqualiserSinkNode, false)) << "it ends with it";
        ASSERT_TRUE(pipewire->WaitForDefault(true, kHeadsetSink)) << "the headset's place back";
        // With the filter gone the tones must be back at the flat reference.
        ExpectChange("without the program", flat, {});
        // The restarted device has to bring back the preset chosen before it stopped.
        ASSERT_NO_FATAL_FAILURE(StartDevice());
        WaitApplied();
        ExpectChange(("preset " + std::to_string(preset) + " after a restart").c_str(), flat,
                     gains);
    }

    // the headset unplugged: the panel says so; plugged again: the equaliser is back on it
    ASSERT_TRUE(pipewire->UnplugHeadset());
    // Unplugging the headset has to remove the equaliser too, since there is no sink left for it
    // to play into.
    EXPECT_TRUE(pipewire->WaitForNode(kEqualiserSinkNode, false)) << "no filter into nothing";
    // The panel's problem list has to name the headset sink while it is gone, and stop naming it
    // once it is back.
    EXPECT_TRUE(PanelUntil([this] {
        return voice->AudioProblems().join(QLatin1Char('\n')).contains(QLatin1String(kHeadsetSink));
    })) << voice->AudioProblems().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(pipewire->PlugHeadset());
    EXPECT_TRUE(PanelUntil([this] {
        return !voice->AudioProblems()
                    .join(QLatin1Char('\n'))
                    .contains(QLatin1String(kHeadsetSink));
    })) << voice->AudioProblems().join(QLatin1Char('\n')).toStdString();
    // Preset 9 was the last one chosen in the loop, so its gains (entry 8) must apply again after
    // the replug.
    ExpectChange("preset 9 after a replug", flat, EqPresetTable()[8]);
    // Exactly one filter node: the replug must not add a second equaliser next to the first.
    EXPECT_EQ(pipewire->NodesNamed(kEqualiserSinkNode).size(), 1u) << "one filter";
}

TEST_F(HeadsetSoundTest, TenBandMovesChangeTheRunningFilterAndNeverHoldTheWindow) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    meter = std::make_unique<CToneMeter>(userRoot.path().toStdString());
    const ToneLevels flat = FlatReference();
    const auto before = pipewire->WaitForNode(kEqualiserSinkNode);
    ASSERT_TRUE(before);

    // band 9 (8 kHz) moved ten times, the last to +12
    QWidget* band9 = Part(QStringLiteral("6533_eq_hz_slider_9"));
    ASSERT_NE(band9, nullptr);
    Clock::duration longest{};
    // Ten moves of the same band, each timed around its Notify alone; only the longest time on the
    // test's thread is kept.
    for (const int value : {3, -6, 9, -12, 6, 0, 12, -3, 8, 12}) {
        CControlUI(band9).SetValue(value);
        const auto start = Clock::now();
        Notify(DuiEvent::ValueChanged, band9);
        longest = std::max(longest, Clock::now() - start);
    }
    const double longestMs = std::chrono::duration<double, std::milli>(longest).count();
    std::cout << "longest block of the window's thread in ten band moves: " << longestMs << " ms\n";
    // Stored in the test's XML report, in microseconds.
    RecordProperty(
        "longest_block_us",
        static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
    EXPECT_LT(longestMs, 50.0);
    WaitApplied();
    // Only band 9, the ninth gain, is non-zero, matching the last value set.
    ExpectChange("band 9 at +12", flat, {0, 0, 0, 0, 0, 0, 0, 0, 12, 0});
    const auto after = pipewire->WaitForNode(kEqualiserSinkNode);
    ASSERT_TRUE(after);
    // The same node id and process show the running filter took the new gains without being
    // replaced.
    EXPECT_EQ(after->id, before->id) << "the same filter: its controls changed, no restart";
    EXPECT_EQ(after->processId, before->processId);
}

TEST_F(HeadsetSoundTest, TheVoiceChangerMovesTheMicrophonesPitchWhereAPluginIsInstalled) {
    if (devices::headset::FindPitchPlugin() == std::nullopt) {
        if (std::getenv("CI") != nullptr)
            FAIL() << "no pitch-shifting LADSPA plugin (package rubberband-ladspa)";
        GTEST_SKIP() << "no pitch-shifting LADSPA plugin";
    }
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    // A 440 Hz tone fed into the virtual microphone; without the link nothing reaches the source
    // and every recording is silent.
    const CMicrophoneTone tone(userRoot.path().toStdString(), 440);
    ASSERT_TRUE(tone.Linked());
    QWidget* enable = Part(QStringLiteral("magic_enable_option"));
    ASSERT_NE(enable, nullptr);
    EXPECT_TRUE(enable->isEnabled()) << "the feature word says supported";
    CControlUI(enable).Selected(true, false);
    Notify(DuiEvent::SelectChanged, enable);
    // each voice, chosen while the voice changer runs: the tone moves by its semitones
    for (const int type : {2, 1}) {
        QWidget* option = Part(QStringLiteral("magic_option_%1").arg(type));
        CControlUI(option).Selected(true, false);
        Notify(DuiEvent::SelectChanged, option);
        WaitApplied();
        // A shift of s semitones multiplies the frequency by 2^(s/12): +12 gives 880 Hz and -12
        // gives 220 Hz, both inside the 200-900 Hz search below.
        const double expected = 440 * std::pow(2.0, devices::headset::VoiceSemitones(type) / 12.0);
        double heard = 0;
        const auto deadline = Clock::now() + 15s;
        do {
            // The voice changer's own source node is recorded, not the headset's microphone, and
            // the peak is searched in 2 Hz steps, finer than the 6 Hz tolerance.
            if (const auto samples = Record(devices::headset::kVoiceSourceNode, false, 0.5))
                heard = PeakFrequency(*samples, 200, 900, 2);
        } while (std::abs(heard - expected) > 6 && Clock::now() < deadline);
        std::cout << "voice " << type << ": 440 Hz heard at " << heard << " Hz (expected "
                  << expected << ")\n";
        EXPECT_NEAR(heard, expected, 6) << "voice " << type;
    }
}

TEST_F(HeadsetSoundTest, TheMicrophonesSwitchAndVolumeActOnTheHeadsetsMicrophone) {
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    const CMicrophoneTone tone(userRoot.path().toStdString(), 440);
    ASSERT_TRUE(tone.Linked());
    QWidget* slider = Part(QStringLiteral("6533_MicIn_slider"));
    QWidget* option = Part(QStringLiteral("6533_MicIn_option"));
    ASSERT_TRUE(slider && option);
    // The microphone has to be switched on before the volume is measured; the event is sent only
    // when its state actually changes.
    if (!CControlUI(option).IsSelected()) {
        CControlUI(option).Selected(true, false);
        Notify(DuiEvent::SelectChanged, option);
    }
    // Records the headset's source for 0.4 s and measures the tone at 440 Hz until the condition
    // holds or 15 s pass; it returns 0 if nothing was ever recorded.
    const auto levelUntil = [](const std::function<bool(double)>& reached) {
        double level = 0;
        const auto deadline = Clock::now() + 15s;
        do {
            if (const auto samples = Record(kHeadsetSource, false, 0.4))
                level = LevelAt(*samples, 440);
        } while (!reached(level) && Clock::now() < deadline);
        return level;
    };
    CControlUI(slider).SetValue(100);
    Notify(DuiEvent::ValueChanged, slider);
    WaitApplied();
    const double full = levelUntil([](double db) { return std::abs(db - -10.46) < 0.5; });
    EXPECT_NEAR(full, -10.46, kToleranceDb) << "the tone as spoken (0.3 of full scale)";
    // a volume slider is cubic, as the desktop's: half way is a eighth of the level
    for (const int volume : {50, 25}) {
        CControlUI(slider).SetValue(volume);
        Notify(DuiEvent::ValueChanged, slider);
        WaitApplied();
        // A cubic slider scales the amplitude by (v/100)^3, that is 60·log10(v/100) dB: 50 gives
        // about -18.06 dB and 25 about -36.12 dB.
        const double expected = 60 * std::log10(volume / 100.0);
        const double level =
            levelUntil([&](double db) { return std::abs(db - full - expected) < 0.5; });
        std::cout << "microphone at " << volume << ": " << level - full << " dB (expected "
                  << expected << ")\n";
        EXPECT_NEAR(level - full, expected, kToleranceDb) << volume;
    }
    CControlUI(option).Selected(false, false);
    Notify(DuiEvent::SelectChanged, option);
    WaitApplied();
    // Switched off, the microphone has to give silence, below -90 dB.
    EXPECT_LT(levelUntil([](double db) { return db < -90; }), -90) << "muted: silence";
    // The switch is also kept in the profile, where 0 means off.
    EXPECT_EQ(device->HeadsetProfile().GetSystemSetStages().micInSelect, 0);
}

TEST_F(HeadsetSoundTest, WithoutAPluginTheVoiceChangerIsUnsupportedAndSaysWhy) {
    QTemporaryDir noPlugins;
    // Points the standard LADSPA search path at an empty folder while the device starts, so no
    // pitch plugin is found; it is unset afterwards so the other tests search as usual.
    qputenv("LADSPA_PATH", noPlugins.path().toUtf8());
    ASSERT_NO_FATAL_FAILURE(StartDevice());
    qunsetenv("LADSPA_PATH");
    EXPECT_FALSE(device->Audio()->MagicVoiceSupported()) << "the feature word";
    QWidget* enable = Part(QStringLiteral("magic_enable_option"));
    ASSERT_NE(enable, nullptr);
    EXPECT_FALSE(enable->isEnabled());
    QWidget* reason = Part(QStringLiteral("magic_unsupported_label"));
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(reason->isHidden()) << "the panel says why";
    CControlUI(enable).Selected(true, false);
    Notify(DuiEvent::SelectChanged, enable);
    WaitApplied();
    // Even with the option selected, no voice changer source is created.
    EXPECT_TRUE(pipewire->NodesNamed(devices::headset::kVoiceSourceNode).empty());
}

TEST_F(HeadsetSoundTest, WhatKeepsTheSoundFromWorkingIsShownInThePanel) {
    struct Case {
        const char* what;
        const char* sink;
        bool pipewireRuns;
        const char* said;
    };
    // The second case hides the daemon by giving XDG_RUNTIME_DIR an empty folder, where PipeWire's
    // clients look for its socket.
    const Case cases[] = {
        {"a sink that is not there", "alsa_output.usb-Nobody-00.analog-stereo", true,
         "alsa_output.usb-Nobody-00.analog-stereo\" is not in PipeWire"},
        {"no PipeWire", kHeadsetSink, false, "PipeWire is not running"},
    };
    QTemporaryDir empty;
    // Saved and put back after each case, so the next case and TearDown reach the fixture's daemon
    // again.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    for (const Case& c : cases) {
        qputenv("VPC_SIM_HEADSET_SINK", c.sink);
        if (!c.pipewireRuns)
            qputenv("XDG_RUNTIME_DIR", empty.path().toUtf8());
        ASSERT_NO_FATAL_FAILURE(StartDevice());
        // Choosing a preset makes the device try to set up its filter, which is where either
        // problem surfaces.
        SelectPreset(1);
        WaitApplied();
        EXPECT_TRUE(PanelUntil([&] {
            return voice->AudioProblems().join(QLatin1Char('\n')).contains(QLatin1String(c.said));
        })) << c.what
            << ": " << voice->AudioProblems().join(QLatin1Char('\n')).toStdString();
        // The page's own problem label must show the same reason as the list.
        const CControlUI label(Part(QStringLiteral("hs_audio_problem_label")));
        EXPECT_TRUE(label.GetText().contains(QLatin1String(c.said))) << c.what;
        StopDevice();
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
    // After both failures there is still no equaliser node, so no filter was created for a sink
    // that cannot be reached.
    EXPECT_TRUE(pipewire->NodesNamed(kEqualiserSinkNode).empty()) << "nothing claims success";
}

} // namespace
} // namespace vpc::test
