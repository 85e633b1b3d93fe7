// The recoil patterns: the gun files bullet by bullet, reset and import that never lose a
// file, hostile gun files, the image of the four guns, the panel, and the download to the
// simulated mouse on the cable and through the receiver.
#include "ShootControlUI.h"
#include "ShootStore.h"

#include "CSimHidBackend.h"
#include "CSimMouse.h"
#include "CorvaneMouseDevice.h"
#include "DialogBuilder.h"
#include "JsonFile.h"
#include "SkinResources.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vpc::test {
namespace {

using data::shoot::Bullet;
using data::shoot::CShootStore;

// The build's default data folder, passed to every store and panel below; the tests write only
// into their own temporary folders.
const std::filesystem::path kDefaults = VPC_TEST_DEFAULT_DATA;

// Each test gets a new temporary folder and a store in it with all four guns reset, so every gun
// file starts out complete before the test changes it.
class ShootStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (int g = 0; g < 4; ++g)
            ASSERT_FALSE(store.ResetGun(g).has_value());
    }
    std::filesystem::path Path(const char* name) const {
        return std::filesystem::path(folder.path().toStdString()) / name;
    }
    QTemporaryDir folder;
    // Declared after folder, so the temporary folder already exists and its path is known when the
    // store is built from it.
    CShootStore store{folder.path().toStdString(), kDefaults};
};

// Right after the reset, the image builds with no error and has exactly 2920 bytes, and bytes 16
// to 23 must equal the fixed table below.
TEST_F(ShootStoreTest, FourCompleteGunsGiveThe2920ByteImage) {
    const CShootStore::Image image = store.BuildImage();
    ASSERT_TRUE(image.error.empty()) << image.error;
    ASSERT_EQ(image.bytes.size(), 2920u);
    const std::vector<std::uint8_t> offsets(image.bytes.begin() + 16, image.bytes.begin() + 24);
    EXPECT_EQ(offsets, (std::vector<std::uint8_t>{0x18, 0x00, 0xEC, 0x02, 0xC0, 0x05, 0x94, 0x08}));
}

TEST_F(ShootStoreTest, SavingABulletWritesItsSixActions) {
    // Bullet 2 of gun 0: at six actions per bullet, its actions sit at events 12 to 17, and 30
    // bullets of six give the 180 events checked below.
    ASSERT_TRUE(store.SaveBullet(0, 2, Bullet{12, false, 40, false, 90}));
    const Json::Value events = data::ReadJsonFile(store.GunFile(0))["Events"];
    struct Expected {
        const char* action;
        int button, type, delay;
    };
    // A bullet is a click down and up, then its horizontal pull (type 4, here 12) and its vertical
    // pull (type 5, here 40, carrying the delay 90), then two zero pulls of the same two types.
    const Expected expected[] = {{"down", 1, 1, 10}, {"up", 1, 1, 0}, {"up", 12, 4, 5},
                                 {"up", 40, 5, 90},  {"up", 0, 4, 0}, {"up", 0, 5, 0}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Json::Value& e = events[12 + i];
        EXPECT_EQ(e["Action"].asString(), expected[i].action);
        EXPECT_EQ(e["Button"].asInt(), expected[i].button);
        EXPECT_EQ(e["Type"].asInt(), expected[i].type);
        // The delay must be written as a JSON integer, not as text, even when it is zero.
        EXPECT_TRUE(e["Delay"].isInt());
        EXPECT_EQ(e["Delay"].asInt(), expected[i].delay);
    }
    EXPECT_EQ(events.size(), 180u) << "the other bullets stay";
    // Reading the slot back gives the same bullet, so saving and loading agree on where a bullet's
    // actions lie.
    EXPECT_EQ(store.LoadBullet(0, 2), (Bullet{12, false, 40, false, 90}));
    // left and up, a distance of 300: the image keeps its low byte, 44
    ASSERT_TRUE(store.SaveBullet(0, 0, Bullet{300, true, 7, true, 31}));
    const auto image = store.BuildImage().bytes;
    EXPECT_EQ(image[24 + 4 + 2 * 4 + 2], 0x84) << "type 4 pulled left (down)";
    EXPECT_EQ(image[24 + 4 + 2 * 4 + 3], 44);
    EXPECT_EQ(image[24 + 4 + 3 * 4 + 0], 31) << "the bullet's delay, low byte";
}

TEST_F(ShootStoreTest, HostileGunFilesReadLenientlyAndNeverReplaceTheGun) {
    // Writes raw text over a file without going through the store, so the store must cope with
    // whatever the file holds.
    const auto write = [](const std::filesystem::path& file, const std::string& text) {
        QFile f(QString::fromStdString(file.string()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), static_cast<qint64>(text.size()));
    };
    write(store.GunFile(1), R"({"Events":[{},{},{"Action":7,"Button":"x"},)"
                            R"({"Action":"DOWN","Button":15,"Delay":"65"}]})");
    // The first two events are empty and the third has wrong types, so the horizontal pull reads
    // as 0. The fourth event gives 15, the text "65" as the delay and, as the expected bullet
    // shows, a set second flag.
    EXPECT_EQ(store.LoadBullet(1, 0), (Bullet{0, false, 15, true, 65}));
    EXPECT_EQ(store.LoadBullet(1, 29), Bullet{}) << "short: zeros";
    // Four events fall far short of the 180 of a full gun, so the gun does not count as complete.
    EXPECT_FALSE(store.IsComplete(1));
    // An Events value that is not an array reads as empty bullets instead of failing.
    write(store.GunFile(2), R"({"Events":"nope"})");
    EXPECT_EQ(store.LoadBullet(2, 3), Bullet{});
    // a damaged source, a missing one and the gun's own file imported onto itself
    const std::string before = data::ReadFileText(store.GunFile(0));
    write(Path("broken.shoot"), "{ not json");
    // An unparseable source and an absent one each return an error, and importing the gun's own
    // file returns none; in all three cases the file keeps the text read before.
    EXPECT_TRUE(store.ImportGun(0, Path("broken.shoot")).has_value());
    EXPECT_TRUE(store.ImportGun(0, Path("missing.shoot")).has_value());
    EXPECT_FALSE(store.ImportGun(0, store.GunFile(0)).has_value());
    EXPECT_EQ(data::ReadFileText(store.GunFile(0)), before) << "nothing lost";
    // a gun of more than 180 actions is refused, for import and for the image
    std::string big = R"({"Events":[)";
    // 181 actions, one more than the 180 of a full gun.
    for (int i = 0; i < 181; ++i)
        big += std::string(i ? "," : "") + R"({"Action":"up","Button":1,"Type":1,"Delay":0})";
    big += "]}";
    write(Path("big.shoot"), big);
    EXPECT_TRUE(store.ImportGun(3, Path("big.shoot")).has_value());
    // Written straight into gun 3's file, since the import refused it, so that BuildImage meets
    // the oversized gun and reports an error.
    write(store.GunFile(3), big);
    EXPECT_FALSE(store.BuildImage().error.empty());
}

// Same fixture: a reset store in a temporary folder, which the panels below are set up on as well.
class ShootPanelTest : public ShootStoreTest {};

// A pattern of fewer than 30 bullets is what it is after the next start: its bullets as
// imported, the rest pulling by nothing, and the gun complete enough for the mouse's image.
TEST_F(ShootPanelTest, AShortImportedPatternIsKeptAcrossARestart) {
    ASSERT_TRUE(CSkinResources::Instance().SetResourcePath(QString::fromUtf8(VPC_TEST_SKIN_DIR)));
    // ten bullets, each pulled (3 + b) to the left when b is even, (20 + b) up when b is odd,
    // delay 40 + b; the last bullet cut after its vertical pull (58 of 60 elements)
    CShootStore source{folder.path().toStdString() + "/source", kDefaults};
    std::filesystem::create_directories(Path("source"));
    ASSERT_FALSE(source.ResetGun(0).has_value());
    for (int b = 0; b < 10; ++b)
        ASSERT_TRUE(source.SaveBullet(0, b, Bullet{3 + b, b % 2 == 0, 20 + b, b % 2 == 1, 40 + b}));
    Json::Value pattern = data::ReadJsonFile(source.GunFile(0));
    // Bullet 9 owns events 54 to 59, so keeping 58 drops only its two trailing zero pulls.
    pattern["Events"].resize(58);
    ASSERT_TRUE(data::WriteJsonFile(Path("short.shoot"), pattern));

    {
        // The panel is built and set up first, the import then goes through the store into the
        // same folder, and the panel is destroyed at the block's end before the restart.
        panels::CShootControlUI panel;
        panel.SetUp(folder.path(), QString::fromStdString(kDefaults.string()));
        panel.SelectGun(1);
        ASSERT_FALSE(store.ImportGun(1, Path("short.shoot")).has_value());
    }
    panels::CShootControlUI restarted; // the next start checks every gun file
    restarted.SetUp(folder.path(), QString::fromStdString(kDefaults.string()));
    EXPECT_TRUE(store.IsComplete(1));
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(store.LoadBullet(1, b), (Bullet{3 + b, b % 2 == 0, 20 + b, b % 2 == 1, 40 + b}))
            << "bullet " << b;
    EXPECT_EQ(store.LoadBullet(1, 10), Bullet{});
    EXPECT_EQ(store.LoadBullet(1, 29), Bullet{});
    const Json::Value events = data::ReadJsonFile(store.GunFile(1))["Events"];
    // The file holds 180 events again: events 58 and 59 restore bullet 9's zero pulls as types 4
    // and 5, and event 60 starts bullet 10 with its click.
    ASSERT_EQ(events.size(), 180u);
    EXPECT_EQ(events[58]["Action"].asString(), "up") << "the cut bullet's last pulls";
    EXPECT_EQ(events[58]["Type"].asInt(), 4);
    EXPECT_EQ(events[60]["Action"].asString(), "down") << "a padded bullet's click";
    EXPECT_EQ(events[60]["Type"].asInt(), 1);
    EXPECT_TRUE(store.BuildImage().error.empty());
}

// Bullet indexes are clamped to 0..29 while the index text is one-based: -1 shows "1" and 30 shows
// "30".
TEST_F(ShootPanelTest, BulletsAreClampedAndTheChartFollowsEdits) {
    ASSERT_TRUE(CSkinResources::Instance().SetResourcePath(QString::fromUtf8(VPC_TEST_SKIN_DIR)));
    panels::CShootControlUI panel;
    panel.SetUp(folder.path(), QString::fromStdString(kDefaults.string()));
    EXPECT_TRUE(panel.ControlsFound());
    panel.SelectBullet(-1);
    EXPECT_EQ(panel.CurrentBullet(), 0);
    EXPECT_EQ(panel.Part("bullet_select_index").GetText(), "1");
    panel.SelectBullet(30);
    EXPECT_EQ(panel.CurrentBullet(), 29);
    EXPECT_EQ(panel.Part("bullet_select_index").GetText(), "30");
    panel.SelectGun(2);
    panel.SelectBullet(4);
    panel.Part("bullet_x_eidt").SetText("21");
    panel.Part("bullet_y_eidt").SetText("33");
    panel.Part("bullet_delay_eidt").SetText("70");
    // Ticking the x check sets the bullet's first flag; the y check stays clear, which gives {21,
    // true, 33, false, 70}.
    panel.Part("bullet_x_check").Selected(true, false);
    ASSERT_TRUE(panel.SaveBullet());
    EXPECT_EQ(panel.Store()->LoadBullet(2, 4), (Bullet{21, true, 33, false, 70}));
    // The chart reads the pattern after the save, so its entry 4 already holds the edited bullet.
    ASSERT_NE(panel.Chart(), nullptr);
    EXPECT_EQ(panel.Chart()->Pattern()[4], (Bullet{21, true, 33, false, 70}));
}

TEST(ShootDownload, TheFourGunsReachTheMouseAsOneImageAndALostLinkStopsIt) {
    QTemporaryDir root;
    // Set before the device is built, so its user folder, and the store made on it, lie under the
    // temporary root.
    qputenv("VPC_USER_DATA_ROOT", root.path().toUtf8());
    qputenv("VPC_DEFAULT_DATA_DIR", VPC_TEST_DEFAULT_DATA);
    auto bus = sim::CSimHidBackend::Create();
    auto mouse = sim::CSimMouse::Create();
    // The simulated mouse is reached through its receiver, and the bus becomes the default backend
    // that the device opens on.
    bus->Attach(mouse);
    mouse->PlugReceiver();
    hid::SetDefaultHidBackend(bus);
    {
        devices::CCorvaneMouseDevice device;
        devices::DeviceIdentity identity;
        identity.vendorId = sim::CSimMouse::kVendorId;
        identity.productId = sim::CSimMouse::kReceiverProductId;
        identity.modelCode = devices::kModelMouseReceiver;
        device.SetDeviceName(QStringLiteral("mouse"));
        device.SetIdentity(identity);
        ASSERT_TRUE(device.Channel().ReceiverInterface().Open(
            bus->CommandPath(*mouse, sim::SimLink::Receiver), true, true, true, false));
        device.Channel().SetMode(2);
        device.Channel().SetEnabled(true);
        // The store shares the device's user folder, so the guns reset here are the ones
        // DownloadShootData sends.
        CShootStore store(device.UserFolderPath(), kDefaults);
        // The folder is made after the store is built but before any gun is reset into it.
        QDir().mkpath(QString::fromStdString(device.UserFolderPath().string()));
        for (int g = 0; g < 4; ++g)
            ASSERT_FALSE(store.ResetGun(g).has_value());
        // An empty message means the download succeeded.
        EXPECT_TRUE(device.DownloadShootData().isEmpty());
        const std::vector<std::uint8_t> shoot = mouse->Region(sim::SimRegion::Shoot);
        const auto image = store.BuildImage().bytes;
        // The mouse's shoot region must begin with the very bytes BuildImage gives for the same
        // four guns.
        EXPECT_TRUE(std::equal(image.begin(), image.end(), shoot.begin()));
        EXPECT_EQ(mouse->SessionViolations(), 0);
        // With the wireless link down, the log is cleared so that the check below sees only
        // packets from this second attempt.
        mouse->SetWirelessLink(false);
        mouse->ClearPacketLog();
        EXPECT_FALSE(device.DownloadShootData().isEmpty()) << "the user is told";
        // On the failed attempt, nothing under 0x17 was accepted by the mouse.
        EXPECT_TRUE(mouse->AcceptedPackets(0x17).empty());
        // The device's workers are stopped while the simulated bus is still the default backend.
        device.StopWorkers();
    }
    // No simulated backend or data root is left behind for later tests.
    hid::SetDefaultHidBackend(nullptr);
    qunsetenv("VPC_USER_DATA_ROOT");
}

} // namespace
} // namespace vpc::test
