#include "CorvaneHS6533Device.h"

#include "PanelAudioView.h"

#include "DeviceLog.h"
#include "EqualiserFilter.h"
#include "LinuxAudioChip.h"

#include "DataFolders.h"

#include <QStandardPaths>

namespace vpc::devices {

namespace {

constexpr int kHeadsetLedCount = headset::kHeadsetLedCount;
constexpr const char* kSimulatedPathPrefix = "sim:";

// The tools' view of PipeWire that the equalisers of the process share (it keeps no state).
const headset::CPipeWireGraph& Graph() {
    static const headset::CPipeWireGraph graph;
    return graph;
}

// The chip of a headset: its own sound card through ALSA and PipeWire. A simulated headset's
// sound is the PipeWire sink and source that VPC_SIM_HEADSET_SINK and VPC_SIM_HEADSET_SOURCE
// name (unset: the desktop's default output and input), so its equaliser is heard there.
std::unique_ptr<headset::IAudioChip> MakeAudioChip(const DeviceIdentity& identity) {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    headset::LinuxAudioSetup setup;
    setup.folder = (runtime + QStringLiteral("/vorna-equaliser")).toStdString();
    setup.equaliser = std::make_unique<headset::CPipeWireEqualiser>(setup.folder, Graph());
    setup.pitchPlugin = headset::FindPitchPlugin();
    if (identity.path.rfind(kSimulatedPathPrefix, 0) == 0) {
        setup.finder =
            headset::NamedNodeFinder(qEnvironmentVariable("VPC_SIM_HEADSET_SINK").toStdString(),
                                     qEnvironmentVariable("VPC_SIM_HEADSET_SOURCE").toStdString());
    } else {
        setup.vendorId = identity.vendorId;
        setup.productId = identity.productId;
    }
    return std::make_unique<headset::CLinuxAudioChip>(std::move(setup));
}

} // namespace

CCorvaneHS6533Device::CCorvaneHS6533Device(QWidget* parent)
    : CCorvaneMousePadDevice(std::make_unique<data::CHs6533Profiledata>(), mousepad::kHeadsetWave,
                             kHeadsetLedCount, parent) {
    setProperty("controlClass", QString::fromLatin1(kClassName));
    m_connection.SetKind(DeviceKind::Headset);
}

CCorvaneHS6533Device::~CCorvaneHS6533Device() {
    StopWorkers();
    // the chip's worker ends (its filters with it) while this object can still be told
    m_audio.reset();
    m_chip.reset();
}

void CCorvaneHS6533Device::StopWorkers() {
    m_frames.reset(); // joins its thread before the interface goes
    CCorvaneMousePadDevice::StopWorkers();
}

data::CHs6533Profiledata& CCorvaneHS6533Device::HeadsetProfile() {
    return static_cast<data::CHs6533Profiledata&>(ProfileData());
}

void CCorvaneHS6533Device::UseAudioChip(std::unique_ptr<headset::IAudioChip> chip) {
    m_audio.reset();
    m_chip = std::move(chip);
    if (m_view)
        ConnectAudio();
}

void CCorvaneHS6533Device::Init() {
    InitPanel();
    m_view =
        std::make_unique<CPanelAudioView>(FindPageControl(QStringLiteral("Voice6533ControlItem")),
                                          FindPageControl(QStringLiteral("MagicControlItem")));
    if (!m_chip)
        m_chip = MakeAudioChip(Identity());
    ConnectAudio();
}

void CCorvaneHS6533Device::ConnectAudio() {
    if (!m_chip)
        return;
    m_audio = std::make_unique<headset::CHeadsetAudio>(*m_chip, HeadsetProfile(),
                                                       [this] { SaveProfile(); });
    m_audio->SetView(m_view.get());
    // the chip tells from its own thread: the answers are taken on this object's thread
    m_chip->SetListener(
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { OnAudioProblems(); }, Qt::QueuedConnection);
        },
        [this] {
            QMetaObject::invokeMethod(
                this, [this] { OnSoundCardsChanged(); }, Qt::QueuedConnection);
        });
    m_audio->Connect();
    OnAudioProblems();
}

void CCorvaneHS6533Device::OnAudioProblems() {
    if (!m_audio)
        return;
    m_audio->RefreshProblems();
    // each new problem is also said once in the log
    for (const std::string& problem : m_audio->Problems())
        if (m_problemsTold.insert(problem).second)
            qCWarning(lcVpcDevices, "headset audio: %s", problem.c_str());
}

void CCorvaneHS6533Device::OnSoundCardsChanged() {
    // a replug: the card is opened again and gets the saved settings, nothing seen before it
    // is trusted
    if (!m_audio || !m_chip)
        return;
    m_audio->Connect();
    m_audio->ApplySavedState();
    m_audio->ReadAudioState();
    m_audio->RefreshView();
}

void CCorvaneHS6533Device::LoadProfile() {
    CCorvaneMousePadDevice::LoadProfile();
    if (m_audio)
        m_audio->LoadFromProfile();
}

void CCorvaneHS6533Device::OnDeviceArrived() {
    // no notification interface and nothing to read over the command protocol: the
    // lighting comes from the profile, the audio from the chip
    LoadProfile();
    if (m_audio) {
        m_audio->ApplySavedState();
        m_audio->ReadAudioState();
    }
    RefreshPanel();
    StartLightThread(LightEngine());
}

void CCorvaneHS6533Device::RefreshPanel() {
    CCorvaneMousePadDevice::RefreshPanel();
    if (m_audio)
        m_audio->RefreshView();
}

int CCorvaneHS6533Device::WriteOnboardProfile(int, int, int, int, int) {
    return 1;
}

void CCorvaneHS6533Device::SendLightFrame() {
    CCorvaneMousePadDevice::SendLightFrame(); // the LED buttons of the page
    if (!IsLightControlled() || !Channel().WiredInterface().IsOpen())
        return;
    if (!m_frames) {
        m_frames = std::make_unique<headset::CHeadsetFrameSender>(
            [this](std::span<const std::uint8_t> report) {
                return Channel().WiredInterface().SendOutputReport(report.data(), report.size());
            });
    }
    const std::vector<lighting::LedColor> leds = m_light.Snapshot();
    m_frames->Submit(leds);
}

// --- the panels' operations ----------------------------------------------------------------

void CCorvaneHS6533Device::ToggleMagicVoice(bool on) {
    if (m_audio)
        m_audio->ToggleMagicVoice(on);
}
void CCorvaneHS6533Device::SetMagicVoiceType(int type) {
    if (m_audio)
        m_audio->SetMagicVoiceType(type);
}
void CCorvaneHS6533Device::ToggleMicMute() {
    if (m_audio)
        m_audio->ToggleMicMute();
}
void CCorvaneHS6533Device::ToggleMonitorMute() {
    if (m_audio)
        m_audio->ToggleMonitorMute();
}
void CCorvaneHS6533Device::SetMicVolume(int value) {
    if (m_audio)
        m_audio->SetMicVolume(value);
}
void CCorvaneHS6533Device::SetMonitorVolume(int value) {
    if (m_audio)
        m_audio->SetMonitorVolume(value);
}
void CCorvaneHS6533Device::SetEqBand(int band, int value) {
    if (m_audio)
        m_audio->SetEqBand(band - 1, value);
}
void CCorvaneHS6533Device::SelectEqPreset(int eqType) {
    if (m_audio)
        m_audio->SelectEqPreset(eqType);
}
void CCorvaneHS6533Device::ApplyCustomEq(int selection) {
    if (m_audio)
        m_audio->ApplyCustomEq(selection);
}
int CCorvaneHS6533Device::SaveCustomEq(const QString& name, const data::EqValues& sliders,
                                       int selection) {
    return m_audio ? m_audio->SaveCustomEq(name.trimmed().toStdString(), sliders, selection) : -1;
}
void CCorvaneHS6533Device::DeleteCustomEq(int selection) {
    if (m_audio)
        m_audio->DeleteCustomEq(selection);
}

} // namespace vpc::devices
