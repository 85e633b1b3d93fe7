// The headset device built from its page: the panels' events through the routes reach the
// audio chip and the profile, its LEDs reach the headset as output reports, and nothing goes
// to its command protocol.
#include "CorvaneHS6533Device.h"
#include "HeadsetPanels.h"
#include "HeadsetRoutes.h"

#include "CSimHeadset.h"
#include "CSimHidBackend.h"
#include "DialogBuilder.h"
#include "SkinResources.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vpc::test {
namespace {

using devices::CCorvaneHS6533Device;
using devices::headset::CSimulatedAudioChip;

class HeadsetDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(userRoot.isValid());
        qputenv("VPC_USER_DATA_ROOT", userRoot.path().toUtf8());
        qputenv("VPC_DEFAULT_DATA_DIR", VPC_TEST_DEFAULT_DATA);
        ASSERT_TRUE(
            CSkinResources::Instance().SetResourcePath(QString::fromUtf8(VPC_TEST_SKIN_DIR)));
        panels::RegisterHeadsetControls();
        bus = sim::CSimHidBackend::Create();
        headset = sim::CSimHeadset::Create();
        bus->Attach(headset);
        headset->PlugCable();
        hid::SetDefaultHidBackend(bus);
        panels::HeadsetRouteServices services;
        services.showMessage = [this](const QString& id) { messages << id; };
        panels::RegisterHeadsetRoutes(routes, std::move(services));

        QWidget* root = CDialogBuilder::Create(
            QStringLiteral("XML\\DeviceXml\\hs6533device.xml"),
            [](const QString& className) -> QWidget* {
                if (className == QLatin1String(CCorvaneHS6533Device::kClassName))
                    return new CCorvaneHS6533Device();
                return nullptr;
            },
            nullptr);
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
        device->SetLightType(3);
        // the in-memory chip in place of the sound card's (which the sound tests measure)
        device->UseAudioChip(std::make_unique<CSimulatedAudioChip>());
        device->Init();
        chip = dynamic_cast<CSimulatedAudioChip*>(device->AudioChip());
        ASSERT_NE(chip, nullptr) << "the chip given before Init stays";
        hid::CCommandChannel& channel = device->Channel();
        ASSERT_TRUE(channel.WiredInterface().Open(identity.path, true, true, true, false));
        channel.SetMode(1);
        channel.SetEnabled(true);
        device->OnDeviceArrived();
        voice = device->findChild<panels::CVoice6533ControlUI*>();
        ASSERT_NE(voice, nullptr);
    }
    void TearDown() override {
        if (device)
            device->StopWorkers();
        device.reset();
        hid::SetDefaultHidBackend(nullptr);
        qunsetenv("VPC_USER_DATA_ROOT");
        qunsetenv("VPC_DEFAULT_DATA_DIR");
    }
    int Notify(const char* type, QWidget* sender) {
        TNotifyUI msg;
        msg.sType = QString::fromLatin1(type);
        msg.pSender = sender;
        return routes.Run(msg, {device.get(), 7});
    }
    QWidget* Part(const char* name) { return device->FindPageControl(QString::fromLatin1(name)); }
    std::optional<std::string> Band(int n) {
        return chip->Stored(devices::headset::AudioFlow::Playback, "EQ_Slider" + std::to_string(n));
    }

    QTemporaryDir userRoot;
    std::shared_ptr<sim::CSimHidBackend> bus;
    std::shared_ptr<sim::CSimHeadset> headset;
    std::unique_ptr<CCorvaneHS6533Device> device;
    CSimulatedAudioChip* chip = nullptr;
    panels::CVoice6533ControlUI* voice = nullptr;
    panels::CRouteTable routes;
    QStringList messages;
};

TEST_F(HeadsetDeviceTest, PresetsBandsAndCustomNamesThroughThePanel) {
    QWidget* preset5 = Part("6533_eq_option_5");
    CControlUI(preset5).Selected(true, false);
    EXPECT_EQ(Notify(DuiEvent::SelectChanged, preset5), 1);
    EXPECT_EQ(chip->Stored(devices::headset::AudioFlow::Playback, "Enable_EQ_GFX"), "1");
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(Band(n), "0") << n;
    EXPECT_EQ(voice->EqType(), 5);

    QWidget* preset3 = Part("6533_eq_option_3");
    CControlUI(preset3).Selected(true, false);
    Notify(DuiEvent::SelectChanged, preset3);
    EXPECT_EQ(Band(1), "10");
    const auto saved = device->HeadsetProfile().GetSystemSetStages();
    QWidget* band4 = Part("6533_eq_hz_slider_4");
    CControlUI(band4).SetValue(-7);
    Notify(DuiEvent::ValueChanged, band4);
    EXPECT_EQ(Band(4), "-7");
    EXPECT_EQ(voice->EqType(), 13) << "a moved band makes the setting custom";
    device->LoadProfile();
    EXPECT_EQ(device->HeadsetProfile().GetSystemSetStages(), saved) << "not saved yet";

    // a custom equaliser saved by name; the same name in another case is refused
    voice->SetCustomEqName("Night");
    Notify(DuiEvent::Click, Part("hs_EQ_btn_save"));
    voice->SetCustomEqName("NIGHT");
    Notify(DuiEvent::Click, Part("hs_EQ_btn_save"));
    EXPECT_EQ(messages, QStringList{"message_text_5"});
}

// The presets and the voices are each one choice: a click on the chosen one keeps it, a click
// on another moves the choice, and exactly one shows chosen.
TEST_F(HeadsetDeviceTest, PresetAndVoiceOptionsAreOneChoiceEach) {
    struct Case {
        const char* prefix;
        int count;
        int first, second;
    };
    const Case cases[] = {{"6533_eq_option_", panels::CVoice6533ControlUI::kEqOptions, 4, 9},
                          {"magic_option_", panels::CMagicControlUI::kTypes, 2, 3}};
    auto* magic = device->findChild<panels::CMagicControlUI*>();
    ASSERT_NE(magic, nullptr);
    magic->ShowMagicSupported(true);
    magic->EnableMagicOptions(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        const auto option = [&](int n) {
            auto* button = qobject_cast<QAbstractButton*>(
                Part((std::string(c.prefix) + std::to_string(n)).c_str()));
            EXPECT_NE(button, nullptr) << n;
            return button;
        };
        const auto chosen = [&] {
            std::vector<int> on;
            for (int n = 1; n <= c.count; ++n)
                if (option(n) && option(n)->isChecked())
                    on.push_back(n);
            return on;
        };
        option(c.first)->click();
        EXPECT_EQ(chosen(), std::vector<int>{c.first});
        option(c.first)->click(); // the chosen one again
        option(c.first)->click();
        EXPECT_EQ(chosen(), std::vector<int>{c.first}) << "a click never clears the choice";
        option(c.second)->click();
        EXPECT_EQ(chosen(), std::vector<int>{c.second});
    }
    // the page can still show no preset at all (a custom setting)
    voice->ShowEqType(0);
    for (int n = 1; n <= panels::CVoice6533ControlUI::kEqOptions; ++n)
        EXPECT_FALSE(
            CControlUI(Part(("6533_eq_option_" + std::to_string(n)).c_str())).IsSelected());
    voice->ShowEqType(6);
    EXPECT_TRUE(CControlUI(Part("6533_eq_option_6")).IsSelected());
}

TEST_F(HeadsetDeviceTest, AFailedMuteWriteLeavesTheFlagAndThePanel) {
    QWidget* mic = Part("6533_MicIn_option");
    const bool shown = CControlUI(mic).IsSelected();
    chip->failingWrites.insert("MuteControl");
    CControlUI(mic).Selected(!shown, false);
    Notify(DuiEvent::SelectChanged, mic);
    EXPECT_EQ(CControlUI(mic).IsSelected(), shown);
    chip->failingWrites.clear();
    CControlUI(mic).Selected(!shown, false);
    Notify(DuiEvent::SelectChanged, mic);
    EXPECT_EQ(CControlUI(mic).IsSelected(), !shown);
}

TEST_F(HeadsetDeviceTest, TheLedsGoOutAsTwelveReportsAndNothingToTheCommandProtocol) {
    headset->ClearPacketLog();
    EXPECT_EQ(device->WriteOnboardProfile(0, 0, 1, 0, 0), 1);
    // white at full brightness, standing still
    device->SetLightInfo(3u | (4u << 8), 0xFFFFFF00u, 0, 0);
    device->LightEngine().RunStep();
    device->SendLightFrame();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (headset->LightReports().size() < 12 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto reports = headset->LightReports();
    ASSERT_EQ(reports.size(), 12u);
    EXPECT_EQ(reports[0][0], 0xFF);
    EXPECT_EQ(reports[0][1], 0x22);
    EXPECT_EQ(reports[0][2], 0xAA);
    EXPECT_EQ(reports[0][4], 247) << "255 at brightness 255 is sent as 247";
    EXPECT_EQ(reports[1][10], 0) << "LEDs 7-12 leave byte 10 empty";
    device->SendLightFrame(); // the same colours: not sent again until the keep-alive
    EXPECT_EQ(device->LightFramesSent(), 1u);
    EXPECT_TRUE(headset->AcceptedPackets().empty()) << "no command packets";
}

// The LEDs in the frames the headset received, one (red, green, blue) per LED and frame: a
// frame is the twelve reports from red 0-6 (0x22 0xAA) on, and each channel comes from the
// first target (0x22) of its blocks, AA/AB/AC for LEDs 0-6 and AD/AE/AF for LEDs 7-12.
std::vector<std::array<int, 3>>
ReceivedLeds(const std::vector<std::vector<std::uint8_t>>& reports) {
    std::vector<std::array<int, 3>> leds;
    std::size_t start = 0;
    while (start < reports.size() && !(reports[start][1] == 0x22 && reports[start][2] == 0xAA))
        ++start;
    for (; start + 12 <= reports.size(); start += 12) {
        std::array<std::array<int, 3>, 13> frame{};
        for (std::size_t r = start; r < start + 12; ++r) {
            const std::vector<std::uint8_t>& report = reports[r];
            if (report[1] != 0x22)
                continue;
            const int block = report[2] - 0xAA; // 0-2 lower LEDs, 3-5 upper
            const std::size_t first = block >= 3 ? 7 : 0;
            const std::size_t count = block >= 3 ? 6 : 7;
            for (std::size_t i = 0; i < count; ++i)
                frame[first + i][static_cast<std::size_t>(block % 3)] = report[4 + i];
        }
        leds.insert(leds.end(), frame.begin(), frame.end());
    }
    return leds;
}

// The pad's light engine paints the wave (mode 0) and the LED ring (mode 6) from the
// profile's colour: the headset, which lights like a pad, receives 0x12 0x34 0x56 at the
// brightness b of each LED, that is (18 b / 256, 52 b / 256, 86 b / 256) for some b.
class HeadsetPadEffectTest : public HeadsetDeviceTest,
                             public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(HeadsetPadEffectTest, TheProfilesColourReachesTheLeds) {
    const std::uint32_t mode = GetParam();
    // one colour, 12 34 56, full brightness, speed 4
    device->SetLightInfo(mode | (4u << 8) | (4u << 16), 0x56341200u, 0, 0);
    EXPECT_EQ(device->HeadsetProfile().GetLightInfo().red, 0x12) << "kept in the profile";
    const auto lit = [&] {
        const auto leds = ReceivedLeds(headset->LightReports());
        return std::any_of(leds.begin(), leds.end(), [](const auto& led) {
            return std::max({led[0], led[1], led[2]}) >= 43;
        });
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!lit() && std::chrono::steady_clock::now() < deadline) {
        device->LightEngine().RunStep(); // the light thread runs steps too
        device->SendLightFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(lit()) << "an LED lit at more than half brightness (86 x 128 / 256 = 43)";
    device->StopWorkers(); // no frame is sent while the reports are read

    std::set<std::array<int, 3>> allowed;
    for (int b = 0; b <= 255; ++b)
        allowed.insert({0x12 * b / 256, 0x34 * b / 256, 0x56 * b / 256});
    const auto leds = ReceivedLeds(headset->LightReports());
    ASSERT_FALSE(leds.empty());
    for (std::size_t i = 0; i < leds.size(); ++i)
        EXPECT_TRUE(allowed.count(leds[i])) << "frame " << i / 13 << " LED " << i % 13 << ": "
                                            << leds[i][0] << " " << leds[i][1] << " " << leds[i][2];
}

INSTANTIATE_TEST_SUITE_P(Modes, HeadsetPadEffectTest, ::testing::Values(0u, 6u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return info.param == 0 ? std::string("Wave") : std::string("LedRing");
                         });

} // namespace
} // namespace vpc::test

namespace vpc::test {
namespace {

// Every text the layouts name has its words in both languages, and the headset's tabs follow
// a change of language.
TEST_F(HeadsetDeviceTest, EveryLayoutTextIsTranslatedAndTheTabsFollowTheLanguage) {
    const QRegularExpression textId(
        QStringLiteral(R"re(name="(?:textId|toolTipId)"[^>]*>\s*<string>([^<]+)</string>)re"));
    QStringList ids;
    QDirIterator files(QStringLiteral(VPC_TEST_SKIN_DIR) + "layout", {"*.ui"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = textId.globalMatch(text); match.hasNext();)
            ids << match.next().captured(1);
    }
    ASSERT_GT(ids.size(), 100);
    for (const char* language : {"language/en.json", "language/zh_CN.json"}) {
        ASSERT_TRUE(CSkinResources::Instance().LoadLanguage(language, language));
        for (const QString& id : ids)
            EXPECT_NE(CSkinResources::Instance().Translate(id), id)
                << language << " lacks " << id.toStdString();
    }
    auto* tabs = device->findChild<QTabWidget*>("hs6533_tabs");
    ASSERT_NE(tabs, nullptr);
    CSkinResources::Instance().ReloadTexts(device.get());
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("音频"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("灯光"));
    CSkinResources::Instance().LoadLanguage("en", "language/en.json");
    CSkinResources::Instance().ReloadTexts(device.get());
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Audio"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Lighting"));
}

} // namespace
} // namespace vpc::test
