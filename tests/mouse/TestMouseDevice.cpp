// The mouse device against the simulated mouse: what it reads when it connects, what the page's
// DPI, polling and pointer controls write into the mouse and the profile, its sync reports, the
// receiver's link and hostile values from the device.
#include "MouseFixture.h"

#include "ControlUI.h"
#include "MacroImage.h"
#include "MacroStore.h"
#include "SimulatedDevices.h"
#include "StatusLine.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace vpc::test {
namespace {

using sim::CSimMouse;
using sim::SimLink;

// Stage s's slot starts at kStageBase + kStageSize * s, so stage 3 starts at byte 14 + 27 = 41;
// the slot's first byte is the stage's on/off flag, as the stage-switching test reads it.
constexpr std::size_t kStageBase = 14; // record byte of stage 0
constexpr std::size_t kStageSize = 9;

// Reads the little-endian 16-bit value two bytes into the stage's slot; for stage 3 that is bytes
// 43 (low) and 44 (high). The value is a slider position, not DPI: position 87 is shown as 4400.
int StageDpiX(const std::array<std::uint8_t, 128>& record, int stage) {
    const std::size_t at = kStageBase + kStageSize * static_cast<std::size_t>(stage) + 2;
    return record[at] | (record[at + 1] << 8);
}
// Same as StageDpiX but four bytes into the slot, so stage 3's Y sits at bytes 45 and 46.
int StageDpiY(const std::array<std::uint8_t, 128>& record, int stage) {
    const std::size_t at = kStageBase + kStageSize * static_cast<std::size_t>(stage) + 4;
    return record[at] | (record[at + 1] << 8);
}

class MouseDeviceTest : public MouseFixture {};

TEST_F(MouseDeviceTest, ConnectingReadsTheButtonsAndTheDpiScaleButNotTheRecord) {
    MakeDevice();
    Bind(SimLink::Cable);
    // The log is emptied first so Commands() holds only what OnDeviceArrived sends; the whole
    // sequence is compared, so an extra or reordered command fails the test.
    mouse->ClearPacketLog();
    device->OnDeviceArrived();
    EXPECT_EQ(Commands(), (std::vector<std::uint8_t>{0x01, 0x03, 0x07, 0x02}))
        << "session, information block, key table; no onboard record";
    EXPECT_TRUE(device->IsConfigValid());
    // Each of the 11 buttons must sit at the simulated mouse's factory position.
    for (int button = 0; button < 11; ++button)
        EXPECT_EQ(device->ButtonPositions()[static_cast<std::size_t>(button)],
                  CSimMouse::FactoryPosition(static_cast<std::size_t>(button)))
            << button;
    // The slider's range comes from the DPI scale read at connect.
    auto* slider = qobject_cast<QAbstractSlider*>(Control("DPI_slider_3"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximum(), CSimMouse::kSliderMax);
    // the default profile's stage 2 is position 31: 31 x 50 + 50 DPI
    EXPECT_EQ(CControlUI(Control("DPI_edit_2")).GetText(), "1600");
    // Arrival also starts the light thread and builds the key and LED buttons of the page.
    EXPECT_TRUE(device->IsLightThreadRunning());
    EXPECT_TRUE(device->KeyButton(10) != nullptr && device->LedButton(14) != nullptr);
}

TEST_F(MouseDeviceTest, MovingADpiSliderWritesTheStageIntoTheMousesRecordAndProfile) {
    Connect();
    // stage 3 with a Y of its own: the slider sets X alone
    std::vector<data::DpiStage> stages = device->GetStages();
    ASSERT_GE(stages.size(), 4u);
    stages[3].stageDpiX = 40;
    stages[3].stageDpiY = 55;
    device->SetStages(stages);
    auto* slider = qobject_cast<QAbstractSlider*>(Control("DPI_slider_3"));
    ASSERT_NE(slider, nullptr);
    // SetValue alone notifies nothing; the two Notify calls stand for the drag and the release.
    // Only the release (ValueChanged) writes to the mouse.
    CControlUI(slider).SetValue(87);
    EXPECT_EQ(Notify(DuiEvent::MoveValueChanged, slider), 1);
    EXPECT_EQ(CControlUI(Control("DPI_edit_3")).GetText(), "4400") << "87 x 50 + 50";
    EXPECT_TRUE(Commands().empty()) << "moving only shows the value";
    EXPECT_EQ(Notify(DuiEvent::ValueChanged, slider), 1);
    EXPECT_EQ(Commands(), (std::vector<std::uint8_t>{0x01, 0x06, 0x06, 0x02}));
    // The record is read back from the simulated mouse after the write. The bytes outside stage 3
    // prove the whole record is rebuilt from the profile: active stage at byte 12, screen width
    // and height as little-endian words at 60 to 63, then bytes 64 and 65.
    const auto record = mouse->Record(0);
    EXPECT_EQ(StageDpiX(record, 3), 87);
    EXPECT_EQ(StageDpiY(record, 3), 55) << "Y as the profile had it";
    EXPECT_EQ(StageDpiX(record, 2), 31) << "the other stages as they were";
    EXPECT_EQ(record[12], 1) << "the default profile's active stage";
    EXPECT_EQ(record[60] | (record[61] << 8), kScreenWidth);
    EXPECT_EQ(record[62] | (record[63] << 8), kScreenHeight);
    EXPECT_EQ(record[64], 16) << "the selected lift-off correction of the default profile";
    EXPECT_EQ(record[65], 3);
    // and the profile file on disk
    device->LoadProfile();
    EXPECT_EQ(device->GetStages()[3].stageDpiX, 87);
    EXPECT_EQ(device->GetStages()[3].stageDpiY, 55);
    EXPECT_TRUE(keypad->AcceptedPackets().empty()) << "the keypad beside it gets nothing";
}

// A profile switch (and a reset, which switches to the same profile) writes the record with the
// screen's size, the macros the keys use of any length and the keys, and says what went wrong.
TEST_F(MouseDeviceTest, AProfileSwitchWritesRecordMacrosAndKeysAndSaysWhatFailed) {
    Connect();
    const std::filesystem::path folder =
        std::filesystem::path(userRoot.path().toStdString()) / "mouse";
    // The macro store sits in the profile folder's mouse subfolder, the one the device reads its
    // macros from.
    data::CMacroStore store(folder);
    ASSERT_FALSE(store.Add().empty());
    Json::Value action;
    action["Action"] = "down";
    action["Button"] = 0x1E;
    action["Type"] = 10;
    action["Delay"] = "7";
    // 300 identical actions: a macro of this length must still reach the mouse whole.
    ASSERT_TRUE(store.SaveEvents(0, std::vector<Json::Value>(300, action)));
    std::vector<data::KeyEntry> keys = device->GetKeyList();
    keys[3].current.assignment = {0x70, 0, 2}; // forward: macro 0, twice
    device->SetKeyList(keys);
    // Saved so the profile switch below reloads the key that plays the macro.
    device->SaveProfile();
    const QString profile = device->GetProfileName();
    std::vector<devices::UserMessage> told;
    // Every userMessage is collected; an empty list after the switch means nothing failed.
    QObject::connect(device.get(), &devices::CCorvaneUSBDevice::userMessage,
                     [&told](const devices::UserMessage& m) { told.push_back(m); });

    device->SwitchProfile(profile);
    // The streamed message runs only when the expectation fails, that is when told is not empty,
    // so front() is never called on an empty vector.
    EXPECT_TRUE(told.empty()) << qPrintable(told.front().textId);
    const auto record = mouse->Record(0);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The record must hold the size in physical pixels: the logical geometry times the device
    // pixel ratio, e.g. 1536 x 864 at 1.25 gives 1920 x 1080.
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    ASSERT_GT(pixels.width(), 0);
    EXPECT_EQ(record[60] | (record[61] << 8), pixels.width()) << "never a screen of 0";
    EXPECT_EQ(record[62] | (record[63] << 8), pixels.height());
    const auto image = data::DecodeMacroImage(mouse->Region(sim::SimRegion::Macro));
    ASSERT_TRUE(image) << "the 300-action macro reached the mouse";
    ASSERT_EQ(image->size(), 1u);
    EXPECT_EQ((*image)[0].actions.size(), 300u);
    const std::vector<std::uint8_t> table = mouse->Region(sim::SimRegion::KeyTable);
    // The key table holds three bytes per position, so a button's entry starts at its factory
    // position times 3; byte 0 is the assignment type and byte 2 its last field.
    const std::size_t forward = CSimMouse::FactoryPosition(3) * 3;
    EXPECT_EQ(table[forward], 0x70);
    EXPECT_EQ(table[forward + 2], 2);

    // Each case here sets a fault, which the loop dereferences without a check.
    struct Case {
        const char* what;
        std::optional<sim::SimFault> fault;
        std::vector<devices::UserMessage> expected;
        bool keysWritten;
    };
    // Each fault hits one command, so the cases tell apart which write failed, which message is
    // given and whether the keys still follow: they do after a refused macro write, not after a
    // refused record.
    const Case cases[] = {
        {"the key table refused",
         sim::SimFault::Make(sim::SimFaultKind::StatusError).OnCommand(0x09).Times(100),
         {{"message_keys_not_written"}},
         false},
        {"the macros refused, the keys go all the same",
         sim::SimFault::Make(sim::SimFaultKind::StatusError).OnCommand(0x15).Times(100),
         {{"message_text_7"}},
         true},
        {"the record refused: nothing more is sent",
         sim::SimFault::Make(sim::SimFaultKind::StatusError).OnCommand(0x06).Times(100),
         {{"message_profile_not_written"}},
         false},
    };
    for (const Case& c : cases) {
        told.clear();
        // The entry's first byte is zeroed before each run, so a 0x70 found afterwards can only
        // come from this run's key write.
        mouse->PokeByte(sim::SimRegion::KeyTable, forward, 0);
        mouse->InjectFault(*c.fault);
        device->ReloadResetProfile();
        EXPECT_EQ(told, c.expected) << c.what;
        EXPECT_EQ(mouse->Region(sim::SimRegion::KeyTable)[forward], c.keysWritten ? 0x70 : 0)
            << c.what;
        // Cleared so each case runs with its own fault alone.
        mouse->ClearFaults();
    }
}

TEST_F(MouseDeviceTest, AProfileSwitchWithTheReceiversLinkDownWritesNothingAndSaysSo) {
    Connect(SimLink::Receiver);
    std::vector<devices::UserMessage> told;
    QObject::connect(device.get(), &devices::CCorvaneUSBDevice::userMessage,
                     [&told](const devices::UserMessage& m) { told.push_back(m); });
    mouse->SetWirelessLink(false);
    // The packet log is emptied so only packets sent by the switch are checked; an empty log
    // passes the loop as well.
    mouse->ClearPacketLog();
    device->SwitchProfile(device->GetProfileName());
    EXPECT_EQ(told, (std::vector<devices::UserMessage>{{"message_device_unreachable"}}));
    for (const sim::SimPacketRecord& r : mouse->AcceptedPackets())
        EXPECT_EQ(r.bytes[3], 0xAA) << "only link queries";
}

// A DPI slider is dragged as the user drags it: the value follows the pointer while the page
// shows it, and the stage is written once, at the release.
TEST_F(MouseDeviceTest, ADpiSliderFollowsADragAndWritesTheStageAtTheRelease) {
    Connect();
    // The window's style sheet changes the handle's size and place, so without it the press below
    // could miss the thumb.
    device->setStyleSheet(CSkinResources::Instance().StyleSheet()); // as the window has it
    device->resize(1000, 700);
    device->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(device.get()));
    // Page 1 is the one that shows DPI_slider_1; a hidden slider gets no mouse events.
    device->SelectSettingsPage(1);
    auto* slider = qobject_cast<QSlider*>(Control("DPI_slider_1"));
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isVisible());
    // the routes hear the slider as the window's dispatch hands it to them
    QObject::connect(slider, &QSlider::sliderMoved, slider,
                     [&] { Notify(DuiEvent::MoveValueChanged, slider); });
    QObject::connect(slider, &QSlider::sliderReleased, slider,
                     [&] { Notify(DuiEvent::ValueChanged, slider); });
    // The handle's rectangle is asked of the style with an option that mirrors the slider, so the
    // press lands on the thumb and starts a drag.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    const int before = slider->value();
    QTest::mousePress(slider, Qt::LeftButton, {}, handle.center());
    // Twelve moves of 10 pixels each, 120 in all, are sent straight to the slider with the left
    // button held, as a real drag delivers them.
    for (int dx = 10; dx <= 120; dx += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(handle.center() + QPoint(dx, 0)),
                         slider->mapToGlobal(QPointF(handle.center() + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    const int dragged = slider->value();
    // More than 20 positions must be gained, so a thumb that barely moved fails.
    EXPECT_GT(dragged, before + 20) << "the thumb followed the pointer";
    EXPECT_TRUE(Commands().empty()) << "nothing written while dragging";
    // The release fires sliderReleased, and so ValueChanged, which writes the position the drag
    // reached.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, handle.center() + QPoint(120, 0));
    EXPECT_EQ(StageDpiX(mouse->Record(0), 1), dragged) << "written at the release";
}

TEST_F(MouseDeviceTest, TypedDpiBecomesASliderPositionOfTheSensorsScale) {
    // With step 50 and base 100 the page shows position p as p x 50 + 100 DPI; typed 630 gives
    // (630 - 100) / 50 = 10.6, kept as 10 and shown as 600, and 99999 is held at the maximum 519,
    // shown as 519 x 50 + 100 = 26050.
    mouse->SetSensor(3395, 50, 519, 100);
    Connect();
    QStringList said;
    // The connection is kept so it can be dropped before said goes out of scope; the status line
    // is a singleton that outlives the test.
    const QMetaObject::Connection listening =
        QObject::connect(&CStatusLine::Instance(), &CStatusLine::said,
                         [&said](const QString& text) { said << text; });
    struct Case {
        const char* typed;
        int position;
        const char* shown;
        bool rounded; // the user is told of the DPI kept
    };
    // An empty edit becomes position 0, the base of 100, with nothing said; 650 falls on a step
    // exactly, so it is kept unchanged and nothing is said either.
    for (const Case& c : {Case{"630", 10, "600", true}, Case{"", 0, "100", false},
                          Case{"99999", 519, "26050", true}, Case{"650", 11, "650", false}}) {
        SCOPED_TRACE(c.typed);
        said.clear();
        QWidget* edit = Control("DPI_edit_1");
        CControlUI(edit).SetText(QString::fromLatin1(c.typed));
        EXPECT_EQ(Notify(DuiEvent::KillFocus, edit), 1);
        EXPECT_EQ(CControlUI(edit).GetText(), c.shown);
        EXPECT_EQ(StageDpiX(mouse->Record(0), 1), c.position);
        ASSERT_EQ(said.size(), c.rounded ? 1 : 0);
        if (c.rounded) {
            EXPECT_TRUE(said[0].contains(c.typed) && said[0].contains(c.shown))
                << qPrintable(said[0]);
        }
    }
    QObject::disconnect(listening);
    // a click beside the thumb moves one step of the sensor
    auto* slider = qobject_cast<QAbstractSlider*>(Control("DPI_slider_1"));
    ASSERT_NE(slider, nullptr);
    // Page and single step of 1 make a click beside the thumb move one sensor step.
    EXPECT_EQ(slider->pageStep(), 1);
    EXPECT_EQ(slider->singleStep(), 1);
    mouse->SetSensor(13093, 100, 120, 100);
    // Connecting again takes the second sensor's scale: step 100, maximum 120, base 100.
    Connect();
    QWidget* edit = Control("DPI_edit_4");
    CControlUI(edit).SetText("5300");
    // Return commits the edit as leaving it does; 5300 is kept as position 49 and shown as 49 x
    // 100 + 100 = 5100.
    Notify(DuiEvent::Return, edit);
    EXPECT_EQ(StageDpiX(mouse->Record(0), 4), 49);
    EXPECT_EQ(CControlUI(edit).GetText(), "5100");
}

TEST_F(MouseDeviceTest, TheLastStageSwitchedOnCannotBeSwitchedOff) {
    Connect();
    // stage 1 is the one in use; switch off 0, 2, 3 and 4
    for (int stage : {0, 2, 3, 4}) {
        QWidget* option = Control(qPrintable(QStringLiteral("DPI_enable_check_%1").arg(stage)));
        CControlUI(option).Selected(false, false);
        Notify(DuiEvent::SelectChanged, option);
    }
    // Stage 1, the one in use, is now the only stage on, so its check is disabled to keep it from
    // being switched off.
    EXPECT_FALSE(Control("DPI_enable_check_1")->isEnabled());
    const auto record = mouse->Record(0);
    for (int stage : {0, 2, 3, 4})
        EXPECT_EQ(record[kStageBase + kStageSize * static_cast<std::size_t>(stage)], 0) << stage;
    EXPECT_EQ(record[kStageBase + kStageSize], 1);
    // switching one back on enables the options again (the active stage's stays disabled)
    QWidget* third = Control("DPI_enable_check_3");
    CControlUI(third).Selected(true, false);
    Notify(DuiEvent::SelectChanged, third);
    for (int stage : {0, 2, 3, 4})
        EXPECT_TRUE(
            Control(qPrintable(QStringLiteral("DPI_enable_check_%1").arg(stage)))->isEnabled())
            << stage;
    EXPECT_EQ(mouse->Record(0)[kStageBase + kStageSize * 3], 1);
}

// Every stage is switched off in the profile data itself, then saved and loaded, so the rule is
// applied at load: the active stage (1) comes back on and the others stay off.
TEST_F(MouseDeviceTest, AProfileWithEveryStageOffKeepsTheActiveStageOn) {
    Connect();
    std::vector<data::DpiStage> stages = device->GetStages();
    ASSERT_EQ(stages.size(), 5u);
    for (data::DpiStage& stage : stages)
        stage.stageActive = 0;
    device->ProfileData().SetDpiStages(stages);
    device->SaveProfile();
    device->LoadProfile();
    const std::vector<data::DpiStage> loaded = device->GetStages();
    EXPECT_EQ(loaded[1].stageActive, 1);
    EXPECT_EQ(loaded[0].stageActive + loaded[2].stageActive + loaded[3].stageActive +
                  loaded[4].stageActive,
              0);
}

TEST_F(MouseDeviceTest, SelectingAStageMakesItTheActiveOneOnTheMouse) {
    Connect();
    // Selecting stage 3 moves the active stage: the old select check is cleared, stage 3's enable
    // check is locked and record byte 12 follows.
    QWidget* select = Control("DPI_select_check_3");
    CControlUI(select).Selected(true, false);
    EXPECT_EQ(Notify(DuiEvent::SelectChanged, select), 1);
    EXPECT_EQ(device->ActiveStage(), 3);
    EXPECT_FALSE(CControlUI(Control("DPI_select_check_1")).IsSelected());
    EXPECT_FALSE(Control("DPI_enable_check_3")->isEnabled());
    EXPECT_EQ(mouse->Record(0)[12], 3);
}

TEST_F(MouseDeviceTest, PollingAndPointerSettingsGoToTheirHalvesOfTheSettings) {
    Connect();
    QWidget* polling = Control("polling_rate_option_4");
    CControlUI(polling).Selected(true, false);
    Notify(DuiEvent::SelectChanged, polling);
    EXPECT_EQ(mouse->Record(0)[11], 4);
    mouse->ClearPacketLog();
    // Each case names which settings word the control lands in and which 16-bit half; none of them
    // is sent to the mouse.
    struct Case {
        const char* name;
        const char* type;
        int value;
        int word;
        bool high;
    };
    for (const Case& c : {Case{"pointer_speed_slider", DuiEvent::ValueChanged, 17, 0, true},
                          Case{"double_click_slider", DuiEvent::ValueChanged, 420, 0, false},
                          Case{"pointer_precision_check", DuiEvent::SelectChanged, 0, 1, false},
                          Case{"scrolls_page_check", DuiEvent::SelectChanged, 1, 1, true},
                          Case{"scroll_speed_slider", DuiEvent::ValueChanged, 9, 2, false}}) {
        SCOPED_TRACE(c.name);
        QWidget* control = Control(c.name);
        // Check boxes are set from value != 0, sliders from the value itself, before their event
        // is sent.
        if (QString::fromLatin1(c.type) == DuiEvent::SelectChanged)
            CControlUI(control).Selected(c.value != 0, false);
        else
            CControlUI(control).SetValue(c.value);
        EXPECT_EQ(Notify(c.type, control), 1);
        const std::uint32_t word = device->GetMouseSettings()[static_cast<std::size_t>(c.word)];
        EXPECT_EQ(c.high ? data::HighHalf(word) : data::LowHalf(word), c.value);
    }
    EXPECT_TRUE(Commands().empty()) << "pointer settings stay in the profile";
    EXPECT_EQ(data::HighHalf(device->GetMouseSettings()[2]), 4) << "the polling option kept";
    device->LoadProfile();
    // After reloading, word 0 holds both of its halves: double-click time 420 in the low half,
    // pointer speed 17 in the high half.
    EXPECT_EQ(device->GetMouseSettings()[0], data::PackHalves(420, 17));
}

TEST_F(MouseDeviceTest, TheRoutesActOnlyWhenTheCurrentDeviceIsAMouse) {
    Connect();
    auto* slider = qobject_cast<QAbstractSlider*>(Control("DPI_slider_0"));
    CControlUI(slider).SetValue(200);
    QWidget other;
    // With a plain QWidget given as the current device no route handles the message, and nothing
    // reaches the mouse.
    EXPECT_EQ(Notify(DuiEvent::ValueChanged, slider, &other, 1), 0);
    QWidget* option = Control("mouse_device_seting_option_2");
    CControlUI(option).Selected(true, false);
    EXPECT_EQ(Notify(DuiEvent::SelectChanged, option, &other, 1), 0);
    EXPECT_TRUE(Commands().empty());
    // With the default arguments the mouse is current again: the option is handled, page 2 of the
    // stack is shown and option 0 is cleared.
    EXPECT_EQ(Notify(DuiEvent::SelectChanged, option), 1);
    EXPECT_EQ(qobject_cast<QStackedWidget*>(Control("mouse_device_seting_layout"))->currentIndex(),
              2);
    EXPECT_FALSE(CControlUI(Control("mouse_device_seting_option_0")).IsSelected());
}

TEST_F(MouseDeviceTest, TheDpiCalculatorClampsTo200To6500) {
    Connect();
    QWidget* edit = Control("zemra_DPI_edit_0");
    auto* slider = qobject_cast<QAbstractSlider*>(Control("zemra_DPI_slider_0"));
    struct Case {
        const char* typed;
        int dpi;
    };
    // Typed values are held to 200..6500, an empty edit gives 200, and the slider follows the
    // edit.
    for (const Case& c : {Case{"100", 200}, Case{"199", 200}, Case{"200", 200}, Case{"6500", 6500},
                          Case{"6501", 6500}, Case{"7000", 6500}, Case{"", 200}}) {
        SCOPED_TRACE(c.typed);
        CControlUI(edit).SetText(QString::fromLatin1(c.typed));
        EXPECT_EQ(Notify(DuiEvent::KillFocus, edit, nullptr, 0), 1);
        EXPECT_EQ(CControlUI(edit).GetText(), QString::number(c.dpi));
        EXPECT_EQ(slider->value(), c.dpi);
    }
    CControlUI(slider).SetValue(3150);
    Notify(DuiEvent::MoveValueChanged, slider, nullptr, 0);
    EXPECT_EQ(CControlUI(edit).GetText(), "3150");
    EXPECT_TRUE(Commands().empty());
}

TEST_F(MouseDeviceTest, HostileSensorFieldsShowTheStoredStagesAndRefuseDpiWrites) {
    struct Case {
        const char* name;
        std::uint8_t step;
        std::uint16_t max;
        std::uint16_t sensor;
        bool usable;
    };
    // A step of 0 or a maximum of 0 makes the DPI scale unusable; an odd sensor value of 65535
    // with a sound scale does not.
    for (const Case& c :
         {Case{"step 0", 0, 519, 3395, false}, Case{"maximum 0", 50, 0, 3395, false},
          Case{"sensor 65535", 50, 519, 65535, true}}) {
        SCOPED_TRACE(c.name);
        messages.clear();
        mouse->SetSensor(c.sensor, c.step, c.max, 50);
        // Connecting again reads the changed sensor fields.
        Connect();
        EXPECT_EQ(device->IsDpiScaleUsable(), c.usable);
        const int stored = device->GetStages()[2].stageDpiX;
        auto* slider = qobject_cast<QAbstractSlider*>(Control("DPI_slider_2"));
        CControlUI(slider).SetValue(40);
        Notify(DuiEvent::ValueChanged, slider);
        QWidget* edit = Control("DPI_edit_0");
        CControlUI(edit).SetText("1200");
        Notify(DuiEvent::KillFocus, edit);
        // Usable scale: the slider writes position 40 and 1200 typed becomes (1200 - 50) / 50 =
        // 23. Unusable: each of the two attempts gives one message, no 0x06 command is sent and
        // the stored stage is kept.
        if (c.usable) {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(StageDpiX(mouse->Record(0), 2), 40);
            EXPECT_EQ(StageDpiX(mouse->Record(0), 0), 23) << "(1200 - 50) / 50";
        } else {
            EXPECT_EQ(messages, QStringList({"ms_dpi_unusable", "ms_dpi_unusable"}));
            EXPECT_TRUE(mouse->AcceptedPackets(0x06).empty());
            EXPECT_EQ(device->GetStages()[2].stageDpiX, stored);
        }
    }
}

TEST_F(MouseDeviceTest, AReceiverWithoutItsMouseMakesWritesFailAndSendsNoCommand) {
    Connect(SimLink::Receiver);
    mouse->SetWirelessLink(false);
    mouse->ClearPacketLog();
    // With the link down the record and key writes return 0 and the macro download a negative
    // value; once the link is back the same calls return 1.
    EXPECT_EQ(device->WriteOnboardProfile(0, 0, 1, kScreenWidth, kScreenHeight), 0);
    EXPECT_EQ(device->DownloadCurrentKeyAssignments(0), 0);
    EXPECT_LT(device->DownloadMacros({0}), 0);
    for (const sim::SimPacketRecord& r : mouse->AcceptedPackets())
        EXPECT_EQ(r.bytes[3], 0xAA) << "only link queries";
    mouse->SetWirelessLink(true);
    EXPECT_EQ(device->WriteOnboardProfile(0, 0, 1, kScreenWidth, kScreenHeight), 1);
    EXPECT_EQ(device->DownloadCurrentKeyAssignments(0), 1);
}

TEST_F(MouseDeviceTest, TheKeyTableGetsEachButtonsAssignmentAtItsPosition) {
    Connect();
    std::vector<data::KeyEntry> keys = device->GetKeyList();
    // Only forward and back change; each entry sits at its button's factory position times 3, with
    // the assignment's last field in byte 2.
    keys[3].current.assignment = {0x20, 0x00, 0x1E}; // forward: the A key
    keys[4].current.assignment = {0x20, 0x00, 0x1F}; // back: the B key
    device->SetKeyList(keys);
    EXPECT_EQ(device->DownloadCurrentKeyAssignments(0), 1);
    const std::vector<std::uint8_t> table = mouse->Region(sim::SimRegion::KeyTable);
    const std::size_t forward = CSimMouse::FactoryPosition(3) * 3;
    const std::size_t back = CSimMouse::FactoryPosition(4) * 3;
    EXPECT_EQ(table[forward + 2], 0x1E);
    EXPECT_EQ(table[back + 2], 0x1F);
    EXPECT_EQ(table[CSimMouse::FactoryPosition(0) * 3 + 1], 0x01) << "left unchanged";
}

TEST_F(MouseDeviceTest, SyncReportsFollowTheMouse) {
    Connect();
    device->SetLightInfo(6, 0x0A141E01, 0, 0); // mode 6, multi-colour, colour 0A 14 1E
    // Notifications are opened on both links so the test can show that the same code acts over the
    // cable and not through the receiver.
    device->Connection().OpenNotification(devices::kModelMouseReceiver,
                                          bus->NotificationPath(*mouse, SimLink::Receiver));
    device->Connection().OpenNotification(devices::kModelMouse,
                                          bus->NotificationPath(*mouse, SimLink::Cable));
    // 1027 through the receiver changes nothing; over the cable every LED flashes
    mouse->UnplugCable();
    mouse->SendNotification(1027);
    // Notifications arrive asynchronously, so the test waits until the code is seen before
    // checking that LED 5 holds nothing.
    ASSERT_TRUE(WaitUntil([&] { return device->LastSyncCode() == 1027; }));
    EXPECT_EQ(device->LightEngine().HoldState(5), 0);
    mouse->PlugCable();
    // Opened again after the cable is plugged back in, before the receiver is unplugged, so the
    // next 1027 comes over the cable.
    device->Connection().OpenNotification(devices::kModelMouse,
                                          bus->NotificationPath(*mouse, SimLink::Cable));
    mouse->UnplugReceiver();
    mouse->SendNotification(1027);
    ASSERT_TRUE(WaitUntil([&] { return device->LightEngine().HoldState(5) != 0; }));
    // 0x1123: slot 3 with DPI stage 2 picked on the mouse
    mouse->SendNotification(0x1123);
    ASSERT_TRUE(WaitUntil([&] { return device->OnboardIndex() == 3; }));
    EXPECT_EQ(device->ActiveStage(), 2);
    EXPECT_TRUE(CControlUI(Control("DPI_select_check_2")).IsSelected());
}

TEST_F(MouseDeviceTest, TheRecordReadAtASyncTakesLightingAndStageAndRefusesAWildStage) {
    Connect();
    // Param byte 0 names onboard slot 2, so the sync reads record 2.
    mouse->PokeByte(sim::SimRegion::Param, 0, 2);
    mouse->SetRecordByte(2, 1, 9); // ring
    mouse->SetRecordByte(2, 2, 3);
    // The record keeps 4 minus the speed, so a byte of 1 is read as speed 3.
    mouse->SetRecordByte(2, 3, 1); // speed 3
    mouse->SetRecordByte(2, 6, 0x21);
    mouse->SetRecordByte(2, 7, 0x43);
    mouse->SetRecordByte(2, 8, 0x65);
    mouse->SetRecordByte(2, 12, 4);
    device->OnDeviceSync();
    EXPECT_EQ(device->OnboardIndex(), 2);
    const data::LightInfo light = device->GetLightInfo();
    EXPECT_EQ(light.selectItem, 9);
    EXPECT_EQ(light.light, 3);
    EXPECT_EQ(light.speed, 3);
    EXPECT_EQ(light.red, 0x21);
    EXPECT_EQ(light.green, 0x43);
    EXPECT_EQ(light.blue, 0x65);
    EXPECT_EQ(device->ActiveStage(), 4);
    // Stage 9 lies beyond the five stages, so the sync keeps stage 4 from the previous read.
    mouse->SetRecordByte(2, 12, 9);
    device->OnDeviceSync();
    EXPECT_EQ(device->ActiveStage(), 4) << "a stage beyond the five is not taken";
}

TEST_F(MouseDeviceTest, ALightingModeAboveElevenIsWrittenAsZero) {
    Connect();
    // Mode 13 is above 11, so byte 1 of the record gets 0.
    device->SetLightInfo(13, 0x00FF8001, 0, 0);
    EXPECT_EQ(device->WriteOnboardProfile(0, 0, 1, kScreenWidth, kScreenHeight), 1);
    EXPECT_EQ(mouse->Record(0)[1], 0);
    // The packed 0x0004030B gives mode 11 at byte 1, 3 at byte 2 and speed 4, stored as 4 - 4 = 0
    // at byte 3.
    device->SetLightInfo(0x0004030B, 0x00FF8001, 0, 0);
    device->WriteOnboardProfile(0, 0, 1, kScreenWidth, kScreenHeight);
    EXPECT_EQ(mouse->Record(0)[1], 11);
    EXPECT_EQ(mouse->Record(0)[2], 3);
    EXPECT_EQ(mouse->Record(0)[3], 0) << "4 - speed 4";
}

TEST_F(MouseDeviceTest, TheLightThreadAnimatesTheLedButtonsOfTheShownPage) {
    Connect();
    device->show();
    QWidget* led = device->LedButton(3);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(device->PreviewControl(), Control("mouse_device_key_light"));
    // the default profile's wave: group 3 (LEDs 3 and 10) takes its colours off the wheel
    ASSERT_TRUE(WaitUntil([&] {
        device->SendLightFrame(); // what the device entry's frame timer does
        const auto word = led->property("ledColor").toUInt();
        return word != 0 && word != 0xFFFFFFu;
    }));
    const auto first = led->property("ledColor").toUInt();
    // A second, different colour proves the frames keep changing it rather than setting it once.
    EXPECT_TRUE(WaitUntil([&] {
        device->SendLightFrame();
        return led->property("ledColor").toUInt() != first;
    })) << "and moves on";
}

TEST(SimulatedMice, PlugInOnTheLinkTheirKindNames) {
    // Devices are made in the order of the kind names, so index 0 is the keypad, 1 the mouse on
    // the receiver and 2 the mouse on the cable.
    sim::CSimulatedDevices devices({"keypad", "mouse-receiver", "mouse"});
    EXPECT_TRUE(devices.UnknownKinds().empty());
    ASSERT_EQ(devices.Devices().size(), 3u);
    auto keypad = std::dynamic_pointer_cast<sim::CSimKeypad>(devices.Devices()[0]);
    auto onReceiver = std::dynamic_pointer_cast<CSimMouse>(devices.Devices()[1]);
    auto onCable = std::dynamic_pointer_cast<CSimMouse>(devices.Devices()[2]);
    ASSERT_TRUE(keypad && onReceiver && onCable);
    EXPECT_TRUE(keypad->IsPlugged(SimLink::Cable));
    EXPECT_TRUE(onReceiver->IsPlugged(SimLink::Receiver));
    // A mouse made as mouse-receiver is plugged on the receiver only, not on the cable.
    EXPECT_FALSE(onReceiver->IsPlugged(SimLink::Cable));
    EXPECT_TRUE(onCable->IsPlugged(SimLink::Cable));
}

} // namespace
} // namespace vpc::test
