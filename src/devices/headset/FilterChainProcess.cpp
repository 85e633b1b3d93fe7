/*
 * Runs a PipeWire filter-chain as a child pipewire process and tracks the graph node that process
 * creates. Start stops its own child, ends leftover processes that serve the same node name with
 * the same configuration file, writes the configuration by rename, launches pipewire -c on it,
 * then polls the graph until a node with the expected name and the child's pid appears. m_nodeId
 * is the state the methods share: -1 means not started or stopped, and both Running and
 * SetControls require a found node. Waits can be cut short by a descriptor passed to SetInterrupt.
 */
#include "FilterChainProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vpc::devices::headset {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kNodeAppears = 5s;  // a filter's node shows within this after its start
constexpr auto kStaleEnds = 3s;    // a stale filter is given this to end
constexpr auto kLookAgain = 100ms; // how often the graph is asked while a node is awaited

// Waits for a process that is not our child to end (a pidfd, no polling of its state).
bool WaitForEnd(pid_t pid, std::chrono::milliseconds timeout) {
    // pidfd_open is called through syscall; a failure with ESRCH means the process is already gone
    // and counts as ended, while any other failure counts as not ended.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return errno == ESRCH;
    // A pidfd becomes readable when its process exits, so poll returns 1 on exit and 0 on timeout.
    pollfd fd{pidfd, POLLIN, 0};
    int ready = 0;
    // On EINTR the poll is retried with the full timeout, so a signal can lengthen the total wait.
    do {
        ready = ::poll(&fd, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    ::close(pidfd);
    return ready > 0;
}

} // namespace

bool RunsConfiguration(pid_t pid, const std::string& confPath, const std::string& procRoot) {
    if (pid <= 0)
        return false;
    // cmdline holds the arguments separated by NUL bytes; an unreadable file yields an empty
    // string, no words, and false below.
    std::ifstream in(procRoot + "/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::size_t start = 0;
    // A trailing NUL ends the loop without an empty word: "pipewire\0-c\0/x.conf\0" (20 bytes)
    // gives three words.
    while (start < all.size()) {
        const std::size_t end = std::min(all.find('\0', start), all.size());
        words.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // Needs at least the program, -c and a path; only the file name of the first word is compared,
    // so /usr/bin/pipewire matches as well.
    if (words.size() < 3 || std::filesystem::path(words[0]).filename() != "pipewire")
        return false;
    // The path after -c must equal confPath character for character.
    for (std::size_t i = 1; i + 1 < words.size(); ++i)
        if (words[i] == "-c" && words[i + 1] == confPath)
            return true;
    return false;
}

CFilterChainProcess::CFilterChainProcess(std::string nodeName, std::string confPath,
                                         const CPipeWireGraph& graph)
    : m_nodeName(std::move(nodeName)), m_confPath(std::move(confPath)), m_graph(graph) {}

CFilterChainProcess::~CFilterChainProcess() {
    Stop();
}

void CFilterChainProcess::EndStaleFilters() {
    const auto nodes = m_graph.Nodes();
    // When the graph cannot be listed, nothing is ended.
    if (!nodes)
        return;
    for (const PipeWireNode& node : *nodes) {
        // Our own child and nodes with another name are skipped; SIGKILL follows only when SIGTERM
        // was delivered and the process did not end within kStaleEnds.
        if (node.name != m_nodeName || node.processId == m_process.Pid())
            continue;
        // a filter of ours that an earlier run left (it ran our configuration file)
        if (RunsConfiguration(node.processId, m_confPath) && ::kill(node.processId, SIGTERM) == 0 &&
            !WaitForEnd(node.processId, kStaleEnds))
            ::kill(node.processId, SIGKILL);
    }
}

bool CFilterChainProcess::WriteConf(const std::string& conf) {
    const std::filesystem::path path(m_confPath);
    std::error_code error;
    // Errors land in error and are not acted on; a folder that cannot be made shows up as a failed
    // write below.
    std::filesystem::create_directories(path.parent_path(), error);
    // The folder becomes owner-only (rwx------), replacing whatever permissions it had.
    std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    // Written beside the target and then renamed over it, so the configuration file is replaced in
    // one step and never holds half a write.
    const std::string temporary = m_confPath + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << conf;
        // flush fails if the stream could not be opened or written.
        if (!out.flush())
            return false;
    }
    return std::rename(temporary.c_str(), m_confPath.c_str()) == 0;
}

bool CFilterChainProcess::Start(const std::string& conf) {
    // The previous child is stopped and m_nodeId reset first, so Running stays false until the new
    // node is seen.
    Stop();
    m_problem.clear();
    EndStaleFilters();
    if (!WriteConf(conf)) {
        m_problem = "the filter's configuration cannot be written to " + m_confPath;
        return false;
    }
    if (!m_process.Start({"pipewire", "-c", m_confPath})) {
        m_problem = "the program pipewire cannot be started (install the package pipewire)";
        return false;
    }
    // Polls every kLookAgain for up to kNodeAppears, about 50 rounds, ending early when the child
    // exits or the interrupt fires.
    const auto deadline = Clock::now() + kNodeAppears;
    while (Clock::now() < deadline && m_process.Running()) {
        // The node must belong to the child's pid, so a leftover filter with the same name is
        // never taken for the new one; m_nodeId is set even by the last matching node.
        if (const auto nodes = m_graph.Nodes())
            for (const PipeWireNode& node : *nodes)
                if (node.name == m_nodeName && node.processId == m_process.Pid())
                    m_nodeId = node.id;
        if (m_nodeId >= 0)
            return true;
        if (!Pause(kLookAgain))
            break;
    }
    // Read before Stop: a child that exited points to a load failure, while a live one without a
    // node means the node never showed up.
    const bool ended = !m_process.Running();
    Stop();
    m_problem = ended ? "the filter did not load (its plugin or PipeWire's filter-chain module "
                        "is missing: install pipewire and libpipewire-0.3-modules)"
                      : "the filter did not appear in PipeWire";
    return false;
}

bool CFilterChainProcess::Pause(std::chrono::milliseconds time) const {
    pollfd fd{m_interrupt, POLLIN, 0};
    int ready = 0;
    do {
        // With no interrupt descriptor poll watches zero descriptors and acts as a plain sleep; it
        // returns 0 on timeout and 1 when the interrupt is readable.
        ready = ::poll(&fd, m_interrupt >= 0 ? 1 : 0, static_cast<int>(time.count()));
    } while (ready < 0 && errno == EINTR);
    return ready == 0;
}

void CFilterChainProcess::Stop() {
    m_process.Stop();
    m_nodeId = -1;
}

bool CFilterChainProcess::Running() {
    // Also checks the process, so a child that died after its node was seen reads as not running
    // and Apply then restarts it.
    return m_nodeId >= 0 && m_process.Running();
}

bool CFilterChainProcess::SetControls(const std::vector<std::pair<std::string, double>>& controls) {
    // Controls go to the node id found by Start; nothing is sent while not running.
    return Running() && m_graph.SetControls(m_nodeId, controls);
}

} // namespace vpc::devices::headset
