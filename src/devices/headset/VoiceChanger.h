// The voice changer: a pitch-shifting LADSPA plugin in a PipeWire filter-chain on the
// headset microphone's path, offered as a source of its own, when such a plugin is installed.
#pragma once

#include "DefaultNodeClaim.h"
#include "FilterChainProcess.h"

#include <optional>
#include <string>
#include <vector>

namespace vpc::devices::headset {

// A pitch shifter found on the system: the plugin file, its label and its control.
struct PitchPlugin {
    std::string file;
    std::string label;
    std::string control; // semitones
};

// The first pitch shifter in the LADSPA folders (LADSPA_PATH, else the system's); nothing
// when none is installed.
std::optional<PitchPlugin> FindPitchPlugin(const std::vector<std::string>& folders = {});

// Semitones of the four voices (1 man, 2 woman, 3 child, 4 robot); 0 for anything else.
int VoiceSemitones(int voiceType);

// The filter's own nodes: the stream from the microphone and the source it offers.
inline constexpr const char* kVoiceInputNode = "vorna_headset_voice_input";
inline constexpr const char* kVoiceSourceNode = "vorna_headset_voice";

std::string MakeVoiceFilterChain(const PitchPlugin& plugin, int semitones,
                                 const std::string& targetSource);

class CPipeWireVoiceChanger {
public:
    CPipeWireVoiceChanger(PitchPlugin plugin, std::string folder, const CPipeWireGraph& graph);
    ~CPipeWireVoiceChanger();
    CPipeWireVoiceChanger(const CPipeWireVoiceChanger&) = delete;
    CPipeWireVoiceChanger& operator=(const CPipeWireVoiceChanger&) = delete;

    void SetTarget(const std::string& sourceNode) { m_target = sourceNode; }
    // Shifts the microphone's voice by this many semitones (the running filter's control
    // changes); false (Problem() says why) when the filter cannot run.
    bool Apply(int semitones);
    void Remove();
    const std::string& Problem() const { return m_problem; }
    void SetInterrupt(int fd) { m_filter.SetInterrupt(fd); }

private:
    PitchPlugin m_plugin;
    CFilterChainProcess m_filter;
    CDefaultNodeClaim m_default;
    std::string m_target;
    std::string m_runningTarget;
    int m_runningSemitones = 0;
    std::string m_problem;
};

} // namespace vpc::devices::headset
