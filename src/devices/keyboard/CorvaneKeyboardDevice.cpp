/*
 * Runs a Corvane keyboard on top of the shared USB device class. It keeps one model (profile, key
 * list, system stages, light record, custom colours) and mirrors it in three directions: into page
 * widgets as properties, into the lighting engine, and into the keypad's memory through m_memory
 * and the command channel. OnDeviceArrived sets the order the rest relies on: read the device
 * configuration, load the profile, read the active onboard record over it, refresh the panel, then
 * start the light thread. Calls that touch widgets from other threads are re-queued onto the
 * object's own thread. The light thread feeds frames back through SendLightFrame to the preview
 * and, in live modes, to LiveSender.
 */
#include "CorvaneKeyboardDevice.h"

#include "KeyNames.h"
#include "MacroImage.h"
#include "MacroStore.h"

#include "CommandSession.h"
#include "CustomColourBank.h"
#include "DeviceLog.h"
#include "KeyTableImage.h"
#include "KeyboardTables.h"
#include "MacroDownload.h"

#include "ControlUI.h"
#include "JsonAccess.h"
#include "JsonFile.h"
#include "SkinResources.h"
#include "lighting/LiveFrame.h"

#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <span>

namespace vpc::devices {

using hid::CCommandChannel;
using namespace keyboard;

namespace {

// ShowRepeatDelay labels option n as n*250+250 ms, so options 0 to 3 read 250, 500, 750 and 1000
// ms.
constexpr int kRepeatDelayOptions = 4;
// Options outside 0..3 are shown as option 0 by ShowPollingRate but refused by ChangePollingRate.
constexpr int kPollingRateOptions = 4;
// WriteCustomGroup sleeps this long after a failed colour-bank write, blocking whichever thread
// called it.
constexpr unsigned long kFailedColourWritePauseMs = 200;

// Brightness and speed pass through ClampLevel, so the engine gets levels in range even when the
// stored record holds one that is not; multiColor becomes true for any nonzero value.
lighting::LightSettings ToEngineSettings(const data::LightInfo& info) {
    lighting::LightSettings s;
    s.mode = info.selectItem;
    s.brightness = lighting::ClampLevel(info.light);
    s.speed = lighting::ClampLevel(info.speed);
    s.direction = info.fx;
    s.multiColor = info.multiColor != 0;
    s.color = {info.red, info.green, info.blue};
    s.zzccLedMode = info.zzccLedMode;
    s.customGroup = info.customGroup;
    return s;
}

// The seven-colour and colour-type flags are reduced to booleans; the colours are copied as given.
lighting::AudioLightSettings ToEngineAudio(const data::AudioLightInfo& a) {
    lighting::AudioLightSettings s;
    s.audioMode = a.audioMode;
    s.background = {a.bkColorR, a.bkColorG, a.bkColorB};
    s.foreground = {a.fgColorR, a.fgColorG, a.fgColorB};
    s.sevenColor = a.sevenColorFlags != 0;
    s.colorType = a.colorTypeFlags != 0;
    return s;
}

// Index 0 is the least significant byte: ByteOf(0x11223344, 1) is 0x33, and index 3 gives 0x11.
std::uint8_t ByteOf(std::uint32_t word, int index) {
    return static_cast<std::uint8_t>(word >> (8 * index));
}

} // namespace

// m_memory is built on the connection's channel, so its reads and writes use the same link as the
// connection.
CCorvaneKeyboardDevice::CCorvaneKeyboardDevice(QWidget* parent)
    : CCorvaneUSBDevice(parent), m_memory(m_connection.Channel()) {
    // The key list is padded from an empty list, so m_keys has its full length before any profile
    // is loaded. Every new engine frame calls OnLightColoursChanged.
    setProperty("controlClass", QString::fromLatin1(kClassName));
    m_connection.SetKind(DeviceKind::Keyboard);
    m_keys = PadKeyList({});
    m_engine.SetFrameListener([this] { OnLightColoursChanged(); });
}

// The workers stop first, and only then is the frame listener cleared, so that the engine no
// longer calls into this object.
CCorvaneKeyboardDevice::~CCorvaneKeyboardDevice() {
    StopWorkers();
    m_engine.SetFrameListener({});
}

// The light thread goes first, because the frames it sends reach the live sender. The base workers
// go last.
void CCorvaneKeyboardDevice::StopWorkers() {
    StopLightThread("KB灯光线程设定退出");
    m_liveSender.reset();
    CCorvaneUSBDevice::StopWorkers();
}

// Turns the Qt folder string returned by DefaultDataFolder into a filesystem path.
std::filesystem::path CCorvaneKeyboardDevice::DefaultFolderPath() const {
    return std::filesystem::path(DefaultDataFolder().toStdString());
}

// --- panel -------------------------------------------------------------------------------

void CCorvaneKeyboardDevice::Init() {
    // Panel setup is all in InitPanel.
    InitPanel();
}

// Without a page layout only the base buttons are set up: no profile list, macro folder or mode
// list is attached. The profile panel gets the kind, the folders and the default profile path, and
// is then joined by signal names; UniqueConnection keeps a repeated InitPanel from connecting the
// same signal twice.
void CCorvaneKeyboardDevice::InitPanel() {
    CCorvaneUSBDevice::Init(); // key and light buttons of the key-light area
    if (PageLayoutName().isEmpty())
        return;
    if (QWidget* profiles = FindPageControl(QStringLiteral("DeviceProfileItem"))) {
        profiles->setProperty("deviceKind", static_cast<int>(DeviceKind::Keyboard));
        profiles->setProperty("deviceFolder", UserDataFolder());
        profiles->setProperty("defaultProfilePath", DefaultProfilePath());
        // the panel lives in a library above the devices: its signals are joined by name
        connect(profiles, SIGNAL(profileSwitchRequested(QString)), this,
                SLOT(SwitchProfile(QString)), Qt::UniqueConnection);
        connect(profiles, SIGNAL(resetProfileReloadRequested()), this, SLOT(ReloadResetProfile()),
                Qt::UniqueConnection);
        connect(profiles, SIGNAL(functionPageRequested(int)), this, SLOT(ShowFunctionPage(int)),
                Qt::UniqueConnection);
    }
    LoadDefaultData();
    // The mode list is built for a cable link whenever the connection is not on the receiver.
    RefreshLightModeList(!m_connection.IsOnReceiver());
    if (QWidget* macros = FindPageControl(QStringLiteral("MacroControlItem")))
        macros->setProperty("macroFolder", UserDataFolder());
    SetUpKeyEditor(static_cast<int>(DeviceKind::Keyboard), m_defaults.macroNames);
}

// Builds parallel name and visibility lists. modeVisible is read at the same index as modeNames,
// so it must be at least as long. A missing light panel stops here, after the defaults were
// reloaded.
void CCorvaneKeyboardDevice::RefreshLightModeList(bool wired) {
    LoadDefaultData();
    QWidget* panel = LightPanel();
    if (!panel)
        return;
    QStringList names;
    QVariantList visible;
    for (std::size_t i = 0; i < m_defaults.modeNames.size(); ++i) {
        names << QString::fromStdString(m_defaults.modeNames[i]);
        visible << (m_defaults.modeVisible[i] != 0);
    }
    panel->setProperty("deviceKind", static_cast<int>(DeviceKind::Keyboard));
    // on the receiver the panel leaves out the modes that stream frames
    panel->setProperty("modeListWired", wired);
    panel->setProperty("modeNames", names);
    panel->setProperty("modeVisible", visible);
}

// Default mode, macro, area and custom-light names come from the user folder, the default folder,
// the light type and the lighting file base. They are handed to the base lists and the key editor,
// so captions and menus use the same names.
void CCorvaneKeyboardDevice::LoadDefaultData() {
    LoadKeyboardDefaultData(m_defaults, UserFolderPath(), DefaultFolderPath(), GetLightType(),
                            kLightingFileBase);
    SetDefaultLists(m_defaults.modeNames, m_defaults.macroNames, m_defaults.areaNames,
                    m_defaults.customLightNames);
    SetUpKeyEditor(static_cast<int>(DeviceKind::Keyboard), m_defaults.macroNames);
}

void CCorvaneKeyboardDevice::ShowLightInfoOnPanel() {
    // the whole record, also the values the panel was handed last time: the user may have
    // changed the panel since, and the preset colour mode is part of it
    ShowLightRecordOnPanel(data::ToLightWords(m_lightInfo));
}

// Called off the UI thread, the refresh is queued and this call returns before it runs.
void CCorvaneKeyboardDevice::RefreshPanel() {
    if (QThread::currentThread() != thread()) {
        // widgets belong to the UI thread: run it there
        QMetaObject::invokeMethod(
            this, [this] { RefreshPanel(); }, Qt::QueuedConnection);
        return;
    }
    LoadDefaultData();
    UpdateKeyCaptions();
    if (QWidget* panel = LightPanel()) {
        panel->setProperty("lightMode", m_lightInfo.selectItem);
        panel->setProperty("lightBrightness", m_lightInfo.light);
        panel->setProperty("lightSpeed", m_lightInfo.speed);
        panel->setProperty("lightDirection", m_lightInfo.fx);
        panel->setProperty("lightMultiColor", m_lightInfo.multiColor);
        // The colour is packed as 0xRRGGBB: red 0x12, green 0x34, blue 0x56 give 0x123456.
        panel->setProperty("lightColor", (std::uint32_t{m_lightInfo.red} << 16) |
                                             (std::uint32_t{m_lightInfo.green} << 8) |
                                             m_lightInfo.blue);
        panel->setProperty("customGroup", m_lightInfo.customGroup);
    }
    {
        // the music settings as the three words the lighting panel shows
        const data::AudioLightInfo a = m_profile.GetAudioLightInfo();
        // b0 is the lowest byte. Mode 2 with background red 0xFF, green 0, blue 0 gives
        // 0x0000FF02. The base version is called by name, so the override that writes the profile
        // is not run and the profile is not written back.
        const auto word = [](std::uint32_t b0, std::uint32_t b1, std::uint32_t b2,
                             std::uint32_t b3) { return b0 | b1 << 8 | b2 << 16 | b3 << 24; };
        CCorvaneUSBDevice::SetAudioLightInfo(
            static_cast<int>(word(a.audioMode, a.bkColorR, a.bkColorG, a.bkColorB)),
            static_cast<int>(word(a.fgColorR, a.fgColorG, a.fgColorB, a.sevenColorFlags ? 1 : 0)),
            a.colorTypeFlags ? 1 : 0);
    }
    ShowLightInfoOnPanel();
    ShowWinLock(m_system.winFlag != 0);
    ShowWFlag(m_system.wFlag != 0);
    ShowKey6Flag(m_system.key6Flag != 0);
    ShowRepeatRate(m_system.repeat);
    ShowRepeatDelay(m_system.repeatDelay);
    // The repeat-rate input is emptied before its placeholder is set, so the hint shows.
    ClearRepeatInput();
    SetRepeatInputTip();
    ShowPollingRate(m_system.pollingRate);
    // Sent last, once every control shows the model.
    emit panelRefreshed();
}

// Only keys present both in m_keys and in the UI key range are visited, and codes[i] is read at
// the same index. A caption uses its literal text or, if that is empty, its text ids translated
// and joined with '+'. A button is marked as reassigned when its own name differs from the
// caption, ignoring case, so a key showing its own name stays unmarked.
void CCorvaneKeyboardDevice::UpdateKeyCaptions() {
    const CSkinResources& skin = CSkinResources::Instance();
    const auto& codes = KeyCodeTable();
    for (std::size_t i = 0; i < m_keys.size() && i < kUiKeyCount; ++i) {
        QWidget* button = KeyButton(static_cast<int>(i));
        if (!button)
            continue;
        const std::optional<data::KeyCaption> caption =
            data::MakeKeyCaption(m_keys[i].current.assignment, m_defaults.macroNames);
        if (!caption)
            continue; // the key keeps the caption it has
        QString text = QString::fromStdString(caption->literal);
        if (caption->literal.empty()) {
            QStringList parts;
            for (const std::string& id : caption->textIds)
                parts << skin.Translate(QString::fromStdString(id));
            text = parts.join(QLatin1Char('+'));
        }
        const std::string ownId = data::OwnKeyName(codes[i]);
        const QString own =
            ownId.empty() ? QString() : skin.Translate(QString::fromStdString(ownId));
        button->setProperty("toolTitle", own);
        button->setProperty("keySetMarker", own.compare(text, Qt::CaseInsensitive) != 0);
        button->setToolTip(own + skin.Translate(QStringLiteral("Key_Set")) + text);
        CControlUI(button).SetText(text);
    }
}

// Type 1 enables the Fn key button and type 2 disables it; any other type leaves the button as it
// is.
void CCorvaneKeyboardDevice::SetFunctionPage(int type) {
    CCorvaneUSBDevice::SetFunctionPage(type);
    if (QWidget* fn = KeyButton(kFnKeySlot)) {
        if (type == 1)
            fn->setEnabled(true);
        else if (type == 2)
            fn->setEnabled(false);
    }
}

// The index must fit both the UI key range and m_keys, so the editor never opens a missing entry.
void CCorvaneKeyboardDevice::SelectKey(int index) {
    if (index < 0 || index >= static_cast<int>(kUiKeyCount) ||
        index >= static_cast<int>(m_keys.size()))
        return;
    CCorvaneUSBDevice::SelectKey(index);
    OpenKeyEditor(m_keys[static_cast<std::size_t>(index)]);
}

// --- system settings controls ------------------------------------------------------------

void CCorvaneKeyboardDevice::SelectOption(const QString& name, bool selected) {
    if (QWidget* control = FindPageControl(name))
        CControlUI(control).Selected(selected, false);
}

// A missing control counts as not selected.
bool CCorvaneKeyboardDevice::IsOptionSelected(const QString& name) const {
    QWidget* control = FindPageControl(name);
    return control && CControlUI(control).IsSelected();
}

// Works like a radio group: exactly one of the four options ends up selected, with option 0
// standing in for a bad value.
void CCorvaneKeyboardDevice::ShowPollingRate(int option) {
    if (option < 0 || option >= kPollingRateOptions)
        option = 0;
    for (int n = 0; n < kPollingRateOptions; ++n)
        SelectOption(QStringLiteral("polling_rate_option_%1").arg(n), n == option);
}

void CCorvaneKeyboardDevice::ShowWinLock(bool on) {
    SelectOption(QStringLiteral("winlockflag_option"), on);
}
bool CCorvaneKeyboardDevice::IsWinLockOn() const {
    return IsOptionSelected(QStringLiteral("winlockflag_option"));
}
void CCorvaneKeyboardDevice::ShowWFlag(bool on) {
    SelectOption(QStringLiteral("wflag_option"), on);
}
bool CCorvaneKeyboardDevice::IsWFlagOn() const {
    return IsOptionSelected(QStringLiteral("wflag_option"));
}
void CCorvaneKeyboardDevice::ShowKey6Flag(bool on) {
    SelectOption(QStringLiteral("6flag_option"), on);
}
bool CCorvaneKeyboardDevice::IsKey6FlagOn() const {
    return IsOptionSelected(QStringLiteral("6flag_option"));
}

void CCorvaneKeyboardDevice::ShowRepeatRate(int value) {
    if (QWidget* slider = FindPageControl(QStringLiteral("repeat_rate_slider")))
        CControlUI(slider).SetValue(value);
}

// Falls back to the stored rate when the slider is not on the page.
int CCorvaneKeyboardDevice::GetRepeatRate() const {
    QWidget* slider = FindPageControl(QStringLiteral("repeat_rate_slider"));
    return slider ? CControlUI(slider).GetValue() : m_system.repeat;
}

// The label is rebuilt each time: option 2 reads the translated prefix followed by 750ms.
void CCorvaneKeyboardDevice::ShowRepeatDelay(int option) {
    if (option < 0 || option >= kRepeatDelayOptions)
        option = 0;
    for (int n = 0; n < kRepeatDelayOptions; ++n)
        SelectOption(QStringLiteral("repeat_delay_check_%1").arg(n), n == option);
    if (QWidget* label = FindPageControl(QStringLiteral("repeat_delay_time_label1"))) {
        const QString text =
            CSkinResources::Instance().Translate(QStringLiteral("Repeat_Delay_Time"));
        CControlUI(label).SetText(text + QString::number(option * 250 + 250) +
                                  QStringLiteral("ms"));
    }
}

// The words go through SetSystemSettings, which rebuilds m_system from them and stores them in the
// profile, and the profile is then saved to disk. Only writeDevice sends an onboard record.
// Polling rate and the flags pass true; repeat rate and repeat delay only save the profile.
void CCorvaneKeyboardDevice::StoreSystemSettings(bool writeDevice) {
    const data::SystemStageWords words = m_system.ToWords();
    SetSystemSettings(words[0], words[1], words[2]);
    SaveProfile();
    if (writeDevice)
        WriteOnboardProfile(0, 0, 0, 0, 0);
}

// An out-of-range option is dropped without changing anything.
void CCorvaneKeyboardDevice::ChangePollingRate(int option) {
    if (option < 0 || option >= kPollingRateOptions)
        return;
    m_system.pollingRate = static_cast<std::uint16_t>(option);
    StoreSystemSettings(true);
}

// Each flag is stored as 1 or 0, and the change is always written to the device.
void CCorvaneKeyboardDevice::ChangeSystemFlag(SystemFlag flag, bool on) {
    const std::uint16_t value = on ? 1 : 0;
    switch (flag) {
    case SystemFlag::WinLock:
        m_system.winFlag = value;
        break;
    case SystemFlag::W:
        m_system.wFlag = value;
        break;
    case SystemFlag::Key6:
        m_system.key6Flag = value;
        break;
    }
    StoreSystemSettings(true);
}

void CCorvaneKeyboardDevice::ChangeRepeatRate(int value) {
    // The value is clamped to 16 bits: 70000 is stored as 65535 and -5 as 0.
    m_system.repeat = static_cast<std::uint16_t>(std::clamp(value, 0, 0xFFFF));
    StoreSystemSettings(false);
}

void CCorvaneKeyboardDevice::ChangeRepeatDelay(int option) {
    if (option < 0 || option >= kRepeatDelayOptions)
        return;
    m_system.repeatDelay = static_cast<std::uint16_t>(option);
    ShowRepeatDelay(option); // the label says the new delay
    StoreSystemSettings(false);
}

void CCorvaneKeyboardDevice::ClearRepeatInput() {
    if (QWidget* input = FindPageControl(QStringLiteral("repeat_input_richedit")))
        CControlUI(input).SetText(QString());
}

void CCorvaneKeyboardDevice::SetRepeatInputTip() {
    if (QWidget* input = FindPageControl(QStringLiteral("repeat_input_richedit")))
        input->setProperty("placeholderText", CSkinResources::Instance().Translate(
                                                  QStringLiteral("Repeat_input_text")));
}

// --- profile -----------------------------------------------------------------------------

void CCorvaneKeyboardDevice::SetProfilePaths() {
    // The profile name falls back to kFallbackProfileName when ResolveProfileName finds none. The
    // default path is set even without a user folder; the profile and light-config paths are only
    // set when there is one, so otherwise the old paths stay.
    m_profileName = ResolveProfileName(m_profileName, QString::fromLatin1(kFallbackProfileName));
    m_profile.SetDefaultPath(DefaultProfilePath().toStdString());
    const std::filesystem::path folder = UserFolderPath();
    if (folder.empty())
        return;
    // For the name Game this is <folder>/Game.Json; the light config is the lighting file base
    // plus .config in the same folder.
    m_profile.SetProfilePath(folder / (m_profileName.toStdString() + ".Json"));
    m_profile.SetLightConfigPath(folder / (std::string(kLightingFileBase) + ".config"));
}

// A failed save is only logged; the in-memory profile stays as it is.
void CCorvaneKeyboardDevice::SaveProfile() {
    if (!m_profile.Save())
        qCWarning(lcVpcDevices, "keyboard profile not saved: %s",
                  m_profile.GetProfilePath().c_str());
}

void CCorvaneKeyboardDevice::LoadProfile() {
    // a macro removal cut short is finished first, so the keys below are its outcome
    if (const std::filesystem::path folder = UserFolderPath(); !folder.empty())
        data::CMacroStore(folder).Recover();
    // The paths must be set before the loads below, which read from them.
    SetProfilePaths();
    m_profile.Load(m_profile.GetProfilePath());
    m_profile.LoadLightConfig(m_profile.GetLightConfigPath());
    // Padding keeps m_keys at full length even when the file lists fewer keys.
    m_keys = PadKeyList(m_profile.GetKeyList());
    ApplyLightSettings();
    ShowLightInfoOnPanel();
    // The system stages come last, after the light record has been applied and shown.
    m_system = data::KeyboardSystemStages::FromWords(m_profile.GetSystemStages());
}

// Profile ids that IsSafeFileId rejects are ignored, and nothing changes. The name is set before
// LoadProfile so that SetProfilePaths builds the paths from it. Macros and keys are only written
// after the onboard record has been written.
void CCorvaneKeyboardDevice::SwitchProfile(const QString& profileId) {
    if (!data::IsSafeFileId(profileId.toStdString()))
        return;
    m_profileName = profileId;
    LoadProfile();
    ValidateMacroKeys();
    RefreshPanel();
    if (!CanWrite())
        return; // the profile is shown; the keypad gets it at its next good connection
    if (WriteOnboardProfile(0, 0, 1, 0, 0) != CCommandChannel::kOk) {
        emit userMessage({QStringLiteral("message_profile_not_written")});
        return;
    }
    // keys on macros go to the keypad only with the macros they play
    for (const UserMessage& message : WriteMacrosAndKeys())
        emit userMessage(message);
}

// Only the first half count at or above kLongestMacroHalf counts: a half count of 130 that reaches
// the limit gives 2*130-254 = 6. Returns 0 when none does, and also after a download that did not
// run.
int CCorvaneKeyboardDevice::ExcessMacroActions() const {
    for (const int half : m_macroHalfCounts)
        if (half >= keyboard::kLongestMacroHalf)
            return 2 * half - 254;
    return 0;
}

// Reloads the current profile by name, so it also goes through the device write.
void CCorvaneKeyboardDevice::ReloadResetProfile() {
    SwitchProfile(m_profileName);
}

// Loads the default profile into memory and saves it under the user's profile path, so the user
// file becomes the defaults. Unlike LoadProfile it recovers no macros and writes nothing to the
// device.
void CCorvaneKeyboardDevice::ReloadProfile() {
    SetProfilePaths();
    m_profile.Load(m_profile.GetDefaultPath());
    m_keys = PadKeyList(m_profile.GetKeyList());
    ApplyLightSettings();
    m_system = data::KeyboardSystemStages::FromWords(m_profile.GetSystemStages());
    SaveProfile();
    RefreshPanel();
}

// The record index goes back to 0 before the profile takes the new light type.
void CCorvaneKeyboardDevice::SetLightType(int value) {
    CCorvaneUSBDevice::SetLightType(value);
    m_profile.SetRecordIndex(0);
    m_profile.SetLightType(value);
}

void CCorvaneKeyboardDevice::SetLightInfo(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                                          std::uint32_t w3) {
    CCorvaneUSBDevice::SetLightInfo(w0, w1, w2, w3);
    // The four words are decoded with FromLightWords before being stored.
    m_profile.SetLightInfo(data::FromLightWords({w0, w1, w2, w3}));
}

DeviceLightRecord CCorvaneKeyboardDevice::CurrentLightRecord() const {
    // the words SetLightInfo reads: byte 11 the ZZCC mode, bytes 12-13 the group words
    const data::LightWords words = data::ToLightWords(m_lightInfo);
    return DeviceLightRecord::FromWords(words[0], words[1], words[2], words[3]);
}

void CCorvaneKeyboardDevice::SetAudioLightInfo(int mode, int foreground, int background) {
    CCorvaneUSBDevice::SetAudioLightInfo(mode, foreground, background);
    // the three words of the music settings: variant and background colour; foreground
    // colour and the seven-colour flag; the colour-type flag
    const auto w0 = static_cast<std::uint32_t>(mode);
    const auto w1 = static_cast<std::uint32_t>(foreground);
    data::AudioLightInfo audio;
    // For w0 = 0x0000FF02 this gives mode 2 and background red 0xFF, green 0, blue 0.
    audio.audioMode = ByteOf(w0, 0);
    audio.bkColorR = ByteOf(w0, 1);
    audio.bkColorG = ByteOf(w0, 2);
    audio.bkColorB = ByteOf(w0, 3);
    audio.fgColorR = ByteOf(w1, 0);
    audio.fgColorG = ByteOf(w1, 1);
    audio.fgColorB = ByteOf(w1, 2);
    audio.sevenColorFlags = ByteOf(w1, 3) != 0;
    audio.colorTypeFlags = background != 0;
    m_profile.SetAudioLightInfo(audio);
}

// The key is the one SelectedKey returns; without a valid selection nothing is stored. Both slots
// are overwritten with the key's position, so a stored entry always matches where it sits,
// whatever the words held.
void CCorvaneKeyboardDevice::SetKeyAssignment(std::uint32_t w0, std::uint32_t w1,
                                              std::uint32_t w2) {
    const int selected = SelectedKey();
    if (selected < 0 || selected >= static_cast<int>(m_keys.size()))
        return;
    data::KeyEntry entry = data::KeyEntry::FromWords(w0, w1, w2);
    entry.current.slot = static_cast<std::uint16_t>(selected);
    entry.defaults.slot = static_cast<std::uint16_t>(selected);
    m_keys[static_cast<std::size_t>(selected)] = entry;
    m_profile.SetKeyList(m_keys);
}

void CCorvaneKeyboardDevice::SetKeyList(const std::vector<data::KeyEntry>& list) {
    // Padded like the loaded list, so m_keys keeps its full length.
    m_keys = PadKeyList(list);
    m_profile.SetKeyList(m_keys);
}

void CCorvaneKeyboardDevice::SetSecondKeyList(const std::vector<data::KeyEntry>& list) {
    // Kept as given, without padding.
    m_secondKeys = list;
    m_profile.SetSecondKeyList(list);
}

void CCorvaneKeyboardDevice::SetSystemSettings(std::uint32_t w0, std::uint32_t w1,
                                               std::uint32_t w2) {
    // m_system is replaced as a whole, so any field not held in the words takes the value
    // FromWords gives it.
    m_system = data::KeyboardSystemStages::FromWords({w0, w1, w2});
    m_profile.SetSystemStages(w0, w1, w2);
}

// Defaults are reloaded first so that the macro count is current. When ResetStaleMacroKeys reports
// a change, the list is stored, the names are reloaded and the captions redrawn.
void CCorvaneKeyboardDevice::ValidateMacroKeys() {
    LoadDefaultData();
    const int macros = static_cast<int>(m_defaults.macroNames.size());
    if (ResetStaleMacroKeys(m_keys, macros)) {
        SetKeyList(m_keys);
        LoadDefaultData();
        UpdateKeyCaptions();
    }
}

std::vector<int> CCorvaneKeyboardDevice::GetUsedMacros() const {
    return UsedMacros(m_config.maps, m_keys, CountMacros(UserFolderPath()));
}

// --- lighting ----------------------------------------------------------------------------

void CCorvaneKeyboardDevice::TakeLightingState(const data::LightInfo& info) {
    // Brightness and speed are clamped as in ApplyLightSettings. The custom-colour mode loads its
    // colours, which also writes the group to the device. Live modes hurry the light frames so the
    // keypad follows at once.
    m_lightInfo = info;
    m_lightInfo.light = lighting::ClampLevel(info.light);
    m_lightInfo.speed = lighting::ClampLevel(info.speed);
    if (m_lightInfo.selectItem == kCustomColourMode)
        LoadCustomColors();
    m_engine.SetLightState(ToEngineSettings(m_lightInfo));
    if (lighting::IsLiveMode(m_lightInfo.selectItem))
        HurryLightFrames();
    NoteLightMode(m_lightInfo.selectItem);
}

void CCorvaneKeyboardDevice::ApplyLightSettings() {
    // Unlike TakeLightingState, this also hands the engine the music settings, overlays and effect
    // sequence, and it does not call NoteLightMode.
    data::LightInfo info = m_profile.GetLightInfo();
    info.light = lighting::ClampLevel(info.light);
    info.speed = lighting::ClampLevel(info.speed);
    m_lightInfo = info;
    m_audio = ToEngineAudio(m_profile.GetAudioLightInfo());
    if (m_lightInfo.selectItem == kCustomColourMode)
        LoadCustomColors();

    const std::vector<lighting::LightListEntry> overlays = EngineOverlays(m_profile.GetLightList());
    const std::vector<lighting::EffectFrame> sequence = EngineSequence(m_profile.GetEffectFrames());
    m_engine.ApplyLightSettings(ToEngineSettings(m_lightInfo), m_audio, overlays, sequence);
    if (lighting::IsLiveMode(m_lightInfo.selectItem))
        HurryLightFrames();
}

bool CCorvaneKeyboardDevice::LightFramesSettled() const {
    // Settled means the engine is still and the last frame sent carries the engine's current
    // version; m_shownFrameVersion is atomic and is read here.
    return m_engine.IsStill() && m_engine.FrameVersion() == m_shownFrameVersion.load();
}

bool CCorvaneKeyboardDevice::WantsLightFrames() const {
    // Frames are only wanted while lighting is controlled and either the preview is shown or the
    // mode is live.
    return IsLightControlled() &&
           (IsPreviewShown() || lighting::IsLiveMode(m_lightInfo.selectItem));
}

void CCorvaneKeyboardDevice::SetLedColor(int index, lighting::LedColor color) {
    m_engine.SetLedColor(index, color);
}

lighting::LedColor CCorvaneKeyboardDevice::GetLedColor(int index) const {
    return m_engine.GetLedColor(index);
}

void CCorvaneKeyboardDevice::SetAudioLevels(const int* levels, int count) {
    // Null or non-positive input is ignored, and values past kAudioBands are dropped.
    if (!levels || count <= 0)
        return;
    const auto n = static_cast<std::size_t>(std::min(count, lighting::kAudioBands));
    m_engine.SetAudioLevels(std::span<const std::int32_t>(levels, n));
}

void CCorvaneKeyboardDevice::SetScreenColors(const std::uint32_t* colours, int count) {
    if (!colours || count <= 0)
        return;
    // Capped at kScreenWords in the same way as the audio levels.
    const auto n = static_cast<std::size_t>(std::min(count, lighting::kScreenWords));
    m_engine.SetScreenColors(std::span<const std::uint32_t>(colours, n));
}

void CCorvaneKeyboardDevice::OnDeviceKeyEvent(int position, int action) {
    // Only actions 1 and 2 pass. The position is mapped through the key maps, and positions
    // without a key are dropped.
    if (action != 1 && action != 2)
        return;
    const std::uint8_t key = m_config.maps.KeyAtPosition(position);
    if (key == kNoEntry)
        return;
    OnKeyEvent(key, action);
}

void CCorvaneKeyboardDevice::OnKeyEvent(int key, int action) {
    m_engine.OnKeyEvent(key, action);
}

void CCorvaneKeyboardDevice::SendLightFrame() {
    const bool controlled = IsLightControlled();
    const bool live = lighting::IsLiveMode(m_lightInfo.selectItem);
    const bool previewShown = IsPreviewShown();
    // The gates are updated even when lighting is not controlled.
    UpdateLightThreadGates();
    if (!controlled)
        return;
    // the version is taken before the colours: a change after it counts as not shown
    m_shownFrameVersion.store(m_engine.FrameVersion());
    const lighting::LedColorBuffer colours = m_engine.Colors();
    if (previewShown)
        for (std::size_t i = 0; i < colours.size(); ++i)
            ShowLedPreview(static_cast<int>(i), colours[i]);
    // The preview gets every frame, but the keypad only gets frames in a live mode with write
    // access.
    if (!live || !CanWrite())
        return;
    const lighting::LightFrame frame = lighting::BuildLightFrame(colours, m_config.maps.led);
    // Only the first LiveFrameLength(keyCount) bytes of the frame are sent, so their number
    // follows the key count. The link kind is set on each frame because the connection may change.
    const std::size_t length = lighting::LiveFrameLength(m_config.keyCount);
    lighting::LiveFrameSender& sender = LiveSender();
    sender.SetLink(m_connection.IsOnReceiver() ? lighting::LinkKind::Receiver
                                               : lighting::LinkKind::Cable);
    sender.Submit(std::span<const std::uint8_t>(frame.data(), length));
}

lighting::LiveFrameSender& CCorvaneKeyboardDevice::LiveSender() {
    // Created on first use, by SendLightFrame or CheckWirelessLink. Its callback writes each frame
    // through the command channel.
    if (!m_liveSender) {
        m_liveSender = std::make_unique<lighting::LiveFrameSender>(
            [this](std::span<const std::uint8_t> bytes) {
                return Channel().WriteLightFrame(bytes.data(), bytes.size());
            });
    }
    return *m_liveSender;
}

// --- custom colours (mode 19) ------------------------------------------------------------

std::vector<data::CustomColor> CCorvaneKeyboardDevice::CustomLightsAsColours() const {
    // The LED brightness becomes the fourth field of each stored colour.
    std::vector<data::CustomColor> colours;
    colours.reserve(m_customLights.size());
    for (const lighting::LedColor& c : m_customLights)
        colours.push_back({c.red, c.green, c.blue, c.brightness});
    return colours;
}

void CCorvaneKeyboardDevice::SetCustomGroup(int group) {
    // Groups outside 0..kMaxCustomGroups-1 are ignored. The profile and panel take the new index,
    // but the colours are not reloaded here.
    if (group < 0 || group >= data::kMaxCustomGroups)
        return;
    m_panelGroup = group;
    m_profile.SetCustomGroupIndex(group);
    if (QWidget* panel = LightPanel())
        panel->setProperty("customGroup", group);
}

void CCorvaneKeyboardDevice::LoadCustomColors() {
    // Entries past the colours the profile returns become a default CustomColor, and alpha becomes
    // the LED brightness. The engine, the panel and the device then all get the same set.
    const int group = m_profile.GetCustomGroupIndex();
    const std::vector<data::CustomColor> colours =
        m_profile.GetCustomColors(group, static_cast<int>(kUiKeyCount));
    for (std::size_t i = 0; i < m_customLights.size(); ++i) {
        const data::CustomColor c = i < colours.size() ? colours[i] : data::CustomColor{};
        m_customLights[i] = {c.red, c.green, c.blue, c.alpha};
    }
    m_engine.SetCustomColors(m_customLights);
    m_panelGroup = group;
    if (QWidget* panel = LightPanel())
        panel->setProperty("customGroup", group);
    WriteCustomGroup();
}

void CCorvaneKeyboardDevice::WriteCustomGroup() {
    // Writes only in the custom-colour mode, with write access and a group below kMaxCustomGroups.
    // Colours are scaled by brightness. A failed write costs only the 200 ms pause; it is not
    // retried.
    if (m_lightInfo.selectItem != kCustomColourMode || !CanWrite())
        return;
    if (m_lightInfo.customGroup >= data::kMaxCustomGroups)
        return;
    const std::vector<std::uint8_t> bank = BuildColourBank(
        m_customLights, m_config.maps, m_config.keyCount, ColourScaling::ByBrightness);
    if (m_memory.WriteColourBank(bank, m_lightInfo.customGroup, kGroupWriteStride) !=
        CCommandChannel::kOk)
        QThread::msleep(kFailedColourWritePauseMs);
}

void CCorvaneKeyboardDevice::FillCustomColors(bool on) {
    // Fills with the current light colour, or with black when off; brightness is left as it is.
    // The profile is saved only when a panel group is known; -1 means none.
    for (lighting::LedColor& c : m_customLights) {
        c.red = on ? m_lightInfo.red : 0;
        c.green = on ? m_lightInfo.green : 0;
        c.blue = on ? m_lightInfo.blue : 0;
    }
    m_engine.SetCustomColors(m_customLights);
    WriteCustomGroup();
    if (m_panelGroup != -1) {
        m_profile.SetCustomColors(CustomLightsAsColours(), m_panelGroup);
        SaveProfile();
    }
}

void CCorvaneKeyboardDevice::SetCustomKeyColor(int light) {
    // Only in the custom-colour mode and within the UI key range. Unlike WriteCustomGroup, this
    // write uses no brightness scaling and the single-key stride, and its result is ignored.
    if (m_lightInfo.selectItem != kCustomColourMode || light < 0 ||
        light >= static_cast<int>(kUiKeyCount))
        return;
    lighting::LedColor& c = m_customLights[static_cast<std::size_t>(light)];
    c.red = m_lightInfo.red;
    c.green = m_lightInfo.green;
    c.blue = m_lightInfo.blue;
    m_engine.SetCustomColors(m_customLights);
    if (m_panelGroup == -1)
        return;
    m_profile.SetCustomColors(CustomLightsAsColours(), m_panelGroup);
    SaveProfile();
    if (!CanWrite() || m_lightInfo.customGroup >= data::kMaxCustomGroups)
        return;
    const std::vector<std::uint8_t> bank =
        BuildColourBank(m_customLights, m_config.maps, m_config.keyCount, ColourScaling::None);
    m_memory.WriteColourBank(bank, m_lightInfo.customGroup, kSingleKeyWriteStride);
}

// --- device ------------------------------------------------------------------------------

void CCorvaneKeyboardDevice::ReadDeviceConfig() {
    // The info block goes to the base even when the read fails. The warning shows info byte 5 as
    // the key count. On failure the key maps are not rebuilt.
    const ConfigReadStatus status = m_memory.ReadConfig(m_config);
    SetInfoBlock(m_config.info.data(), m_config.info.size());
    if (status != ConfigReadStatus::Ok) {
        qCWarning(lcVpcDevices,
                  "keyboard configuration not read (%s, key count %d): nothing is "
                  "written to the device until it reads",
                  ToString(status), int{m_config.info[5]});
        return;
    }
    AdoptKeyIdentity();
}

void CCorvaneKeyboardDevice::AdoptKeyIdentity() {
    // The key download writes the user's assignments over the device's codes, so after a
    // remap the codes the device reports no longer tell which key sits where.
    const int keyCount = m_config.keyCount;
    const KeyPositionMemo memo(UserFolderPath());
    const DeviceIdentity& product = Identity();
    // The remembered positions, the factory codes for this vendor and product, and the key table
    // read from the device are weighed together. The maps are rebuilt from the chosen codes.
    // Identities that came from the memo are marked remembered, so they are not saved again.
    m_keyIdentity = ChooseKeyIdentity(
        memo.Load(keyCount), FactoryKeyCodes(product.vendorId, product.productId, keyCount),
        std::span<const std::uint8_t>(m_config.keyTable), keyCount);
    m_config.maps = BuildKeyMaps(m_keyIdentity.codes, m_config.ledMap, keyCount);
    m_keyIdentityRemembered = m_keyIdentity.source == KeyIdentitySource::Remembered;
    if (!m_keyIdentity.trusted)
        qCWarning(lcVpcDevices,
                  "keyboard: the key table looks remapped and no key positions are known for "
                  "this device; keys are found by their codes");
    RememberKeyIdentity();
}

void CCorvaneKeyboardDevice::RememberKeyIdentity() {
    // Saves only once, only a trusted identity, and only with a valid configuration. A failed save
    // leaves the flag false, so a later call tries again.
    if (m_keyIdentityRemembered || !m_keyIdentity.trusted || !m_config.valid)
        return;
    const KeyPositionMemo memo(UserFolderPath());
    m_keyIdentityRemembered = memo.Save(m_keyIdentity.codes, m_config.keyCount);
    if (!m_keyIdentityRemembered)
        qCWarning(lcVpcDevices, "keyboard: key positions not saved to %s", memo.Path().c_str());
}

bool CCorvaneKeyboardDevice::ReadOnboardProfile() {
    // The device counts as not synchronised from the start; every early return leaves it so.
    SetSynchronised(false);
    if (!Channel().IsEnabled())
        return false;
    if (m_defaults.modeNames.empty())
        LoadDefaultData();
    // The active slot is read into a copy, so m_onboardIndex only changes once both reads succeed.
    std::uint8_t slot = m_onboardIndex;
    if (m_memory.ReadActiveSlot(slot) != CCommandChannel::kOk) {
        qCWarning(lcVpcDevices, "keyboard: active onboard slot not read");
        return false;
    }
    OnboardRecordBytes record{};
    if (m_memory.ReadOnboardRecord(slot, record) != CCommandChannel::kOk) {
        qCWarning(lcVpcDevices, "keyboard: onboard record %d not read", int{slot});
        return false;
    }
    m_onboardIndex = slot;
    // Byte 0 of the kept record is set to the slot it came from.
    record[0] = slot;
    m_onboardRecord = record;
    const OnboardState state = DecodeOnboardRecord(record, m_defaults.modeValues);
    data::LightInfo info = m_lightInfo; // the custom group and old mode are not in the record
    info.selectItem = state.light.selectItem;
    info.light = state.light.light;
    info.speed = state.light.speed;
    info.fx = state.light.fx;
    info.multiColor = state.light.multiColor;
    info.red = state.light.red;
    info.green = state.light.green;
    info.blue = state.light.blue;
    info.zzccLedMode = state.light.zzccLedMode;
    TakeLightingState(info);
    // Only the three flags come from the record; polling rate and repeat settings keep the
    // profile's values.
    m_system.key6Flag = state.key6Flag;
    m_system.winFlag = state.winFlag;
    m_system.wFlag = state.wFlag;
    const data::SystemStageWords words = m_system.ToWords();
    m_profile.SetSystemStages(words[0], words[1], words[2]);
    // The device's values are written into the profile and saved, so the file follows the keypad.
    m_profile.SetLightInfo(m_lightInfo);
    SaveProfile();
    return true;
}

void CCorvaneKeyboardDevice::OnDeviceArrived() {
    // The configuration comes first: the profile and onboard reads use its key maps and validity.
    // The onboard record is read after the profile, so the device's light and flags win.
    ReadDeviceConfig();
    LoadProfile();
    ReadOnboardProfile();
    RefreshPanel();
    StartLightThread(m_engine);
    RefreshLightModeList(!m_connection.IsOnReceiver());
}

void CCorvaneKeyboardDevice::OnDeviceSync() {
    ReadOnboardProfile();
    RefreshPanel();
    // Only this sync code reloads the profile list and the profile; other codes stop after the
    // refresh.
    if (m_lastSyncCode.load() != kSyncRereadReselect)
        return;
    // the profile list reads its file again and selects the stored profile, which is the
    // one loaded then
    if (QWidget* profiles = FindPageControl(QStringLiteral("DeviceProfileItem"))) {
        // Called without a connection type, so it runs at once when the list lives on this thread,
        // and the selected id is read afterwards. Ids that IsSafeFileId rejects leave the profile
        // name as it was.
        QMetaObject::invokeMethod(profiles, "LoadProfileList");
        const QString selected = profiles->property("currentProfileId").toString();
        if (data::IsSafeFileId(selected.toStdString()))
            m_profileName = selected;
    }
    LoadProfile();
}

void CCorvaneKeyboardDevice::ReadDeviceStatus() {
    // Skipped when the channel is off, polling is paused or the wireless link does not answer.
    if (!Channel().IsEnabled() || IsStatusPollingPaused() || !Channel().QueryWirelessLink())
        return;
    CCorvaneUSBDevice::ReadDeviceStatus();
}

bool CCorvaneKeyboardDevice::CheckWirelessLink() {
    // Reports true only when the channel is enabled, the keypad is on the receiver and the link
    // answers; a cable connection also stops receiver streaming.
    if (Channel().IsEnabled() && m_connection.IsOnReceiver() && Channel().QueryWirelessLink()) {
        LiveSender().ResumeStreaming(lighting::LinkKind::Receiver);
        return true;
    }
    // off or out of range: no live frames to the receiver until it reports the keypad back
    LiveSender().StopStreaming(lighting::LinkKind::Receiver);
    return false;
}

void CCorvaneKeyboardDevice::OnNotificationUsage(ConnectionLink link, std::uint16_t usage) {
    // Re-queued onto the object's thread like RefreshPanel. The code is stored before it is
    // classified, so OnDeviceSync can check it later.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, link, usage] { OnNotificationUsage(link, usage); }, Qt::QueuedConnection);
        return;
    }
    m_lastSyncCode.store(usage);
    qCDebug(lcVpcDevices, "接收到自动添加设备的同步信息要求  TEST");
    const SyncRequest request = ClassifySyncCode(usage);
    switch (request.action) {
    case SyncAction::Reread:
        qCDebug(lcVpcDevices, "接收到自动添加设备的同步信息要求");
        CCorvaneUSBDevice::OnNotificationUsage(link, usage); // timer 1002: OnDeviceSync
        break;
    case SyncAction::SwitchSlot:
        if (!Channel().IsEnabled())
            break;
        // Reading the new slot keeps later onboard writes from overwriting its settings with the
        // old slot's.
        m_onboardIndex = request.slot;
        ReadOnboardProfile(); // the new slot's settings, so later writes keep them
        RefreshPanel();
        break;
    case SyncAction::None:
        break;
    }
}

int CCorvaneKeyboardDevice::WriteOnboardProfile(int slot, int value, int, int, int) {
    // Returns 0 without write access. The record is built from the profile, not the panel, so
    // callers save the profile first. It goes to m_onboardIndex, which WriteOnboardRecord may
    // change; the slot argument only feeds the debug line.
    if (!CanWrite())
        return 0;
    const data::LightInfo light = m_profile.GetLightInfo();
    const auto system = data::KeyboardSystemStages::FromWords(m_profile.GetSystemStages());
    const OnboardRecordBytes record =
        EncodeOnboardRecord(light, system, static_cast<std::uint8_t>(value));
    std::uint8_t target = m_onboardIndex;
    const int result = m_memory.WriteOnboardRecord(record, target);
    if (slot != target)
        qCDebug(lcVpcDevices, "keyboard: onboard record written to the active slot %d, not %d",
                int{target}, slot);
    m_onboardIndex = target;
    return result;
}

int CCorvaneKeyboardDevice::DownloadMacros(const std::vector<int>& macroIndexes) {
    // Half counts are cleared first, so a disabled channel leaves ExcessMacroActions at 0.
    m_macroHalfCounts.clear();
    if (!Channel().IsEnabled())
        return CCommandChannel::kNotWritten;
    MacroDownloadResult download = DownloadMacroImage(Channel(), UserFolderPath(), macroIndexes);
    if (download.infoRead)
        SetInfoBlock(download.info.data(), download.info.size());
    m_macroHalfCounts = std::move(download.halfCounts);
    return download.result;
}

int CCorvaneKeyboardDevice::DownloadKeyList(int slot, const std::vector<data::KeyEntry>& keys) {
    // The key count is read again before writing. If it no longer matches, the configuration is
    // marked invalid, and every later key write returns 0 until ReadDeviceConfig reads again. A
    // failed read returns its own error code.
    if (!Channel().IsEnabled() || !m_config.valid)
        return 0;
    std::array<std::uint8_t, CCommandChannel::kInfoBlockSize> info{};
    const int read = m_memory.ReadInfo(info);
    if (read != CCommandChannel::kOk)
        return read;
    SetInfoBlock(info.data(), info.size());
    if (info[5] != m_config.keyCount) {
        m_config.valid = false;
        qCWarning(lcVpcDevices, "keyboard: key count changed from %d to %d; key table not written",
                  m_config.keyCount, int{info[5]});
        return 0;
    }
    // once the assignments are on the device its codes no longer name the keys
    RememberKeyIdentity();
    const KeyTableImage image = BuildKeyTableImage(
        m_config.keyTable, m_config.keyCount, m_config.maps, keys, CountMacros(UserFolderPath()));
    return m_memory.WriteKeyTable(image.bytes, m_config.keyCount, slot);
}

int CCorvaneKeyboardDevice::DownloadKeyAssignments(int slot, const std::vector<int>& keys) {
    // Works on a copy: only the first keys.size() assignments are replaced, and m_keys and the
    // profile stay unchanged.
    std::vector<data::KeyEntry> list = m_keys;
    for (std::size_t i = 0; i < keys.size() && i < list.size(); ++i)
        list[i].current.assignment =
            data::KeyAssignment::FromCode(static_cast<std::uint32_t>(keys[i]));
    return DownloadKeyList(slot, list);
}

// Sends the key list held in memory, unchanged.
int CCorvaneKeyboardDevice::DownloadCurrentKeyAssignments(int slot) {
    return DownloadKeyList(slot, m_keys);
}

} // namespace vpc::devices
