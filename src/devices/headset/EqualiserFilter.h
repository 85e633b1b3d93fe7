// The ten-band equaliser as a PipeWire filter-chain of peaking filters in front of the
// headset's output: one `pipewire -c <file>` child whose band gains change while it runs.
#pragma once

#include "CHs6533Profiledata.h"
#include "DefaultNodeClaim.h"
#include "FilterChainProcess.h"

#include <string>

namespace vpc::devices::headset {

// Centre frequencies of the ten bands, in hertz, and the bands' width.
inline constexpr int kEqBandFrequencies[data::kEqBandCount] = {31,   62,   125,  250,  500,
                                                               1000, 2000, 4000, 8000, 16000};
inline constexpr double kEqBandQ = 1.41; // an octave wide

// The filter's sink, which the headset's sounds go through, and its output stream.
inline constexpr const char* kEqualiserSinkNode = "vorna_headset_eq_input";
inline constexpr const char* kEqualiserOutputNode = "vorna_headset_eq_output";

// The filter-chain configuration for these band gains (decibels), playing into the sink
// whose node name is given (empty: the default output).
std::string MakeEqualiserFilterChain(const data::EqValues& gains, const std::string& targetSink);

class IEqualiserFilter {
public:
    virtual ~IEqualiserFilter() = default;
    // The headset's sink, by node name, that the filter plays into.
    virtual void SetTarget(const std::string& sinkNode) = 0;
    // Puts these gains into effect: the running filter's controls change, or a filter starts.
    // False (Problem() says why) when it cannot run.
    virtual bool Apply(const data::EqValues& gains) = 0;
    // Takes the filter away (the equaliser is off, or the headset left).
    virtual void Remove() = 0;
    virtual std::string Problem() const { return {}; }
    // A descriptor that, once readable, cuts the filter's waits short (its owner stops).
    virtual void SetInterrupt(int) {}
};

class CPipeWireEqualiser : public IEqualiserFilter {
public:
    // `folder` holds the configuration written for the filter.
    CPipeWireEqualiser(std::string folder, const CPipeWireGraph& graph);
    ~CPipeWireEqualiser() override;
    CPipeWireEqualiser(const CPipeWireEqualiser&) = delete;
    CPipeWireEqualiser& operator=(const CPipeWireEqualiser&) = delete;

    void SetTarget(const std::string& sinkNode) override;
    bool Apply(const data::EqValues& gains) override;
    void Remove() override;
    std::string Problem() const override { return m_problem; }
    void SetInterrupt(int fd) override { m_filter.SetInterrupt(fd); }

    // The running filter's process, -1 when none.
    pid_t RunningProcess() const { return m_filter.Pid(); }
    bool IsDefaultOutput() const { return m_default.Taken(); }

private:
    const CPipeWireGraph& m_graph;
    CFilterChainProcess m_filter;
    CDefaultNodeClaim m_default;
    std::string m_target;
    std::string m_runningTarget;
    data::EqValues m_runningGains{};
    std::string m_problem;
};

} // namespace vpc::devices::headset
