/*
 * Routes the key assignment events of the main window to the current keyboard or mouse. KeyTarget
 * resolves the current device and its key assignment panel afresh for every event, and each
 * handler does nothing when there is none. Edits in the panel are applied to the device at once
 * through ApplyKeyAssignment and marked unsaved; SaveKeysToDevice later writes macros and keys to
 * the hardware and saves the profile. RegisterKeySetRoutes binds each control name and event to
 * these handlers and shares one copy of the window's services between all of them.
 */
#include "KeySetRoutes.h"

#include "KeySetControlUI.h"
#include "MacroControlUI.h"
#include "MacroTables.h"

#include "CorvaneKeyboardDevice.h"
#include "CorvaneMouseDevice.h"
#include "JsonFile.h"
#include "KeyNames.h"
#include "SkinResources.h"
#include "StatusLine.h"
#include "UiTypes.h"

#include <memory>

namespace vpc::panels {

using devices::CCorvaneKeyboardDevice;
using devices::CCorvaneMouseDevice;
using devices::CCorvaneUSBDevice;

namespace {

constexpr int kKeyPage = 2;      // the device's function page of key assignment
constexpr int kLightingPage = 1; // the device's function page of lighting

// The current device as a keyboard or a mouse, with its key assignment panel.
struct KeyTarget {
    CCorvaneUSBDevice* device = nullptr;
    CCorvaneKeyboardDevice* keyboard = nullptr;
    CCorvaneMouseDevice* mouse = nullptr;
    CKeySetControlUI* panel = nullptr;

    explicit KeyTarget(const CurrentDevice& current) {
        // A keyboard is preferred; otherwise the mouse cast is used, and with neither, device
        // stays null.
        keyboard = qobject_cast<CCorvaneKeyboardDevice*>(current.device);
        mouse = qobject_cast<CCorvaneMouseDevice*>(current.device);
        device = keyboard ? static_cast<CCorvaneUSBDevice*>(keyboard)
                          : static_cast<CCorvaneUSBDevice*>(mouse);
        // The panel is looked up only for a device found above, so a null device leaves the target
        // false.
        panel = device ? KeySetPanelOf(device) : nullptr;
    }
    // Usable only when both the device and its panel exist.
    explicit operator bool() const { return device && panel; }

    void SetKeyAssignment(const data::KeyEntry& entry) const {
        // The entry becomes three words that both device kinds take, and the key captions are
        // refreshed after each assignment.
        const auto words = entry.ToWords();
        if (keyboard) {
            keyboard->SetKeyAssignment(words[0], words[1], words[2]);
            keyboard->UpdateKeyCaptions();
        } else if (mouse) {
            mouse->SetKeyAssignment(words[0], words[1], words[2]);
            mouse->UpdateKeyCaptions();
        }
    }
    std::filesystem::path ProfilePath() const {
        if (keyboard)
            return keyboard->ProfileData().GetProfilePath();
        if (mouse)
            return mouse->ProfileData().GetProfilePath();
        // Neither a keyboard nor a mouse: the empty path makes the profile read in OpenDeviceKey
        // fail.
        return {};
    }
};

QString Translated(const char* textId) {
    return CSkinResources::Instance().Translate(QString::fromLatin1(textId));
}

void Show(const KeySetRouteServices& services, const QString& text) {
    // Without a message service, the text is dropped.
    if (services.showMessage)
        services.showMessage(text);
}

void SetInteractive(const KeySetRouteServices& services, CKeySetControlUI& panel, bool enabled) {
    // With no window service, the panel's edit buttons take the inverted state: applying (false)
    // enables them, and saving or cancelling (true) disables them.
    if (services.setWindowInteractive)
        services.setWindowInteractive(false, enabled);
    else
        panel.EnableEditButtons(!enabled);
}

// True when the key is the mouse's only key with the left click.
bool IsLastLeftButton(const std::vector<data::KeyEntry>& keys, int key) {
    const data::KeyAssignment left{data::assignment_type::kMouseButton, 0x01, 0x00};
    // A key out of range, or one that does not have the left click, is never the last one.
    if (key < 0 || key >= static_cast<int>(keys.size()) ||
        keys[static_cast<std::size_t>(key)].current.assignment != left)
        return false;
    // Keys [left, right] with key 0 give true; keys [left, right, left] with key 0 give false,
    // because key 2 also has the left click.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (static_cast<int>(i) != key && keys[i].current.assignment == left)
            return false;
    }
    return true;
}

// The macro names of the device's macro panel, handed to its key assignment panel.
void FollowMacroNames(const CurrentDevice& current) {
    const KeyTarget target(current);
    // Needs both a usable target and a macro panel for its device; otherwise nothing changes.
    CMacroControlUI* macros = target ? MacroPanelOf(target.device) : nullptr;
    if (macros)
        target.panel->SetMacroNames(macros->MacroNames());
}

} // namespace

void OpenDeviceKey(const CurrentDevice& current, int key, const KeySetRouteServices& services) {
    const KeyTarget target(current);
    if (!target)
        return;
    // The same key click does different things on the key page and on the lighting page; on other
    // pages it does nothing.
    const int page = target.device->GetFunctionPage();
    if (page == kKeyPage) {
        // A profile file that does not read as JSON blocks selection.
        if (data::ReadJsonFile(target.ProfilePath()).isNull())
            return;
        // The mouse's last left-click key cannot be opened for reassignment; the user is shown
        // why.
        if (target.mouse && IsLastLeftButton(target.mouse->GetKeyList(), key)) {
            Show(services, Translated("message_text_6"));
            return;
        }
        target.device->SelectKey(key);
    } else if (page == kLightingPage && target.keyboard) {
        // Only a keyboard picks a custom key colour; a mouse on this page does nothing.
        target.keyboard->SetCustomKeyColor(key);
    }
}

void ApplyKeyAssignment(const CurrentDevice& current, const KeySetRouteServices& services) {
    const KeyTarget target(current);
    if (!target)
        return;
    // The panel's whole assignment is applied to the device now and left pending save.
    target.SetKeyAssignment(target.panel->BuildAssignment());
    SetInteractive(services, *target.panel, false);
}

void SaveKeysToDevice(const CurrentDevice& current, const KeySetRouteServices& services) {
    const KeyTarget target(current);
    if (!target)
        return;
    bool stopped = false;
    // Every message is shown, even when a blocking one has already come.
    for (const devices::UserMessage& message : target.device->WriteMacrosAndKeys()) {
        Show(services, message.Text());
        // macros the device cannot take: the keys were not written and stay to be saved
        stopped = stopped || message.textId == QLatin1String("message_text_16") ||
                  message.textId == QLatin1String("message_text_26");
    }
    if (stopped)
        return;
    // The profile is saved only when no macro blocked the write.
    target.device->SaveProfile();
    SetInteractive(services, *target.panel, true);
    CStatusLine::Say(Translated("keys_status_written"));
}

void CaptureKey(const CurrentDevice& current, const macro::KeyHookEvent& event,
                const KeySetRouteServices& services) {
    // The row lookup takes one byte, so larger scan codes are ignored.
    if (event.scanCode > 0xFF)
        return;
    // The lookup uses the scan code together with bit 0 of the hook flags.
    const std::optional<int> row = macro::FindScanCodeRow(
        {static_cast<std::uint8_t>(event.scanCode), (event.flags & 1u) != 0});
    if (!row)
        return;
    const KeyTarget target(current);
    if (!target)
        return;
    const data::KeyNameRow& key = data::KeyboardKeyTable()[static_cast<std::size_t>(*row)];
    // Only rows that map to keyboard assignments can be captured.
    if (key.assignment.type != data::assignment_type::kKeyboard)
        return;
    CKeySetControlUI& panel = *target.panel;
    data::KeyEntryHalf half = panel.Current();
    if (*row < 8) { // a modifier key alone
        panel.SelectModifier(keyset::ModifierOptionOfRow(*row));
        panel.SetKeyName(QString());
        // A modifier alone puts its code1 in the second byte and 0 as the key.
        half.assignment = {data::assignment_type::kKeyboard, key.assignment.code1, 0};
    } else {
        int option = panel.GetModifier();
        // Without a chosen option, option 0 is selected, so the assignment always carries a
        // modifier bit.
        if (option < 0) {
            panel.SelectModifier(0);
            option = 0;
        }
        panel.SetKeyName(QString::fromLatin1(key.textId));
        half.assignment = {data::assignment_type::kKeyboard, keyset::ModifierBit(option),
                           key.assignment.code2};
    }
    panel.SetCurrent(half);
    // Every captured key is applied to the device at once.
    ApplyKeyAssignment(current, services);
}

void RegisterKeySetRoutes(CRouteTable& table, KeySetRouteServices services) {
    // The services move into one shared copy that every handler holds, so they outlive this call.
    const auto shared = std::make_shared<const KeySetRouteServices>(std::move(services));
    const QString click = QString::fromLatin1(DuiEvent::Click);
    const QString itemSelect = QString::fromLatin1(DuiEvent::ItemSelect);
    const QString killFocus = QString::fromLatin1(DuiEvent::KillFocus);
    const QString setFocus = QString::fromLatin1(DuiEvent::SetFocus);
    const QString selectChanged = QString::fromLatin1(DuiEvent::SelectChanged);
    const auto apply = [shared](RouteCall& call) { ApplyKeyAssignment(call.current, *shared); };
    // Runs a panel command on the current keyboard's or mouse's key assignment panel.
    const auto onPanel = [](std::function<void(CKeySetControlUI&)> command) {
        // Does nothing when the current device has no key assignment panel.
        return [command = std::move(command)](RouteCall& call) {
            if (CKeySetControlUI* panel = KeyTarget(call.current).panel)
                command(*panel);
        };
    };

    // The keys of the device picture.
    table.AddNumbered(
        RouteSection::NumberedClick, click, QStringLiteral("key_"), DeviceNeed::KeyboardOrMouse,
        [shared](RouteCall& call) { OpenDeviceKey(call.current, call.number, *shared); });

    // The panel's buttons.
    table.Add(RouteSection::PanelClick, click, QStringLiteral("key_butt_keysave"),
              DeviceNeed::KeyboardOrMouse, apply);
    table.Add(RouteSection::PanelClick, click, QStringLiteral("key_butt_keydefalut"),
              DeviceNeed::KeyboardOrMouse, [shared](RouteCall& call) {
                  if (CKeySetControlUI* panel = KeyTarget(call.current).panel) {
                      // Showing the defaults only changes the panel; they reach the device only
                      // when applied, and the panel is marked unsaved.
                      panel->ShowDefault();
                      SetInteractive(*shared, *panel, false);
                  }
              });
    table.Add(RouteSection::PanelClick, click, QStringLiteral("key_butt_keycancel"),
              DeviceNeed::KeyboardOrMouse, [shared](RouteCall& call) {
                  if (CKeySetControlUI* panel = KeyTarget(call.current).panel) {
                      // Cancel brings back the current assignment and leaves the unsaved state.
                      panel->ShowCurrent();
                      SetInteractive(*shared, *panel, true);
                  }
              });
    table.Add(RouteSection::PanelClick, click, QStringLiteral("key_butt_prosave"),
              DeviceNeed::KeyboardOrMouse,
              [shared](RouteCall& call) { SaveKeysToDevice(call.current, *shared); });
    // The macro list follows the macro panel's names.
    for (const char* name :
         {"macro_btn_name_add", "macro_btn_name_sub", "macro_btn_name_edit", "macro_btn_import"}) {
        // After any change to the macro list, the key panel's macro names are refreshed.
        table.Add(RouteSection::PanelClick, click, QString::fromLatin1(name),
                  DeviceNeed::KeyboardOrMouse,
                  [](RouteCall& call) { FollowMacroNames(call.current); });
    }

    // The modifier options: the chosen one alone, then applied.
    table.AddNumbered(RouteSection::SelectChanged, selectChanged,
                      QStringLiteral("key_ComBox_check_"), DeviceNeed::KeyboardOrMouse,
                      [apply](RouteCall& call) {
                          CKeySetControlUI* panel = KeyTarget(call.current).panel;
                          // Numbers outside 0..kModifierOptions-1 are ignored.
                          if (!panel || call.number < 0 || call.number >= keyset::kModifierOptions)
                              return;
                          panel->SelectModifier(call.number);
                          apply(call);
                      });

    // The function list and the play mode change the page shown.
    table.Add(RouteSection::ItemSelect, itemSelect, QStringLiteral("keyset_function_combo"),
              DeviceNeed::KeyboardOrMouse,
              onPanel([](CKeySetControlUI& panel) { panel.OnFunctionChanged(); }));
    // These two lists are also registered below, so a choice in them both changes the page and
    // applies the assignment.
    table.Add(RouteSection::ItemSelect, itemSelect, QStringLiteral("keyset_macro_over_combo"),
              DeviceNeed::KeyboardOrMouse,
              onPanel([](CKeySetControlUI& panel) { panel.OnMacroRepeatChanged(); }));
    // ... and every choice in a list applies the assignment.
    for (const char* name :
         {"keyset_function_combo", "keyset_mousekey_combo", "keyset_mouseswing_combo",
          "keyset_mousewheel_combo", "keyset_mousedpi_combo", "keyset_media_combo",
          "keyset_system_combo", "keyset_macro_combo", "keyset_macro_over_combo",
          "keyset_gunkey_combo", "keyset_combokey_combo"}) {
        table.Add(RouteSection::ItemSelectApply, itemSelect, QString::fromLatin1(name),
                  DeviceNeed::KeyboardOrMouse, apply);
    }

    // Numbers typed into the boxes apply when the box is left.
    for (const char* name : {"keyset_mouseswing_num_edit", "keyset_mouseswing_delay_edit",
                             "keyset_mouseswing_speed_edit", "keyset_mousewheel_num_edit",
                             "keyset_mousewheel_delay_edit", "keyset_mousewheel_speed_edit",
                             "keyset_mousefire_interval_edit", "keyset_mousefire_num_edit",
                             "keyset_macro_cycle_edit"}) {
        // The boxes apply on leaving focus rather than on every keystroke.
        table.Add(RouteSection::KillFocus, killFocus, QString::fromLatin1(name),
                  DeviceNeed::KeyboardOrMouse, apply);
    }

    // Key capture runs while the key name box has the focus.
    table.Add(RouteSection::KillFocus, killFocus, QStringLiteral("keyset_keyboard_text_edit"),
              DeviceNeed::None, [shared](RouteCall&) {
                  // Needs no device, so capture is switched off even after the device is gone.
                  if (shared->keyCapture)
                      shared->keyCapture(false);
              });
    table.Add(RouteSection::MessageMap, setFocus, QStringLiteral("keyset_keyboard_text_edit"),
              DeviceNeed::None, [shared](RouteCall&) {
                  // Capture starts whenever the key name box takes the focus.
                  if (shared->keyCapture)
                      shared->keyCapture(true);
              });
}

} // namespace vpc::panels
