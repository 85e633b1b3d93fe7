// Deleting a macro on a connected keypad: every profile's keys follow the removal, the open
// profile's key assignments not yet saved are kept, and the keypad gets the keys again.
#include "../keyboard/KeypadFixture.h"

#include "MacroControlUI.h"
#include "MacroRoutes.h"

#include "JsonFile.h"
#include "KeyboardTables.h"
#include "MacroStore.h"

namespace vpc::test {
namespace {

using Code = sim::SimKeypadMemory::KeyCode;
using devices::keyboard::KeyCodeTable;
using sim::KeypadKey;

constexpr int kNumLockSlot = 38, kPad7Slot = 59, kPad8Slot = 60, kPad9Slot = 61;

Code CodeOf(const data::KeyAssignment& a) {
    return {a.type, a.code1, a.code2};
}

std::uint32_t Assignment(const Json::Value& profile, const char* list, int slot) {
    return profile["Device"][0][list][slot]["Assignment"].asUInt();
}

class MacroDeletionTest : public KeypadFixture {};

TEST_F(MacroDeletionTest, EveryProfileFollowsAndUnsavedKeysStay) {
    CSkinResources::Instance().LoadLanguage("en", "language/en.json");
    panels::RegisterMacroControls();
    Connect();
    panels::CMacroControlUI* panel = panels::MacroPanelOf(device.get());
    ASSERT_NE(panel, nullptr);
    for (int i = 0; i < 3; ++i)
        ASSERT_FALSE(panel->AddMacro().isEmpty());
    const std::filesystem::path folder =
        std::filesystem::path(userRoot.path().toStdString()) / "keyboard";

    // saved: Num Lock plays macro 2, 7 plays macro 0
    std::vector<data::KeyEntry> keys = device->GetKeyList();
    keys[kNumLockSlot].current.assignment = {0x70, 2, 0};
    keys[kPad7Slot].current.assignment = {0x70, 0, 0};
    device->SetKeyList(keys);
    device->SaveProfile();
    // another profile: its keys on macros 2 and 1, its second list on macros 1 and 0
    Json::Value other = data::ReadJsonFile(device->ProfileData().GetProfilePath());
    ASSERT_TRUE(other.isObject());
    other["Device"][0]["KeyList"][kNumLockSlot]["Assignment"] = 0x700200;
    other["Device"][0]["KeyList"][kPad9Slot]["Assignment"] = 0x700100;
    other["Device"][0]["SecondKeyList"] = other["Device"][0]["KeyList"];
    other["Device"][0]["SecondKeyList"][kNumLockSlot]["Assignment"] = 0x710103;
    other["Device"][0]["SecondKeyList"][kPad9Slot]["Assignment"] = 0x700000;
    const std::filesystem::path otherFile = folder / "2026_12_01_10_00_00_000.Json";
    ASSERT_TRUE(data::WriteJsonFile(otherFile, other));
    // made and not yet saved: 8 plays macro 1, 9 types A
    keys = device->GetKeyList();
    keys[kPad8Slot].current.assignment = {0x70, 1, 0};
    keys[kPad9Slot].current.assignment = {0x20, 0x00, 0x04};
    device->SetKeyList(keys);

    panels::MacroRouteServices services;
    QStringList asked;
    services.confirm = [&asked](const QString& id) {
        asked << id;
        return true;
    };
    panels::CRouteTable routes;
    panels::RegisterMacroRoutes(routes, services);
    panel->SelectMacro(0);
    keypad->ClearPacketLog();
    TNotifyUI click;
    click.sType = QString::fromLatin1(DuiEvent::Click);
    click.pSender = panel->Part("macro_btn_name_sub").widget();
    ASSERT_EQ(routes.Run(click, {device.get(), 1}), 1);
    EXPECT_EQ(asked, (QStringList{"message_text_4", "message_text_2"}));
    EXPECT_EQ(panel->MacroNames(), (QStringList{"macro_2", "macro_3"}));

    // the open profile in memory: followed, and the unsaved keys are still there
    const std::vector<data::KeyEntry> now = device->GetKeyList();
    EXPECT_EQ(now[kNumLockSlot].current.assignment, (data::KeyAssignment{0x70, 1, 0}));
    EXPECT_EQ(now[kPad7Slot].current.assignment, KeyCodeTable()[kPad7Slot]) << "its default";
    EXPECT_EQ(now[kPad8Slot].current.assignment, (data::KeyAssignment{0x70, 0, 0}));
    EXPECT_EQ(now[kPad9Slot].current.assignment, (data::KeyAssignment{0x20, 0x00, 0x04}));
    // its file: the saved keys followed, the unsaved ones are not in it
    const Json::Value saved = data::ReadJsonFile(device->ProfileData().GetProfilePath());
    EXPECT_EQ(Assignment(saved, "KeyList", kNumLockSlot), 0x700100u);
    EXPECT_EQ(Assignment(saved, "KeyList", kPad9Slot), KeyCodeTable()[kPad9Slot].ToCode());
    // the other profile, both of its lists
    const Json::Value followed = data::ReadJsonFile(otherFile);
    EXPECT_EQ(Assignment(followed, "KeyList", kNumLockSlot), 0x700100u);
    EXPECT_EQ(Assignment(followed, "KeyList", kPad9Slot), 0x700000u);
    EXPECT_EQ(Assignment(followed, "SecondKeyList", kNumLockSlot), 0x710003u);
    EXPECT_EQ(Assignment(followed, "SecondKeyList", kPad9Slot), KeyCodeTable()[kPad9Slot].ToCode())
        << "the removed macro's key has its default back";
    // the keypad: macros in the order of the keys (Num Lock's macro 1, then 8's macro 0)
    EXPECT_EQ(memory->KeyAt(KeypadKey::NumLock), (Code{0x70, 0, 0}));
    EXPECT_EQ(memory->KeyAt(KeypadKey::Pad8), (Code{0x70, 1, 0}));
    EXPECT_EQ(memory->KeyAt(KeypadKey::Pad7), CodeOf(KeyCodeTable()[kPad7Slot]));
    EXPECT_EQ(memory->KeyAt(KeypadKey::Pad9), (Code{0x20, 0x00, 0x04}));
}

} // namespace
} // namespace vpc::test
