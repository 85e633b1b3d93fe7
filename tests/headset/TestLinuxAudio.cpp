// The Linux side of the headset's audio: which mixer controls carry the microphone and the
// monitor, finding the headset's card, and the equaliser as one PipeWire filter process.
#include "HeadsetAudio.h"
#include "LinuxAudioChip.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/stat.h>

namespace vpc::devices::headset {
namespace {

// The cases pin the choice ChooseMixerControls makes: an element named "Mic" wins the microphone
// over "Headset Mic" even when listed after it, and a named "Sidetone" wins the monitor over the
// microphone's own element. A generic "Capture" is taken as the microphone only, and PCM or a lone
// switch is never picked. An empty string means nothing was chosen.
TEST(LinuxAudioTest, MixerControlsOfTheMicrophoneAndTheMonitor) {
    const MixerElementInfo speaker{"Speaker", false, false, true, true};
    const MixerElementInfo mic{"Mic", true, true, true, true}; // capture, and its sidetone
    const MixerElementInfo headsetMic{"Headset Mic", true, true, false, false};
    const MixerElementInfo sidetone{"Sidetone", false, false, true, true};
    const MixerElementInfo capture{"Capture", true, true, false, false};
    const MixerElementInfo pcm{"PCM", false, false, true, false};
    const MixerElementInfo agc{"Auto Gain Control", false, true, false, false};
    struct Case {
        const char* what;
        std::vector<MixerElementInfo> elements;
        MixerControls expected;
    };
    const std::vector<Case> cases = {
        {"USB headset: Mic both ways", {speaker, mic}, {"Mic", "Mic"}},
        {"named sidetone wins", {headsetMic, mic, sidetone}, {"Mic", "Sidetone"}},
        {"headset mic and sidetone", {pcm, headsetMic, sidetone}, {"Headset Mic", "Sidetone"}},
        {"generic capture, no monitor", {pcm, capture}, {"Capture", ""}},
        {"a switch alone is no microphone", {agc, speaker}, {"", ""}},
        {"nothing", {}, {"", ""}},
    };
    // c.what is streamed into each expectation so that a failing row names itself.
    for (const Case& c : cases) {
        const MixerControls chosen = ChooseMixerControls(c.elements);
        EXPECT_EQ(chosen.microphone, c.expected.microphone) << c.what;
        EXPECT_EQ(chosen.monitor, c.expected.monitor) << c.what;
    }
}

// FindUsbSoundCard scans the directories under the given root for a "cardN" entry whose usbid file
// matches, so a temporary directory stands in for the kernel's sound listing.
TEST(LinuxAudioTest, TheHeadsetsCardIsFoundByItsUsbIdentity) {
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    const std::filesystem::path root = proc.path().toStdString();
    // Makes one card directory; a null usbid leaves the directory without a usbid file, as card1
    // below does.
    const auto card = [&](const char* name, const char* usbid) {
        std::filesystem::create_directories(root / name);
        if (usbid)
            std::ofstream(root / name / "usbid") << usbid << "\n";
    };
    // An empty root has no card, so the search gives -1.
    EXPECT_EQ(FindUsbSoundCard(0x0C76, 0x1630, root.string()), -1);
    card("card0", "046d:0a44");
    card("card1", nullptr);
    card("card12", "0C76:1630");
    card("cards", "0c76:1630");
    // card0 has another id and card1 has no usbid file. "cards" matches but is not "card" plus a
    // number, and the hex comparison ignores case. That leaves card 12.
    EXPECT_EQ(FindUsbSoundCard(0x0C76, 0x1630, root.string()), 12);
    card("card3", "0c76:1630");
    // With card3 also matching, 3 wins over 12, so the cards are compared by number and not by
    // name: "card12" sorts before "card3" as text.
    EXPECT_EQ(FindUsbSoundCard(0x0C76, 0x1630, root.string()), 3);
    EXPECT_EQ(FindUsbSoundCard(0x0C76, 0x1631, root.string()), -1);
}

// Each of the ten gains becomes one bq_peaking band with Q 1.41, and its gain is printed with one
// decimal. The table gives the frequencies: band1 at 31 Hz, band5 at 500 Hz and band10 at 16000
// Hz. The bands are chained output to input.
TEST(LinuxAudioTest, TheFilterChainCarriesTheBandGains) {
    const data::EqValues gains{10, 4, 0, -3, -4, -3, -2, -1, 6, 9};
    const std::string conf = MakeEqualiserFilterChain(gains, "alsa_output.usb-headset");
    for (const char* expected : {"name = band1 label = bq_peaking control = { \"Freq\" = 31.0 "
                                 "\"Q\" = 1.41 \"Gain\" = 10.0 }",
                                 "name = band5 label = bq_peaking control = { \"Freq\" = 500.0 "
                                 "\"Q\" = 1.41 \"Gain\" = -4.0 }",
                                 "name = band10 label = bq_peaking control = { \"Freq\" = 16000.0 "
                                 "\"Q\" = 1.41 \"Gain\" = 9.0 }",
                                 "{ output = \"band9:Out\" input = \"band10:In\" }",
                                 "target.object = \"alsa_output.usb-headset\""})
        EXPECT_NE(conf.find(expected), std::string::npos) << expected;
    // An empty sink name leaves target.object out of the configuration altogether.
    EXPECT_EQ(MakeEqualiserFilterChain(gains, "").find("target.object"), std::string::npos);
}

// Records the filters the chip asks for (on the chip's worker thread).
struct RecordingFilter : IEqualiserFilter {
    void SetTarget(const std::string& sink) override { target = sink; }
    // Each request is recorded, and the result follows works, which the test flips to make the
    // filter fail.
    bool Apply(const data::EqValues& gains) override {
        applied.push_back(gains);
        return works;
    }
    void Remove() override { ++removed; }
    std::string Problem() const override { return works ? "" : "the filter did not load"; }
    std::vector<data::EqValues> applied;
    std::string target;
    int removed = 0;
    // Atomic because the test thread writes it while the chip's worker thread reads it in Apply
    // and Problem.
    std::atomic<bool> works = true;
};

TEST(LinuxAudioTest, WithoutTheCardTheEqualiserStillWorksAndTheMicrophoneSaysSo) {
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    // The reference is taken before the filter moves into the setup, because the chip then owns it
    // and the test still needs to read what it recorded.
    auto filter = std::make_unique<RecordingFilter>();
    RecordingFilter& seen = *filter;
    LinuxAudioSetup setup;
    setup.vendorId = 0x0C76;
    setup.productId = 0x1630;
    // The empty temporary root has no card, so the chip reports "no ALSA sound card" while the
    // equaliser keeps working.
    setup.procRoot = proc.path().toStdString();
    setup.equaliser = std::move(filter);
    // The finder hands back fixed node names, so no PipeWire graph is looked up.
    setup.finder = [](std::string&) { return std::optional<HeadsetNodes>({"headset_sink", ""}); };
    setup.watchGraph = false;
    CLinuxAudioChip chip(std::move(setup));
    data::CHs6533Profiledata profile;
    CHeadsetAudio audio(chip, profile, {});
    ASSERT_TRUE(audio.Connect());
    // WaitIdle blocks until the chip's worker thread has finished its queued work; only then are
    // Problems and the recorded filters settled.
    ASSERT_TRUE(chip.WaitIdle(std::chrono::seconds(10)));
    ASSERT_EQ(chip.Problems().size(), 1u);
    EXPECT_NE(chip.Problems()[0].find("no ALSA sound card"), std::string::npos);
    // Without a mixer the microphone cannot be muted, so the toggle reports false.
    EXPECT_FALSE(audio.ToggleMicMute());
    EXPECT_FALSE(audio.MagicVoiceSupported());

    ASSERT_TRUE(chip.WaitIdle(std::chrono::seconds(10)));
    // The applications made while connecting are dropped, so only the preset change below is
    // counted.
    seen.applied.clear();
    audio.SelectEqPreset(7);
    ASSERT_TRUE(chip.WaitIdle(std::chrono::seconds(10)));
    ASSERT_EQ(seen.applied.size(), 1u) << "one filter for the ten bands";
    EXPECT_EQ(seen.applied[0], (data::EqValues{14, 10, 4, 0, -4, -3, -1, 1, 2, 3}));
    EXPECT_EQ(seen.target, "headset_sink");
    audio.SetEqBand(9, -6);
    ASSERT_TRUE(chip.WaitIdle(std::chrono::seconds(10)));
    ASSERT_EQ(seen.applied.size(), 2u);
    EXPECT_EQ(seen.applied[1][9], -6);
    const int removedBefore = seen.removed;
    // Preset 0 turns the equaliser off, which removes the filter instead of applying flat gains.
    audio.SelectEqPreset(0);
    ASSERT_TRUE(chip.WaitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(seen.removed, removedBefore + 1) << "no equaliser: the filter goes";

    seen.works = false;
    audio.SelectEqPreset(2);
    ASSERT_TRUE(chip.WaitIdle(std::chrono::seconds(10)));
    // A failing Apply adds one problem to the card's one, and CHeadsetAudio passes the filter's
    // text on unchanged.
    EXPECT_EQ(chip.Problems().size(), 2u);
    EXPECT_EQ(audio.Problems().back(), "the filter did not load") << "the connection tells it";
    audio.SelectEqPreset(3);
    ASSERT_TRUE(chip.WaitIdle(std::chrono::seconds(10)));
    // A second failure with the same text is not added again.
    EXPECT_EQ(chip.Problems().size(), 2u) << "said once";
    seen.works = true;
    audio.SelectEqPreset(4);
    ASSERT_TRUE(chip.WaitIdle(std::chrono::seconds(10)));
    // A successful Apply clears the filter's problem and leaves only the missing card.
    EXPECT_EQ(chip.Problems().size(), 1u) << "a filter that runs again is no problem";
}

// A card the kernel lists but ALSA cannot open: the mixer library is loaded when the chip first
// opens it, and the failure is said as the mixer's, not as a missing library or function.
TEST(LinuxAudioTest, ACardThatCannotBeOpenedIsSaidAsTheMixers) {
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    const std::filesystem::path root = proc.path().toStdString();
    std::filesystem::create_directories(root / "card57");
    std::ofstream(root / "card57" / "usbid") << "0c76:1630\n";
    // Init still succeeds when the mixer cannot be opened; the failure is only recorded, and the
    // device is named hw:N from the card directory's number.
    CLinuxAudioChip chip(0x0C76, 0x1630, nullptr, root.string());
    ASSERT_TRUE(chip.Init());
    ASSERT_EQ(chip.Problems().size(), 1u);
    EXPECT_EQ(chip.Problems()[0], "the mixer of hw:57 cannot be opened");
}

} // namespace
} // namespace vpc::devices::headset
