/*
 * Starts programs with fork and execve, optionally with standard output on a pipe, and keeps one
 * pid per object until a waitpid reaps it. Start stops any earlier child first; Running and Wait
 * reap and then forget the pid, and Stop escalates from SIGTERM to SIGKILL through Wait. RunTool
 * chains them: Start with capture, ReadAll to end of file within the timeout, then Wait for a zero
 * exit status.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vpc::devices::headset {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero because a negative poll timeout would wait forever; past the deadline poll just
// checks once.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

} // namespace

std::string FindProgram(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets the last folder, which has no colon after it, be read; "/a::/b" yields "/a", an
    // empty entry that is skipped, and "/b".
    while (start <= folders.size()) {
        const std::size_t colon = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, colon - start);
        start = colon + 1;
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

CChildProcess::~CChildProcess() {
    Stop();
}

bool CChildProcess::Start(const std::vector<std::string>& argv, bool captureOutput) {
    Stop();
    if (argv.empty())
        return false;
    const std::string program = FindProgram(argv[0]);
    if (program.empty())
        return false;
    // everything the child needs is made before fork: after it only exec-safe calls
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // Taken before fork: if the parent already died before prctl took effect, getppid differs and
    // the child leaves, since the death signal would never come.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        // the child: ends with the thread that started it, quiet on standard input
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        // The copy dup2 makes does not carry O_CLOEXEC, so only this end survives execve.
        if (captureOutput)
            ::dup2(pipeFds[1], STDOUT_FILENO);
        else if (devNull >= 0)
            ::dup2(devNull, STDOUT_FILENO);
        // The child inherits the forking thread's signal mask, which execve keeps; it is emptied
        // so the program gets its signals.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.c_str(), args.data(), environ);
        ::_exit(127);
    }
    if (devNull >= 0)
        ::close(devNull);
    // The parent's write end is closed so the read end sees end of file once the child's copy is
    // gone.
    if (captureOutput)
        ::close(pipeFds[1]);
    if (child < 0) {
        if (captureOutput)
            ::close(pipeFds[0]);
        return false;
    }
    m_pid = child;
    m_output = captureOutput ? pipeFds[0] : -1;
    return true;
}

void CChildProcess::CloseOutput() {
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
}

bool CChildProcess::Running() {
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == 0)
        return true;
    m_pid = -1;
    return false;
}

std::optional<int> CChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (m_pid <= 0)
        return std::nullopt;
    int status = 0;
    const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
    if (ended == 0) {
        // a pidfd says when the child ends, without polling its state
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
        if (pidfd < 0)
            return std::nullopt;
        pollfd fd{pidfd, POLLIN, 0};
        const auto deadline = Clock::now() + timeout;
        int ready = 0;
        do {
            ready = ::poll(&fd, 1, MillisecondsLeft(deadline));
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        // On a timeout the pid is kept, so Stop can still send SIGKILL.
        if (ready <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return std::nullopt;
    } else if (ended != m_pid) {
        m_pid = -1;
        return std::nullopt;
    }
    m_pid = -1;
    // As a shell does: an exit code as it is, a signal as 128 plus its number, so SIGTERM (15)
    // gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void CChildProcess::Stop(std::chrono::milliseconds grace) {
    CloseOutput();
    if (m_pid <= 0)
        return;
    const pid_t pid = m_pid;
    ::kill(pid, SIGTERM);
    // When Wait gave a status, or forgot the pid because waitpid failed, no SIGKILL follows.
    if (!Wait(grace) && m_pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    m_pid = -1;
}

std::optional<std::string> CChildProcess::ReadAll(std::chrono::milliseconds timeout) {
    if (m_output < 0)
        return std::nullopt;
    const auto deadline = Clock::now() + timeout;
    std::string text;
    char chunk[4096];
    for (;;) {
        pollfd fd{m_output, POLLIN, 0};
        const int ready = ::poll(&fd, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // A timeout or poll error stops the child at once: with zero grace, Wait checks once and
        // SIGKILL follows.
        if (ready <= 0) {
            Stop(std::chrono::milliseconds(0));
            return std::nullopt;
        }
        const ssize_t n = ::read(m_output, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error other than EINTR ends the loop like end of file, returning what was read so
        // far.
        if (n <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    CloseOutput();
    return text;
}

std::optional<std::string> RunTool(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds timeout) {
    CChildProcess tool;
    if (!tool.Start(argv, true))
        return std::nullopt;
    const auto started = Clock::now();
    auto text = tool.ReadAll(timeout);
    if (!text)
        return std::nullopt;
    // Whatever is left of the timeout, at least 200 ms: with 1000 ms given and 900 ms spent
    // reading, the wait gets 200.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(timeout - (Clock::now() - started));
    // the output closes just before the end: a moment more for the exit status
    const auto status = tool.Wait(std::max(left, std::chrono::milliseconds(200)));
    if (!status || *status != 0)
        return std::nullopt;
    return text;
}

} // namespace vpc::devices::headset
