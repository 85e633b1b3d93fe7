/*
 * Runs one worker thread that sleeps in poll() on a stop eventfd, a wake eventfd, pw-mon's output
 * and an inotify watch on /dev/snd, and on each reason to act makes a pass that puts the newest
 * submitted wish into effect. Submit replaces the wish under the mutex and raises a generation
 * count; a pass copies both, runs unlocked, then records the copied generation as done so WaitIdle
 * can return. The destructor signals the stop eventfd, which is also handed to the filters, and
 * joins the thread.
 */
#include "AudioPathWorker.h"

#include "ChildProcess.h"
#include "EqualiserFilter.h"
#include "PipeWireGraph.h"
#include "VoiceChanger.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace vpc::devices::headset {

namespace {

using namespace std::chrono_literals;

// Each poll while a change is pending waits this long, and any new event restarts the wait, so
// events 100 ms apart keep postponing the pass until 150 ms go by without one.
constexpr int kSettleMs = 150;         // node events are gathered this long before a pass
constexpr int kLookForServerMs = 3000; // without PipeWire: how often to look for it again

// Follows pw-mon's listing: which nodes were added or removed.
class CNodeEvents {
public:
    // True when the text finished an event of a node coming or going.
    bool Feed(const char* data, std::size_t size) {
        bool changed = false;
        // Text is kept across calls until a newline ends it: chunks "id: 4" and "2\n" make the one
        // line "id: 42".
        m_line.append(data, size);
        std::size_t end;
        while ((end = m_line.find('\n')) != std::string::npos) {
            changed = Line(m_line.substr(0, end)) || changed;
            m_line.erase(0, end + 1);
        }
        if (m_line.size() > 65536)
            m_line.clear(); // no line is that long: what came is not pw-mon's
        return changed;
    }

private:
    // A header line stores its event's first letter and forgets the id; the "id:" line then names
    // the object. Only removing an id seen added as a node, or a "type:" line naming
    // Interface:Node under an added event, counts, so ports, links and changed events never
    // trigger a pass.
    bool Line(std::string line) {
        line.erase(0, line.find_first_not_of(" \t"));
        if (line.rfind("added:", 0) == 0 || line.rfind("removed:", 0) == 0 ||
            line.rfind("changed:", 0) == 0) {
            m_event = line[0];
            m_id = -1;
            return false;
        }
        if (line.rfind("id:", 0) == 0) {
            m_id = std::atoi(line.c_str() + 3);
            if (m_event == 'r' && m_nodes.erase(m_id) != 0)
                return true;
            return false;
        }
        if (m_event == 'a' && line.rfind("type:", 0) == 0 &&
            line.find("Interface:Node") != std::string::npos && m_id >= 0) {
            m_nodes.insert(m_id);
            return true;
        }
        return false;
    }

    std::string m_line;
    char m_event = 0;
    int m_id = -1;
    std::set<int> m_nodes;
};

// Reads until the non-blocking descriptor is empty, so the eventfd's count returns to zero and the
// inotify queue is emptied, and poll stops reporting them ready.
void Drain(int fd) {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

CAudioPathWorker::CAudioPathWorker(std::unique_ptr<IEqualiserFilter> equaliser,
                                   std::unique_ptr<CPipeWireVoiceChanger> voice,
                                   HeadsetNodeFinder finder, bool watchGraph)
    : m_equaliser(std::move(equaliser)), m_voice(std::move(voice)), m_finder(std::move(finder)),
      m_watchGraph(watchGraph) {
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_equaliser)
        m_equaliser->SetInterrupt(m_stopFd);
    if (m_voice)
        m_voice->SetInterrupt(m_stopFd);
    m_thread = std::thread([this] { Run(); });
}

// The flag is set under the mutex so WaitIdle's predicate sees it; the eventfd write wakes poll,
// and the descriptors are closed only after join, when Run no longer uses them.
CAudioPathWorker::~CAudioPathWorker() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_stopFd, &one, sizeof one);
    m_thread.join();
    ::close(m_wakeFd);
    ::close(m_stopFd);
}

void CAudioPathWorker::Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
}

// Only the newest wish is kept: two submits raising the count to 5 and then 6 before a pass
// collapse into one pass that copies generation 6 and marks it done.
void CAudioPathWorker::Submit(const AudioPathWish& wish) {
    {
        const std::lock_guard lock(m_mutex);
        m_wish = wish;
        ++m_wished;
    }
    Wake();
}

std::vector<std::string> CAudioPathWorker::Problems() const {
    const std::lock_guard lock(m_mutex);
    return m_problems;
}

void CAudioPathWorker::SetListener(std::function<void()> problemsChanged,
                                   std::function<void()> cardsChanged) {
    const std::lock_guard lock(m_mutex);
    m_problemsChanged = std::move(problemsChanged);
    m_cardsChanged = std::move(cardsChanged);
}

// A submit made while a pass runs leaves m_done below m_wished until the pass its wake causes; a
// stopped worker also ends the wait, and false means the timeout came first.
bool CAudioPathWorker::WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_done == m_wished || m_stop; });
}

int CAudioPathWorker::Passes() const {
    const std::lock_guard lock(m_mutex);
    return m_passes;
}

// Nodes are looked up only when something needs them; a filter that is off, or whose nodes were
// not found, is removed, and the equaliser, microphone and voice changer are handled in that
// order.
void CAudioPathWorker::Pass(const AudioPathWish& wish, std::vector<std::string>& problems) {
    problems.clear();
    const bool voiceWanted = wish.voiceOn && m_voice;
    const bool micWanted = wish.micMuted.has_value() || wish.micVolume.has_value();
    std::optional<HeadsetNodes> nodes;
    if (wish.equaliserOn || voiceWanted || micWanted) {
        std::string problem;
        nodes = m_finder ? m_finder(problem) : std::nullopt;
        if (!nodes)
            problems.push_back(problem);
    }
    if (m_equaliser) {
        if (wish.equaliserOn && nodes) {
            m_equaliser->SetTarget(nodes->sink);
            if (!m_equaliser->Apply(wish.gains))
                problems.push_back(m_equaliser->Problem());
        } else {
            m_equaliser->Remove();
        }
    }
    if (micWanted && nodes)
        ApplyMicrophone(wish, nodes->source, problems);
    if (m_voice) {
        if (voiceWanted && nodes) {
            m_voice->SetTarget(nodes->source);
            if (!m_voice->Apply(wish.voiceSemitones))
                problems.push_back(m_voice->Problem());
        } else {
            m_voice->Remove();
        }
    }
}

// Sends to the microphone's node only what differs from what was last sent to that same node id,
// so repeated passes with an unchanged wish cost only the lookup.
void CAudioPathWorker::ApplyMicrophone(const AudioPathWish& wish, const std::string& source,
                                       std::vector<std::string>& problems) {
    const CPipeWireGraph graph;
    const auto node = source.empty() ? std::nullopt : graph.FindNode(source);
    if (!node) {
        problems.push_back("the headset's microphone \"" + source + "\" is not in PipeWire");
        // Forgetting the node makes its reappearance, even under the same id, count as new, so
        // both values are sent again.
        m_micNode = -1;
        return;
    }
    if (node->id != m_micNode) {
        // a new node (a replug): it gets everything again
        m_micNode = node->id;
        m_micMutedSet.reset();
        m_micVolumeSet.reset();
    }
    bool done = true;
    if (wish.micMuted && wish.micMuted != m_micMutedSet) {
        done = graph.SetMute(node->id, *wish.micMuted) && done;
        m_micMutedSet = wish.micMuted;
    }
    if (wish.micVolume && wish.micVolume != m_micVolumeSet) {
        // the desktop's volume sliders are cubic: the same position means the same loudness
        const double linear = std::pow(std::clamp(*wish.micVolume, 0.0, 1.0), 3.0);
        done = graph.SetVolume(node->id, linear, std::max(node->channels, 1)) && done;
        m_micVolumeSet = wish.micVolume;
    }
    if (!done)
        problems.push_back("the headset's microphone cannot be set through PipeWire");
}

void CAudioPathWorker::Run() {
    CChildProcess monitor;
    std::unique_ptr<CNodeEvents> events;
    // sound cards coming and going: the headset's card after a replug
    int cards = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (cards >= 0 && ::inotify_add_watch(cards, "/dev/snd", IN_CREATE | IN_DELETE) < 0) {
        ::close(cards);
        cards = -1;
    }
    const bool watchingCards = cards >= 0;
    bool graphChanged = false;
    auto monitorStarted = std::chrono::steady_clock::time_point{};
    // All ones marks that no pass has run yet, so the first pass always calls the problems
    // listener, even with an empty list equal to the initial one.
    std::uint64_t lastSeen = ~std::uint64_t{0};
    for (;;) {
        if (m_watchGraph && !monitor.Running() && CPipeWireGraph::ServerRunning() &&
            std::chrono::steady_clock::now() - monitorStarted >=
                std::chrono::milliseconds(kLookForServerMs)) {
            // at most one start per interval: a watcher that ends at once does not spin
            monitorStarted = std::chrono::steady_clock::now();
            events = std::make_unique<CNodeEvents>();
            monitor.Start({"pw-mon", "--no-colors"}, true);
        }
        std::vector<pollfd> fds = {{m_stopFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (monitor.OutputFd() >= 0)
            fds.push_back({monitor.OutputFd(), POLLIN, 0});
        const std::size_t cardsAt = fds.size();
        if (watchingCards)
            fds.push_back({cards, POLLIN, 0});
        // 150 ms while a change is pending, 3000 ms while watching without pw-mon (to look for
        // PipeWire again), and otherwise no timeout.
        const int timeout = graphChanged                               ? kSettleMs
                            : (m_watchGraph && monitor.OutputFd() < 0) ? kLookForServerMs
                                                                       : -1;
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR)
            break;
        // The stop eventfd is never drained, so once written it ends the loop here.
        if (fds[0].revents != 0)
            break;
        bool pass = false;
        if (fds[1].revents != 0) {
            Drain(m_wakeFd);
            pass = true;
        }
        if (fds.size() > 2 && monitor.OutputFd() >= 0 && fds[2].revents != 0) {
            char chunk[4096];
            // End of file or a read error other than EINTR means pw-mon ended; stopping it leaves
            // OutputFd at -1, so the loop looks for PipeWire again and the pending change still
            // gives a pass.
            const ssize_t n = ::read(monitor.OutputFd(), chunk, sizeof chunk);
            if (n > 0) {
                graphChanged = events->Feed(chunk, static_cast<std::size_t>(n)) || graphChanged;
            } else if (n == 0 || errno != EINTR) {
                monitor.Stop(); // PipeWire went away: looked for again
                graphChanged = true;
            }
        }
        if (watchingCards && fds[cardsAt].revents != 0) {
            Drain(cards);
            // The callback is copied under the mutex and called outside it, so it may call
            // Problems or SetListener without deadlocking.
            std::function<void()> told;
            {
                const std::lock_guard lock(m_mutex);
                told = m_cardsChanged;
            }
            if (told)
                told();
            graphChanged = true;
        }
        if (ready == 0 && graphChanged) {
            graphChanged = false;
            pass = true;
        }
        if (ready == 0 && !graphChanged && m_watchGraph && !monitor.Running())
            pass = true; // PipeWire may have come
        if (!pass)
            continue;
        AudioPathWish wish;
        std::uint64_t generation = 0;
        {
            // The wish and its generation are copied together so m_done names exactly the wish
            // this pass applied, and Pass runs unlocked so Submit never waits for PipeWire.
            const std::lock_guard lock(m_mutex);
            wish = m_wish;
            generation = m_wished;
        }
        std::vector<std::string> problems;
        Pass(wish, problems);
        std::function<void()> told;
        {
            const std::lock_guard lock(m_mutex);
            ++m_passes;
            m_done = generation;
            if (problems != m_problems || lastSeen == ~std::uint64_t{0}) {
                m_problems = problems;
                told = m_problemsChanged;
            }
            lastSeen = generation;
        }
        m_idle.notify_all();
        if (told)
            told();
    }
    // the end: the filters go, and the headset gets its default place back
    if (m_equaliser)
        m_equaliser->Remove();
    if (m_voice)
        m_voice->Remove();
    monitor.Stop();
    if (watchingCards)
        ::close(cards);
    {
        // Set also when the loop ended on a poll error, so WaitIdle's waiters are released by a
        // finished thread.
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_idle.notify_all();
}

} // namespace vpc::devices::headset
