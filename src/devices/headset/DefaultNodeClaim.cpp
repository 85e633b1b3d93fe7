#include "DefaultNodeClaim.h"

namespace vpc::devices::headset {

CDefaultNodeClaim::CDefaultNodeClaim(const CPipeWireGraph& graph, bool sink)
    : m_graph(graph), m_sink(sink) {}

CDefaultNodeClaim::~CDefaultNodeClaim() {
    GiveBack();
}

bool CDefaultNodeClaim::Take(const std::string& headsetNode, const std::string& filterNode) {
    const std::string configured = m_graph.Default(m_sink, true);
    const std::string current = m_graph.Default(m_sink, false);
    // the headset is the default: the user's choice, or PipeWire's while the chosen one is gone;
    // our filter as the choice was left by a run that ended without giving it back
    if (configured != headsetNode && configured != filterNode && current != headsetNode)
        return m_taken = false;
    if (configured != filterNode && !m_graph.SetConfiguredDefault(m_sink, filterNode))
        return m_taken = false;
    // what the user had chosen is what comes back
    m_previous = configured.empty() || configured == filterNode ? headsetNode : configured;
    m_filter = filterNode;
    return m_taken = true;
}

void CDefaultNodeClaim::GiveBack() {
    if (!m_taken)
        return;
    m_taken = false;
    // a default the user picked meanwhile stays
    if (m_graph.Default(m_sink, true) == m_filter)
        m_graph.SetConfiguredDefault(m_sink, m_previous);
}

} // namespace vpc::devices::headset
