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
    const bool headsetIsDefault =
        configured == headsetNode || configured == filterNode ||
        ((configured.empty() || configured == current) && current == headsetNode);
    // a configured default that is gone (the headset unplugged, our filter of a crashed run)
    // leaves PipeWire's choice in `current`
    const bool fallback = current == headsetNode && configured != current;
    if (!headsetIsDefault && !fallback)
        return m_taken = false;
    if (configured != filterNode && !m_graph.SetConfiguredDefault(m_sink, filterNode))
        return m_taken = false;
    m_headset = headsetNode;
    m_filter = filterNode;
    return m_taken = true;
}

void CDefaultNodeClaim::GiveBack() {
    if (!m_taken)
        return;
    m_taken = false;
    if (m_graph.Default(m_sink, true) == m_filter)
        m_graph.SetConfiguredDefault(m_sink, m_headset);
}

} // namespace vpc::devices::headset
