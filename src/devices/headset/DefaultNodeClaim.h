// Makes a filter the desktop's default output (or input) while the headset is the default,
// through PipeWire's "default" metadata, and gives the place back to the headset afterwards.
// A default the user picked in the meantime is left as it is.
#pragma once

#include "PipeWireGraph.h"

#include <string>

namespace vpc::devices::headset {

class CDefaultNodeClaim {
public:
    // `sink`: the default output (else the default input).
    CDefaultNodeClaim(const CPipeWireGraph& graph, bool sink);
    ~CDefaultNodeClaim();
    CDefaultNodeClaim(const CDefaultNodeClaim&) = delete;
    CDefaultNodeClaim& operator=(const CDefaultNodeClaim&) = delete;

    // When the headset's node (or our filter, left by an earlier run) is the default, the
    // filter takes its place. True when the filter is the default now.
    bool Take(const std::string& headsetNode, const std::string& filterNode);
    // The default chosen before comes back, if the filter still holds the place.
    void GiveBack();
    bool Taken() const { return m_taken; }

private:
    const CPipeWireGraph& m_graph;
    bool m_sink;
    bool m_taken = false;
    std::string m_previous; // the configured default before the filter took it
    std::string m_filter;
};

} // namespace vpc::devices::headset
