// The device base: LED list bounds, generic lighting steps, live frames, the light-control
// notice and the power panel's reading of the status block.
#include "CorvaneUSBDevice.h"
#include "PowerStatus.h"

#include "CSimHidBackend.h"
#include "DeviceTestSupport.h"
#include "lighting/LightTables.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

using namespace vpc;
using namespace vpc::devices;
using lighting::LedColor;

// Writes outside the LED list change nothing: the whole list and the intensities and ring
// that lie beside it in memory are compared before and after, so a write past either end of
// the list shows in any build (not only where the containers check their indexes).
TEST(DeviceLightState, LedEntriesOutsideTheListChangeNothing) {
    // The three lists are taken together, so one before-and-after comparison covers the LED list
    // and the storage on both sides of it.
    struct Picture {
        std::vector<LedColor> leds;
        std::vector<int> intensities;
        std::vector<int> ring;
    };
    // Builds a picture only through the public getters: every intensity from 0 to kIntensityCount
    // - 1 and every ring entry from 0 to kRingCount - 1.
    const auto picture = [](const CDeviceLightState& state) {
        Picture p{state.Snapshot(), {}, {}};
        for (int i = 0; i < CDeviceLightState::kIntensityCount; ++i)
            p.intensities.push_back(state.Intensity(i));
        for (int i = 0; i < CDeviceLightState::kRingCount; ++i)
            p.ring.push_back(state.RingEntry(i));
        return p;
    };
    // Runs once with a partly used list (15) and once with a full one (kMaxLeds, 170), where one
    // past the end is the very end of the LED storage.
    for (const int capacity : {15, CDeviceLightState::kMaxLeds}) {
        SCOPED_TRACE(capacity);
        CDeviceLightState state;
        state.SetLedCapacity(capacity);
        ASSERT_EQ(state.LedCapacity(), capacity);
        // The intensities and ring hold distinct, nonzero values, so a stray write of zero or of
        // the probe colour into either shows up.
        for (int i = 0; i < CDeviceLightState::kIntensityCount; ++i)
            state.SetIntensity(i, static_cast<std::uint8_t>(1 + i)); // 1 to 170
        for (int i = 0; i < CDeviceLightState::kRingCount; ++i)
            state.SetRingEntry(i, static_cast<std::uint8_t>(200 + i)); // 200 to 222
        // Each LED's red byte is its own index, so an entry that lands one place off differs from
        // its neighbour.
        for (int i = 0; i < capacity; ++i)
            state.SetLedColor(i, {static_cast<std::uint8_t>(i), 0x34, 0x56, 0xC8});
        const Picture before = picture(state);
        ASSERT_EQ(before.leds.size(), static_cast<std::size_t>(capacity));
        // Index 169 holding 170 shows that the fill reached the last intensity.
        ASSERT_EQ(before.intensities[169], 170);
        ASSERT_EQ(before.ring[0], 200);

        // -1 and capacity sit just outside each end, and the others sit far outside. The probe
        // colour is used nowhere else, so any entry that took it would fail the comparison.
        for (const int index : {-1, capacity, capacity + 1, -100000, 100000})
            state.SetLedColor(index, {0x12, 0x9A, 0xBC, 0xDE});
        const Picture after = picture(state);
        EXPECT_EQ(after.leds, before.leds);
        EXPECT_EQ(after.intensities, before.intensities) << "the memory before the list";
        EXPECT_EQ(after.ring, before.ring) << "the memory after the list";
        // Reads outside the list return an all-zero LedColor instead of failing.
        EXPECT_EQ(state.GetLedColor(-1), LedColor{});
        EXPECT_EQ(state.GetLedColor(capacity), LedColor{});
        // The last valid entry keeps its own colour. With capacity 15 that is red 14.
        EXPECT_EQ(state.GetLedColor(capacity - 1),
                  (LedColor{static_cast<std::uint8_t>(capacity - 1), 0x34, 0x56, 0xC8}));
        state.SetLedCapacity(capacity); // set again: every entry is cleared
        EXPECT_EQ(state.GetLedColor(capacity - 1), LedColor{});
    }
    CDeviceLightState state;
    // Out-of-range requests are held to the range rather than refused: 171 becomes 170 and -3
    // becomes 0.
    state.SetLedCapacity(CDeviceLightState::kMaxLeds + 1);
    EXPECT_EQ(state.LedCapacity(), 170) << "no device has more LEDs than the keypad";
    state.SetLedCapacity(-3);
    EXPECT_EQ(state.LedCapacity(), 0);
}

// With multiColor set, each 128-step breathing cycle moves the colour index on by 16. After 12
// colours the index returns to 0.
TEST(DeviceLightState, BreathColorCycleShowsTwelveWheelColoursBeforeRepeating) {
    CDeviceLightState state;
    state.SetLedCapacity(3);
    DeviceLightRecord record;
    record.brightness = 4;
    record.direction = 1;
    record.multiColor = 1;
    state.SetRecord(record);
    std::vector<int> indexes;
    // The test runs 13 full cycles and records the colour index each time the phase reads 1, which
    // is once per cycle.
    for (int step = 0; step < 13 * 128; ++step) {
        state.StepBreathColorCycle();
        if (state.Phase() == 1)
            indexes.push_back(state.ColorIndex());
    }
    // At least 13 cycle starts must have been seen, or the indexing below would read past the
    // vector.
    ASSERT_GE(indexes.size(), 13u);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(indexes[static_cast<std::size_t>(k)], 16 * k);
    EXPECT_EQ(indexes[12], 0);
    // 13 x 128 steps end at phase 0 with index 16; 40 more reach phase 40. The colour is
    // wheel entry 16 (255, 81, 0), the brightness breathing entry 40 (114) x 255 / 256.
    for (int step = 0; step < 40; ++step)
        state.StepBreathColorCycle();
    EXPECT_EQ(state.Phase(), 40);
    EXPECT_EQ(state.ColorIndex(), 16);
    // Every LED gets the same colour in this mode, so the first and last of the three agree. For
    // alpha, 114 x 255 = 29070, and 29070 / 256 = 113.55, which is cut to 113.
    EXPECT_EQ(state.GetLedColor(2), (LedColor{255, 81, 0, 113}));
    EXPECT_EQ(state.GetLedColor(0), (LedColor{255, 81, 0, 113}));
}

// Speed 4 toggles every 1400 ms and speed 0 every 5600 ms. Speed 9 is out of range and is held to
// 4.
TEST(DeviceLightState, FlashTogglesAfterTheSpeedsInterval) {
    struct Case {
        std::uint8_t speed;
        int intervalMs;
    };
    for (const Case c : {Case{4, 1400}, Case{0, 5600}, Case{9, 1400}}) { // 9: held to 4
        SCOPED_TRACE(int{c.speed});
        CDeviceLightState state;
        state.SetLedCapacity(2);
        DeviceLightRecord record;
        record.speed = c.speed;
        record.brightness = 2;
        record.red = 200;
        record.green = 100;
        record.blue = 50;
        state.SetRecord(record);
        // Times are passed in rather than slept through, so the test decides exactly when each
        // step happens.
        const auto t0 = CDeviceLightState::Clock::now();
        state.StepFlashColorCycle(t0);
        const bool first = state.FlashOn();
        // One millisecond before the interval nothing changes. At exactly the interval the flash
        // toggles, so the boundary counts as elapsed.
        state.StepFlashColorCycle(t0 + std::chrono::milliseconds(c.intervalMs - 1));
        EXPECT_EQ(state.FlashOn(), first);
        state.StepFlashColorCycle(t0 + std::chrono::milliseconds(c.intervalMs));
        EXPECT_NE(state.FlashOn(), first);
        const LedColor led = state.GetLedColor(0);
        // After the toggle the LED shows either the record's colour at brightness level 2 (alpha
        // 130) or nothing.
        if (state.FlashOn())
            EXPECT_EQ(led, (LedColor{200, 100, 50, 130})); // level 2
        else
            EXPECT_EQ(led, LedColor{});
    }
}

// Brightness 200 lies beyond the table and is held to its top entry, so the static colour gets
// alpha 255.
TEST(DeviceLightState, OutOfRangeBrightnessAndSpeedAreHeldToTheTables) {
    CDeviceLightState state;
    state.SetLedCapacity(1);
    DeviceLightRecord record;
    record.brightness = 200;
    record.red = 30;
    record.green = 100;
    record.blue = 60;
    state.SetRecord(record);
    state.StepStaticColor();
    EXPECT_EQ(state.GetLedColor(0), (LedColor{30, 100, 60, 255}));
    state.StepLightsOff();
    EXPECT_EQ(state.GetLedColor(0), LedColor{});
    state.FadeLed(500, 0); // outside the intensity list: nothing
    state.SetIntensity(3, 130);
    // One fade with argument 0 takes intensity 130 down to 90.
    state.FadeLed(3, 0);
    EXPECT_EQ(state.Intensity(3), 90);
    state.SetRingEntry(0, 1);
    // Rotating forward moves entry 0 to 1. Two backward rotations take it to 0 and then wrap it to
    // 22, the last of the 23 ring entries.
    state.RotateLedRing(true);
    EXPECT_EQ(state.RingEntry(1), 1);
    state.RotateLedRing(false);
    state.RotateLedRing(false);
    EXPECT_EQ(state.RingEntry(22), 1);
    // Clearing the effect state zeroes both the ring and the intensities.
    state.ClearEffectState();
    EXPECT_EQ(state.RingEntry(22), 0);
    EXPECT_EQ(state.Intensity(3), 0);
}

TEST(PowerStatus, StatusBlocksAsThePanelShowsThem) {
    struct Case {
        std::vector<std::uint8_t> block;
        std::uint16_t model;
        const char* text;
        int progress;
        std::optional<bool> logo;
        std::optional<std::string> image;
        std::optional<std::string> phone;
    };
    // In every case the progress value is 100 minus the shown percentage. Byte 255 reads as 100%,
    // and an empty block reads as 0%. Only the mouse pad cases give a phone tooltip, and they
    // leave the logo unset.
    const Case cases[] = {
        {{57, 1, 9, 1, 9, 9}, kModelKeyboard, "57%", 43, true, "file='power/powering.png'", {}},
        {{80, 0, 0, 0}, kModelMouse, "80%", 20, false, "file='power/powering1.png'", {}},
        {{255, 2, 0, 1}, kModelKeyboard, "100%", 0, true, "file='power/power.png'", {}},
        {{30, 7}, kModelKeyboard, "30%", 70, false, std::nullopt, {}},
        {{}, kModelKeyboard, "0%", 100, false, "file='power/powering1.png'", {}},
        {{50, 2, 0, 1, 0, 2},
         kModelMousePad,
         "50%",
         50,
         std::nullopt,
         "file='power/power.png'",
         "Phone_type_samsung"},
        {{50, 2, 0, 0, 0, 9},
         kModelMousePad,
         "50%",
         50,
         std::nullopt,
         "file='power/power.png'",
         "Phone_type_no_device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PowerStatusView view = DecodePowerStatus(c.block.data(), c.block.size(), c.model);
        EXPECT_EQ(view.BatteryText(), c.text);
        EXPECT_EQ(view.progressValue, c.progress);
        EXPECT_EQ(view.wirelessLogoVisible, c.logo);
        EXPECT_EQ(view.chargeImage, c.image);
        EXPECT_EQ(view.phoneTooltip, c.phone);
    }
    // A 300-byte block is still decoded from its first byte, so an overlong status block does not
    // disturb the reading.
    std::vector<std::uint8_t> longBlock(300, 0);
    longBlock[0] = 12;
    EXPECT_EQ(DecodePowerStatus(longBlock.data(), longBlock.size(), kModelKeyboard).BatteryText(),
              "12%");
}

// A device base on a simulated keypad's cable, without a window.
class DeviceBaseTest : public ::testing::Test {
protected:
    // The simulated backend is made the default before the device is built. Both of the keypad's
    // links are plugged and both command interfaces opened, and the channel starts in mode 1.
    // Tests that fault the receiver switch to mode 2.
    void SetUp() override {
        bus = sim::CSimHidBackend::Create();
        keypad = bus->AddKeypad();
        keypad->PlugCable();
        keypad->PlugReceiver();
        hid::SetDefaultHidBackend(bus);
        device = std::make_unique<CCorvaneUSBDevice>();
        // Entry 0 of the table is a keyboard, which is what the light-control notice test relies
        // on.
        device->SetIdentity(SupportedDeviceTable()[0]);
        device->SetLedCapacity(170);
        hid::CCommandChannel& channel = device->Channel();
        ASSERT_TRUE(channel.WiredInterface().Open(test::FindCommandPath(*bus, *keypad, false), true,
                                                  true, true, false));
        ASSERT_TRUE(channel.ReceiverInterface().Open(test::FindCommandPath(*bus, *keypad, true),
                                                     true, true, true, false));
        channel.SetMode(1);
        channel.SetEnabled(true);
    }
    // The device is destroyed while the simulated backend is still the default, so its shutdown
    // still talks to the simulation.
    void TearDown() override {
        device.reset();
        hid::SetDefaultHidBackend(nullptr);
    }
    // ledCount 255: a device that claims more LEDs than a frame holds
    void LiveMode(std::uint8_t ledCount = 255) {
        // Light mode 11 is the live mode. The info block's byte 5 carries the LED count the device
        // claims.
        device->SetLightInfo(11, 0, 0, 0);
        std::uint8_t info[34] = {};
        info[5] = ledCount;
        device->SetInfoBlock(info, sizeof info);
    }

    std::shared_ptr<sim::CSimHidBackend> bus;
    std::shared_ptr<sim::CSimKeypad> keypad;
    std::unique_ptr<CCorvaneUSBDevice> device;
};

// The device claims 255 LEDs, but the packet payload lengths (byte 4 of each 0x12 packet) must add
// up to 510 bytes, which is 170 LEDs x 3.
TEST_F(DeviceBaseTest, LiveFramesCarryAtMostOneHundredSeventyLeds) {
    LiveMode();
    for (int i = 0; i < 169; ++i)
        device->SetLedColor(i, {255, 128, 1, 255});
    device->SetLedColor(169, {40, 80, 120, 255}); // the last LED
    device->SendLightFrame();
    ASSERT_TRUE(device->WaitLiveFramesIdle(5000));
    const auto frames = keypad->AcceptedPackets(0x12);
    ASSERT_FALSE(frames.empty());
    std::size_t total = 0;
    for (const auto& packet : frames)
        total += packet.bytes[4];
    EXPECT_EQ(total, 170u * 3);
    // Values are cut, not rounded: 255 x 255 / 256 = 254.0, 128 gives 127.5 and so 127, and 1
    // gives 0. For the last LED, 40, 80 and 120 give 39, 79 and 119.
    const auto frame = keypad->Region(sim::SimRegion::LightFrame);
    // each channel x brightness / 256
    EXPECT_EQ((std::array{frame[0], frame[1], frame[2]}),
              (std::array<std::uint8_t, 3>{254, 127, 0}));
    EXPECT_EQ((std::array{frame[168 * 3], frame[168 * 3 + 1], frame[168 * 3 + 2]}),
              (std::array<std::uint8_t, 3>{254, 127, 0}));
    EXPECT_EQ((std::array{frame[169 * 3], frame[169 * 3 + 1], frame[169 * 3 + 2]}),
              (std::array<std::uint8_t, 3>{39, 79, 119}));
    // Byte 510, just past the 170th LED, is never written.
    EXPECT_EQ(frame[170 * 3], 0);
}

// The first frame is dropped because light control is off. The second is dropped because mode 3 is
// not live. Waiting for idle still succeeds with nothing sent.
TEST_F(DeviceBaseTest, NoFrameReachesTheDeviceWithoutLightControlOrOutsideLiveMode) {
    LiveMode();
    device->NotifyLightControl(false);
    device->SendLightFrame();
    device->NotifyLightControl(true);
    device->SetLightInfo(3, 0, 0, 0);
    device->SendLightFrame();
    EXPECT_TRUE(device->WaitLiveFramesIdle(5000));
    EXPECT_TRUE(keypad->AcceptedPackets(0x12).empty());
}

TEST_F(DeviceBaseTest, TwoSlowReceiverFramesStopReceiverStreamingOnly) {
    // Five LEDs make 15 bytes, which fits one packet. Each receiver frame is delayed by 600 ms,
    // and the long wait below allows for that.
    LiveMode(5); // one packet per frame
    device->Channel().SetMode(2);
    keypad->InjectFault(
        sim::SimFault::Make(sim::SimFaultKind::LateReply, std::chrono::milliseconds(600))
            .OnCommand(0x12)
            .OnLink(sim::SimLink::Receiver)
            .Times(1000));
    for (int i = 0; i < 2; ++i) {
        device->SendLightFrame();
        ASSERT_TRUE(device->WaitLiveFramesIdle(60000));
    }
    // Two slow frames turn streaming off only on the receiver link; the cable link keeps it.
    EXPECT_TRUE(device->IsLiveStreamingOff(ConnectionLink::Receiver));
    EXPECT_FALSE(device->IsLiveStreamingOff(ConnectionLink::Cable));
    keypad->ClearFaults();
    // Once the fault is cleared and mode 1 is back, frames reach the keypad again.
    device->Channel().SetMode(1);
    keypad->ClearPacketLog();
    device->SendLightFrame();
    ASSERT_TRUE(device->WaitLiveFramesIdle(5000));
    EXPECT_FALSE(keypad->AcceptedPackets(0x12).empty());
}

// Only an enabling notice to a keyboard is counted. The disable sends nothing, and after the
// identity changes to a mouse an enable sends nothing either.
TEST_F(DeviceBaseTest, LightControlNoticeGoesToKeyboardsOnly) {
    device->NotifyLightControl(true);
    EXPECT_EQ(keypad->LightControlNotices(), 1);
    device->NotifyLightControl(false);
    EXPECT_EQ(keypad->LightControlNotices(), 1);
    device->SetIdentity(SupportedDeviceTable()[4]); // now it stands for a mouse
    device->NotifyLightControl(true);
    EXPECT_EQ(keypad->LightControlNotices(), 1);
}

TEST_F(DeviceBaseTest, StopWorkersCancelsATransferInFlight) {
    device->Channel().SetMode(2);
    keypad->InjectFault(sim::SimFault::Make(sim::SimFaultKind::NoReply)
                            .OnCommand(0x03)
                            .OnLink(sim::SimLink::Receiver)
                            .Times(100));
    // The value 42 marks that the read has not yet returned, so the spin below also ends if the
    // read finishes before the channel ever reports busy.
    std::atomic<int> result{42};
    std::thread transfer([&] {
        std::uint8_t info[34] = {};
        result = device->Channel().ReadInfoBlock(info);
    });
    while (!device->Channel().IsBusy() && result == 42)
        std::this_thread::yield();
    // the receiver would wait 5 s per read; stopping the device must not wait that out
    device->StopWorkers();
    transfer.join();
    // The cancelled read must report failure, and stopping the workers leaves the channel
    // disabled.
    EXPECT_NE(result.load(), hid::CCommandChannel::kOk);
    EXPECT_FALSE(device->Channel().IsEnabled());
}
