/*
 * Drives a mouse pad's lighting. It builds the pad's panel from the page layout, keeps a profile
 * on disk and a mirror of the pad's onboard record, and feeds a light engine that the light thread
 * started on arrival turns into frames. m_mirror is the hub: ReadOnboardProfile fills it from the
 * pad's parameter memory, TakeLighting overwrites its lighting bytes from the profile, and
 * WriteOnboardProfile converts it back and writes it. Modes are held as positions in the default
 * data's mode list, and speed is inverted between pad and program, so m_defaults must be loaded
 * before either conversion. Calls from other threads are requeued onto the object's own thread.
 */
#include "CorvaneMousePadDevice.h"

#include "ControlClass.h"
#include "DeviceLog.h"
#include "DeviceOptionUI.h"

#include "CommandSession.h"

#include "ControlUI.h"
#include "TextUtil.h"
#include "WindowImplBase.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace vpc::devices {

using hid::CCommandChannel;

namespace {

// Delay handed to the device entry's sync timer when the pad asks to be read again.
constexpr int kSyncTimerMs = 500;
// The notification usage that alone starts that sync timer; any other usage is only recorded.
constexpr std::uint16_t kSyncReread = 1025;

// Builds the engine's record from profile lighting, clamping brightness and speed with
// lighting::ClampLevel and copying mode, direction and colours unchanged.
DeviceLightRecord ToRecord(const data::LightInfo& info) {
    DeviceLightRecord r;
    r.mode = info.selectItem;
    r.brightness = lighting::ClampLevel(info.light);
    r.speed = lighting::ClampLevel(info.speed);
    r.direction = info.fx;
    r.multiColor = info.multiColor;
    r.red = info.red;
    r.green = info.green;
    r.blue = info.blue;
    return r;
}

} // namespace

// Delegates with fresh profile data, a default wave style and the pad's standard LED count.
CCorvaneMousePadDevice::CCorvaneMousePadDevice(QWidget* parent)
    : CCorvaneMousePadDevice(std::make_unique<data::CBasicProfiledata>(), mousepad::WaveStyle{},
                             mousepad::kPadLedCount, parent) {}

CCorvaneMousePadDevice::CCorvaneMousePadDevice(std::unique_ptr<data::CBasicProfiledata> profile,
                                               mousepad::WaveStyle wave, int ledCount,
                                               QWidget* parent)
    : CCorvaneUSBDevice(parent), m_profile(std::move(profile)), m_engine(m_light, ledCount, wave) {
    // Panels and routes identify the device by this property, so it must match kClassName.
    setProperty("controlClass", QString::fromLatin1(kClassName));
    m_connection.SetKind(DeviceKind::MousePad);
    // Each new engine frame reaches OnLightColoursChanged through this listener, which captures
    // this.
    m_engine.SetFrameListener([this] { OnLightColoursChanged(); });
}

// The light thread is stopped before the listener is cleared, so no thread is still driving the
// engine while the listener that captures this is removed.
CCorvaneMousePadDevice::~CCorvaneMousePadDevice() {
    StopWorkers();
    m_engine.SetFrameListener({});
}

void CCorvaneMousePadDevice::StopWorkers() {
    // The light thread stops before the base workers.
    StopLightThread("MS灯光线程设定退出");
    CCorvaneUSBDevice::StopWorkers();
}

// --- panel -------------------------------------------------------------------------------

void CCorvaneMousePadDevice::Init() {
    InitPanel();
}

void CCorvaneMousePadDevice::InitPanel() {
    // Runs first so the LED button lists have their size before any button is assigned below.
    CCorvaneUSBDevice::Init(); // sizes the button lists; empties them without a layout
    if (PageLayoutName().isEmpty())
        return;
    QWidget* area = FindPageControl(KeyLightAreaName());
    if (!area)
        return;
    SetKeyLightArea(area);
    // Each DeviceKeyButton is tried with its control name, then its user data; the first text that
    // splits into the prefix light_ and a number below LedCapacity assigns the button to that LED,
    // and the loop stops there.
    for (QObject* child : area->children()) {
        auto* button = qobject_cast<QWidget*>(child);
        if (!button || !ControlClassIs(button, QStringLiteral("DeviceKeyButton")))
            continue;
        for (const QString& text : {ControlName(button), CControlUI(button).GetUserData()}) {
            const data::NameNumber led = data::SplitNameNumber(text.toStdString());
            if (led.ok && led.prefix == "light_" && led.number < LedCapacity()) {
                AssignLedButton(led.number, button);
                ShowLedOn(button, 0xFFFFFFu, 255);
                break;
            }
        }
    }
    if (QWidget* profiles = FindPageControl(QStringLiteral("DeviceProfileItem"))) {
        profiles->setProperty("deviceKind", static_cast<int>(DeviceKind::MousePad));
        profiles->setProperty("deviceFolder", UserDataFolder());
        profiles->setProperty("defaultProfilePath", DefaultProfilePath());
        // UniqueConnection keeps a repeated InitPanel from connecting the same signal twice.
        connect(profiles, SIGNAL(profileSwitchRequested(QString)), this,
                SLOT(SwitchProfile(QString)), Qt::UniqueConnection);
        connect(profiles, SIGNAL(resetProfileReloadRequested()), this, SLOT(ReloadResetProfile()),
                Qt::UniqueConnection);
    }
    // The mode names and their visibility below come from the defaults loaded here.
    LoadDefaultData();
    if (QWidget* panel = LightPanel()) {
        QStringList names;
        QVariantList visible;
        for (std::size_t i = 0; i < m_defaults.modeNames.size(); ++i) {
            names << QString::fromStdString(m_defaults.modeNames[i]);
            // A mode with no visibility entry counts as hidden.
            visible << (i < m_defaults.modeVisible.size() && m_defaults.modeVisible[i] != 0);
        }
        panel->setProperty("deviceKind", static_cast<int>(DeviceKind::MousePad));
        panel->setProperty("modeListWired", true);
        panel->setProperty("modeVisible", visible);
        panel->setProperty("modeNames", names);
    }
}

void CCorvaneMousePadDevice::RefreshPanel() {
    // A call from another thread is requeued onto this object's thread and returns at once; the
    // work is done there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this] { RefreshPanel(); }, Qt::QueuedConnection);
        return;
    }
    LoadDefaultData();
    ShowLightOnPanel();
}

void CCorvaneMousePadDevice::ShowLightOnPanel() {
    ShowLightRecordOnPanel(data::ToLightWords(m_lightInfo));
}

void CCorvaneMousePadDevice::LoadDefaultData() {
    // Reloads the defaults from the user folder and the default data folder for the current light
    // type, so mode names and values follow a change of light type.
    keyboard::LoadKeyboardDefaultData(m_defaults, UserFolderPath(),
                                      std::filesystem::path(DefaultDataFolder().toStdString()),
                                      GetLightType(), kLightingFileBase);
    m_defaults.macroNames.clear(); // the pad plays no macros
    QStringList modes;
    for (const std::string& name : m_defaults.modeNames)
        modes << QString::fromStdString(name);
    // List 0 of the default lists holds the mode names in the same order as modeValues, which
    // ModeValueOf indexes.
    DefaultList(0) = modes;
}

// Maps a mode position in the panel's list to the byte the pad takes. With modeValues {0, 3, 5},
// position 1 gives 3; position 4 (past the end) or an entry outside 0..255 gives the position back
// unchanged.
std::uint8_t CCorvaneMousePadDevice::ModeValueOf(std::uint8_t position) const {
    const std::vector<int>& values = m_defaults.modeValues;
    if (position >= values.size() || values[position] < 0 || values[position] > 255)
        return position;
    return static_cast<std::uint8_t>(values[position]);
}

// Inverse of ModeValueOf: with modeValues {0, 3, 5}, value 5 gives position 2, and value 9
// (absent) comes back as 9. A value listed twice yields its first position.
std::uint8_t CCorvaneMousePadDevice::ModePositionOf(std::uint8_t value) const {
    const std::vector<int>& values = m_defaults.modeValues;
    const auto found = std::find(values.begin(), values.end(), int{value});
    return found == values.end() ? value : static_cast<std::uint8_t>(found - values.begin());
}

// --- profile -----------------------------------------------------------------------------

void CCorvaneMousePadDevice::SetProfilePaths() {
    // An empty or unusable name falls back to kFallbackProfileName.
    m_profileName = ResolveProfileName(m_profileName, QString::fromLatin1(kFallbackProfileName));
    m_profile->SetDefaultPath(DefaultProfilePath().toStdString());
    const std::filesystem::path folder = UserFolderPath();
    // Without a user folder, the profile and light config paths keep whatever they held before.
    if (folder.empty())
        return;
    m_profile->SetProfilePath(folder / (m_profileName.toStdString() + ".Json"));
    m_profile->SetLightConfigPath(folder / (std::string(kLightingFileBase) + ".config"));
}

void CCorvaneMousePadDevice::SaveProfile() {
    // A failed save is only logged; the in-memory profile stays as it is.
    if (!m_profile->Save())
        qCWarning(lcVpcDevices, "mouse pad profile not saved: %s",
                  m_profile->GetProfilePath().c_str());
}

void CCorvaneMousePadDevice::LoadProfile() {
    SetProfilePaths();
    // Loads the profile itself, then the separate lighting config, and only then applies both.
    m_profile->Load(m_profile->GetProfilePath());
    m_profile->LoadLightConfig(m_profile->GetLightConfigPath());
    ApplyLightSettings();
}

void CCorvaneMousePadDevice::ReloadProfile() {
    SetProfilePaths();
    // Reads the default profile in place of the user's one, applies it, saves it and repaints the
    // panel.
    m_profile->Load(m_profile->GetDefaultPath());
    ApplyLightSettings();
    SaveProfile();
    RefreshPanel();
}

void CCorvaneMousePadDevice::SwitchProfile(const QString& profileId) {
    // An id that fails IsSafeFileId is ignored, and the current profile stays.
    if (!data::IsSafeFileId(profileId.toStdString()))
        return;
    m_profileName = profileId;
    LoadProfile();
    RefreshPanel();
    // Writes the mirror, which now carries the new profile's lighting, to onboard slot 0; the
    // arguments after the slot are ignored.
    WriteOnboardProfile(0, 0, 1, 0, 0);
}

void CCorvaneMousePadDevice::ReloadResetProfile() {
    // Re-runs the switch on the current name, so the profile is read from disk again and rewritten
    // to the pad.
    SwitchProfile(m_profileName);
}

void CCorvaneMousePadDevice::SetLightType(int value) {
    CCorvaneUSBDevice::SetLightType(value);
    // A new light type starts again at record 0 of the profile.
    m_profile->SetRecordIndex(0);
    m_profile->SetLightType(value);
}

void CCorvaneMousePadDevice::SetLightInfo(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                                          std::uint32_t w3) {
    // The profile keeps the values exactly as decoded; only the copy in m_lightInfo is clamped.
    const data::LightInfo info = data::FromLightWords({w0, w1, w2, w3});
    m_profile->SetLightInfo(info);
    TakeLighting(info);
}

// --- lighting ----------------------------------------------------------------------------

void CCorvaneMousePadDevice::TakeLighting(const data::LightInfo& info) {
    m_lightInfo = info;
    // Brightness and speed are clamped here, so the mirror and the engine never get an
    // out-of-range level.
    m_lightInfo.light = lighting::ClampLevel(info.light);
    m_lightInfo.speed = lighting::ClampLevel(info.speed);
    // the record the pad gets: the lighting of the profile, the rest as the pad last said
    m_mirror[1] = m_lightInfo.selectItem;
    m_mirror[2] = m_lightInfo.light;
    m_mirror[3] = m_lightInfo.speed;
    m_mirror[4] = m_lightInfo.fx;
    m_mirror[5] = m_lightInfo.multiColor;
    m_mirror[6] = m_lightInfo.red;
    m_mirror[7] = m_lightInfo.green;
    m_mirror[8] = m_lightInfo.blue;
    m_engine.SetRecord(ToRecord(m_lightInfo));
    // Prompts the light thread to send the changed record without waiting for its usual pace.
    HurryLightFrames();
}

// The record must be set before the sequence and overlays that run on top of it.
void CCorvaneMousePadDevice::ApplyLightSettings() {
    TakeLighting(m_profile->GetLightInfo());
    const std::vector<lighting::EffectFrame> sequence =
        EngineSequence(m_profile->GetEffectFrames());
    m_engine.SetSequence(sequence);
    m_engine.SetOverlays(EngineOverlays(m_profile->GetLightList()));
}

bool CCorvaneMousePadDevice::LightFramesSettled() const {
    // Settled only when the engine is still and the last frame sent carries the engine's current
    // version; a change made after that send leaves this false, so another frame is sent.
    return m_engine.IsStill() && m_engine.FrameVersion() == m_shownFrameVersion.load();
}

void CCorvaneMousePadDevice::SendLightFrame() {
    UpdateLightThreadGates();
    // The version is stored before the send, so a frame the engine makes during the send counts as
    // not shown.
    m_shownFrameVersion.store(m_engine.FrameVersion());
    CCorvaneUSBDevice::SendLightFrame();
}

// --- device ------------------------------------------------------------------------------

bool CCorvaneMousePadDevice::ReadOnboardProfile() {
    SetSynchronised(false);
    if (!Channel().IsEnabled())
        return false;
    // ModePositionOf needs the mode values, so they are loaded if still empty.
    if (m_defaults.modeValues.empty())
        LoadDefaultData();
    std::uint8_t slot = 0;
    std::array<std::uint8_t, kRecordSize> record{};
    // Byte 0 of parameter memory names the active slot; the record is then read at slot ×
    // kRecordSize. If either read fails, m_mirror is left untouched.
    if (Channel().ReadParamMemory(&slot, 1, 0) != CCommandChannel::kOk ||
        Channel().ReadParamMemory(record.data(), record.size(),
                                  static_cast<std::uint32_t>(slot) * kRecordSize) !=
            CCommandChannel::kOk) {
        qCWarning(lcVpcDevices, "mouse pad: onboard record not read");
        return false;
    }
    // Byte 0 of the mirror keeps the slot number; WriteOnboardProfile later writes it back as byte
    // 0 of the record.
    record[0] = slot;
    std::copy_n(record.begin(), kMirrorSize, m_mirror.begin());
    m_mirror[1] = ModePositionOf(record[1]);
    // Speed is inverted and capped at 4: a pad speed of 1 becomes 3, and anything from 4 up
    // becomes 0; WriteOnboardProfile applies the same formula in reverse.
    m_mirror[3] = static_cast<std::uint8_t>(4 - std::min<int>(record[3], 4));
    // the preview shows what the pad runs now; the profile's record stays as it is
    DeviceLightRecord shown;
    shown.mode = m_mirror[1];
    shown.brightness = lighting::ClampLevel(m_mirror[2]);
    shown.speed = lighting::ClampLevel(m_mirror[3]);
    shown.direction = m_mirror[4];
    shown.multiColor = m_mirror[5];
    shown.red = m_mirror[6];
    shown.green = m_mirror[7];
    shown.blue = m_mirror[8];
    m_engine.SetRecord(shown);
    HurryLightFrames();
    return true;
}

void CCorvaneMousePadDevice::OnDeviceArrived() {
    if (Channel().IsEnabled()) {
        // The info block is read inside an open command session; a failed session or read only
        // skips SetInfoBlock.
        const keyboard::CommandSession session(Channel());
        std::array<std::uint8_t, kInfoBlockSize> info{};
        if (session.IsOpen() && Channel().ReadInfoBlock(info.data()) == CCommandChannel::kOk)
            SetInfoBlock(info.data(), info.size());
    }
    // the pad's own record first: what the program writes later keeps its other bytes
    ReadOnboardProfile();
    // LoadProfile then overwrites mirror bytes 1 to 8 and the engine record with the profile's
    // lighting, keeping the other bytes that were read from the pad.
    LoadProfile();
    RefreshPanel();
    // The light thread starts only after the record, profile and panel are in place.
    StartLightThread(m_engine);
}

void CCorvaneMousePadDevice::OnDeviceSync() {
    ReadOnboardProfile();
    if (WindowImplBase* owner = OwnerWindow())
        owner->PostMessage(kUmPadSynchronised, m_mirror[0], 0);
}

void CCorvaneMousePadDevice::OnNotificationUsage(ConnectionLink, std::uint16_t usage) {
    if (QThread::currentThread() != thread()) {
        // The requeued call passes ConnectionLink::Cable, whatever link the original call came on.
        QMetaObject::invokeMethod(
            this, [this, usage] { OnNotificationUsage(ConnectionLink::Cable, usage); },
            Qt::QueuedConnection);
        return;
    }
    // The last usage is recorded even when it is not the sync code.
    m_lastSyncCode.store(usage);
    qCDebug(lcVpcDevices, "接收到自动添加设备的同步信息要求  TEST");
    if (usage != kSyncReread)
        return;
    qCDebug(lcVpcDevices, "接收到自动添加设备的同步信息要求");
    if (CDeviceOptionUI* entry = DeviceEntry())
        entry->StartDeviceTimer(CDeviceOptionUI::kTimerDeviceSync, kSyncTimerMs);
}

int CCorvaneMousePadDevice::WriteOnboardProfile(int slot, int, int, int, int) {
    // Slots outside 0..255 or a disabled channel write nothing and return 0.
    if (slot < 0 || slot > 255 || !Channel().IsEnabled())
        return 0;
    std::array<std::uint8_t, kRecordSize> record{};
    std::copy(m_mirror.begin(), m_mirror.end(), record.begin());
    // The mode position and the program's speed are turned back into the pad's values, so a mirror
    // speed of 3 is written as 1.
    record[1] = ModeValueOf(m_mirror[1]);
    record[3] = static_cast<std::uint8_t>(4 - std::min<int>(m_mirror[3], 4));
    const keyboard::CommandSession session(Channel());
    if (!session.IsOpen())
        return 0;
    // Only the first kMirrorSize bytes are written, at the same slot × kRecordSize offset that
    // ReadOnboardProfile reads from; returns 1 when the channel reports kOk.
    return Channel().WriteParamMemory(record.data(), kMirrorSize,
                                      static_cast<std::uint32_t>(slot) * kRecordSize) ==
                   CCommandChannel::kOk
               ? 1
               : 0;
}

} // namespace vpc::devices
