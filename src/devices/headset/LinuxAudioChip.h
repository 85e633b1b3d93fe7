// The headset's audio chip on Linux: microphone and monitor (sidetone) volume and mute on the
// headset card's ALSA mixer, the ten-band equaliser as a PipeWire filter on its playback path.
#pragma once

#include "AudioChip.h"
#include "AudioPathWorker.h"
#include "EqualiserFilter.h"
#include "VoiceChanger.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vpc::devices::headset {

// One simple mixer element and what it can do.
struct MixerElementInfo {
    std::string name;
    bool captureVolume = false;
    bool captureSwitch = false;
    bool playbackVolume = false;
    bool playbackSwitch = false;
};

// Which elements carry the microphone (capture) and the monitor of the microphone in the
// ear (sidetone: a playback control of the microphone). Empty names: not there.
struct MixerControls {
    std::string microphone;
    std::string monitor;
};
MixerControls ChooseMixerControls(const std::vector<MixerElementInfo>& elements);

// The ALSA card number whose USB identity is vendor:product ("/proc/asound/cardN/usbid");
// -1 when none.
int FindUsbSoundCard(std::uint16_t vendorId, std::uint16_t productId,
                     const std::string& procRoot = "/proc/asound");

// What a Linux chip is made of.
struct LinuxAudioSetup {
    // The headset's sound card by its USB identity; 0:0 for none (a simulated headset).
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string procRoot = "/proc/asound";
    std::unique_ptr<IEqualiserFilter> equaliser;
    // The voice changer's plugin; none: the voice changer is not there.
    std::optional<PitchPlugin> pitchPlugin;
    // The folder of the filters' configuration files.
    std::string folder;
    // Finds the headset's nodes; null: the PipeWire nodes of the headset's sound card.
    HeadsetNodeFinder finder;
    // Follow PipeWire's node events (the headset's sink coming and going).
    bool watchGraph = true;
};

// The headset's nodes by fixed names (a simulated headset: VPC_SIM_HEADSET_SINK and
// VPC_SIM_HEADSET_SOURCE), or, where a name is empty, the desktop's default output or input.
HeadsetNodeFinder NamedNodeFinder(std::string sink, std::string source);

class CLinuxAudioChip : public IAudioChip {
public:
    explicit CLinuxAudioChip(LinuxAudioSetup setup);
    CLinuxAudioChip(std::uint16_t vendorId, std::uint16_t productId,
                    std::unique_ptr<IEqualiserFilter> equaliser,
                    std::string procRoot = "/proc/asound");
    ~CLinuxAudioChip() override;
    CLinuxAudioChip(const CLinuxAudioChip&) = delete;
    CLinuxAudioChip& operator=(const CLinuxAudioChip&) = delete;

    bool Init() override;
    std::vector<AudioDeviceRecord> Devices(AudioFlow flow) override;
    std::optional<std::string> ReadProperty(const AudioDeviceRecord& device, std::string_view name,
                                            std::optional<int> channel) override;
    bool WriteProperty(const AudioDeviceRecord& device, std::string_view name,
                       AudioPropertyValue value, std::optional<int> channel) override;
    // Hands the equaliser the band writes since the last flush describe (it acts on its own
    // thread).
    void Flush() override;
    // Why the chip is not (fully) usable now: no card, no mixer, no PipeWire, no filter.
    std::vector<std::string> Problems() const override;
    void SetListener(std::function<void()> problemsChanged,
                     std::function<void()> cardsChanged) override;
    bool WaitIdle(std::chrono::milliseconds timeout) override;

private:
    struct Mixer;
    enum class Side { Capture, Playback };
    std::optional<double> VolumeScalar(const std::string& element, Side side) const;
    bool SetVolumeScalar(const std::string& element, Side side, double scalar);
    std::optional<bool> Muted(const std::string& element, Side side) const;
    bool SetMuted(const std::string& element, Side side, bool muted);
    std::optional<long> VolumeRange(const std::string& element, Side side, bool maximum) const;
    void SubmitWish();
    std::optional<HeadsetNodes> CardNodes(std::string& problem) const;

    std::uint16_t m_vendorId;
    std::uint16_t m_productId;
    std::string m_procRoot;
    bool m_voiceChanger = false;
    bool m_nodeMicrophone = false; // a simulated headset's microphone is a PipeWire node
    std::atomic<int> m_card = -1;
    std::unique_ptr<Mixer> m_mixer;
    MixerControls m_controls;
    std::vector<std::string> m_problems;
    // properties with no control of their own, and the equaliser, as last written
    std::map<std::string, std::string> m_kept;
    bool m_equaliserOn = false;
    bool m_equaliserChanged = false;
    data::EqValues m_bands{};
    bool m_voiceOn = false;
    int m_voiceType = 0;
    std::optional<bool> m_micMuted;
    std::optional<double> m_micVolume;
    CPipeWireGraph m_graph;
    std::unique_ptr<CAudioPathWorker> m_worker; // last: it goes first
};

} // namespace vpc::devices::headset
