/*
 * Finds an installed pitch-shifting LADSPA plugin, writes a PipeWire filter-chain configuration
 * that runs it between a capture stream and a new Audio/Source, and keeps that filter running at
 * the requested shift. Apply either changes the running filter's control or calls Remove and
 * starts a fresh filter from a new configuration, passing the target and the voice source to
 * m_default's Take. Remove calls GiveBack before it stops the filter, and the destructor calls
 * Remove.
 */
#include "VoiceChanger.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace vpc::devices::headset {

namespace {

// Joined to the folder given to the constructor to make the configuration's path.
constexpr const char* kConfigName = "headset-voice.conf";

// Pitch shifters we know, best first: Debian's rubberband-ladspa and swh-plugins.
const PitchPlugin kKnownPlugins[] = {
    {"ladspa-rubberband.so", "rubberband-pitchshifter-mono", "Semitones"},
    {"am_pitchshift_1433.so", "amPitchshift", "Pitch shift"},
};

// LADSPA_PATH is split on colons with empty parts skipped, so "/a::/b:" gives "/a" and "/b"; when
// it is set and not empty, the system folders are not searched.
std::vector<std::string> LadspaFolders() {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("LADSPA_PATH"); path && *path) {
        std::string list = path;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t colon = std::min(list.find(':', start), list.size());
            if (colon > start)
                folders.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
        return folders;
    }
    return {"/usr/lib/ladspa", "/usr/local/lib/ladspa", "/usr/lib/x86_64-linux-gnu/ladspa",
            "/usr/lib64/ladspa"};
}

} // namespace

// Plugins form the outer loop, so the better plugin in any folder beats a lesser one in an earlier
// folder; the result's file holds the full path, and an error from the check counts as not found.
std::optional<PitchPlugin> FindPitchPlugin(const std::vector<std::string>& folders) {
    const std::vector<std::string> where = folders.empty() ? LadspaFolders() : folders;
    for (const PitchPlugin& known : kKnownPlugins)
        for (const std::string& folder : where) {
            const std::filesystem::path file = std::filesystem::path(folder) / known.file;
            std::error_code error;
            if (std::filesystem::is_regular_file(file, error)) {
                PitchPlugin found = known;
                found.file = file.string();
                return found;
            }
        }
    return std::nullopt;
}

// Values outside 1-4, 0 included, give no shift.
int VoiceSemitones(int voiceType) {
    switch (voiceType) {
    case 1:
        return -5; // man: lower
    case 2:
        return 5; // woman: higher
    case 3:
        return 9; // child: higher still
    case 4:
        return -12; // robot: an octave down
    default:
        return 0;
    }
}

// The semitones become the plugin control's starting value on the node named "pitch"; the capture
// stream is passive, and the new source gets kVoiceSourceNode.
std::string MakeVoiceFilterChain(const PitchPlugin& plugin, int semitones,
                                 const std::string& targetSource) {
    std::ostringstream conf;
    conf << "# Made by the control center: the headset's voice changer.\n"
            "context.properties = { log.level = 0 }\n"
            "context.spa-libs = {\n"
            "    audio.convert.* = audioconvert/libspa-audioconvert\n"
            "    support.* = support/libspa-support\n"
            "}\n"
            "context.modules = [\n"
            "    { name = libpipewire-module-rt flags = [ ifexists nofail ] }\n"
            "    { name = libpipewire-module-protocol-native }\n"
            "    { name = libpipewire-module-client-node }\n"
            "    { name = libpipewire-module-adapter }\n"
            "    { name = libpipewire-module-filter-chain\n"
            "        args = {\n"
            "            node.description = \"Headset microphone (voice changer)\"\n"
            "            media.name = \"Headset voice changer\"\n"
            "            filter.graph = {\n"
            "                nodes = [\n"
            "                    { type = ladspa name = pitch plugin = \""
         << plugin.file << "\" label = " << plugin.label << " control = { \"" << plugin.control
         << "\" = " << semitones
         << " } }\n"
            "                ]\n"
            "            }\n"
            "            audio.channels = 1\n"
            "            audio.position = [ MONO ]\n"
            "            capture.props = {\n"
            "                node.name = \""
         << kVoiceInputNode
         << "\"\n"
            "                node.passive = true\n";
    // With no target the capture stream is left unpinned; with one it is tied to that source and
    // is not moved elsewhere.
    if (!targetSource.empty())
        conf << "                target.object = \"" << targetSource
             << "\"\n"
                "                node.dont-reconnect = true\n";
    conf << "            }\n"
            "            playback.props = {\n"
            "                node.name = \""
         << kVoiceSourceNode
         << "\"\n"
            "                media.class = Audio/Source\n"
            "            }\n"
            "        }\n"
            "    }\n"
            "]\n";
    return conf.str();
}

// The filter is known by its input node's name, and its configuration file lives at
// folder/headset-voice.conf.
CPipeWireVoiceChanger::CPipeWireVoiceChanger(PitchPlugin plugin, std::string folder,
                                             const CPipeWireGraph& graph)
    : m_plugin(std::move(plugin)), m_filter(kVoiceInputNode, folder + "/" + kConfigName, graph),
      m_default(graph, false) {}

CPipeWireVoiceChanger::~CPipeWireVoiceChanger() {
    Remove();
}

// The fast path needs a running filter started for the current target, and either the same shift
// or a live "pitch:<control>" change that succeeds; any other case restarts.
bool CPipeWireVoiceChanger::Apply(int semitones) {
    m_problem.clear();
    if (m_filter.Running() && m_runningTarget == m_target &&
        (m_runningSemitones == semitones ||
         m_filter.SetControls({{"pitch:" + m_plugin.control, semitones}}))) {
        m_runningSemitones = semitones;
        return true;
    }
    // Removing first means the old process and default claim are gone even when the new start
    // fails.
    Remove();
    if (!CPipeWireGraph::ServerRunning()) {
        m_problem = "PipeWire is not running: the voice changer cannot act";
        return false;
    }
    if (!m_filter.Start(MakeVoiceFilterChain(m_plugin, semitones, m_target))) {
        m_problem = "the voice changer did not start: " + m_filter.Problem();
        return false;
    }
    // Recorded so that the next Apply can tell whether the running filter still matches.
    m_runningTarget = m_target;
    m_runningSemitones = semitones;
    if (!m_target.empty())
        m_default.Take(m_target, kVoiceSourceNode);
    return true;
}

// The default is given back before the filter stops, and clearing m_runningTarget keeps the next
// Apply from taking the fast path with a nonempty target.
void CPipeWireVoiceChanger::Remove() {
    m_default.GiveBack();
    m_filter.Stop();
    m_runningTarget.clear();
}

} // namespace vpc::devices::headset
