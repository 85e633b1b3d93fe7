/*
 * Drives one entry of the device list: an option button with its icon and tooltip, a synchro
 * check, a name label and the device's periodic timers. The sub-controls are found once by name
 * and cached, and every setter derives the option's images again from the synchro and selection
 * state through ApplyImages. Timers run through the window's paint manager as one-shot timers:
 * OnControlTimer stops each one before dispatching, and each handler arms its next pass itself.
 * The first-load timer starts the light-frame, status and link-watch cycles, and the link watch
 * shows or hides the entry as the wireless link comes and goes.
 */
#include "DeviceOptionUI.h"

#include "CorvaneUSBDevice.h"
#include "MpDevicePowerUI.h"

#include "ControlUI.h"
#include "RepaintBatch.h"
#include "SkinResources.h"
#include "WindowImplBase.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMouseEvent>

namespace vpc::devices {

namespace {

// The variant matters only for model code 3; any other variant there gives an empty prefix, and
// SetIcon then leaves images and tooltip unchanged. Codes 4 and 7 share one prefix.
QString IconPrefix(int modelCode, int variant) {
    switch (modelCode) {
    case 1:
        return "kb";
    case 2:
        return "ms";
    case 3:
        return variant == 0 ? "hard_mp" : (variant == 1 ? "soft_mp" : QString());
    case 4:
    case 7:
        return "hd";
    case 5:
        return "hub";
    default:
        return "unknow";
    }
}

} // namespace

CDeviceOptionUI::CDeviceOptionUI(QWidget* parent) : QWidget(parent) {
    // Tags the widget with its class name and as a device entry, so it can be told apart by its
    // properties.
    setProperty("controlClass", QString::fromLatin1(kClassName));
    setProperty("deviceEntry", true);
}

CDeviceOptionUI::~CDeviceOptionUI() {
    // The paint manager keys timers by this widget, so they are killed before it goes away.
    StopAllTimers();
}

void CDeviceOptionUI::SetDevice(CCorvaneUSBDevice* device) {
    m_device = device;
}

CCorvaneUSBDevice* CDeviceOptionUI::Device() const {
    return m_device.data();
}

void CDeviceOptionUI::FindSubControls() const {
    // The lookup runs once, and children added later are never picked up. For each name the first
    // matching child wins, and names compare without regard to case.
    if (m_looked)
        return;
    m_looked = true;
    for (QWidget* child : findChildren<QWidget*>()) {
        const QString name = ControlName(child);
        if (!m_option && name.compare("device_select", Qt::CaseInsensitive) == 0)
            m_option = child;
        else if (!m_synchro && name.compare("synchro_device_select", Qt::CaseInsensitive) == 0)
            m_synchro = child;
        else if (!m_name && name.compare("device_select_name", Qt::CaseInsensitive) == 0)
            m_name = child;
    }
}

CPaintManagerUI* CDeviceOptionUI::Manager() const {
    // looked up once: the timers ask for it many times a second
    if (!m_manager)
        m_manager = CPaintManagerUI::FromControl(this);
    // A null result is not kept, so the lookup runs again on the next call.
    return m_manager;
}

void CDeviceOptionUI::ApplyImages() {
    FindSubControls();
    if (!m_option)
        return;
    const bool synchro = IsSynchroChecked();
    // m_images holds the normal, selected, synchro normal and synchro selected paths, in the order
    // SetIcon fills them.
    const QString normal = synchro ? m_images[2] : m_images[0];
    const QString selected = synchro ? m_images[3] : m_images[1];
    m_option->setProperty("normalimage", normal);
    m_option->setProperty("selectedimage", selected);
    // The disabled state reuses the normal image.
    m_option->setProperty("disabledimage", normal);
    const QString shown = IsSelected() ? selected : normal;
    // Nothing is set while the chosen path is empty, as before SetIcon has filled the paths.
    if (!shown.isEmpty())
        SetSkinImage(m_option, "file='" + shown + "'");
}

void CDeviceOptionUI::SetIcon(int modelCode, int variant) {
    FindSubControls();
    const QString prefix = IconPrefix(modelCode, variant);
    if (prefix.isEmpty())
        return;
    const QString base = "common/device_ico/" + prefix;
    m_images = {base + "_device_normal.png", base + "_device_selected.png",
                base + "_device_synchro_normal.png", base + "_device_synchro_selected.png"};
    if (m_option) {
        // The tooltip id is kept as a property because SetDeviceName reads it later to find the
        // translated name.
        const QString tip = prefix + "_device_name_text";
        m_option->setProperty("tooltipId", tip);
        m_option->setToolTip(CSkinResources::Instance().Translate(tip));
    }
    ApplyImages();
}

void CDeviceOptionUI::SetSynchroVisible(bool visible) {
    FindSubControls();
    if (m_synchro)
        m_synchro->setVisible(visible);
    ApplyImages();
}

void CDeviceOptionUI::SetSynchroChecked(bool checked) {
    FindSubControls();
    if (m_synchro)
        CControlUI(m_synchro).Selected(checked, true);
    ApplyImages();
}

bool CDeviceOptionUI::IsSynchroChecked() const {
    FindSubControls();
    return m_synchro && CControlUI(m_synchro).IsSelected();
}

void CDeviceOptionUI::Select(bool selected) {
    FindSubControls();
    // An option that is not a button, or one outside a group, takes the plain path below.
    auto* button = qobject_cast<QAbstractButton*>(m_option.data());
    QButtonGroup* group = button ? button->group() : nullptr;
    if (!selected && group && group->exclusive() && button->isChecked()) {
        // an exclusive group keeps one button checked: let this one go explicitly
        group->setExclusive(false);
        CControlUI(m_option).Selected(false, true);
        group->setExclusive(true);
    } else if (m_option) {
        CControlUI(m_option).Selected(selected, true);
    }
    ApplyImages(); // the page coming on screen wakes its preview (the device's own filter)
}

bool CDeviceOptionUI::IsSelected() const {
    FindSubControls();
    return m_option && CControlUI(m_option).IsSelected();
}

void CDeviceOptionUI::BindDeviceTab(const QString& layoutName, int page) {
    // The tab binding is stored even when the option control is missing.
    m_tabLayout = layoutName;
    m_tabPage = page;
    FindSubControls();
    if (m_option) {
        m_option->setProperty("bindtablayoutname", layoutName);
        m_option->setProperty("bindtabindex", page);
    }
}

void CDeviceOptionUI::SetPowerPage(const QString& layoutName, int page) {
    m_powerContainer = layoutName;
    // A negative page keeps the page set before.
    if (page >= 0)
        m_powerPage = page;
}

void CDeviceOptionUI::SetEntryVisible(bool visible) {
    m_visible = visible;
    setVisible(visible);
}

void CDeviceOptionUI::SetTabGroup(const QString& group) {
    FindSubControls();
    if (!m_option)
        return;
    m_option->setProperty("group", group);
    // option buttons of one group select each other out, across the whole device list
    auto* button = qobject_cast<QAbstractButton*>(m_option.data());
    if (!button || !parentWidget())
        return;
    button->setCheckable(true);
    const QString key = "vpcGroup_" + group;
    // The group is found by object name on the parent, so every entry under that parent with the
    // same group name joins one shared group, created by the first such entry.
    auto* buttonGroup = parentWidget()->findChild<QButtonGroup*>(key);
    if (!buttonGroup) {
        buttonGroup = new QButtonGroup(parentWidget()); // owned by the list
        buttonGroup->setObjectName(key);
        buttonGroup->setExclusive(true);
    }
    buttonGroup->addButton(button);
}

void CDeviceOptionUI::SetDeviceName(const QString& name) {
    FindSubControls();
    if (!m_name)
        return;
    // the user reads the kind's name in the current language; the plain name stays for lookups
    m_name->setProperty("deviceName", name);
    // The text id comes from SetIcon, so the translated name appears only when SetIcon ran before
    // this call.
    const QString textId = m_option ? m_option->property("tooltipId").toString() : QString();
    if (!textId.isEmpty() && CSkinResources::Instance().HasText(textId))
        CControlUI(m_name).SetTextId(textId);
    else
        CControlUI(m_name).SetText(name);
}

bool CDeviceOptionUI::StartDeviceTimer(int timerId, int elapseMs) {
    CPaintManagerUI* manager = Manager();
    // False when no paint manager is found or the manager does not start the timer.
    return manager && manager->SetTimer(this, timerId, elapseMs);
}

void CDeviceOptionUI::StopDeviceTimer(int timerId) {
    if (CPaintManagerUI* manager = Manager())
        manager->KillTimer(this, timerId);
}

bool CDeviceOptionUI::IsTimerRunning(int timerId) const {
    const CPaintManagerUI* manager = Manager();
    return manager && manager->HasTimer(const_cast<CDeviceOptionUI*>(this), timerId);
}

void CDeviceOptionUI::StartLinkWatch(int elapseMs) {
    // The link watch is armed only for a device whose channel is enabled.
    if (m_device && m_device->Channel().IsEnabled())
        StartDeviceTimer(kTimerLinkWatch, elapseMs);
}

void CDeviceOptionUI::StopAllTimers() {
    // Kills every timer owned by this entry at once, including a pass a handler has just armed.
    if (CPaintManagerUI* manager = Manager())
        manager->KillTimers(this);
}

void CDeviceOptionUI::SendDeviceOnline(bool online) {
    WindowImplBase* window = m_device ? m_device->OwnerWindow() : nullptr;
    if (window) {
        // the main window shows or hides the entry (and moves the selection when it goes)
        window->SendMessage(kDeviceOnlineMessage, static_cast<WPARAM>(m_device->OptionRow()),
                            online ? 1 : 0);
    } else {
        SetEntryVisible(online);
    }
}

bool CDeviceOptionUI::OnControlTimer(int timerId) {
    // Each timer becomes one-shot here, and the handlers arm again the ones that should keep
    // running. Without a device the tick is used up and nothing runs.
    StopDeviceTimer(timerId);
    if (!m_device)
        return true;
    switch (timerId) {
    case kTimerLightFrame:
        OnLightFrameTimer();
        break;
    case kTimerFirstLoad:
        OnFirstLoadTimer();
        break;
    case kTimerDeviceSync:
        m_device->OnDeviceSync();
        break;
    case kTimerSpareFirst:
        m_device->OnFirstSpareDeferred();
        break;
    case kTimerSpareSecond:
        m_device->OnSecondSpareDeferred();
        break;
    case kTimerStatus:
        OnStatusTimer();
        break;
    case kTimerLinkWatch:
        OnLinkWatchTimer();
        break;
    // An unknown id returns false, so the caller can handle that timer itself.
    default:
        return false;
    }
    return true;
}

std::uint64_t CDeviceOptionUI::LedColoursFingerprint() const {
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a over every LED's four bytes
    // Needs m_device; it is called only from OnLightFrameTimer, after OnControlTimer has checked
    // the device. The same colours in the same order give the same value, so an unchanged frame is
    // recognised.
    const int count = m_device->LedCapacity();
    for (int i = 0; i < count; ++i) {
        const lighting::LedColor c = m_device->GetLedColor(i);
        for (const std::uint8_t byte : {c.red, c.green, c.blue, c.brightness})
            hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

void CDeviceOptionUI::OnLightFrameTimer() {
    // the frame's new colours are painted before the timer's event ends
    const CRepaintBatch frame;
    m_device->SendLightFrame();
    // Key buttons that show LEDs were given their colours by SendLightFrame and repaint
    // themselves when one changed; only a preview without them is invalidated as a whole.
    if (IsSelected() && m_device->IsPreviewEnabled() && !m_device->HasLedButtons()) {
        // the preview is repainted when the colours moved on: a still effect costs no painting
        const std::uint64_t fingerprint = LedColoursFingerprint();
        // After the preview was hidden or deselected, m_previewPainted is false, so the first
        // frame shown again repaints even if the colours did not move.
        if (!m_previewPainted || fingerprint != m_previewFingerprint)
            if (QWidget* preview = m_preview ? m_preview.data() : m_device->PreviewControl()) {
                CRepaintBatch::Repaint(preview);
                m_previewPainted = true;
                m_previewFingerprint = fingerprint;
            }
    } else {
        m_previewPainted = false;
    }
    m_lightFramesIdle = false;
    // With the channel disabled the timer is not armed again and the idle flag stays false, so
    // HurryLightFrames does not restart it either.
    if (!m_device->Channel().IsEnabled())
        return;
    // Every 50 ms while the frames are seen or streamed and the colours move; otherwise
    // the timer rests until the device says that frames are wanted again or the colours
    // changed, and the UI thread does not wake for nothing.
    if (m_device->MayRestLightFrames()) {
        // The idle flag lets HurryLightFrames wake the timer with a 5 ms delay.
        m_lightFramesIdle = true;
        StopDeviceTimer(kTimerLightFrame);
        return;
    }
    StartDeviceTimer(kTimerLightFrame, kLightFrameMs);
}

void CDeviceOptionUI::HurryLightFrames() {
    if (m_lightFramesIdle) {
        m_lightFramesIdle = false;
        // Only a resting timer is restarted; a running one keeps its own cadence.
        StartDeviceTimer(kTimerLightFrame, 5);
    }
}

void CDeviceOptionUI::OnFirstLoadTimer() {
    const bool receiver = m_device->Connection().IsOnReceiver();
    const bool enabled = m_device->Channel().IsEnabled();
    if (receiver && enabled) {
        if (!m_device->CheckWirelessLink()) {
            // Failed link checks are counted modulo 20, so the 20th failure sets the count back to
            // 0.
            m_wirelessFailures = (m_wirelessFailures + 1) % 20;
            if (m_visible)
                SendDeviceOnline(false);
            // The check is retried until the link answers, and the entry stays hidden meanwhile.
            StartDeviceTimer(kTimerFirstLoad, kFirstLoadRetryMs);
            return;
        }
        SendDeviceOnline(true);
    }
    // A cable device, or one whose channel is disabled, skips the link check and arrives at once.
    m_device->OnDeviceArrived();
    m_wirelessFailures = 0;
    // The first light frame comes 5 ms later, the first status read after 50 ms and the first link
    // check after 2000 ms; each then arms itself again at its own period.
    StartDeviceTimer(kTimerLightFrame, 5);
    if (m_device->HasPowerPanel() && m_device->Channel().IsEnabled())
        StartDeviceTimer(kTimerStatus, 50);
    if (m_device->Connection().IsOnReceiver())
        StartLinkWatch(2000);
}

void CDeviceOptionUI::OnStatusTimer() {
    if (!m_device->IsStatusPollingPaused())
        m_device->ReadDeviceStatus();
    // The status timer is armed again even while polling is paused, so reading resumes as soon as
    // the pause ends.
    if (m_device->HasPowerPanel() && m_device->Channel().IsEnabled())
        StartDeviceTimer(kTimerStatus, kStatusMs);
}

void CDeviceOptionUI::OnLinkWatchTimer() {
    // Returning without arming again ends the link watch until StartLinkWatch runs once more.
    if (!m_device->Connection().IsOnReceiver() || !m_device->Channel().IsEnabled())
        return;
    const bool linked = m_device->CheckWirelessLink();
    // A message goes out only when the link and the entry's visibility disagree; a steady state
    // just arms the next check.
    if (linked && !m_visible) {
        SendDeviceOnline(true);
        // A device that comes back has its status read at once rather than at the next status
        // tick.
        if (m_device->HasPowerPanel())
            m_device->ReadDeviceStatus();
    } else if (!linked && m_visible) {
        SendDeviceOnline(false);
    }
    StartLinkWatch(kLinkWatchMs);
}

void CDeviceOptionUI::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The selectchanged notice goes out on every left press, also when the entry is already
        // selected.
        if (CPaintManagerUI* manager = Manager())
            manager->SendNotify(this, "selectchanged");
        // a press on the device's name (or beside its button) chooses it as the button does
        FindSubControls();
        if (m_option && m_option->isEnabled() && !IsSelected())
            Select(true);
    }
    // The event goes on to QWidget in every case.
    QWidget::mousePressEvent(event);
}

} // namespace vpc::devices
