/*
 * Binds the macro panel's list and buttons to route handlers in the panel-click section. Each
 * handler looks up the macro panel of the event's device and does nothing when there is none. The
 * services are moved into one shared pointer that the handlers capture, so they outlive the
 * registration call. Row edits and recording stops save the macro right away. Removing a macro
 * asks for confirmation, then makes the device's profile follow the removal and reloads and
 * downloads as needed.
 */
#include "MacroRoutes.h"

#include "MacroControlUI.h"

#include "SkinResources.h"
#include "StatusLine.h"

#include "CorvaneKeyboardDevice.h"
#include "CorvaneMouseDevice.h"
#include "MacroStore.h"

#include <memory>

namespace vpc::panels {

namespace {

using Services = std::shared_ptr<const MacroRouteServices>;
using macro::TimeMode;

// The key list of the device the panel belongs to.
std::vector<data::KeyEntry> KeysOf(QWidget* device) {
    // Other devices give an empty list, so no key counts as using the macro and the second
    // confirmation is skipped.
    if (auto* keyboard = qobject_cast<devices::CCorvaneKeyboardDevice*>(device))
        return keyboard->GetKeyList();
    if (auto* mouse = qobject_cast<devices::CCorvaneMouseDevice*>(device))
        return mouse->GetKeyList();
    return {};
}

// A key uses a macro only when it is a macro key whose first code equals the macro's index.
bool UsesMacro(const std::vector<data::KeyEntry>& keys, int macro) {
    for (const data::KeyEntry& key : keys)
        if (key.IsMacro() && key.current.assignment.code1 == macro)
            return true;
    return false;
}

// The open profile of a keyboard or mouse follows a removed macro in memory, as the profile
// files did on disk: key assignments made and not yet saved stay. True when its keys changed.
template <class Device> bool FollowRemovedMacro(Device& device, int macro) {
    // The stored profile is remapped first; the key list is set back only when the remap of its
    // copy reports a change, so unchanged lists are not rewritten.
    device.ProfileData().RemapMacroKeys(macro);
    std::vector<data::KeyEntry> keys = device.GetKeyList();
    if (!data::RemapMacroKeys(keys, macro))
        return false;
    device.SetKeyList(keys);
    return true;
}

bool FollowRemovedMacro(QWidget* device, int macro) {
    if (auto* keyboard = qobject_cast<devices::CCorvaneKeyboardDevice*>(device))
        return FollowRemovedMacro(*keyboard, macro);
    if (auto* mouse = qobject_cast<devices::CCorvaneMouseDevice*>(device))
        return FollowRemovedMacro(*mouse, macro);
    return false;
}

// After a macro was removed: the device shows its macros and captions again and, when its
// keys changed, writes macros and keys.
void AfterMacroRemoved(QWidget* deviceWidget, bool keysChanged) {
    auto* device = qobject_cast<devices::CCorvaneUSBDevice*>(deviceWidget);
    if (!device)
        return;
    // Data and panel are reloaded on every removal. The download runs only when keys changed and
    // the channel is enabled, and current assignments follow only when DownloadMacros returns 0.
    device->LoadDefaultData();
    device->RefreshPanel();
    if (keysChanged && device->Channel().IsEnabled() &&
        device->DownloadMacros(device->GetUsedMacros()) == 0)
        device->DownloadCurrentKeyAssignments(0);
}

void RemoveSelectedMacro(CMacroControlUI& panel, QWidget* device, const Services& services) {
    // With no confirm service, the removal goes ahead without asking.
    if (services->confirm && !services->confirm(QStringLiteral("message_text_4")))
        return;
    const int macro = panel.GetSelectedMacro();
    if (macro < 0)
        return;
    // The keys are read before removal, while they still name the removed macro.
    const std::vector<data::KeyEntry> before = KeysOf(device);
    if (UsesMacro(before, macro) && services->confirm &&
        !services->confirm(QStringLiteral("message_text_2")))
        return; // nothing has changed yet
    // A failed panel removal stops here, before the device is touched.
    if (!panel.RemoveSelectedMacro())
        return;
    // The index captured before removal is the one the keys are remapped from.
    AfterMacroRemoved(device, FollowRemovedMacro(device, macro));
}

} // namespace

void StartMacroRecording(CMacroControlUI& panel, int hookMode, TimeMode mode,
                         const MacroRouteServices& services) {
    if (panel.GetSelectedMacro() < 0)
        return; // nothing to record into
    // Recording begins before the hooks are armed, so the first hooked event already finds the
    // time mode and start tick set.
    panel.BeginRecording(mode);
    if (services.armHooks)
        services.armHooks(hookMode, true);
}

void StopMacroRecording(CMacroControlUI& panel, const MacroRouteServices& services) {
    panel.EndRecording();
    // Hooks are disarmed with mode 4 whatever mode armed them, and the macro is saved after
    // recording ends.
    if (services.armHooks)
        services.armHooks(4, false);
    panel.SaveSelectedMacro();
}

void RegisterMacroRoutes(CRouteTable& table, MacroRouteServices provided) {
    const auto services = std::make_shared<const MacroRouteServices>(std::move(provided));
    constexpr auto kSection = RouteSection::PanelClick;
    // Wraps an action so that a device without a macro panel makes the route do nothing.
    const auto onPanel = [](std::function<void(CMacroControlUI&, RouteCall&)> action) {
        return [action = std::move(action)](RouteCall& call) {
            if (CMacroControlUI* panel = MacroPanelOf(call.current.device))
                action(*panel, call);
        };
    };
    const auto add = [&](const char* type, const char* name,
                         std::function<void(CMacroControlUI&, RouteCall&)> action) {
        table.Add(kSection, QString::fromLatin1(type), QString::fromLatin1(name),
                  DeviceNeed::KeyboardOrMouse, onPanel(std::move(action)));
    };
    add(DuiEvent::ItemSelect, "macro_name_list",
        [](CMacroControlUI& panel, RouteCall&) { panel.OpenSelectedMacro(); });
    add(DuiEvent::Click, "macro_btn_name_add", [](CMacroControlUI& panel, RouteCall& call) {
        if (panel.AddMacro().isEmpty())
            return;
        if (auto* device = qobject_cast<devices::CCorvaneUSBDevice*>(call.current.device))
            device->LoadDefaultData();
    });
    add(DuiEvent::Click, "macro_btn_name_sub", [services](CMacroControlUI& panel, RouteCall& call) {
        RemoveSelectedMacro(panel, call.current.device, services);
    });
    add(DuiEvent::Click, "macro_btn_name_edit",
        [services](CMacroControlUI& panel, RouteCall& call) {
            int index = -1;
            const QString name = panel.RenameMacro(index);
            // An index of -1 means no macro was selected, and nothing is shown; an empty name with
            // a valid index means the rename was refused.
            if (index < 0)
                return;
            if (name.isEmpty()) {
                if (services->showMessage)
                    services->showMessage(QStringLiteral("message_text_5"));
                return;
            }
            if (auto* device = qobject_cast<devices::CCorvaneUSBDevice*>(call.current.device)) {
                device->LoadDefaultData();
                device->RefreshPanel(); // the key captions with the new name
            }
        });
    add(DuiEvent::Click, "macro_btn_import", [services](CMacroControlUI& panel, RouteCall& call) {
        // A missing chooser or a cancelled choice imports nothing, and the device is not reloaded.
        const auto file = services->chooseImportFile ? services->chooseImportFile() : std::nullopt;
        if (!file || panel.ImportMacro(*file).isEmpty())
            return;
        if (auto* device = qobject_cast<devices::CCorvaneUSBDevice*>(call.current.device))
            device->LoadDefaultData();
    });
    add(DuiEvent::Click, "macro_btn_export", [services](CMacroControlUI& panel, RouteCall&) {
        if (panel.GetSelectedMacro() < 0 || !services->chooseExportFile)
            return;
        if (const auto file = services->chooseExportFile()) {
            const bool exported = panel.ExportMacro(*file);
            // The status line shows a translated text with the chosen path filled in, for success
            // or failure.
            CStatusLine::Say(CSkinResources::Instance()
                                 .Translate(exported ? QStringLiteral("status_exported")
                                                     : QStringLiteral("status_not_exported"))
                                 .arg(QString::fromStdString(file->string())));
        }
    });
    add(DuiEvent::Click, "macro_btn_save",
        [](CMacroControlUI& panel, RouteCall&) { panel.SaveSelectedMacro(); });
    // Cancel makes the same call as selecting a name in the list.
    add(DuiEvent::Click, "macro_btn_cancel",
        [](CMacroControlUI& panel, RouteCall&) { panel.OpenSelectedMacro(); });
    add(DuiEvent::Click, "macro_btn_starredio", [services](CMacroControlUI& panel, RouteCall&) {
        // The start button always records in Append position (hook mode 4), using fixed delays
        // when constant time is checked.
        StartMacroRecording(panel, 4,
                            panel.IsConstantTimeChecked() ? TimeMode::Fixed : TimeMode::Recorded,
                            *services);
    });
    add(DuiEvent::Click, "macro_btn_stopredio",
        [services](CMacroControlUI& panel, RouteCall&) { StopMacroRecording(panel, *services); });
    struct RowOperation {
        const char* name;
        bool (CMacroControlUI::*operation)();
    };
    for (const RowOperation& op :
         {RowOperation{"macro_btn_up", &CMacroControlUI::MoveActionUp},
          RowOperation{"macro_btn_down", &CMacroControlUI::MoveActionDown},
          RowOperation{"macro_btn_uptop", &CMacroControlUI::MoveActionToTop},
          RowOperation{"macro_btn_downbottom", &CMacroControlUI::MoveActionToBottom},
          RowOperation{"macro_btn_delete", &CMacroControlUI::DeleteAction}})
        add(DuiEvent::Click, op.name, [op](CMacroControlUI& panel, RouteCall&) {
            (panel.*op.operation)();
            // The macro is saved even when the operation was refused.
            panel.SaveSelectedMacro();
        });
    add(DuiEvent::Click, "macro_btn_deleteall", [](CMacroControlUI& panel, RouteCall&) {
        panel.DeleteAllActions();
        panel.SaveSelectedMacro();
    });
    struct Move {
        const char* name;
        int variant;
    };
    for (const Move& move :
         {Move{"macro_inset_moveleftkey_btn", 0}, Move{"macro_inset_moverightkey_btn", 1},
          Move{"macro_inset_moveupkey_btn", 2}, Move{"macro_inset_movedownkey_btn", 3}})
        add(DuiEvent::Click, move.name, [move](CMacroControlUI& panel, RouteCall&) {
            // Move insertions save only when a row was inserted.
            if (panel.InsertMouseAction(macro::mouse_message::kMove, move.variant))
                panel.SaveSelectedMacro();
        });
}

} // namespace vpc::panels
