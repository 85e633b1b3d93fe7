/*
 * Registers the shooting-panel handlers on a route table, all in the device-settings section and
 * all requiring a mouse. OnShoot wraps each action: it casts the current device to
 * CCorvaneMouseDevice, finds that device's CShootControlUI child and runs the action with both,
 * dropping the event when there is no such panel. Gun and bullet selection, bullet edits and
 * stepping act on the panel alone. Save, reset, import and export also use the provided services
 * to choose files and report failures.
 */
#include "ShootRoutes.h"

#include "SkinResources.h"
#include "StatusLine.h"

#include "ShootControlUI.h"

#include "CorvaneMouseDevice.h"

#include <memory>

namespace vpc::panels {

namespace {

using devices::CCorvaneMouseDevice;
using ShootAction = std::function<void(CShootControlUI&, CCorvaneMouseDevice&, RouteCall&)>;

RouteHandler OnShoot(ShootAction action) {
    return [action = std::move(action)](RouteCall& call) {
        // qobject_cast gives null for a device that is not a mouse. The panel is then found among
        // the mouse's descendants by findChild, which searches recursively and returns the first
        // match.
        auto* mouse = qobject_cast<CCorvaneMouseDevice*>(call.current.device);
        CShootControlUI* panel = mouse ? mouse->findChild<CShootControlUI*>() : nullptr;
        // Checking the panel is enough: it can only be non-null when the mouse was found.
        if (panel)
            action(*panel, *mouse, call);
    };
}

} // namespace

void RegisterShootRoutes(CRouteTable& table, ShootRouteServices provided) {
    // The services are moved into one shared const copy, which the file and message handlers
    // capture by pointer.
    const auto services = std::make_shared<const ShootRouteServices>(std::move(provided));
    constexpr auto kSection = RouteSection::DeviceSettings;
    const QString select = QString::fromLatin1(DuiEvent::SelectChanged);
    const QString click = QString::fromLatin1(DuiEvent::Click);
    const QString leave = QString::fromLatin1(DuiEvent::KillFocus);
    // Shorthand for a non-numbered mouse route in kSection. It captures the table by reference and
    // is only called while this function runs.
    const auto add = [&](const QString& type, const char* name, ShootAction action) {
        table.Add(kSection, type, QString::fromLatin1(name), DeviceNeed::Mouse,
                  OnShoot(std::move(action)));
    };
    table.AddNumbered(kSection, select, QStringLiteral("shoot_gun_op_"), DeviceNeed::Mouse,
                      OnShoot([](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall& call) {
                          // The gun that loses its selection also raises SelectChanged and is
                          // ignored here. The selected gun's bullet is loaded right after it is
                          // chosen.
                          if (!CControlUI(call.msg.pSender).IsSelected())
                              return;
                          panel.SelectGun(call.number);
                          panel.LoadBullet();
                      }));
    table.AddNumbered(kSection, select, QStringLiteral("bullet_op_"), DeviceNeed::Mouse,
                      OnShoot([](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall& call) {
                          if (CControlUI(call.msg.pSender).IsSelected())
                              panel.SelectBullet(call.number);
                      }));
    add(select, "bullet_x_check",
        [](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall&) { panel.UpdateXCheckText(); });
    add(select, "bullet_y_check",
        [](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall&) { panel.UpdateYCheckText(); });
    // Leaving any of the three edits saves the bullet. The names must match the controls' names
    // exactly as they are spelled.
    for (const char* edit : {"bullet_x_eidt", "bullet_y_eidt", "bullet_delay_eidt"})
        add(leave, edit,
            [](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall&) { panel.SaveBullet(); });
    add(click, "bullet_selected_prev",
        [](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall&) { panel.PreviousBullet(); });
    add(click, "bullet_selected_next",
        [](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall&) { panel.NextBullet(); });
    add(click, "shootdate_save_btn",
        [services](CShootControlUI&, CCorvaneMouseDevice& mouse, RouteCall&) {
            // An empty string means success, which is shown on the status line. A non-empty one is
            // shown as "shoot_download_failed" only when showMessage was provided, and is
            // otherwise dropped.
            const QString problem = mouse.DownloadShootData();
            if (!problem.isEmpty() && services->showMessage)
                services->showMessage(QStringLiteral("shoot_download_failed"), problem);
            else if (problem.isEmpty())
                CStatusLine::Say(
                    CSkinResources::Instance().Translate(QStringLiteral("shoot_status_written")));
        });
    add(click, "shootdate_reset_btn",
        [services](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall&) {
            // ResetCurrentGun returns a problem text only on failure. It is shown with showMessage
            // when one was provided.
            if (const auto problem = panel.ResetCurrentGun(); problem && services->showMessage)
                services->showMessage(QStringLiteral("shoot_file_failed"),
                                      QString::fromStdString(*problem));
        });
    add(click, "shootdate_import_btn",
        [services](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall&) {
            // When no chooser was provided or the choice was cancelled, the import ends before the
            // panel is touched.
            const auto file =
                services->chooseImportFile ? services->chooseImportFile() : std::nullopt;
            if (!file)
                return;
            if (const auto problem = panel.ImportGun(*file); problem && services->showMessage)
                services->showMessage(QStringLiteral("shoot_file_failed"),
                                      QString::fromStdString(*problem));
        });
    add(click, "shootdate_export_btn",
        [services](CShootControlUI& panel, CCorvaneMouseDevice&, RouteCall&) {
            // The export runs only when a file was chosen.
            if (const auto file =
                    services->chooseExportFile ? services->chooseExportFile() : std::nullopt)
                panel.ExportGun(*file);
        });
}

} // namespace vpc::panels
