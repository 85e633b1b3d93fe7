// A program the headset's audio path runs: started with a parent-death signal so that it never
// outlives us, stopped (SIGTERM, then SIGKILL) and reaped when its owner goes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vpc::devices::headset {

class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts argv[0] (looked up on PATH). With `captureOutput` its standard output is a pipe
    // that ReadAll() reads. False when it cannot be started.
    bool Start(const std::vector<std::string>& argv, bool captureOutput = false);
    // Ends the program: SIGTERM, and SIGKILL when it has not ended after `grace`.
    void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));
    // True while the program runs (reaps it when it has ended).
    bool Running();
    pid_t Pid() const { return m_pid; }
    // The standard output's descriptor (-1 without capture), for a caller's own poll().
    int OutputFd() const { return m_output; }

    // Reads the whole output until the program closes it, within `timeout`; nothing when the
    // time ran out (the program is then stopped).
    std::optional<std::string> ReadAll(std::chrono::milliseconds timeout);
    // Waits for the end within `timeout`; the exit status, or nothing.
    std::optional<int> Wait(std::chrono::milliseconds timeout);

private:
    void CloseOutput();

    pid_t m_pid = -1;
    int m_output = -1;
};

// Runs a tool to its end and returns what it printed; nothing when it could not be started,
// failed (non-zero exit) or ran longer than `timeout`.
std::optional<std::string> RunTool(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds timeout);

// The full path of a program found on PATH; empty when there is none.
std::string FindProgram(const std::string& name);

} // namespace vpc::devices::headset
