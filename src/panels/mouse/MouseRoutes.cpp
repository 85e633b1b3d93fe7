/*
 * Turns panel control events into changes on a mouse device. Each route on the CRouteTable matches
 * an event type and a control name, or a name prefix plus a number, and the onMouse wrapper runs
 * it only when the current device is a CCorvaneMouseDevice. DPI routes edit a copy of the stage
 * list, hand it back with SetStages, then save the profile and write the onboard record. Pointer
 * routes set one half of a settings word and only save. The calculator routes touch no device:
 * they keep a slider and a box with the same number in step.
 */
#include "MouseRoutes.h"

#include <QAbstractSlider>

#include "CorvaneMouseDevice.h"

#include "ControlUI.h"
#include "SkinResources.h"
#include "StatusLine.h"

#include <algorithm>
#include <memory>

namespace vpc::panels {

namespace {

using devices::CCorvaneMouseDevice;
using Services = std::shared_ptr<const MouseRouteServices>;

// Bounds for the DPI calculator box: ClampCalculatorDpi forces any parsed number into 200..6500.
constexpr int kCalculatorMinimum = 200;
constexpr int kCalculatorMaximum = 6500;

// Null when the route's current device is not a CCorvaneMouseDevice, so the onMouse wrapper below
// skips the action.
CCorvaneMouseDevice* MouseOf(const RouteCall& call) {
    return qobject_cast<CCorvaneMouseDevice*>(call.current.device);
}

// Saves the profile and writes the onboard record with the window's screen size.
void SaveAndWrite(CCorvaneMouseDevice& mouse, const Services& services) {
    mouse.SaveProfile();
    // Without a screenPixels callback, a default QSize is used. Its width and height are both -1,
    // and those are what the onboard record receives.
    const QSize screen = services->screenPixels ? services->screenPixels() : QSize();
    mouse.WriteOnboardProfile(0, 0, 1, screen.width(), screen.height());
}

// The stage list with at least count entries.
std::vector<data::DpiStage> StagesOfAtLeast(const CCorvaneMouseDevice& mouse, std::size_t count) {
    // Pads with value-initialised stages when the device reports fewer than count, so indexing
    // stage count-1 afterwards stays in bounds. A longer list is returned whole.
    std::vector<data::DpiStage> stages = mouse.GetStages();
    if (stages.size() < count)
        stages.resize(count);
    return stages;
}

// DPI changes need a scale to convert positions by; without one the user is told.
bool DpiWritable(CCorvaneMouseDevice& mouse, const Services& services) {
    // Every DPI-changing route checks this before editing stages, and on false nothing is saved.
    if (mouse.IsDpiScaleUsable())
        return true;
    // The message is shown only when a showMessage callback was provided. The refresh runs either
    // way, so the panel drops the edit just made.
    if (services->showMessage)
        services->showMessage(QStringLiteral("ms_dpi_unusable"));
    mouse.RefreshPanel(); // the stages as stored
    return false;
}

// Shows the position, stores it as the stage's X in a padded stage list, then saves and writes.
// Callers check the stage range and DpiWritable first.
void SetStagePosition(CCorvaneMouseDevice& mouse, int stage, int position,
                      const Services& services) {
    mouse.ShowDpiValue(stage, position);
    std::vector<data::DpiStage> stages =
        StagesOfAtLeast(mouse, static_cast<std::size_t>(stage) + 1);
    // the stage's X; its Y is the profile's own and stays as it is
    stages[static_cast<std::size_t>(stage)].stageDpiX = static_cast<std::uint16_t>(position);
    mouse.SetStages(stages);
    SaveAndWrite(mouse, services);
}

// Numbered routes can carry any number parsed from a control name, so each DPI route checks it
// here before indexing.
bool InStageRange(int n) {
    return n >= 0 && n < devices::mouse::kDpiStageCount;
}

// The halves of the three settings words: (double-click time, pointer speed), (precision,
// scroll by page), (wheel lines, polling option).
void SetSettingHalf(CCorvaneMouseDevice& mouse, int word, bool high, int value) {
    // Reads all three words, changes one half of one, and writes all three back, so the other five
    // halves keep their read values.
    data::SystemStageWords words = mouse.GetMouseSettings();
    std::uint32_t& w = words[static_cast<std::size_t>(word)];
    // Out-of-range values are clamped rather than wrapped: -3 becomes 0 and 70000 becomes 0xFFFF.
    const auto half = static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF));
    // The high flag picks which argument of PackHalves takes the new half. The other half is taken
    // back out of w unchanged.
    w = high ? data::PackHalves(data::LowHalf(w), half) : data::PackHalves(half, data::HighHalf(w));
    mouse.SetMouseSettings(words[0], words[1], words[2]);
}

} // namespace

// Reads only the leading digits of the trimmed text, at most 9, so toInt stays within int range.
// For example, " 1200dpi" gives 1200; "abc", "-5" or "" give 0 and then 200; "99999" gives 6500.
int ClampCalculatorDpi(const QString& text) {
    const QString trimmed = text.trimmed();
    int digits = 0;
    while (digits < trimmed.size() && digits < 9 && trimmed[digits].isDigit())
        ++digits;
    const int typed = digits == 0 ? 0 : trimmed.left(digits).toInt();
    return std::clamp(typed, kCalculatorMinimum, kCalculatorMaximum);
}

void RegisterMouseRoutes(CRouteTable& table, MouseRouteServices provided) {
    // One shared copy of the services is captured by each route that needs it, so the callbacks
    // live as long as any registered route.
    const auto services = std::make_shared<const MouseRouteServices>(std::move(provided));
    // Wraps an action so it runs only with a mouse device. For any other device the event is
    // dropped without a message.
    const auto onMouse = [](std::function<void(CCorvaneMouseDevice&, RouteCall&)> action) {
        return [action = std::move(action)](RouteCall& call) {
            if (CCorvaneMouseDevice* mouse = MouseOf(call))
                action(*mouse, call);
        };
    };
    constexpr auto kSection = RouteSection::DeviceSettings;
    const QString select = QString::fromLatin1(DuiEvent::SelectChanged);
    const QString value = QString::fromLatin1(DuiEvent::ValueChanged);
    const QString moving = QString::fromLatin1(DuiEvent::MoveValueChanged);
    const QString leave = QString::fromLatin1(DuiEvent::KillFocus);
    const QString enter = QString::fromLatin1(DuiEvent::Return);
    const QString click = QString::fromLatin1(DuiEvent::Click);

    table.AddNumbered(
        kSection, select, QStringLiteral("DPI_select_check_"), DeviceNeed::Mouse,
        onMouse([services](CCorvaneMouseDevice& mouse, RouteCall& call) {
            if (!InStageRange(call.number) || !CControlUI(call.msg.pSender).IsSelected())
                return;
            if (!DpiWritable(mouse, services))
                return;
            // Switching stages re-reads all kDpiStageCount sliders, not just this one, so every
            // stored X matches what the panel shows before the save.
            mouse.SetCurrentStage(call.number);
            std::vector<data::DpiStage> stages =
                StagesOfAtLeast(mouse, static_cast<std::size_t>(devices::mouse::kDpiStageCount));
            for (int i = 0; i < devices::mouse::kDpiStageCount; ++i) {
                const int position = mouse.GetDpiSliderValue(i);
                mouse.ShowDpiValue(i, position);
                stages[static_cast<std::size_t>(i)].stageDpiX =
                    static_cast<std::uint16_t>(position);
            }
            mouse.SetStages(stages);
            // Only the display is switched on here. stageActive in the stored list keeps its read
            // value.
            mouse.ShowDpiStageEnabled(call.number, true);
            SaveAndWrite(mouse, services);
        }));
    table.AddNumbered(kSection, select, QStringLiteral("DPI_enable_check_"), DeviceNeed::Mouse,
                      onMouse([services](CCorvaneMouseDevice& mouse, RouteCall& call) {
                          if (!InStageRange(call.number))
                              return;
                          const bool on = CControlUI(call.msg.pSender).IsSelected();
                          std::vector<data::DpiStage> stages =
                              StagesOfAtLeast(mouse, static_cast<std::size_t>(call.number) + 1);
                          // Counts the enabled stages other than this one, among at most the first
                          // five entries.
                          int others = 0;
                          for (std::size_t i = 0; i < stages.size() && i < 5; ++i)
                              if (static_cast<int>(i) != call.number && stages[i].stageActive != 0)
                                  ++others;
                          // Turning a stage off is refused when no other stage is enabled, or when
                          // it is the stage the device has active. The checkbox is re-shown
                          // checked and nothing is saved.
                          if (!on && (others == 0 || call.number == mouse.ActiveStage())) {
                              // the last stage on, or the one in use, stays on
                              mouse.ShowDpiStageEnabled(call.number, true);
                              return;
                          }
                          mouse.ShowDpiStageEnabled(call.number, on);
                          stages[static_cast<std::size_t>(call.number)].stageActive = on ? 1 : 0;
                          mouse.SetStages(stages);
                          SaveAndWrite(mouse, services);
                      }));
    // A settled slider value is saved. The MoveValueChanged route below only shows the value
    // during a drag and never saves.
    table.AddNumbered(kSection, value, QStringLiteral("DPI_slider_"), DeviceNeed::Mouse,
                      onMouse([services](CCorvaneMouseDevice& mouse, RouteCall& call) {
                          if (!InStageRange(call.number) || !DpiWritable(mouse, services))
                              return;
                          SetStagePosition(mouse, call.number, mouse.GetDpiSliderValue(call.number),
                                           services);
                      }));
    table.AddNumbered(kSection, moving, QStringLiteral("DPI_slider_"), DeviceNeed::Mouse,
                      onMouse([](CCorvaneMouseDevice& mouse, RouteCall& call) {
                          // while dragged, the slider's value follows its thumb only after
                          // this: the thumb's position is the one to show
                          auto* slider = qobject_cast<QAbstractSlider*>(call.msg.pSender);
                          if (InStageRange(call.number) && slider)
                              mouse.ShowDpiValue(call.number, slider->sliderPosition());
                      }));
    // Leaving the DPI box and pressing Return both commit it.
    for (const QString& type : {leave, enter})
        table.AddNumbered(
            kSection, type, QStringLiteral("DPI_edit_"), DeviceNeed::Mouse,
            onMouse([services](CCorvaneMouseDevice& mouse, RouteCall& call) {
                if (!InStageRange(call.number) || !DpiWritable(mouse, services))
                    return;
                // The typed text is taken before SetStagePosition shows the stored value in the
                // same box, so the two can be compared afterwards.
                const QString typed = CControlUI(call.msg.pSender).GetText().trimmed();
                const std::optional<int> position = mouse.ReadDpiEdit(call.number);
                // When ReadDpiEdit cannot read the box, nothing changes.
                if (!position)
                    return;
                SetStagePosition(mouse, call.number, *position, services);
                // the sensor takes steps: a typed DPI between two is said rounded
                const QString kept = CControlUI(call.msg.pSender).GetText();
                // Said only when something was typed and the box now shows different text. For
                // example, typed "1234" and shown "1200" puts both in the status line, typed
                // first.
                if (!typed.isEmpty() && kept != typed)
                    CStatusLine::Say(CSkinResources::Instance()
                                         .Translate(QStringLiteral("dpi_status_rounded"))
                                         .arg(typed, kept));
            }));
    table.AddNumbered(kSection, click, QStringLiteral("DPI_color_option_"), DeviceNeed::Mouse,
                      onMouse([services](CCorvaneMouseDevice& mouse, RouteCall& call) {
                          // Without a chooseColour callback, or when the chooser returns nothing,
                          // the colour is left alone.
                          if (!InStageRange(call.number) || !services->chooseColour)
                              return;
                          const std::optional<std::uint32_t> colour =
                              services->chooseColour(mouse.GetDpiColor(call.number));
                          if (!colour)
                              return;
                          mouse.SetDpiColor(call.number, *colour);
                          std::vector<data::DpiStage> stages =
                              StagesOfAtLeast(mouse, static_cast<std::size_t>(call.number) + 1);
                          data::DpiStage& stage = stages[static_cast<std::size_t>(call.number)];
                          // The colour is read from its low three bytes as red, green, blue:
                          // 0x12AB34 gives R 0x12, G 0xAB, B 0x34. Any top byte is dropped.
                          stage.stageColorR = static_cast<std::uint8_t>(*colour >> 16);
                          stage.stageColorG = static_cast<std::uint8_t>(*colour >> 8);
                          stage.stageColorB = static_cast<std::uint8_t>(*colour);
                          mouse.SetStages(stages);
                          SaveAndWrite(mouse, services);
                      }));
    table.AddNumbered(kSection, select, QStringLiteral("polling_rate_option_"), DeviceNeed::Mouse,
                      onMouse([services](CCorvaneMouseDevice& mouse, RouteCall& call) {
                          // The option's number is itself the stored value, written into the high
                          // half of word 2. Only the newly selected option acts.
                          if (call.number < 0 || call.number >= devices::mouse::kPollingOptions ||
                              !CControlUI(call.msg.pSender).IsSelected())
                              return;
                          SetSettingHalf(mouse, 2, true, call.number);
                          SaveAndWrite(mouse, services);
                      }));
    struct PointerControl {
        const char* name;
        const char* type;
        int word;
        bool high;
    };
    // Each entry names one control, its event type, and which half of which word it sets.
    // Checkboxes give 1 or 0, sliders their value.
    for (const PointerControl& control :
         {PointerControl{"pointer_speed_slider", DuiEvent::ValueChanged, 0, true},
          PointerControl{"double_click_slider", DuiEvent::ValueChanged, 0, false},
          PointerControl{"pointer_precision_check", DuiEvent::SelectChanged, 1, false},
          PointerControl{"scrolls_page_check", DuiEvent::SelectChanged, 1, true},
          PointerControl{"scroll_speed_slider", DuiEvent::ValueChanged, 2, false}}) {
        const bool isOption = QString::fromLatin1(control.type) == select;
        table.Add(kSection, QString::fromLatin1(control.type), QString::fromLatin1(control.name),
                  DeviceNeed::Mouse,
                  onMouse([control, isOption](CCorvaneMouseDevice& mouse, RouteCall& call) {
                      const CControlUI sender(call.msg.pSender);
                      const int v = isOption ? (sender.IsSelected() ? 1 : 0) : sender.GetValue();
                      SetSettingHalf(mouse, control.word, control.high, v);
                      // Unlike the DPI and polling routes, these only save the profile; no onboard
                      // record is written.
                      mouse.SaveProfile();
                  }));
    }
    // the settings tabs belong to the mouse page that holds them
    table.AddNumbered(kSection, select, QStringLiteral("mouse_device_seting_option_"),
                      DeviceNeed::Mouse, onMouse([](CCorvaneMouseDevice& mouse, RouteCall& call) {
                          if (CControlUI(call.msg.pSender).IsSelected())
                              mouse.SelectSettingsPage(call.number);
                      }));
    // the DPI calculator pair: the window keeps slider and box in step, no device involved
    table.AddNumbered(kSection, moving, QStringLiteral("zemra_DPI_slider_"), DeviceNeed::None,
                      [](RouteCall& call) {
                          // The partner is found by object name with the same number in the
                          // sender's window, so zemra_DPI_slider_N writes to zemra_DPI_edit_N. A
                          // missing partner is ignored.
                          QWidget* window = call.msg.pSender ? call.msg.pSender->window() : nullptr;
                          QWidget* edit =
                              window ? window->findChild<QWidget*>(
                                           QStringLiteral("zemra_DPI_edit_%1").arg(call.number))
                                     : nullptr;
                          if (edit)
                              CControlUI(edit).SetText(
                                  QString::asprintf("%d", CControlUI(call.msg.pSender).GetValue()));
                      });
    for (const QString& type : {leave, enter})
        table.AddNumbered(kSection, type, QStringLiteral("zemra_DPI_edit_"), DeviceNeed::None,
                          [](RouteCall& call) {
                              CControlUI edit(call.msg.pSender);
                              // The box is rewritten with the clamped number before the slider
                              // with the same number is set to it. For example, "7000" becomes
                              // "6500".
                              const int dpi = ClampCalculatorDpi(edit.GetText());
                              edit.SetText(QString::asprintf("%d", dpi));
                              QWidget* window = call.msg.pSender->window();
                              if (QWidget* slider = window->findChild<QWidget*>(
                                      QStringLiteral("zemra_DPI_slider_%1").arg(call.number)))
                                  CControlUI(slider).SetValue(dpi);
                          });
}

} // namespace vpc::panels
