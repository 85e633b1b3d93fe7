// One PipeWire filter-chain run as our own `pipewire -c <file>` child: started, found by its
// node, its controls set while it runs, and stopped. A filter of the same node left by an
// earlier run of the program is ended first, so there is never a second one.
#pragma once

#include "ChildProcess.h"
#include "PipeWireGraph.h"

#include <string>
#include <utility>
#include <vector>

namespace vpc::devices::headset {

class CFilterChainProcess {
public:
    // `nodeName`: the filter's own node (the one that receives the controls); `confPath`: the
    // file its configuration is written to, which also marks the processes that are ours.
    CFilterChainProcess(std::string nodeName, std::string confPath, const CPipeWireGraph& graph);
    ~CFilterChainProcess();
    CFilterChainProcess(const CFilterChainProcess&) = delete;
    CFilterChainProcess& operator=(const CFilterChainProcess&) = delete;

    // Runs this configuration in place of any filter of ours; false (Problem() says why) when
    // it could not be written, started, or its node did not appear.
    bool Start(const std::string& conf);
    void Stop();
    // True while the process runs and its node was seen.
    bool Running();
    bool SetControls(const std::vector<std::pair<std::string, double>>& controls);
    int NodeId() const { return m_nodeId; }
    pid_t Pid() const { return m_process.Pid(); }
    const std::string& Problem() const { return m_problem; }
    const std::string& NodeName() const { return m_nodeName; }
    // A descriptor that, once readable, cuts the waits short (the owner is stopping).
    void SetInterrupt(int fd) { m_interrupt = fd; }

private:
    void EndStaleFilters();
    bool WriteConf(const std::string& conf);
    // Waits `time`; false when the interrupt came first.
    bool Pause(std::chrono::milliseconds time) const;

    std::string m_nodeName;
    std::string m_confPath;
    const CPipeWireGraph& m_graph;
    CChildProcess m_process;
    int m_nodeId = -1;
    std::string m_problem;
    int m_interrupt = -1;
};

// True when process `pid` is a pipewire running the configuration file `confPath`.
bool RunsConfiguration(pid_t pid, const std::string& confPath,
                       const std::string& procRoot = "/proc");

} // namespace vpc::devices::headset
