/*
 * Drives the headset's audio on Linux from a USB sound card and PipeWire. Init finds the card by
 * its USB identity under the proc root, opens the card's ALSA simple mixer and picks the
 * microphone and sidetone elements. ReadProperty and WriteProperty map property names onto those
 * mixer controls; other properties go to a map that keeps the last written text. Equaliser, voice
 * changer and simulated-microphone writes build up state that SubmitWish hands to the path worker
 * as one complete wish. Flush sends the equaliser's writes together, and the node finders tell the
 * worker which PipeWire sink and source belong to the headset.
 */
#include "LinuxAudioChip.h"

#include "AlsaMixerLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>

namespace vpc::devices::headset {

namespace {

// Devices puts these kinds into each record, and the property methods tell the microphone from the
// headphones by comparing Kind() with kKindMicrophone.
constexpr std::uint32_t kKindHeadphones = 1;
constexpr std::uint32_t kKindMicrophone = 2;
constexpr const char* kNoPipeWire =
    "PipeWire is not running: the equaliser and the voice changer cannot act (install and "
    "start pipewire and wireplumber)";

// Case-insensitive: "MIC" matches a list holding "Mic".
bool NameIs(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&name](const char* candidate) {
        return strcasecmp(name.c_str(), candidate) == 0;
    });
}

// Six decimals, so 0.5 becomes "0.500000"; mixer reads and kept values share this form.
std::string Decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

} // namespace

// The order of the name list sets the priority, not the order of the elements. With capture
// elements "Headset" and "Mic", "Mic" wins because it comes first in the list. The monitor has no
// fallback and stays empty when no name matches. A "Mic" element with a playback volume counts as
// sidetone.
MixerControls ChooseMixerControls(const std::vector<MixerElementInfo>& elements) {
    // the first name of the list that an element with the wanted control has
    const auto byNames = [&elements](std::initializer_list<const char*> names, bool capture) {
        for (const char* name : names)
            for (const MixerElementInfo& e : elements)
                if ((capture ? e.captureVolume : e.playbackVolume) && NameIs(e.name, {name}))
                    return e.name;
        return std::string();
    };
    MixerControls chosen;
    // the microphone: a capture volume, by the names USB headsets give it, else any
    chosen.microphone = byNames({"Mic", "Headset Mic", "Headset", "Capture", "Input"}, true);
    // The emptiness check inside the loop keeps the first element with a capture volume and skips
    // the rest.
    if (chosen.microphone.empty())
        for (const MixerElementInfo& e : elements)
            if (chosen.microphone.empty() && e.captureVolume)
                chosen.microphone = e.name;
    // the monitor: the microphone played into the ear (sidetone), never the speaker's volume
    chosen.monitor =
        byNames({"Sidetone", "Headset Sidetone", "Mic Monitor", "Mic", "Headset Mic"}, false);
    return chosen;
}

// Vendor 0x0abc and product 0x12 give "0abc:0012". The file's text is compared without regard to
// case, so "0ABC:0012" also matches. When several cards match, the lowest card number wins,
// whatever order readdir gives. A missing root gives -1.
int FindUsbSoundCard(std::uint16_t vendorId, std::uint16_t productId, const std::string& procRoot) {
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "%04x:%04x", vendorId, productId);
    DIR* dir = ::opendir(procRoot.c_str());
    if (dir == nullptr)
        return -1;
    int found = -1;
    while (dirent* entry = ::readdir(dir)) {
        int card = -1;
        // Entries that are not "card" followed by a number are skipped; "cards" fails the %d and
        // is skipped.
        if (std::sscanf(entry->d_name, "card%d", &card) != 1 || card < 0)
            continue;
        std::ifstream usbid(procRoot + "/" + entry->d_name + "/usbid");
        std::string id;
        if (usbid >> id && strcasecmp(id.c_str(), wanted) == 0 && (found < 0 || card < found))
            found = card;
    }
    ::closedir(dir);
    return found;
}

// The card's simple mixer, open while the chip lives.
struct CLinuxAudioChip::Mixer {
    explicit Mixer(const AlsaMixerApi& api) : alsa(api) {}
    // Closes only a handle that open produced. When Init fails partway, dropping the local mixer
    // closes the half-set-up handle.
    ~Mixer() {
        if (handle)
            alsa.close(handle);
    }
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;
    // Builds an element id for index 0 and the given name and frees it after the lookup. An empty
    // name or an unopened mixer gives null, so a missing control makes every caller fail or fall
    // back.
    snd_mixer_elem_t* Find(const std::string& name) const {
        if (!handle || name.empty())
            return nullptr;
        snd_mixer_selem_id_t* id = nullptr;
        if (alsa.selemIdMalloc(&id) < 0 || id == nullptr)
            return nullptr;
        alsa.selemIdSetIndex(id, 0);
        alsa.selemIdSetName(id, name.c_str());
        snd_mixer_elem_t* element = alsa.findSelem(handle, id);
        alsa.selemIdFree(id);
        return element;
    }
    const AlsaMixerApi& alsa;
    snd_mixer_t* handle = nullptr;
};

// Fixed names are used as given. An empty one falls back to the desktop default. When that default
// is our own equaliser sink or voice source, the finder uses the nodes it found last. The shared
// pointer lets every copy of the returned function share that memory.
HeadsetNodeFinder NamedNodeFinder(std::string sink, std::string source) {
    // the last nodes found: while our filters are the defaults, the headset's are behind them
    auto last = std::make_shared<HeadsetNodes>();
    return [sink = std::move(sink), source = std::move(source),
            last](std::string& problem) -> std::optional<HeadsetNodes> {
        if (!CPipeWireGraph::ServerRunning()) {
            problem = kNoPipeWire;
            return std::nullopt;
        }
        const CPipeWireGraph graph;
        const auto nodes = graph.Nodes();
        if (!nodes) {
            problem = kNoPipeWire;
            return std::nullopt;
        }
        const auto exists = [&nodes](const std::string& name) {
            return std::any_of(nodes->begin(), nodes->end(),
                               [&name](const PipeWireNode& n) { return n.name == name; });
        };
        HeadsetNodes found;
        found.sink = sink;
        found.source = source;
        if (found.sink.empty()) {
            found.sink = graph.Default(true, false);
            if (found.sink == kEqualiserSinkNode)
                found.sink = last->sink;
        }
        if (found.source.empty()) {
            found.source = graph.Default(false, false);
            if (found.source == kVoiceSourceNode)
                found.source = last->source;
        }
        // Only the sink must exist in the graph; the source is passed on unchecked.
        if (found.sink.empty() || !exists(found.sink)) {
            problem = found.sink.empty()
                          ? std::string("there is no audio output in PipeWire")
                          : "the headset's output \"" + found.sink + "\" is not in PipeWire";
            return std::nullopt;
        }
        *last = found;
        return found;
    };
}

// The voice changer exists only when a pitch plugin is given, and vendor and product 0:0 mean a
// simulated headset whose microphone is a PipeWire node. The default finder captures this and
// reads m_card and m_graph, so the worker is built last, once those members exist.
CLinuxAudioChip::CLinuxAudioChip(LinuxAudioSetup setup)
    : m_vendorId(setup.vendorId), m_productId(setup.productId),
      m_procRoot(std::move(setup.procRoot)), m_voiceChanger(setup.pitchPlugin.has_value()),
      m_nodeMicrophone(setup.vendorId == 0 && setup.productId == 0) {
    std::unique_ptr<CPipeWireVoiceChanger> voice;
    if (setup.pitchPlugin)
        voice = std::make_unique<CPipeWireVoiceChanger>(*setup.pitchPlugin, setup.folder, m_graph);
    HeadsetNodeFinder finder = std::move(setup.finder);
    if (!finder)
        finder = [this](std::string& problem) { return CardNodes(problem); };
    m_worker = std::make_unique<CAudioPathWorker>(std::move(setup.equaliser), std::move(voice),
                                                  std::move(finder), setup.watchGraph);
}

// Packs the plain arguments into a setup: no voice changer, the card's own nodes as finder, graph
// watching on.
CLinuxAudioChip::CLinuxAudioChip(std::uint16_t vendorId, std::uint16_t productId,
                                 std::unique_ptr<IEqualiserFilter> equaliser, std::string procRoot)
    : CLinuxAudioChip([&] {
          LinuxAudioSetup setup;
          setup.vendorId = vendorId;
          setup.productId = productId;
          setup.procRoot = std::move(procRoot);
          setup.equaliser = std::move(equaliser);
          return setup;
      }()) {}

CLinuxAudioChip::~CLinuxAudioChip() {
    // The worker may still call the finder, which reads m_card and m_graph through this, so it is
    // stopped before any member goes.
    m_worker.reset(); // the filters end before the chip's other parts
}

// Takes the first Audio/Sink and the first Audio/Source among the nodes on the headset's card.
// Only a missing sink is a problem. m_card is atomic because the worker's finder reads it.
std::optional<HeadsetNodes> CLinuxAudioChip::CardNodes(std::string& problem) const {
    const int card = m_card.load();
    if (card < 0) {
        problem = "the headset has no ALSA sound card, so its sound cannot be equalised";
        return std::nullopt;
    }
    if (!CPipeWireGraph::ServerRunning()) {
        problem = kNoPipeWire;
        return std::nullopt;
    }
    const auto nodes = m_graph.Nodes();
    if (!nodes) {
        problem = kNoPipeWire;
        return std::nullopt;
    }
    HeadsetNodes found;
    for (const PipeWireNode& node : *nodes) {
        if (node.alsaCard != card)
            continue;
        if (found.sink.empty() && node.mediaClass == "Audio/Sink")
            found.sink = node.name;
        if (found.source.empty() && node.mediaClass == "Audio/Source")
            found.source = node.name;
    }
    if (found.sink.empty()) {
        problem = "PipeWire has no output of the headset's card " + std::to_string(card) +
                  " (is wireplumber running?)";
        return std::nullopt;
    }
    return found;
}

// The chip's own problems come first, then the worker's, and a worker problem already listed is
// dropped.
std::vector<std::string> CLinuxAudioChip::Problems() const {
    std::vector<std::string> all = m_problems;
    for (std::string& problem : m_worker->Problems())
        if (std::find(all.begin(), all.end(), problem) == all.end())
            all.push_back(std::move(problem));
    return all;
}

void CLinuxAudioChip::SetListener(std::function<void()> problemsChanged,
                                  std::function<void()> cardsChanged) {
    m_worker->SetListener(std::move(problemsChanged), std::move(cardsChanged));
}

bool CLinuxAudioChip::WaitIdle(std::chrono::milliseconds timeout) {
    return m_worker->WaitIdle(timeout);
}

// Can run again, for example after a replug; each run starts from no mixer and no controls. Every
// failure still returns true with a problem, so the profile and the equaliser keep working. The
// mixer is stored only after every step succeeds.
bool CLinuxAudioChip::Init() {
    m_problems.clear();
    m_mixer.reset(); // a replugged card is opened anew, its values read again
    m_controls = {};
    if (m_vendorId == 0 && m_productId == 0) {
        m_problems.push_back("the simulated headset has no monitor (sidetone) control: its "
                             "settings are kept in the profile only");
        return true;
    }
    // Set before the mixer is tried, so CardNodes can use the card even when the mixer fails. It
    // stays -1 when no card matches, and CardNodes then reports that.
    m_card = FindUsbSoundCard(m_vendorId, m_productId, m_procRoot);
    if (m_card < 0) {
        m_problems.push_back("the headset has no ALSA sound card: microphone and monitor "
                             "settings are kept in the profile only");
        return true; // the equaliser and the profile still work
    }
    const AlsaMixerApi* alsa = AlsaMixer();
    if (!alsa) {
        m_problems.push_back(LastAlsaLoadError() + ": microphone and monitor settings are kept "
                                                   "in the profile only");
        return true;
    }
    auto mixer = std::make_unique<Mixer>(*alsa);
    // Card 2 gives "hw:2".
    const std::string device = "hw:" + std::to_string(m_card.load());
    if (alsa->open(&mixer->handle, 0) < 0 || alsa->attach(mixer->handle, device.c_str()) < 0 ||
        alsa->selemRegister(mixer->handle, nullptr, nullptr) < 0 || alsa->load(mixer->handle) < 0) {
        m_problems.push_back("the mixer of " + device + " cannot be opened");
        return true;
    }
    std::vector<MixerElementInfo> elements;
    for (snd_mixer_elem_t* e = alsa->firstElem(mixer->handle); e != nullptr;
         e = alsa->elemNext(e)) {
        MixerElementInfo info;
        info.name = alsa->selemGetName(e);
        info.captureVolume = alsa->hasCaptureVolume(e) != 0;
        info.captureSwitch = alsa->hasCaptureSwitch(e) != 0;
        info.playbackVolume = alsa->hasPlaybackVolume(e) != 0;
        info.playbackSwitch = alsa->hasPlaybackSwitch(e) != 0;
        elements.push_back(std::move(info));
    }
    m_controls = ChooseMixerControls(elements);
    // A missing monitor is not listed here; its reads fall back to the kept values.
    if (m_controls.microphone.empty())
        m_problems.push_back("the mixer of " + device +
                             " has no microphone control: the microphone's settings are kept "
                             "in the profile only");
    m_mixer = std::move(mixer);
    return true;
}

// Always exactly one record: card number (0 when none), kind, 0, 1. Card 3's microphone gives {3,
// 2, 0, 1}.
std::vector<AudioDeviceRecord> CLinuxAudioChip::Devices(AudioFlow flow) {
    AudioDeviceRecord record;
    record.words = {static_cast<std::uint32_t>(std::max(m_card.load(), 0)),
                    flow == AudioFlow::Playback ? kKindHeadphones : kKindMicrophone, 0u, 1u};
    return {record};
}

// Empty when there is no mixer, no such element or ALSA refuses the range.
std::optional<long> CLinuxAudioChip::VolumeRange(const std::string& element, Side side,
                                                 bool maximum) const {
    snd_mixer_elem_t* e = m_mixer ? m_mixer->Find(element) : nullptr;
    long low = 0;
    long high = 0;
    if (e == nullptr ||
        (side == Side::Capture ? m_mixer->alsa.getCaptureVolumeRange(e, &low, &high)
                               : m_mixer->alsa.getPlaybackVolumeRange(e, &low, &high)) < 0)
        return std::nullopt;
    return maximum ? high : low;
}

// Reads the front-left channel only and scales it into 0..1 as (value - low) / (high - low). A
// range of 0..127 with value 64 gives about 0.504. A range with high not above low gives nothing,
// so no division by zero happens.
std::optional<double> CLinuxAudioChip::VolumeScalar(const std::string& element, Side side) const {
    if (m_mixer && m_mixer->handle)
        m_mixer->alsa.handleEvents(m_mixer->handle); // what others changed, not what we saw
    snd_mixer_elem_t* e = m_mixer ? m_mixer->Find(element) : nullptr;
    const auto low = VolumeRange(element, side, false);
    const auto high = VolumeRange(element, side, true);
    long value = 0;
    if (e == nullptr || !low || !high || *high <= *low ||
        (side == Side::Capture
             ? m_mixer->alsa.getCaptureVolume(e, SND_MIXER_SCHN_FRONT_LEFT, &value)
             : m_mixer->alsa.getPlaybackVolume(e, SND_MIXER_SCHN_FRONT_LEFT, &value)) < 0)
        return std::nullopt;
    return static_cast<double>(value - *low) / static_cast<double>(*high - *low);
}

// The inverse, clamped to 0..1 and rounded with lround. 0.5 on 0..127 gives lround(63.5) = 64, and
// 1.7 gives 127. The value is set on every channel.
bool CLinuxAudioChip::SetVolumeScalar(const std::string& element, Side side, double scalar) {
    snd_mixer_elem_t* e = m_mixer ? m_mixer->Find(element) : nullptr;
    const auto low = VolumeRange(element, side, false);
    const auto high = VolumeRange(element, side, true);
    if (e == nullptr || !low || !high)
        return false;
    const long value =
        *low + std::lround(std::clamp(scalar, 0.0, 1.0) * static_cast<double>(*high - *low));
    return (side == Side::Capture ? m_mixer->alsa.setCaptureVolumeAll(e, value)
                                  : m_mixer->alsa.setPlaybackVolumeAll(e, value)) == 0;
}

// A switch value of 0 means muted. An element without a switch gives nothing, and ReadProperty
// then answers from the kept values.
std::optional<bool> CLinuxAudioChip::Muted(const std::string& element, Side side) const {
    if (m_mixer && m_mixer->handle)
        m_mixer->alsa.handleEvents(m_mixer->handle);
    snd_mixer_elem_t* e = m_mixer ? m_mixer->Find(element) : nullptr;
    int on = 1;
    if (e == nullptr ||
        (side == Side::Capture
             ? (!m_mixer->alsa.hasCaptureSwitch(e) ||
                m_mixer->alsa.getCaptureSwitch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)
             : (!m_mixer->alsa.hasPlaybackSwitch(e) ||
                m_mixer->alsa.getPlaybackSwitch(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0)))
        return std::nullopt;
    return on == 0;
}

// Writes 0 for muted and 1 for on to every channel; only an ALSA result of 0 counts as success.
bool CLinuxAudioChip::SetMuted(const std::string& element, Side side, bool muted) {
    snd_mixer_elem_t* e = m_mixer ? m_mixer->Find(element) : nullptr;
    if (e == nullptr)
        return false;
    return (side == Side::Capture ? m_mixer->alsa.setCaptureSwitchAll(e, muted ? 0 : 1)
                                  : m_mixer->alsa.setPlaybackSwitchAll(e, muted ? 0 : 1)) == 0;
}

// The channel is ignored. The monitor's properties (AA...) come through the microphone's record
// but use the sidetone element's playback side. When no mixer answers, the last written text under
// "C:" or "P:" plus the name is used; a name never written gives nothing.
std::optional<std::string> CLinuxAudioChip::ReadProperty(const AudioDeviceRecord& device,
                                                         std::string_view name,
                                                         std::optional<int>) {
    const bool capture = device.Kind() == kKindMicrophone;
    const std::string& mic = m_controls.microphone;
    const std::string& monitor = m_controls.monitor;
    // The first of the seven fields is nonzero only for the microphone with a voice changer.
    if (name == "GetSupportFeature")
        // the voice changer is there exactly when a pitch-shifting plugin is installed
        return std::string(capture && m_voiceChanger ? "131072" : "0") + ",0,0,0,0,0,0";
    if (capture && name == "MuteControl")
        if (auto muted = Muted(mic, Side::Capture))
            return std::string(*muted ? "1" : "0");
    if (capture && name == "VolumeScalarControl")
        if (auto scalar = VolumeScalar(mic, Side::Capture))
            return Decimal(*scalar);
    if (capture && (name == "GetMaxVol" || name == "GetMinVol"))
        if (auto v = VolumeRange(mic, Side::Capture, name == "GetMaxVol"))
            return std::to_string(*v);
    if (capture && (name == "GetAAMaxVol" || name == "GetAAMinVol"))
        if (auto v = VolumeRange(monitor, Side::Playback, name == "GetAAMaxVol"))
            return std::to_string(*v);
    if (capture && name == "AAMuteControl")
        if (auto muted = Muted(monitor, Side::Playback))
            return std::string(*muted ? "1" : "0");
    if (capture && name == "AAVolumeScalarControl")
        if (auto scalar = VolumeScalar(monitor, Side::Playback))
            return Decimal(*scalar);
    const auto kept = m_kept.find(std::string(capture ? "C:" : "P:") + std::string(name));
    if (kept != m_kept.end())
        return kept->second;
    return std::nullopt;
}

// Mixer writes return the ALSA result directly and are not kept, so a refused write leaves nothing
// behind and later reads ask the mixer. Voice and equaliser writes update the wish state. Any
// other name is only kept and returns true.
bool CLinuxAudioChip::WriteProperty(const AudioDeviceRecord& device, std::string_view name,
                                    AudioPropertyValue value, std::optional<int>) {
    const bool capture = device.Kind() == kKindMicrophone;
    const double number = std::holds_alternative<float>(value)
                              ? static_cast<double>(std::get<float>(value))
                              : static_cast<double>(std::get<std::int32_t>(value));
    // Stored and submitted at once. A volume of 1.4 is clamped to 1.0 and kept as "1.000000".
    if (capture && m_nodeMicrophone && (name == "MuteControl" || name == "VolumeScalarControl")) {
        // no mixer: the microphone's PipeWire node carries its switch and volume
        if (name == "MuteControl")
            m_micMuted = number != 0;
        else
            m_micVolume = std::clamp(number, 0.0, 1.0);
        SubmitWish();
        m_kept[std::string("C:") + std::string(name)] =
            name == "MuteControl" ? std::string(number != 0 ? "1" : "0") : Decimal(*m_micVolume);
        return true;
    }
    if (capture && name == "MuteControl")
        return SetMuted(m_controls.microphone, Side::Capture, number != 0);
    if (capture && name == "VolumeScalarControl")
        return SetVolumeScalar(m_controls.microphone, Side::Capture, number);
    if (capture && name == "AAMuteControl")
        return SetMuted(m_controls.monitor, Side::Playback, number != 0);
    if (capture && name == "AAVolumeScalarControl")
        return SetVolumeScalar(m_controls.monitor, Side::Playback, number);
    if (capture && name == "Enable_MAGICVOICE") {
        if (number != 0 && !m_voiceChanger)
            return false; // no pitch-shifting plugin
        m_voiceOn = number != 0;
        SubmitWish();
    } else if (capture && name == "MagicVoice_Selection") {
        // Selections 0 to 3 become types 1 to 4, so 2 becomes 3. While the voice changer is off,
        // the type is only stored and goes out with the next wish.
        if (number < 0 || number > 3)
            return false;
        m_voiceType = static_cast<int>(number) + 1;
        if (m_voiceOn)
            SubmitWish();
    } else if (!capture && name == "Enable_EQ_GFX") {
        // Equaliser writes only mark a change; Flush then sends one wish for a whole preset, such
        // as ten band writes plus the switch.
        m_equaliserOn = number != 0;
        m_equaliserChanged = true;
    } else if (!capture && name.rfind("EQ_Slider", 0) == 0) {
        // The band number is the name's suffix after "EQ_Slider": "EQ_Slider10" gives band 10 at
        // index 9. "EQ_Slider11", or a suffix that is not a number (atoi gives 0), returns false
        // and keeps nothing.
        const int band = std::atoi(std::string(name.substr(9)).c_str());
        if (band < 1 || band > data::kEqBandCount)
            return false;
        m_bands[static_cast<std::size_t>(band - 1)] = static_cast<std::int32_t>(number);
        m_equaliserChanged = true;
    }
    // Floats are kept with six decimals and integers as written, so a later read returns the same
    // text.
    m_kept[std::string(capture ? "C:" : "P:") + std::string(name)] =
        std::holds_alternative<float>(value) ? Decimal(number)
                                             : std::to_string(std::get<std::int32_t>(value));
    return true;
}

// Sends a wish only if an equaliser write came since the last flush; the voice and microphone
// writes have already sent theirs.
void CLinuxAudioChip::Flush() {
    if (m_equaliserChanged)
        SubmitWish();
    m_equaliserChanged = false;
}

// Each wish carries the complete current state, not only what changed. The voice stays off without
// a plugin, and the microphone's mute and volume stay empty until the simulated microphone has
// written them.
void CLinuxAudioChip::SubmitWish() {
    AudioPathWish wish;
    wish.equaliserOn = m_equaliserOn;
    wish.gains = m_bands;
    wish.voiceOn = m_voiceOn && m_voiceChanger;
    wish.voiceSemitones = VoiceSemitones(m_voiceType);
    wish.micMuted = m_micMuted;
    wish.micVolume = m_micVolume;
    m_worker->Submit(wish);
}

} // namespace vpc::devices::headset
