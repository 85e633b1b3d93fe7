// The lit mouse pad: its wave, rings and step intervals, and the device against the simulated
// pad (the record read at connection and written back whole, the mode list, sync codes).
#include "CorvaneMousePadDevice.h"
#include "PadLightEngine.h"

#include "CSimHidBackend.h"
#include "CSimMousePad.h"
#include "DialogBuilder.h"
#include "JsonFile.h"
#include "SkinResources.h"
#include "lighting/LightTables.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace vpc::test {
namespace {

using devices::CDeviceLightState;
using devices::DeviceLightRecord;
using devices::mousepad::PadLightEngine;
using lighting::LedColor;

// Builds a light record with brightness fixed at 4 and colour 0x2C 0x9A 0xE1, so each test sets
// only mode, speed, direction and the multi-colour flag; the interval test checks for this colour
// on LED 9.
DeviceLightRecord Record(std::uint8_t mode, std::uint8_t speed, std::uint8_t direction,
                         std::uint8_t multi) {
    DeviceLightRecord r;
    r.mode = mode;
    r.brightness = 4;
    r.speed = speed;
    r.direction = direction;
    r.multiColor = multi;
    r.red = 0x2C;
    r.green = 0x9A;
    r.blue = 0xE1;
    return r;
}

TEST(PadEffects, TheWaveAtStep191GivesLedZeroWheelEntryZeroAndLedOneEntrySeven) {
    CDeviceLightState state;
    // Fifteen LEDs, the same count Connect gives the device, so LED 14 is the last one.
    state.SetLedCapacity(15);
    PadLightEngine engine(state);
    engine.SetRecord(Record(0, 2, 0, 1)); // backward from 0: the step counter becomes 191
    engine.RunStep();
    ASSERT_EQ(engine.StepCounter(), 191);
    const auto& wheel = lighting::ColorWheel();
    // Wheel entries grow by seven per LED, all read at counter 191: LED 0 takes entry 0, LED 1
    // takes 7, and LED 14 takes 14 × 7 = 98, each at alpha 255.
    for (const auto& [led, entry] : {std::pair{0, 0}, {1, 7}, {14, 98}}) {
        const lighting::Rgb c = wheel[static_cast<std::size_t>(entry)];
        EXPECT_EQ(state.GetLedColor(led), (LedColor{c.red, c.green, c.blue, 255})) << led;
    }
}

TEST(PadEffects, SpeedFourStepsEverySevenPassesSpeedZeroEveryTwentyEight) {
    struct Case {
        std::uint8_t speed;
        int passes;
    };
    // Each case gives the pass on which the first step paints: speed 4 paints on pass 7, speed 3
    // on pass 13 and speed 0 on pass 28.
    for (const Case c : {Case{4, 7}, Case{3, 13}, Case{0, 28}}) {
        SCOPED_TRACE(int{c.speed});
        CDeviceLightState state;
        state.SetLedCapacity(15);
        PadLightEngine engine(state);
        engine.SetRecord(Record(3, c.speed, 0, 0)); // static colour: painted at the first step
        // Pass numbers start at 1, as the light thread counts them; passes 1 to passes − 1 must
        // leave LED 9 at the default colour.
        for (int pass = 1; pass < c.passes; ++pass)
            engine.RunPass(static_cast<std::uint64_t>(pass));
        // An unpainted LED compares equal to a value-initialised LedColor.
        EXPECT_EQ(state.GetLedColor(9), LedColor{});
        engine.RunPass(static_cast<std::uint64_t>(c.passes));
        EXPECT_EQ(state.GetLedColor(9), (LedColor{0x2C, 0x9A, 0xE1, 255}));
    }
}

TEST(PadEffects, TheRingsMoveOnEverySecondStepAndLightPairsTogether) {
    CDeviceLightState state;
    state.SetLedCapacity(15);
    PadLightEngine engine(state);
    engine.SetRecord(Record(7, 2, 1, 0)); // pair ring, direction set: the ring runs backwards
    engine.RunStep();
    engine.RunStep();
    engine.RunStep(); // third step: the ring marks pair 0 and moves
    EXPECT_EQ(state.Intensity(0), 255 - 40) << "marked, then faded once";
    // Pair 0 covers LEDs 1 and 14, so one mark gives both the same colour.
    EXPECT_EQ(state.GetLedColor(1), state.GetLedColor(14)) << "both LEDs of pair 0";
    EXPECT_NE(state.GetLedColor(1).brightness, 0);
    EXPECT_EQ(state.GetLedColor(0), LedColor{}) << "LED 0 is in no pair";
}

// The fixture points the user-data and default-data variables at a temporary folder and the test
// data, sets the skin path, and makes a simulated bus with one cabled pad the default HID backend.
// The device is built only in Connect, so a test can first set pad bytes or write files.
class MousePadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(userRoot.isValid());
        qputenv("VPC_USER_DATA_ROOT", userRoot.path().toUtf8());
        qputenv("VPC_DEFAULT_DATA_DIR", VPC_TEST_DEFAULT_DATA);
        ASSERT_TRUE(
            CSkinResources::Instance().SetResourcePath(QString::fromUtf8(VPC_TEST_SKIN_DIR)));
        bus = sim::CSimHidBackend::Create();
        pad = sim::CSimMousePad::Create();
        bus->Attach(pad);
        pad->PlugCable();
        hid::SetDefaultHidBackend(bus);
    }
    void TearDown() override {
        // Workers stop before the device is freed. The pointer is null when Connect never ran or
        // failed.
        if (device)
            device->StopWorkers();
        device.reset();
        hid::SetDefaultHidBackend(nullptr);
        qunsetenv("VPC_USER_DATA_ROOT");
        qunsetenv("VPC_DEFAULT_DATA_DIR");
    }
    // Builds the device from the page layout, with the factory making only the pad class and
    // returning null for any other. It then sets the identity, 15 LEDs and light type 2, and runs
    // Init. The wired interface opens on the pad's cable path and the channel is enabled before
    // OnDeviceArrived, which reads the pad; the write test sees that read as slot 2.
    void Connect() {
        QWidget* root = CDialogBuilder::Create(
            QStringLiteral("XML\\DeviceXml\\mousepaddevice.xml"),
            [](const QString& className) -> QWidget* {
                if (className == QLatin1String(devices::CCorvaneMousePadDevice::kClassName))
                    return new devices::CCorvaneMousePadDevice();
                return nullptr;
            },
            nullptr);
        // qobject_cast yields null when the root is not the pad class, and the assertion then
        // prints the builder's last error.
        device.reset(qobject_cast<devices::CCorvaneMousePadDevice*>(root));
        ASSERT_TRUE(device) << CDialogBuilder::LastError().toStdString();
        devices::DeviceIdentity identity;
        identity.vendorId = sim::CSimMousePad::kVendorId;
        identity.productId = sim::CSimMousePad::kProductId;
        identity.modelCode = devices::kModelMousePad;
        device->SetPageLayoutName(QStringLiteral("XML\\DeviceXml\\mousepaddevice.xml"));
        device->SetLedCapacity(15);
        device->SetDeviceName(QStringLiteral("MousePad"));
        device->SetIdentity(identity);
        device->SetLightType(2);
        device->Init();
        hid::CCommandChannel& channel = device->Channel();
        ASSERT_TRUE(channel.WiredInterface().Open(bus->CommandPath(*pad, sim::SimLink::Cable), true,
                                                  true, true, false));
        channel.SetMode(1);
        channel.SetEnabled(true);
        device->OnDeviceArrived();
    }

    QTemporaryDir userRoot;
    std::shared_ptr<sim::CSimHidBackend> bus;
    std::shared_ptr<sim::CSimMousePad> pad;
    // Owns the root widget that the builder returned.
    std::unique_ptr<devices::CCorvaneMousePadDevice> device;
};

TEST_F(MousePadTest, TheFirstWriteCarriesThePadsOwnBytesAndTheUsersDirection) {
    pad->PokeByte(sim::SimRegion::Param, 0, 2); // slot 2 active
    pad->SetRecordByte(0, 21, 0x5D);
    Connect();
    EXPECT_EQ(device->OnboardSlot(), 2);
    EXPECT_TRUE(device->LedButton(14) != nullptr);
    // the user picks mode 7 (pair ring), speed 1, direction 0, colour 12 34 56
    device->SetLightInfo(7u | (3u << 8) | (1u << 16), 0x56341200u, 0, 0);
    // The first argument packs mode 7 in its low byte, 3 in the next and speed 1 in the third. The
    // second packs 0x12 0x34 0x56 above a zero low byte; they land in record bytes 6 to 8. The log
    // is cleared so the counts checked at the end cover only the two writes.
    pad->ClearPacketLog();
    EXPECT_EQ(device->WriteOnboardProfile(0, 0, 1, 0, 0), 1);
    const auto record = pad->Record(0);
    EXPECT_EQ(record[0], 2) << "the slot read";
    EXPECT_EQ(record[1], 7);
    EXPECT_EQ(record[2], 3);
    EXPECT_EQ(record[3], 3) << "4 - speed 1";
    EXPECT_EQ(record[4], 0) << "the user's direction, not the pad's";
    EXPECT_EQ(record[6], 0x12);
    EXPECT_EQ(record[7], 0x34);
    EXPECT_EQ(record[8], 0x56);
    // Byte 9 is expected as 0xAB and byte 20 as 0xB6, the values the simulated pad holds in slot
    // 2.
    for (std::size_t i = 9; i <= 20; ++i)
        EXPECT_EQ(record[i], 0xA2 + i) << "byte " << i << " as slot 2 of the pad had it";
    EXPECT_EQ(record[21], 0x5D) << "beyond the 21 bytes nothing is written";
    // a second write in a row sends the same mode byte
    EXPECT_EQ(device->WriteOnboardProfile(0, 0, 1, 0, 0), 1);
    EXPECT_EQ(pad->Record(0)[1], 7);
    // Both writes must produce equal counts of accepted 0x01 and 0x02 packets.
    EXPECT_EQ(pad->AcceptedPackets(0x01).size(), pad->AcceptedPackets(0x02).size());
}

TEST_F(MousePadTest, AShortModeListKeepsValuesBeyondIt) {
    // a user folder whose lighting names give the pad only three modes, valued 10, 11, 12
    QDir(userRoot.path()).mkpath("MousePad");
    // The empty MousePad folder is made before Connect, which then loads the default data folder.
    Connect();
    EXPECT_EQ(device->ModeValueOf(6), 6) << "the default list values positions as themselves";
    const QString defaults = userRoot.path() + "/defaults";
    QDir().mkpath(defaults);
    QFile::copy(QStringLiteral(VPC_TEST_DEFAULT_DATA) + "/MousePad.Json",
                defaults + "/MousePad.Json");
    QFile list(defaults + "/default_light.json");
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // Only the third group, index 2, is filled, with three modes valued 10, 11 and 12 at positions
    // 0 to 2.
    list.write(
        R"({"DefaultLightName":[[],[],[{"LightName":"a","value":10,"visible":true},)"
        R"({"LightName":"b","value":11,"visible":true},)"
        R"({"LightName":"c","value":12,"visible":true}],[]],"AreaLightName":[[],[],[],[]]})");
    list.close();
    // The variable changes after Connect, so LoadDefaultData reads the new folder. Position 1 maps
    // to 11, and value 12 maps back to position 2; position 6 and value 40 lie outside the list
    // and map to themselves.
    qputenv("VPC_DEFAULT_DATA_DIR", defaults.toUtf8());
    device->LoadDefaultData();
    EXPECT_EQ(device->ModeValueOf(1), 11);
    EXPECT_EQ(device->ModeValueOf(6), 6) << "past the list's end: the position itself";
    EXPECT_EQ(device->ModePositionOf(12), 2);
    EXPECT_EQ(device->ModePositionOf(40), 40);
}

// The preview shows what the pad runs: an effect changed on the pad itself shows after the pad
// is read again, and the profile's per-LED overlays paint over it.
TEST_F(MousePadTest, ThePreviewShowsThePadsOwnEffectUnderTheProfilesOverlays) {
    Connect();
    // LED 4: a static overlay of colour 65 43 21; LEDs 0-3 have none
    const std::filesystem::path file = device->ProfileData().GetProfilePath();
    // The LightList is rebuilt so that the overlay sits at index 4, the LED it covers, after four
    // null entries. The file is written back and LoadProfile reads it again.
    Json::Value profile = data::ReadJsonFile(file);
    ASSERT_TRUE(profile.isObject());
    Json::Value& list = profile["Device"][0]["LightList"];
    list = Json::Value(Json::arrayValue);
    for (int i = 0; i < 4; ++i)
        list.append(Json::Value());
    Json::Value overlay;
    overlay["LEDREGMode"] = 1;
    overlay["LEDBrightness"] = 4;
    overlay["LEDSpeed"] = 2;
    overlay["red"] = 0x65;
    overlay["green"] = 0x43;
    overlay["blue"] = 0x21;
    list.append(overlay);
    ASSERT_TRUE(data::WriteJsonFile(file, profile));
    device->LoadProfile();
    // Kept to show that reading the pad changes the preview but not the profile's record.
    const data::LightInfo profileLighting = device->GetLightInfo();

    // on the pad, slot 0 now runs the static colour 12 34 56 at full brightness
    pad->SetRecordByte(0, 1, 3);
    // Mode byte 3 is the static mode from the interval test. Bytes 6 to 8 hold red, green and
    // blue, in the order the write test reads them.
    pad->SetRecordByte(0, 2, 4);
    pad->SetRecordByte(0, 3, 0);
    pad->SetRecordByte(0, 6, 0x12);
    pad->SetRecordByte(0, 7, 0x34);
    pad->SetRecordByte(0, 8, 0x56);
    // Reads slot 0 of the pad again, so the engine runs the record just poked.
    device->OnDeviceSync();
    const auto rgb = [this](int led) {
        const lighting::LedColor c = device->GetLedColor(led);
        return std::array<int, 3>{c.red, c.green, c.blue};
    };
    // passes as the light thread runs them, up to a step of the slowest speed
    for (std::uint64_t tick = 1; tick <= 28; ++tick)
        device->LightEngine().RunPass(tick);
    EXPECT_EQ(rgb(0), (std::array<int, 3>{0x12, 0x34, 0x56})) << "the pad's own effect";
    EXPECT_EQ(rgb(14), (std::array<int, 3>{0x12, 0x34, 0x56}));
    EXPECT_EQ(rgb(4), (std::array<int, 3>{0x65, 0x43, 0x21})) << "the overlay over it";
    EXPECT_NE(device->GetLedColor(4).brightness, 0);
    EXPECT_EQ(device->GetLightInfo(), profileLighting) << "the profile's record stays";
}

TEST_F(MousePadTest, OnlySyncCode1025ReadsThePadAgain) {
    Connect();
    pad->ClearPacketLog();
    // Notifications arrive on the pad's own notification path, opened after the packet log is
    // cleared.
    device->Connection().OpenNotification(devices::kModelMousePad,
                                          bus->NotificationPath(*pad, sim::SimLink::Cable));
    pad->SendNotification(1026);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // The code is delivered through the event loop, so the loop runs in 10 ms slices for up to
    // three seconds.
    while (device->LastSyncCode() != 1026 && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(device->LastSyncCode(), 1026);
    // No accepted 0x05 packet means code 1026 caused no read of the pad.
    EXPECT_TRUE(pad->AcceptedPackets(0x05).empty()) << "nothing read";
    // the reread itself (what the entry's timer runs on 1025) takes the slot switched on the pad
    pad->PokeByte(sim::SimRegion::Param, 0, 5);
    device->OnDeviceSync();
    EXPECT_EQ(device->OnboardSlot(), 5);
    // a slot byte beyond the pad's memory: the read fails and the mirror stays
    pad->PokeByte(sim::SimRegion::Param, 0, 200);
    // Slot 200 lies beyond the pad's memory, so OnboardSlot must still report 5.
    device->OnDeviceSync();
    EXPECT_EQ(device->OnboardSlot(), 5);
}

// Live lighting (mode 11): the colour of the profile's effect, 12 34 56 at full brightness,
// reaches the pad's 15 LEDs as live frames of colour x 255 / 256: 17 51 85 per LED.
TEST_F(MousePadTest, TheEffectsColourReachesThePadsLedsAsLiveFrames) {
    // Effect files live in the MousePad folder under the temporary user root, written before
    // Connect loads the profile.
    const QString folder = userRoot.path() + "/MousePad";
    QDir().mkpath(folder);
    {
        QFile config(folder + "/zemra_light.config");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // light type 2 (the pad), mode 11: the effect "padlive"
        QByteArray modes = "[";
        // Eleven empty objects put the "padlive" entry at index 11, inside the third LightInfo
        // group, which matches light type 2.
        for (int m = 0; m < 11; ++m)
            modes += "{},";
        modes += R"({"Guid":"padlive"}])";
        config.write(R"({"LightInfo":[[],[],)" + modes + "]}");
        QFile effect(folder + "/padlive.light");
        ASSERT_TRUE(effect.open(QIODevice::WriteOnly));
        // Red 18, green 52 and blue 86 are 0x12 0x34 0x56. Scaled by 255 / 256 and truncated, they
        // give 17, 51 and 85: 86 × 255 / 256 ≈ 85.66, which becomes 85.
        effect.write(R"({"LEDEffectList":[{"LEDREGMode":1,"LEDBrightness":4,"LEDSpeed":4,)"
                     R"("LEDDirection":0,"LEDMultiColor":0,"red":18,"green":52,"blue":86,)"
                     R"("Time":1000,"Cyle":1}]})");
    }
    Connect();
    data::LightInfo info = device->ProfileData().GetLightInfo();
    // selectItem 11 picks the mode-11 entry written above. The updated info is stored back into
    // the profile before ApplyLightSettings.
    info.selectItem = 11;
    info.light = 4;
    info.multiColor = 0;
    device->ProfileData().SetLightInfo(info);
    device->ApplyLightSettings();

    std::vector<std::uint8_t> expected;
    for (int led = 0; led < 15; ++led)
        expected.insert(expected.end(), {17, 51, 85});
    const auto received = [&] {
        const std::vector<std::uint8_t> frame = pad->Region(sim::SimRegion::LightFrame);
        // Only the first 45 bytes are compared: three colour bytes for each of the 15 LEDs.
        return std::vector<std::uint8_t>(frame.begin(), frame.begin() + 45);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Frames are sent until the pad holds the expected bytes, or for five seconds. Events are
    // processed and the thread sleeps between frames, so queued work can reach the pad.
    while (received() != expected && std::chrono::steady_clock::now() < deadline) {
        device->SendLightFrame();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(received(), expected);
    // A positive count shows that the bytes came as live frames.
    EXPECT_GT(pad->LiveFramesReceived(), 0);
}

} // namespace
} // namespace vpc::test
