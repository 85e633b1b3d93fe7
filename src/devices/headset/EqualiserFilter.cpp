/*
 * Builds the equaliser's filter-chain configuration and runs it through a CFilterChainProcess,
 * pointing the default output at the filter while it runs. MakeEqualiserFilterChain chains one
 * peaking biquad per band in series and names the filter's sink and its output stream.
 * CPipeWireEqualiser::Apply either changes the gain controls of the live filter or restarts it
 * with a fresh configuration. m_runningTarget and m_runningGains record what the live process was
 * started with, so Apply can tell apart a no-op, a control change and a restart. Remove hands the
 * default back before the process stops.
 */
#include "EqualiserFilter.h"

#include <cstdio>
#include <sstream>

namespace vpc::devices::headset {

namespace {

// Joined to the folder given to the constructor; this same path also marks leftover processes as
// ours (see RunsConfiguration).
constexpr const char* kConfigName = "headset-equaliser.conf";

} // namespace

std::string MakeEqualiserFilterChain(const data::EqValues& gains, const std::string& targetSink) {
    std::ostringstream conf;
    conf << "# Made by the control center: the headset's equaliser.\n"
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
            "            node.description = \"Headset equaliser\"\n"
            "            media.name = \"Headset equaliser\"\n"
            "            filter.graph = {\n"
            "                nodes = [\n";
    // Each band becomes a builtin bq_peaking node named band1 to band10, the names Apply later
    // addresses as "bandN:Gain". Gains print with %d, so they are whole decibels: gain 3 on band 0
    // gives Freq 31.0, Q 1.41, Gain 3.0.
    for (int band = 0; band < data::kEqBandCount; ++band) {
        // snprintf truncates rather than overruns if a line ever grows past these 200 bytes.
        char node[200];
        std::snprintf(node, sizeof node,
                      "                    { type = builtin name = band%d label = bq_peaking "
                      "control = { \"Freq\" = %d.0 \"Q\" = %.2f \"Gain\" = %d.0 } }\n",
                      band + 1, kEqBandFrequencies[band], kEqBandQ,
                      gains[static_cast<std::size_t>(band)]);
        conf << node;
    }
    conf << "                ]\n"
            "                links = [\n";
    // Starting at 1 gives kEqBandCount - 1 links, band1:Out to band2:In up to band9:Out to
    // band10:In, so the ten bands form a single series chain.
    for (int band = 1; band < data::kEqBandCount; ++band)
        conf << "                    { output = \"band" << band << ":Out\" input = \"band"
             << band + 1 << ":In\" }\n";
    // The capture side is the Audio/Sink that applications play into; its node name is the one
    // CFilterChainProcess waits for and that CDefaultNodeClaim makes the default.
    conf << "                ]\n"
            "            }\n"
            "            audio.channels = 2\n"
            "            audio.position = [ FL FR ]\n"
            "            capture.props = {\n"
            "                node.name = \""
         << kEqualiserSinkNode
         << "\"\n"
            "                media.class = Audio/Sink\n"
            "            }\n"
            "            playback.props = {\n"
            "                node.name = \""
         << kEqualiserOutputNode
         << "\"\n"
            "                node.passive = true\n";
    // With an empty target neither key is written, so the output stream is not bound to any
    // particular sink.
    if (!targetSink.empty())
        // the headset's own sink and nothing else: never played back into the filter itself
        conf << "                target.object = \"" << targetSink
             << "\"\n"
                "                node.dont-reconnect = true\n";
    conf << "            }\n"
            "        }\n"
            "    }\n"
            "]\n";
    return conf.str();
}

CPipeWireEqualiser::CPipeWireEqualiser(std::string folder, const CPipeWireGraph& graph)
    : m_graph(graph), m_filter(kEqualiserSinkNode, folder + "/" + kConfigName, graph),
      m_default(graph, true) {}

CPipeWireEqualiser::~CPipeWireEqualiser() {
    Remove();
}

void CPipeWireEqualiser::SetTarget(const std::string& sinkNode) {
    m_target = sinkNode;
}

bool CPipeWireEqualiser::Apply(const data::EqValues& gains) {
    m_problem.clear();
    // Nothing to do when the live process already plays into this target with these gains;
    // m_problem was cleared above, so Problem() is empty after this return.
    if (m_filter.Running() && m_runningTarget == m_target && m_runningGains == gains)
        return true;
    // Only the target forces a restart, because it is written into the configuration, while gains
    // can change on the live node.
    if (m_filter.Running() && m_runningTarget == m_target) {
        // the same filter, new gains: no gap in the sound
        std::vector<std::pair<std::string, double>> controls;
        // Control names match the node names written by MakeEqualiserFilterChain: band 0 with gain
        // -4 becomes ("band1:Gain", -4.0).
        for (int band = 0; band < data::kEqBandCount; ++band)
            controls.emplace_back("band" + std::to_string(band + 1) + ":Gain",
                                  gains[static_cast<std::size_t>(band)]);
        // If setting the controls fails, execution falls through to a full restart below.
        if (m_filter.SetControls(controls)) {
            m_runningGains = gains;
            return true;
        }
    }
    // Remove also gives the default back, so a failed restart leaves the default output as it was
    // before the filter took it.
    Remove();
    if (!CPipeWireGraph::ServerRunning()) {
        m_problem = "PipeWire is not running: the equaliser is kept in the profile only "
                    "(install and start pipewire and wireplumber)";
        return false;
    }
    if (!m_filter.Start(MakeEqualiserFilterChain(gains, m_target))) {
        m_problem = "the equaliser did not start: " + m_filter.Problem();
        return false;
    }
    // Recorded only after a successful start, so after a failure the next Apply starts again from
    // scratch.
    m_runningTarget = m_target;
    m_runningGains = gains;
    // The default is only claimed with a known headset sink, since Take compares the current
    // default against it; the result is kept in the claim and reported by IsDefaultOutput.
    if (!m_target.empty())
        m_default.Take(m_target, kEqualiserSinkNode);
    return true;
}

void CPipeWireEqualiser::Remove() {
    m_default.GiveBack();
    m_filter.Stop();
    // Clearing the running target makes the next Apply restart the filter instead of only setting
    // controls.
    m_runningTarget.clear();
}

} // namespace vpc::devices::headset
