/*
 * Main window of the control program: it ties skin UI events to handlers through a route
 * dispatcher and owns the device list, tray icon, input hook, synchronised-lighting thread and
 * game lighting. The constructor registers every route; InitWindow looks up the window's own
 * controls and applies the stored skin; the first root "windowinit" then starts the tray, the
 * devices, music lighting and the stored language, once. HandleMessage takes device arrivals and
 * removals first, then hook messages, then the program's own messages. The sync thread's callbacks
 * read m_syncDevices under a mutex, while PublishSyncDevices replaces that list on device changes.
 * OnFinalMessage stops recording and every worker before the application quits.
 */
#include "MainWnd.h"

#include "AppLog.h"
#include "AppMessages.h"

#include "AboutWnd.h"
#include "Autostart.h"
#include "ColorSelectWnd.h"
#include "ControlUI.h"
#include "CorvaneUSBDevice.h"
#include "CurrentPageSizing.h"
#include "DesktopSettings.h"
#include "DeviceList.h"
#include "DeviceOptionUI.h"
#include "DeviceTable.h"
#include "DpiChoice.h"
#include "FrameWnd.h"
#include "HeadsetRoutes.h"
#include "KeySetControlUI.h"
#include "LightControlUI.h"
#include "LightingRoutes.h"
#include "MacroControlUI.h"
#include "MenuWnd.h"
#include "MouseRoutes.h"
#include "MsgWnd.h"
#include "MusicLighting.h"
#include "ProfileRoutes.h"
#include "SetWnd.h"
#include "ShootRoutes.h"
#include "SkinFrame.h"
#include "SkinResources.h"
#include "SkinSettings.h"
#include "StatusLine.h"
#include "SystemRoutes.h"
#include "UpdateCheck.h"
#include "UpdateServerConfig.h"
#include "keyboard/CorvaneKeyboardDevice.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QFontDatabase>
#include <QIcon>
#include <QLayout>
#include <QMetaObject>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

namespace {
constexpr char kProductName[] = "VORNA PAD QMT58 Control Center";
constexpr char kTrayMenuFile[] = "menu/tray_menu.xml";
// The tray menu is opened through a short single-shot timer, not inside the click handler itself.
constexpr int kTrayMenuDelayMs = 10;
constexpr int kStatusShownMs = 8000;
constexpr int kFitDpiDelayMs = 100;
// The hook mode of key capture: single keys for the key assignment panel.
constexpr int kKeyCaptureHookMode = 1;
// Device kinds as plain ints, so they compare directly with DeviceType().
constexpr int kDeviceTypeKeyboard = static_cast<int>(vpc::devices::DeviceKind::Keyboard);
constexpr int kDeviceTypeMouse = static_cast<int>(vpc::devices::DeviceKind::Mouse);
constexpr int kDeviceTypeMousePad = static_cast<int>(vpc::devices::DeviceKind::MousePad);
constexpr int kDeviceTypeHeadset = static_cast<int>(vpc::devices::DeviceKind::Headset);
} // namespace

// The dispatcher asks for the current device at each dispatch, so routes always act on the device
// selected at that moment. The sync thread's two callbacks both take m_syncDevicesMutex.
CMainWnd::CMainWnd(QWidget* parent)
    : WindowImplBase(parent),
      m_syncThread({[this] { return HasSyncTargets(); },
                    [this](const SyncColor& color) { ApplySyncColor(color); }}),
      m_dispatcher([this] {
          vpc::devices::CCorvaneUSBDevice* device = GetCurrentDevice();
          return vpc::panels::CurrentDevice{device, device ? device->DeviceType() : 0};
      }) {
    // Routes exist before any Notify can arrive.
    RegisterRoutes();
    // One game message starts a single delay of kRestoreDelayMs; when it runs out, EndGameLighting
    // restores the normal lighting.
    m_gameLightingTimer.setSingleShot(true);
    m_gameLightingTimer.setInterval(CGameLighting::kRestoreDelayMs);
    connect(&m_gameLightingTimer, &QTimer::timeout, this, &CMainWnd::EndGameLighting);
    connect(&m_powerEvents, &CPowerEvents::suspending, this, &CMainWnd::OnSuspending);
    connect(&m_powerEvents, &CPowerEvents::resumed, this, &CMainWnd::OnResumed);
}

CMainWnd::~CMainWnd() = default;

void CMainWnd::InitWindow() {
    const CPaintManagerUI& pm = PaintManager();
    // These widgets are what the "own" routes compare the sender with, so a click on another
    // control of the same name does nothing.
    m_closeButton = pm.FindControl("closebtn").widget();
    m_minButton = pm.FindControl("minbtn").widget();
    m_maxButton = pm.FindControl("maxbtn").widget();
    m_restoreButton = pm.FindControl("restorebtn").widget();
    m_skinButton = pm.FindControl("skinbtn").widget();
    m_setButton = pm.FindControl("setbtn").widget();
    // the device pages scroll for the page shown
    CCurrentPageSizing::Install(pm.FindControl("device_switch").as<QStackedWidget>());
    m_lightControlButton = pm.FindControl("control_light_status").widget();
    ShowLightControlState();
    // Runs once shortly after start; WatchDisplays refits on later display changes.
    QTimer::singleShot(kFitDpiDelayMs, this, &CMainWnd::FitDpiToMonitor);
    WatchDisplays();

    connect(&CSkinChangeNotifier::Instance(), &CSkinChangeNotifier::skinChanged, this,
            &CMainWnd::ApplySkin);
    // Connected before the stored skin is applied.
    ApplyStoredSkin();

    setWindowIcon(QIcon(CSkinResources::Instance().ImagePath(QStringLiteral("images/logo.svg"))));

    // what the last action did, for a while; then "Ready" again
    m_statusReset.setSingleShot(true);
    m_statusReset.setInterval(kStatusShownMs);
    // Puts the text id back, so a later language change translates the status line again.
    connect(&m_statusReset, &QTimer::timeout, this, [this] {
        PaintManager().FindControl("status_text").SetTextId(QStringLiteral("main_status_ready"));
    });
    connect(&CStatusLine::Instance(), &CStatusLine::said, this, [this](const QString& text) {
        PaintManager().FindControl("status_text").SetText(text); // no longer a text id
        // Every new text restarts the timer, so the latest message stays for kStatusShownMs = 8000
        // ms.
        m_statusReset.start();
    });
}

// Both Notify and the "root" route may call this for the same event; the flag makes the start-up
// run only once.
void CMainWnd::OnWindowInit() {
    if (m_windowInitDone) {
        return;
    }
    m_windowInitDone = true;
    const QIcon icon = windowIcon();
    connect(&m_tray, &CTrayIcon::leftClicked, this, &CMainWnd::OnTrayLeftClick);
    connect(&m_tray, &CTrayIcon::rightClicked, this,
            [this] { QTimer::singleShot(kTrayMenuDelayMs, this, &CMainWnd::ShowTrayMenu); });
    // Without a tray, HideToTray minimises instead of hiding.
    if (!m_tray.Show(icon, QString::fromUtf8(kProductName))) {
        qCInfo(lcApp, "No system tray: the close button minimises the window");
    }
    // Devices exist before the language is applied, so ApplyLanguage can refresh their panels and
    // the no-device hint comes from the device list.
    StartDevices();
    StartMusicLighting();
    // the language the user chose last time (English when there is none)
    ApplyLanguage(m_language.GetStoredLanguageIndex());
    RefreshNoDeviceHint();
}

void CMainWnd::ApplyLanguage(int index) {
    const vpc::data::LanguageChange change = m_language.SetLanguage(index);
    // Choosing the language already in use changes nothing.
    if (!change.changed) {
        return;
    }
    CSkinResources& skin = CSkinResources::Instance();
    if (change.entry) {
        skin.LoadLanguage(QString::fromStdString(change.entry->name),
                          QString::fromStdString(change.entry->file));
    }
    if (change.fontFace) {
        // the language's face where the system (or the skin's Font folder) has it, the
        // usual face otherwise
        QFont font = QApplication::font();
        const QString face = QString::fromStdString(*change.fontFace);
        // The face is used only when installed; the current family stays second in the list as a
        // fallback.
        if (QFontDatabase::families().contains(face)) {
            font.setFamilies({face, font.family()});
            QApplication::setFont(font);
        }
    }
    // Every top-level window is refreshed, popups included, not only this one.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        skin.ReloadTexts(window);
        // texts that panels put together themselves follow (a widget hands it to its children)
        QEvent languageChange(QEvent::LanguageChange);
        QCoreApplication::sendEvent(window, &languageChange);
    }
    // Mice first, then keyboards, in the order of the types passed.
    for (vpc::devices::CCorvaneUSBDevice* device :
         DevicesOfTypes({kDeviceTypeMouse, kDeviceTypeKeyboard})) {
        device->RefreshPanel(); // key captions in the new language
    }
    RefreshNoDeviceHint();
}

void CMainWnd::Notify(TNotifyUI& msg) {
    // Every event but the timer is logged, with its sender's name.
    if (msg.sType != DuiEvent::Timer) {
        qCDebug(lcNotify, "%s", qPrintable(msg.sType));
        qCDebug(lcNotify, "%s", qPrintable(ControlName(msg.pSender)));
    }
    // Routes run before the built-in start-up check below.
    m_dispatcher.Dispatch(msg);
    if (msg.sType == DuiEvent::WindowInit && msg.pSender == PaintManager().GetRoot()) {
        OnWindowInit(); // a skin whose root has another name starts all the same
    }
}

LRESULT CMainWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Arrivals and removals are handled in every power state, so a device plugged or
    // pulled during a suspend is bound or released all the same.
    if (message == vpc::devices::kUmDeviceRemoved) {
        // Ends the recording before the device list releases the device whose macro panel it
        // writes to.
        StopMacroRecording(); // the recording ends with the device it was for
    }
    // A device message the list handled goes no further; every other message falls through to the
    // checks below.
    if (m_deviceList && m_deviceList->HandleDeviceMessage(message, wParam, lParam)) {
        if (message == vpc::devices::kUmDeviceArrived)
            PublishSyncDevices();    // a device seen for the first time has just got its object
        m_syncThread.CheckTargets(); // a synchronised device may have come back
        // FollowDeviceMessages connects with Qt::UniqueConnection, so running it after every
        // device message adds no duplicate connection.
        FollowDeviceModes();
        FollowDeviceMessages();
        if (message == vpc::devices::kUmDeviceArrived) {
            qCInfo(lcApp, "Device arrived in slot %d", static_cast<int>(wParam));
        } else if (message == vpc::devices::kUmDeviceRemoved) {
            qCInfo(lcApp, "Device removed from slot %d", static_cast<int>(wParam));
        }
        handled = true;
        return 0;
    }
    // While suspended, hook messages are not routed and fall through to the checks and base
    // handler below.
    if (m_poweredOn && RouteHookMessage(message, wParam, lParam)) {
        handled = true;
        return 0;
    }
    if (message == vpc::devices::kUmKeyCapture) {
        SetKeyCapture(wParam != 0);
        handled = true;
        return 0;
    }
    if (message == kUmSetLanguage) {
        ApplyLanguage(static_cast<int>(wParam));
        handled = true;
        return 0;
    }
    if (message == kUmShowSettings) {
        OpenSettingsWindow(true);
        handled = true;
        return 0;
    }

    // A zero id never matches, so an unregistered instanceActivate message cannot catch message 0.
    if (message != 0 && message == AppMessages().instanceActivate) {
        RefreshNoDeviceHint();
        RestoreAndRaise();
        handled = true;
        return 0;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam, handled);
}

// Recording stops first so the hook is disarmed before the workers and tray go away.
void CMainWnd::OnFinalMessage() {
    StopMacroRecording();
    StopWorkers();
    m_tray.Hide();
    QApplication::quit();
}

void CMainWnd::HideToTray() {
    StopMacroRecording();
    ClosePopupWindows();
    // Without a tray the window is minimised, not hidden, so it stays reachable; polling then
    // keeps running.
    if (!m_tray.IsShown()) {
        showMinimized();
        return;
    }
    hide();
    PauseStatusPolling();
}

void CMainWnd::PauseStatusPolling() {
    // A mouse in mode 11 and a keyboard in mode 21 keep polling: their lighting follows
    // what they read from the device.
    for (vpc::devices::CCorvaneUSBDevice* device :
         DevicesOfTypes({kDeviceTypeMouse, kDeviceTypeKeyboard})) {
        // A mouse in mode 3 pauses, a mouse in mode 11 keeps polling; keyboards keep polling only
        // in mode 21.
        const int keepMode = device->DeviceType() == kDeviceTypeMouse ? 11 : 21;
        device->PauseStatusPolling(device->CurrentLightRecord().mode != keepMode);
    }
}

void CMainWnd::ResumeStatusPolling() {
    for (vpc::devices::CCorvaneUSBDevice* device :
         DevicesOfTypes({kDeviceTypeMouse, kDeviceTypeKeyboard})) {
        device->PauseStatusPolling(false);
    }
}

void CMainWnd::OnTrayLeftClick() {
    RefreshNoDeviceHint();
    // Read before the popups close, so the click toggles what the user saw.
    const bool shown = isVisible() && !isMinimized();
    ClosePopupWindows();
    if (shown) {
        hide();
        PauseStatusPolling();
    } else {
        RestoreAndRaise();
    }
}

void CMainWnd::ShowTrayMenu() {
    QStringList checked;
    // Marks the autostart item as checked when the entry is enabled now.
    if (CAutostart().IsEnabled()) {
        checked << QStringLiteral("autostart_menu");
    }
    const QString item =
        CMenuWnd::Popup(QString::fromUtf8(kTrayMenuFile), QCursor::pos(), this, checked);
    // An empty name means the menu was dismissed without a choice.
    if (!item.isEmpty()) {
        HandleMenuCommand(item);
    }
}

void CMainWnd::HandleMenuCommand(const QString& itemName) {
    // "exit", "show_menu" and "autostart_menu" must match exactly; the about and settings names
    // match in any case.
    if (itemName == QLatin1String("exit")) {
        ClosePopupWindows();
        Close(0);
    } else if (itemName.compare(QLatin1String("about_menu"), Qt::CaseInsensitive) == 0) {
        ShowAboutWindow();
    } else if (itemName == QLatin1String("show_menu")) {
        RestoreAndRaise();
    } else if (itemName.compare(QLatin1String("setwnd_menu"), Qt::CaseInsensitive) == 0) {
        RestoreAndRaise();
        OpenSettingsWindow();
    } else if (itemName == QLatin1String("autostart_menu")) {
        ToggleAutostart(); // in the tray menu until the settings window has the switch
    }
}

// Flips the current state and returns whether that worked; an empty folder means the default
// configuration folder. On failure the reason is logged.
bool CMainWnd::ToggleAutostart(const QString& configFolder) {
    const CAutostart autostart(configFolder.isEmpty() ? CAutostart::DefaultConfigFolder()
                                                      : configFolder);
    QString why;
    const bool done = autostart.IsEnabled()
                          ? autostart.Disable(&why)
                          : autostart.Enable(QCoreApplication::applicationFilePath(), &why);
    if (!done) {
        qWarning("Cannot change the session autostart entry %s: %s",
                 qPrintable(autostart.EntryPath()), qPrintable(why));
    }
    return done;
}

void CMainWnd::ShowAboutWindow() {
    if (m_aboutWnd) {
        return;
    }
    // The window lives on the stack for the modal loop; m_aboutWnd points to it only meanwhile, so
    // a second request returns at once and ClosePopupWindows can close it.
    CAboutWnd about(this);
    m_aboutWnd = &about;
    about.Create(this, QStringLiteral("about_title_text"), 0, 0, 800, 572);
    about.CenterWindow();
    about.ShowModal();
    // Cleared before the local window is destroyed, so no one keeps a dangling pointer.
    m_aboutWnd = nullptr;
}

void CMainWnd::OpenSettingsWindow(bool centred) {
    if (m_setWnd) {
        return;
    }
    CSetWnd settings(this);
    m_setWnd = &settings;
    // Same single-instance pattern as the about window, with m_setWnd.
    settings.SetMainWindow(this, LanguageIndex());
    settings.SetUpdateEntries(vpc::update::EntriesToCheck(RefreshUpdateEntries()));
    settings.Create(this, QStringLiteral("main_tip_settings"), 0, 0, CSetWnd::kWidth,
                    CSetWnd::kHeight);
    settings.SetDPI(PaintManager().GetDPI());
    // centred is true when kUmShowSettings asks; the gear button places the window beside the main
    // one.
    if (centred) {
        QRect frame = settings.geometry();
        frame.moveCenter(geometry().center());
        settings.move(frame.topLeft());
    } else {
        settings.move(SettingsWindowBesidePosition());
    }
    settings.ShowModal();
    m_setWnd = nullptr;
}

// Puts the settings window's right edge 30 scaled pixels inside the main window's right edge and
// 60 below its top. With scale 1.5, right 1199 and top 100: x = 1200 - 45 - kWidth, y = 190.
QPoint CMainWnd::SettingsWindowBesidePosition() const {
    const double scale = PaintManager().GetDPIScale();
    const QRect frame = geometry();
    return {frame.right() + 1 - static_cast<int>(30 * scale) - CSetWnd::kWidth,
            frame.top() + static_cast<int>(60 * scale)};
}

std::array<vpc::update::UpdateEntry, 4> CMainWnd::RefreshUpdateEntries() const {
    // by the devices' rows of the device table (mouse, keyboard, mouse pad, headset): the list
    // holds entries only for the devices seen so far
    std::vector<std::int32_t> versions(vpc::devices::DeviceOptionTable().size(), 0);
    if (m_deviceList) {
        for (vpc::devices::CCorvaneUSBDevice* device : m_deviceList->DeviceObjects()) {
            const auto row = static_cast<std::size_t>(device->OptionRow());
            // Rows outside the table are skipped.
            if (row < versions.size() && device->Channel().IsEnabled())
                versions[row] = device->Channel().WiredInterface().Attributes().versionNumber;
        }
    }
    return vpc::update::RefreshUpdateEntries(
        vpc::update::LoadUpdateServerConfig(), versions,
        vpc::update::ReadInstalledVersion(vpc::update::kApplicationVersionText));
}

void CMainWnd::ForwardUpdateStatus(int status, int detail) {
    // Dropped when the settings window is not open.
    if (m_setWnd) {
        m_setWnd->SendMessage(AppMessages().updateStatus, static_cast<WPARAM>(status), detail);
    }
}

// Closes only the windows that are open now.
void CMainWnd::ClosePopupWindows() {
    if (m_aboutWnd) {
        m_aboutWnd->Close(0);
    }
    if (m_setWnd) {
        m_setWnd->Close(0);
    }
    if (m_musicWnd) {
        m_musicWnd->Close(0);
    }
}

void CMainWnd::ApplySkin(const SkinChangedParam& param) {
    ApplySkinToRoot(PaintManager().GetRoot(), param);
}

QSize CMainWnd::ScreenPixels() const {
    const QScreen* monitor = screen();
    // Physical pixels: a 1280x720 screen at ratio 1.5 gives 1920x1080. Without a screen the size
    // is empty.
    return monitor ? monitor->geometry().size() * monitor->devicePixelRatio() : QSize();
}

void CMainWnd::FitDpiToMonitor() {
    const QScreen* monitor = screen();
    if (!monitor) {
        return;
    }
    const QSize pixels = ScreenPixels();
    // The DPI is chosen from the physical pixel size and then checked by ValidateDpi.
    const int dpi = CFrameWnd::ValidateDpi(ChooseDpi(pixels.width(), pixels.height()),
                                           "MAIN_WND DPI SET ERROR");
    // Qt scales the window with the desktop's own scale factor; the DPI is kept for
    // the controls that size images by it.
    PaintManager().SetDPI(dpi);
    // The window is fixed at kWorkingSize, but no larger than the screen's available area.
    setFixedSize(kWorkingSize.boundedTo(monitor->availableSize()));
    CenterWindow();
}

void CMainWnd::WatchDisplays() {
    // Each screen present now and each one added later is watched for size and DPI changes.
    const auto watch = [this](QScreen* monitor) {
        connect(monitor, &QScreen::geometryChanged, this, &CMainWnd::OnDisplayChanged);
        connect(monitor, &QScreen::logicalDotsPerInchChanged, this, &CMainWnd::OnDisplayChanged);
    };
    for (QScreen* monitor : QGuiApplication::screens())
        watch(monitor);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* monitor) {
        // A new screen is watched from now on and triggers an immediate refit; a removed one
        // refits too.
        watch(monitor);
        OnDisplayChanged();
    });
    connect(qApp, &QGuiApplication::screenRemoved, this, &CMainWnd::OnDisplayChanged);
}

void CMainWnd::OnDisplayChanged() {
    qCDebug(lcApp, "The display's resolution changed");
    // Also arms the next root size message for one more fit.
    m_displayChanged = true;
    FitDpiToMonitor();
}

void CMainWnd::RegisterWindowRoutes() {
    using vpc::panels::DeviceNeed;
    using vpc::panels::RouteCall;
    using vpc::panels::RouteSection;
    auto& routes = m_dispatcher.Routes();
    const QString click = QString::fromLatin1(DuiEvent::Click);
    // Buttons found by InitWindow act only as those very controls.
    const auto own = [&](const char* name, QWidget* CMainWnd::*button, std::function<void()> act) {
        routes.Add(RouteSection::WindowClick, click, QString::fromLatin1(name), DeviceNeed::None,
                   [this, button, act = std::move(act)](RouteCall& call) {
                       if (call.msg.pSender && call.msg.pSender == this->*button)
                           act();
                   });
    };
    // "windowinit" of the root, right after the layout was built: the tray, the devices and
    // the language
    routes.Add(RouteSection::WindowClick, QString::fromLatin1(DuiEvent::WindowInit),
               QStringLiteral("root"), DeviceNeed::None, [this](RouteCall& call) {
                   // Guards against a "root"-named control that is not the layout root.
                   if (call.msg.pSender == PaintManager().GetRoot())
                       OnWindowInit();
               });
    // the first size of the window after a display change fits it to the monitor again
    routes.Add(RouteSection::WindowClick, QString::fromLatin1(DuiEvent::WindowSize),
               QStringLiteral("root"), DeviceNeed::None, [this](RouteCall& call) {
                   if (!m_displayChanged || call.msg.pSender != PaintManager().GetRoot())
                       return;
                   // Cleared first, so any size message that follows, one from this fit included,
                   // is ignored until the next display change.
                   m_displayChanged = false;
                   FitDpiToMonitor();
               });
    // Closing hides to the tray; only the tray's exit item really closes.
    own("closebtn", &CMainWnd::m_closeButton, [this] { HideToTray(); });
    routes.Add(RouteSection::WindowClick, click, QStringLiteral("nodevice_ok_btn"),
               DeviceNeed::None, [this](RouteCall&) { hide(); });
    own("control_light_status", &CMainWnd::m_lightControlButton, [this] { ToggleLightControl(); });
    own("minbtn", &CMainWnd::m_minButton, [this] { showMinimized(); });
    own("maxbtn", &CMainWnd::m_maxButton, [this] { showMaximized(); });
    own("restorebtn", &CMainWnd::m_restoreButton, [this] { showNormal(); });
    own("skinbtn", &CMainWnd::m_skinButton, [this] { CSkinFrame::Open(this, m_skinButton); });
    own("setbtn", &CMainWnd::m_setButton, [this] { OpenSettingsWindow(false); });

    // The desktop's own keyboard (0) and mouse (1) settings.
    routes.AddNumbered(RouteSection::NumberedClick, click, QStringLiteral("windowdeviceset_"),
                       DeviceNeed::None, [](RouteCall& call) {
                           // Any other number, such as windowdeviceset_2, does nothing.
                           if (call.number != 0 && call.number != 1)
                               return;
                           const auto page = static_cast<DesktopSettingsPage>(call.number);
                           if (!OpenDesktopSettings(page))
                               qCInfo(lcApp, "No settings program of the desktop was found");
                       });

    // The device list: the checked entry shows its page; the arrows step through the entries.
    routes.Add(RouteSection::SelectChanged, QString::fromLatin1(DuiEvent::SelectChanged),
               QStringLiteral("device_select"), DeviceNeed::None, [this](RouteCall& call) {
                   // SelectChanged also reports deselection; only the newly selected entry changes
                   // the page.
                   if (m_deviceList && CControlUI(call.msg.pSender).IsSelected())
                       m_deviceList->ShowCheckedEntry();
               });
    routes.Add(RouteSection::PanelClick, click, QStringLiteral("device_select_prev"),
               DeviceNeed::None, [this](RouteCall&) {
                   if (m_deviceList)
                       m_deviceList->SelectPreviousEntry();
               });
    routes.Add(RouteSection::PanelClick, click, QStringLiteral("device_select_next"),
               DeviceNeed::None, [this](RouteCall&) {
                   if (m_deviceList)
                       m_deviceList->SelectNextEntry();
               });
}

void CMainWnd::SetKeyCapture(bool on) {
    if (on) {
        // Arms only when no hook is armed, so an ongoing macro recording keeps its hook.
        if (!m_inputHook.IsArmed())
            m_inputHook.Arm(kKeyCaptureHookMode, this);
    } else if (m_inputHook.IsArmed() && m_inputHook.HookMode() == kKeyCaptureHookMode) {
        m_inputHook.Disarm();
    }
}

void CMainWnd::RegisterRoutes() {
    RegisterWindowRoutes();
    vpc::panels::ProfileRouteServices profileServices;
    // Panel routes reach the window only through these service callbacks.
    profileServices.showMessage = [this](const QString& textId, int buttonMode) {
        return ShowMessageBox(this, QString(), textId, PaintManager().GetDPI(), true, buttonMode);
    };
    profileServices.resetMusicSettings = [this] { ResetMusicSettings(); };
    vpc::panels::RegisterProfileRoutes(m_dispatcher.Routes(), std::move(profileServices));
    vpc::panels::RegisterLightingRoutes(m_dispatcher.Routes(), {[this] { SynchroniseLighting(); }});
    vpc::panels::MouseRouteServices mouseServices;
    mouseServices.screenPixels = [this] { return ScreenPixels(); };
    mouseServices.showMessage = [this](const QString& textId) {
        ShowMessageBox(this, QString(), textId, PaintManager().GetDPI(), true, 0);
    };
    mouseServices.chooseColour = [this](std::uint32_t start) {
        return vpc::panels::CColorSelectWnd::Choose(this, start, PaintManager().GetDPI());
    };
    vpc::panels::RegisterMouseRoutes(m_dispatcher.Routes(), std::move(mouseServices));

    m_macroServices.confirm = [this](const QString& textId) {
        // Counts as confirmed only when the box returns 1.
        return ShowMessageBox(this, QString(), textId, PaintManager().GetDPI(), true, 1) == 1;
    };
    m_macroServices.showMessage = [this](const QString& textId) {
        ShowMessageBox(this, QString(), textId, PaintManager().GetDPI(), true, 0);
    };
    const QString macroFilter = QStringLiteral("Macro Files(*.mac)");
    // A cancelled dialog returns an empty name, which becomes nothing.
    m_macroServices.chooseImportFile = [this,
                                        macroFilter]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), macroFilter);
        if (file.isEmpty())
            return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    m_macroServices.chooseExportFile = [this,
                                        macroFilter]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), macroFilter);
        if (file.isEmpty())
            return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    m_macroServices.armHooks = [this](int hookMode, bool arm) { ArmHooks(hookMode, arm); };
    vpc::panels::RegisterMacroRoutes(m_dispatcher.Routes(), m_macroServices);
    vpc::panels::HeadsetRouteServices headsetServices;
    headsetServices.showMessage = [this](const QString& textId) {
        ShowMessageBox(this, QString(), textId, PaintManager().GetDPI(), true, 0);
    };
    vpc::panels::RegisterHeadsetRoutes(m_dispatcher.Routes(), std::move(headsetServices));
    vpc::panels::ShootRouteServices shootServices;
    shootServices.showMessage = [this](const QString& textId, const QString& detail) {
        const CSkinResources& skin = CSkinResources::Instance();
        // The translated text, a newline and the detail go in as finished text, with false, as in
        // the other calls that pass text rather than a text id.
        ShowMessageBox(this, QString(), skin.Translate(textId) + QLatin1Char('\n') + detail,
                       PaintManager().GetDPI(), false, 0);
    };
    // Both spellings of the extension are listed in the filter.
    const QString shootFilter = QStringLiteral("Shoot Files(*.shoot *.Shoot)");
    shootServices.chooseImportFile = [this, shootFilter]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), shootFilter);
        if (file.isEmpty())
            return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    shootServices.chooseExportFile = [this, shootFilter]() -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), shootFilter);
        if (file.isEmpty())
            return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    vpc::panels::RegisterShootRoutes(m_dispatcher.Routes(), std::move(shootServices));

    m_keySetServices.showMessage = [this](const QString& text) {
        ShowMessageBox(this, QString(), text, PaintManager().GetDPI(), false, 0);
    };
    m_keySetServices.keyCapture = [this](bool on) {
        // Sent, not posted, so HandleMessage calls SetKeyCapture before this returns.
        SendMessage(vpc::devices::kUmKeyCapture, on ? 1 : 0, 0);
    };
    m_keySetServices.setWindowInteractive = [this](bool withDeviceSelection, bool enabled) {
        SetWindowInteractive(withDeviceSelection, enabled);
    };
    vpc::panels::RegisterKeySetRoutes(m_dispatcher.Routes(), m_keySetServices);
    vpc::panels::SystemRouteServices systemServices;
    systemServices.confirm = [this](const QString& textId) {
        return ShowMessageBox(this, QString(), textId, PaintManager().GetDPI(), true, 1) == 1;
    };
    systemServices.screenPixels = [this] { return ScreenPixels(); };
    vpc::panels::RegisterSystemRoutes(m_dispatcher.Routes(), std::move(systemServices));
    // Macro panels ask to record through this callback, which runs with the window's macro
    // services.
    vpc::panels::CMacroControlUI::SetRecordingRequester([this](vpc::panels::CMacroControlUI& panel,
                                                               int hookMode,
                                                               vpc::panels::macro::TimeMode mode) {
        vpc::panels::StartMacroRecording(panel, hookMode, mode, m_macroServices);
    });
    vpc::panels::CMacroControlUI::SetMessageShower([this](const QString& text) {
        ShowMessageBox(this, QString(), text, PaintManager().GetDPI(), false, 0);
    });
    RegisterMusicRoutes();
}

void CMainWnd::FollowDeviceMessages() {
    if (!m_deviceList)
        return;
    // Only device objects that exist now are connected; HandleMessage calls this again after
    // device messages.
    for (vpc::devices::CCorvaneUSBDevice* device : m_deviceList->DeviceObjects())
        connect(device, &vpc::devices::CCorvaneUSBDevice::userMessage, this,
                &CMainWnd::ShowDeviceMessage, Qt::UniqueConnection);
}

void CMainWnd::ShowDeviceMessage(const vpc::devices::UserMessage& message) {
    // shown once the operation that said it has returned (a profile switch asked over D-Bus
    // is answered first), one box after the other
    QMetaObject::invokeMethod(
        this,
        [this, text = message.Text()] {
            // The text is copied into the call, so it outlives the message object.
            ShowMessageBox(this, QString(), text, PaintManager().GetDPI(), false, 0);
        },
        Qt::QueuedConnection);
}

void CMainWnd::ArmHooks(int hookMode, bool arm) {
    if (arm) {
        // The panel of the device current at arming is kept, so stopping reaches that panel even
        // if the selection changes.
        m_recordingPanel = vpc::panels::MacroPanelOf(GetCurrentDevice());
        m_inputHook.Arm(hookMode, this);
    } else {
        m_inputHook.Disarm();
        m_recordingPanel = nullptr;
    }
    // Recording disables device selection and profiles; disarming enables them again.
    SetWindowInteractive(true, !arm);
}

void CMainWnd::SetWindowInteractive(bool withDeviceSelection, bool enabled) {
    // the key assignment panel's edit buttons take the opposite state
    if (vpc::devices::CCorvaneUSBDevice* device = GetCurrentDevice();
        device &&
        (device->DeviceType() == kDeviceTypeKeyboard || device->DeviceType() == kDeviceTypeMouse)) {
        if (vpc::panels::CKeySetControlUI* keys = vpc::panels::KeySetPanelOf(device))
            keys->EnableEditButtons(!enabled);
    }
    if (!withDeviceSelection) {
        return;
    }
    if (QWidget* selection =
            PaintManager().FindControl(QStringLiteral("device_select_layout")).widget()) {
        selection->setEnabled(enabled);
    }
    // The device object is itself a widget; its profile list is found by object name.
    if (QWidget* device = GetCurrentDevice()) {
        if (auto* profiles = device->findChild<QWidget*>(QStringLiteral("DeviceProfileItem"))) {
            profiles->setEnabled(enabled);
        }
    }
}

void CMainWnd::StopMacroRecording() {
    // Nothing to stop while no hook is armed.
    if (!m_inputHook.IsArmed()) {
        return;
    }
    if (m_recordingPanel) {
        vpc::panels::StopMacroRecording(*m_recordingPanel, m_macroServices);
    } else {
        // Without a recording panel the hook is disarmed directly, which also ends key capture;
        // the hook mode is not used when disarming.
        ArmHooks(4, false);
    }
}

namespace {

// The keyboard record a hook message points to, with the message's key state.
vpc::panels::macro::KeyHookEvent KeyEventOf(WPARAM wParam, LPARAM lParam) {
    // lParam points to the hook's keyboard record; callers check it for 0 first.
    const auto* record = reinterpret_cast<const KeyHookRecord*>(lParam);
    vpc::panels::macro::KeyHookEvent event;
    event.message = static_cast<std::uint32_t>(wParam);
    event.virtualKey = record->virtualKey;
    event.scanCode = record->scanCode;
    event.flags = record->flags;
    event.time = record->time;
    return event;
}

} // namespace

// Returns true for every hook message it recognises, even when nothing is recorded, so these never
// reach the other handlers.
bool CMainWnd::RouteHookMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    using vpc::panels::macro::RecordPosition;
    const CAppMessages& m = AppMessages();
    struct Route {
        UINT message;
        bool keyboard;
        RecordPosition position;
    };
    // Four keyboard and four mouse messages, each tied to where the recorded event goes in the
    // macro.
    const Route routes[] = {
        {m.hookKeyKbMacro, true, RecordPosition::Append},
        {m.hookKeyKbMacroPrevious, true, RecordPosition::Before},
        {m.hookKeyKbMacroLater, true, RecordPosition::After},
        {m.hookKeyKbMacroSingle, true, RecordPosition::Replace},
        {m.hookKeyMsMacro, false, RecordPosition::Append},
        {m.hookKeyMsMacroPrevious, false, RecordPosition::Before},
        {m.hookKeyMsMacroLater, false, RecordPosition::After},
        {m.hookKeyMsMacroSingle, false, RecordPosition::Replace},
    };
    if (message != 0 && message == m.hookKeySingleKey) {
        // key capture for the key assignment panel
        if (lParam != 0) {
            const vpc::panels::macro::KeyHookEvent event = KeyEventOf(wParam, lParam);
            vpc::devices::CCorvaneUSBDevice* device = GetCurrentDevice();
            vpc::panels::CaptureKey({device, device ? device->DeviceType() : 0}, event,
                                    m_keySetServices);
        }
        return true;
    }
    for (const Route& route : routes) {
        if (message == 0 || message != route.message) {
            continue;
        }
        vpc::devices::CCorvaneUSBDevice* device = GetCurrentDevice();
        // Only keyboards and mice have a macro panel to record into.
        const bool pointerDevice = device && (device->DeviceType() == kDeviceTypeKeyboard ||
                                              device->DeviceType() == kDeviceTypeMouse);
        vpc::panels::CMacroControlUI* panel =
            pointerDevice ? vpc::panels::MacroPanelOf(device) : nullptr;
        // With no panel or no record the message is consumed and nothing is recorded.
        if (!panel || lParam == 0) {
            return true;
        }
        if (route.keyboard) {
            const vpc::panels::macro::KeyHookEvent event = KeyEventOf(wParam, lParam);
            panel->RecordKey(route.position, event);
        } else {
            // Only the mouse record's message, position and mouseData are passed on.
            const auto* record = reinterpret_cast<const MouseHookRecord*>(lParam);
            vpc::panels::macro::MouseHookEvent event;
            event.message = static_cast<std::uint32_t>(wParam);
            event.x = record->x;
            event.y = record->y;
            event.mouseData = record->mouseData;
            panel->RecordMouse(route.position, event);
        }
        return true;
    }
    return false;
}

void CMainWnd::ShowLightControlState() {
    CControlUI status(m_lightControlButton);
    status.SetTextId(m_lightControl ? QStringLiteral("main_light_control_on")
                                    : QStringLiteral("main_light_control_off"));
}

void CMainWnd::ToggleLightControl() {
    // Emitted with request 1, the same number OnLightControlRequest answers.
    m_lightControl = !m_lightControl;
    emit lightControlNotify(1, m_lightControl ? 1 : 0);
    ShowLightControlState();
    SetLightControlAll(m_lightControl);
}

void CMainWnd::OnLightControlRequest(int request, int enable) {
    if (request != 1) {
        return;
    }
    // Other values keep the current state but still send it to the devices again, e.g. enable 2
    // re-applies it.
    if (enable == 0 || enable == 1) {
        m_lightControl = enable == 1;
        ShowLightControlState();
    }
    SetLightControlAll(m_lightControl);
}

std::vector<vpc::devices::CCorvaneUSBDevice*>
CMainWnd::DevicesOfTypes(std::initializer_list<int> deviceTypes) const {
    std::vector<vpc::devices::CCorvaneUSBDevice*> devices;
    if (!m_deviceList) {
        return devices;
    }
    const auto objects = m_deviceList->DeviceObjects();
    // Grouped by the order of the types passed, then in device list order; null entries are
    // skipped.
    for (const int type : deviceTypes) {
        for (vpc::devices::CCorvaneUSBDevice* device : objects) {
            if (device && device->DeviceType() == type) {
                devices.push_back(device);
            }
        }
    }
    return devices;
}

void CMainWnd::SetLightControlAll(bool flag) {
    for (vpc::devices::CCorvaneUSBDevice* device :
         DevicesOfTypes({kDeviceTypeMouse, kDeviceTypeMousePad, kDeviceTypeKeyboard})) {
        // Mice, mouse pads and keyboards are told; headsets are not.
        device->NotifyLightControl(flag);
    }
    emit lightControlChanged(flag);
}

void CMainWnd::SetPreviewAll(bool flag) {
    for (vpc::devices::CCorvaneUSBDevice* device :
         DevicesOfTypes({kDeviceTypeMouse, kDeviceTypeMousePad, kDeviceTypeKeyboard})) {
        // Preview is on only while the window is active or the pointer is inside it, following the
        // events below.
        device->SetPreviewEnabled(flag);
    }
}

void CMainWnd::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        SetPreviewAll(isActiveWindow());
    }
    WindowImplBase::changeEvent(event);
}

void CMainWnd::enterEvent(QEnterEvent* event) {
    SetPreviewAll(true);
    WindowImplBase::enterEvent(event);
}

void CMainWnd::leaveEvent(QEvent* event) {
    SetPreviewAll(false);
    WindowImplBase::leaveEvent(event);
}

bool CMainWnd::SynchroniseLighting() {
    vpc::devices::CCorvaneUSBDevice* current = GetCurrentDevice();
    if (!current) {
        return false;
    }
    const vpc::devices::DeviceLightRecord record = current->CurrentLightRecord();
    const auto kind = static_cast<SyncDeviceKind>(current->DeviceType());
    // Without a current device, or with a mode that has no shared effect, nothing changes and
    // false is returned.
    const std::optional<int> effect = SyncEffectForMode(kind, record.mode);
    if (!effect) {
        return false; // a mode that cannot be shared changes nothing
    }
    const SyncLightingRecord sync{static_cast<std::uint8_t>(*effect),
                                  record.brightness,
                                  record.speed,
                                  record.direction,
                                  record.multiColor,
                                  record.red,
                                  record.green,
                                  record.blue};
    // The sync thread gets the effect and colours of the current device's record.
    m_syncThread.SetRecord(sync);
    const QSize screenPixels = ScreenPixels();
    for (vpc::devices::CCorvaneUSBDevice* device : DevicesOfTypes(
             {kDeviceTypeKeyboard, kDeviceTypeMouse, kDeviceTypeMousePad, kDeviceTypeHeadset})) {
        if (!device->Channel().IsEnabled()) {
            continue;
        }
        // the shared effect, the device's own words of its class
        vpc::devices::DeviceLightRecord shared = record;
        shared.mode = static_cast<std::uint8_t>(
            SyncModeForEffect(static_cast<SyncDeviceKind>(device->DeviceType()), *effect));
        const vpc::devices::DeviceLightRecord own = device->CurrentLightRecord();
        // Each device keeps its own two words and takes everything else from the shared record.
        shared.word0 = own.word0;
        shared.word1 = own.word1;
        // Every target is marked, saved, applied and written to its onboard profile in that order.
        device->SetSynchronised(true);
        device->SetLightRecord(shared);
        device->SaveProfile();
        device->ApplyLightSettings();
        device->WriteOnboardProfile(0, 0, 1, screenPixels.width(), screenPixels.height());
    }
    // Republished so the sync thread sees the newly synchronised devices before the targets are
    // checked.
    PublishSyncDevices();
    m_syncThread.CheckTargets();
    return true;
}

void CMainWnd::PublishSyncDevices() {
    // The list is built outside the lock; the lock covers only the swap.
    std::vector<vpc::devices::CCorvaneUSBDevice*> devices = DevicesOfTypes(
        {kDeviceTypeMouse, kDeviceTypeMousePad, kDeviceTypeHeadset, kDeviceTypeKeyboard});
    const std::lock_guard lock(m_syncDevicesMutex);
    m_syncDevices = std::move(devices);
}

bool CMainWnd::HasSyncTargets() {
    const std::lock_guard lock(m_syncDevicesMutex);
    for (vpc::devices::CCorvaneUSBDevice* device : m_syncDevices) {
        // A device counts as a target only while synchronised and with its channel on.
        if (device->IsSynchronised() && device->Channel().IsEnabled()) {
            return true;
        }
    }
    return false;
}

void CMainWnd::ApplySyncColor(const SyncColor& color) {
    const vpc::lighting::LedColor led{color.red, color.green, color.blue, color.brightness};
    const std::lock_guard lock(m_syncDevicesMutex);
    for (vpc::devices::CCorvaneUSBDevice* device : m_syncDevices) {
        if (!device->IsSynchronised()) {
            continue;
        }
        // Every LED index from 0 to LedCapacity() - 1 takes the same colour and brightness.
        for (int index = 0; index < device->LedCapacity(); ++index) {
            device->SetLedColor(index, led);
        }
    }
}

void CMainWnd::OnGameMessage(int kind, int mode) {
    // Game messages are ignored while suspended.
    if (!m_poweredOn) {
        return;
    }
    // The target is looked up for each message; it is null unless the current device is the
    // keypad.
    IGameLightingTarget* device = m_gameLightingTarget ? m_gameLightingTarget() : nullptr;
    // The timer restarts only when the lighting actually started.
    if (m_gameLighting.Start(device, kind, mode)) {
        m_gameLightingTimer.start();
    }
}

void CMainWnd::EndGameLighting() {
    // Stops the timer as well, so a direct call leaves no pending restore.
    m_gameLightingTimer.stop();
    m_gameLighting.End();
}

void CMainWnd::OnSuspending() {
    StopMusicLighting(false);
    // Clearing the flag also blocks hook routing and game messages until resume.
    m_poweredOn = false;
    // Devices are told light control is off whatever the user chose; OnResumed sends the user's
    // setting again.
    SetLightControlAll(false);
}

void CMainWnd::OnResumed() {
    m_poweredOn = true;
    SetLightControlAll(m_lightControl);
}

void CMainWnd::ApplyStoredSkin() {
    const auto stored = vpc::data::ReadSkinImage(vpc::data::GetSkinFilePath());
    // Applied only when the stored flag is set and an image is named.
    if (stored && stored->flag && !stored->image.empty()) {
        ApplySkin({false, 0, QString::fromStdString(stored->image)});
    }
}

void CMainWnd::RestoreAndRaise() {
    // Every way of showing the window resumes polling, the counterpart of the pause in HideToTray.
    ResumeStatusPolling();
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void CMainWnd::RefreshNoDeviceHint() {
    if (m_deviceList) {
        m_deviceList->RefreshNoDeviceHint();
    } else {
        // Before the device list exists, the no-device link is shown directly.
        PaintManager().FindControl("No_device_Link").SetVisible(true);
    }
}

void CMainWnd::StartDevices() {
    vpc::devices::DeviceListHooks hooks;
    hooks.restoreAndRaise = [this] { RestoreAndRaise(); };
    hooks.closePopupWindows = [this] { ClosePopupWindows(); };
    hooks.syncLightingOffered = [this](bool offered) {
        vpc::panels::OfferSynchronisedLighting(this, offered);
    };
    // runs on the discovery thread: posting is the only thing it does with the window
    hooks.firstPassDone = [this] { PostMessage(AppMessages().instanceActivate, 0, 0); };
    hooks.accessDenied = [this](const QString&) {
        // shown once, after the current message is handled
        QTimer::singleShot(0, this, [this] {
            ShowMessageBox(this, CSkinResources::Instance().Translate("device_access_denied_title"),
                           QStringLiteral("device_access_denied_text"), PaintManager().GetDPI(),
                           true, 0);
        });
    };
    m_deviceList = std::make_unique<vpc::devices::CDeviceList>(*this, std::move(hooks));
    // The initial devices exist and are connected before discovery starts, so messages from the
    // first ones are followed.
    m_deviceList->CreateInitialDevices();
    FollowDeviceMessages();
    m_deviceList->StartDiscovery();
    // Game messages act on the current device when it is the keypad.
    m_gameLightingTarget = [this]() -> IGameLightingTarget* {
        auto* keypad = qobject_cast<vpc::devices::CCorvaneKeyboardDevice*>(GetCurrentDevice());
        if (!keypad) {
            return nullptr;
        }
        // A new adapter is made when the current keypad changes; the old one is forgotten by the
        // game lighting first, before it is destroyed.
        if (!m_keypadGameLighting || !m_keypadGameLighting->IsFor(keypad)) {
            m_gameLighting.Forget(m_keypadGameLighting.get());
            m_keypadGameLighting = std::make_unique<CKeypadGameLighting>(keypad);
        }
        return m_keypadGameLighting.get();
    };
    // Published before the thread starts, so its first check sees the initial devices.
    PublishSyncDevices();
    m_syncThread.Start();
}

void CMainWnd::StopWorkers() {
    // Music and the sync thread stop before the device workers they use.
    StopMusicLighting();
    m_syncThread.Stop();
    if (m_deviceList) {
        m_deviceList->StopWorkers();
    }
}

vpc::devices::CCorvaneUSBDevice* CMainWnd::GetCurrentDevice() const {
    // Null until StartDevices has made the device list.
    return m_deviceList ? m_deviceList->GetCurrentDevice() : nullptr;
}
