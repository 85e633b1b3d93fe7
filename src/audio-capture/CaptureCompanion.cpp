/*
 * Runs the capture companion on one PulseAudio main loop. Open takes the session lock, listens on
 * the Unix socket, routes signals and an idle timer through the loop and starts connecting to the
 * sound server; Run then turns the loop until Quit. Every callback (socket readiness, signals,
 * timers, context and stream state, incoming audio) comes back to the object through its void*
 * argument, so all state is used on the loop's thread. One main program connects at a time: its
 * commands start and stop the recording and the screen sampling, and when it leaves the companion
 * ends. Recorded samples pass through the ring, m_analyser, m_scale and m_encoder and leave as
 * bursts of level records, while the screen timer sends colour records every 100 ms.
 */
#include "CaptureCompanion.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace vpc::audiocapture {

namespace {

void Say(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, text.c_str());
}

// Turns a member function into the plain function pointer that io_new takes; the object comes back
// as the userdata argument.
template <auto Method>
void IoThunk(pa_mainloop_api*, pa_io_event*, int, pa_io_event_flags_t, void* self) {
    (static_cast<CCaptureCompanion*>(self)->*Method)();
}

} // namespace

CCaptureCompanion::CCaptureCompanion(CompanionOptions options) : m_options(std::move(options)) {}

// Tears down in the reverse order of Open: the stream and the context go first, then the timers
// and io events, which are freed through m_api before pa_mainloop_free releases the loop that owns
// them.
CCaptureCompanion::~CCaptureCompanion() {
    StopStream();
    if (m_context) {
        // Cleared first so that disconnecting cannot call OnContextState on an object being
        // destroyed.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    if (m_api) {
        for (pa_time_event* timer : {m_idleTimer, m_reconnectTimer, m_screenTimer})
            if (timer)
                m_api->time_free(timer);
        if (m_clientEvent)
            m_api->io_free(m_clientEvent);
        if (m_listenEvent)
            m_api->io_free(m_listenEvent);
        // Pairs with pa_signal_init in Open.
        pa_signal_done();
    }
    if (m_loop)
        pa_mainloop_free(m_loop);
    if (m_clientFd >= 0)
        close(m_clientFd);
    if (m_listenFd >= 0) {
        close(m_listenFd);
        unlink(m_socketPath.c_str());
    }
    if (m_lockFd >= 0)
        close(m_lockFd); // releases the lock after the socket is gone
}

// Returns 0 when ready, 1 when another instance holds the lock and 2 for every other failure; Run
// is meant to follow only a 0.
int CCaptureCompanion::Open() {
    if (m_options.runtimeFolder.empty()) {
        Say("XDG_RUNTIME_DIR is not set: no place for the session's socket");
        return 2;
    }
    const std::string lockPath = LockPath(m_options.runtimeFolder);
    m_lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0) {
        Say("cannot open " + lockPath + ": " + std::strerror(errno));
        return 2;
    }
    // the main program tests the lock for a moment now and then: try for half a second
    bool locked = false;
    // Ten tries 50 ms apart wait out the main program's short test of the lock, about half a
    // second in all.
    for (int attempt = 0; attempt < 10 && !locked; ++attempt) {
        locked = flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;
        if (!locked)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!locked) {
        Say("another instance runs in this session");
        return 1;
    }
    m_socketPath = SocketPath(m_options.runtimeFolder);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, which the memcpy below copies with the path, so
    // a path of its full size is refused.
    if (m_socketPath.size() >= sizeof(address.sun_path)) {
        Say("socket path too long: " + m_socketPath);
        return 2;
    }
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    // Non-blocking, so an accept4 in OnListen after a readiness with nothing waiting returns at
    // once instead of stalling the loop.
    m_listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        Say(std::string("socket: ") + std::strerror(errno));
        return 2;
    }
    unlink(m_socketPath.c_str()); // left by an instance that died; we hold the lock
    // While bind creates the socket file, the mask makes it owner-only; restoring it right away
    // leaves later files as before.
    const mode_t previous = umask(0077);
    const int bound = bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    umask(previous);
    if (bound != 0 || listen(m_listenFd, 2) != 0) {
        Say("cannot listen on " + m_socketPath + ": " + std::strerror(errno));
        close(m_listenFd);
        m_listenFd = -1;
        return 2;
    }

    m_loop = pa_mainloop_new();
    m_api = pa_mainloop_get_api(m_loop);
    // A connecting main program makes the listening socket readable, which calls OnListen.
    m_listenEvent = m_api->io_new(m_api, m_listenFd, PA_IO_EVENT_INPUT,
                                  IoThunk<&CCaptureCompanion::OnListen>, this);
    // The loop takes over these signals, so Quit runs as an ordinary loop callback rather than
    // inside a signal handler.
    pa_signal_init(m_api);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        pa_signal_new(
            signal,
            [](pa_mainloop_api*, pa_signal_event*, int, void* self) {
                static_cast<CCaptureCompanion*>(self)->Quit(0);
            },
            this);
    // A write to a main program that has gone then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // If no main program has connected when the timer fires, the companion ends; once one has, the
    // callback does nothing.
    ArmTimer(m_idleTimer, m_options.waitForClientSeconds * 1000,
             [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
                 auto* companion = static_cast<CCaptureCompanion*>(self);
                 if (!companion->m_hadClient) {
                     Say("no main program connected; ending");
                     companion->Quit(0);
                 }
             });
    // Connecting starts at once, but recording waits until a main program asks for levels.
    ConnectPulse();
    return 0;
}

int CCaptureCompanion::Run() {
    int code = 0;
    // A failure with no exit code set is reported as 2.
    if (pa_mainloop_run(m_loop, &code) < 0)
        return code ? code : 2;
    return code;
}

void CCaptureCompanion::Quit(int code) {
    if (m_loop)
        pa_mainloop_quit(m_loop, code);
}

// The flags are reset elsewhere (m_saidPulse when the context becomes ready), so a failure that
// repeats every 5 s is printed once per outage.
void CCaptureCompanion::SayOnce(bool& said, const std::string& text) {
    if (!said)
        Say(text);
    said = true;
}

void CCaptureCompanion::ArmTimer(pa_time_event*& event, int milliseconds,
                                 void (*callback)(pa_mainloop_api*, pa_time_event*,
                                                  const struct timeval*, void*)) {
    timeval when{};
    pa_gettimeofday(&when);
    // An absolute time now plus the delay. A time event fires once; a repeat needs another
    // ArmTimer, which restarts the existing event and keeps the callback it was created with.
    pa_timeval_add(&when, static_cast<pa_usec_t>(milliseconds) * PA_USEC_PER_MSEC);
    if (event)
        m_api->time_restart(event, &when);
    else
        event = m_api->time_new(m_api, &when, callback, this);
}

// --- the main program's connection ---

void CCaptureCompanion::OnListen() {
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // A second connection is closed at once, so that peer sees the connection end.
    if (m_clientFd >= 0) { // one main program at a time
        close(fd);
        return;
    }
    m_clientFd = fd;
    // Stays true after the main program leaves, so the idle timer never ends a companion that has
    // had a client.
    m_hadClient = true;
    // Hang-up is watched too, so a closed peer wakes OnClientData, where recv returns 0.
    m_clientEvent = m_api->io_new(
        m_api, m_clientFd, static_cast<pa_io_event_flags_t>(PA_IO_EVENT_INPUT | PA_IO_EVENT_HANGUP),
        IoThunk<&CCaptureCompanion::OnClientData>, this);
}

void CCaptureCompanion::OnClientData() {
    std::array<std::uint8_t, kMaxRecordBytes> buffer{};
    for (;;) {
        // MSG_TRUNC makes recv return the record's full length even when it did not fit, so a
        // record longer than 2004 bytes fails the test below and is skipped; the loop drains every
        // queued record.
        const ssize_t n = recv(m_clientFd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (n > 0) {
            if (static_cast<std::size_t>(n) <= buffer.size())
                HandleRecord(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        // Nothing more is queued (or a signal interrupted the call): wait for the next readiness.
        // A return of 0 or any other error means the peer is gone.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        DropClient(); // the main program is gone
        return;
    }
}

void CCaptureCompanion::DropClient() {
    if (m_clientEvent)
        m_api->io_free(m_clientEvent);
    m_clientEvent = nullptr;
    if (m_clientFd >= 0)
        close(m_clientFd);
    m_clientFd = -1;
    // The companion lives only as long as its main program.
    Quit(0);
}

void CCaptureCompanion::HandleRecord(const std::uint8_t* data, std::size_t length) {
    // Shorter records are ignored. A command needs 8 bytes after the tag; of a style record, only
    // the first 12 bytes are read, as three int32.
    if (length < kTagBytes)
        return;
    std::uint32_t tag = 0;
    std::memcpy(&tag, data, kTagBytes);
    if (tag == kTagCommand && length >= kTagBytes + 8) {
        std::int32_t command = 0;
        std::int32_t value = 0;
        std::memcpy(&command, data + kTagBytes, 4);
        std::memcpy(&value, data + kTagBytes + 4, 4);
        HandleCommand(command, value);
    } else if (tag == kTagStyle && length >= kTagBytes + 12) {
        std::array<std::int32_t, 3> rgb{};
        std::memcpy(rgb.data(), data + kTagBytes, sizeof(rgb));
        m_scale.SetStyle(rgb[0], rgb[1], rgb[2]);
    }
}

void CCaptureCompanion::HandleCommand(std::int32_t command, std::int32_t value) {
    switch (command) {
    // The hello's own value is not read; the answer carries this process's id.
    case kCmdHello: {
        const std::int32_t pid = static_cast<std::int32_t>(getpid());
        Send(kTagHelloAnswer, &pid, sizeof(pid));
        break;
    }
    case kCmdStartLevels:
        m_levelsWanted = true;
        StartStream();
        break;
    case kCmdStopLevels:
        m_levelsWanted = false;
        StopStream();
        break;
    case kCmdStartScreenColors:
        StartScreen();
        break;
    case kCmdStopScreenColors:
        StopScreen();
        break;
    case kCmdQuit:
        Quit(0);
        break;
    case kCmdRedWeight:
    case kCmdGreenWeight:
    case kCmdBlueWeight:
        // The command picks the slot: green, 7 - 6, writes index 1. Values are clamped, so 300
        // becomes 255 and -5 becomes 0.
        m_screenWeights[static_cast<std::size_t>(command - kCmdRedWeight)] =
            std::clamp(value, 0, 255);
        break;
    default:
        break;
    }
}

bool CCaptureCompanion::Send(std::uint32_t tag, const void* payload, std::size_t length) {
    // Refuses when no main program is connected or the payload exceeds 2000 bytes; the 24 bytes of
    // screen colours make a 28-byte record.
    if (m_clientFd < 0 || length > kMaxRecordBytes - kTagBytes)
        return false;
    std::array<std::uint8_t, kMaxRecordBytes> record{};
    std::memcpy(record.data(), &tag, kTagBytes);
    std::memcpy(record.data() + kTagBytes, payload, length);
    // a busy main program loses a frame rather than stalling the capture
    return send(m_clientFd, record.data(), kTagBytes + length, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
}

// --- sound ---

void CCaptureCompanion::ConnectPulse() {
    // The reconnect timer calls this both after a context failure and after a stream failure; with
    // a live context only a failed stream is remade.
    if (m_context) {
        const pa_context_state_t state = pa_context_get_state(m_context);
        if (state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED) {
            // the server is there: a recording that failed (no monitor yet) is tried again
            if (m_stream && pa_stream_get_state(m_stream) == PA_STREAM_FAILED) {
                StopStream();
                if (m_levelsWanted)
                    StartStream();
            }
            return;
        }
        // the failed context goes here, outside its own callbacks
        StopStream();
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    m_context = pa_context_new(m_api, kProgramName);
    if (!m_context) {
        SayOnce(m_saidPulse, "cannot create a PulseAudio context");
        ScheduleReconnect();
        return;
    }
    pa_context_set_state_callback(
        m_context,
        [](pa_context*, void* self) { static_cast<CCaptureCompanion*>(self)->OnContextState(); },
        this);
    // NOAUTOSPAWN: no sound server is started for the companion; without one, the 5 s retry keeps
    // trying.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        SayOnce(m_saidPulse, std::string("no PulseAudio server (or PipeWire's pulse server): ") +
                                 pa_strerror(pa_context_errno(m_context)) +
                                 "; trying again every 5 s");
        ScheduleReconnect();
    }
}

void CCaptureCompanion::OnContextState() {
    if (!m_context)
        return;
    switch (pa_context_get_state(m_context)) {
    case PA_CONTEXT_READY:
        m_saidPulse = false;
        // Levels asked for before the server was ready start here.
        if (m_levelsWanted)
            StartStream();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        SayOnce(m_saidPulse, std::string("no PulseAudio server (or PipeWire's pulse server): ") +
                                 pa_strerror(pa_context_errno(m_context)) +
                                 "; trying again every 5 s");
        ScheduleReconnect(); // the context is replaced there
        break;
    default:
        break;
    }
}

void CCaptureCompanion::ScheduleReconnect() {
    ArmTimer(m_reconnectTimer, 5000,
             [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
                 static_cast<CCaptureCompanion*>(self)->ConnectPulse();
             });
}

void CCaptureCompanion::StartStream() {
    // At most one stream; with the context not yet ready, OnContextState starts it once the
    // context reaches READY.
    if (m_stream || !m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    // Mono 32-bit floats in native byte order, the layout OnStreamRead hands to the ring.
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kSampleRate, 1};
    m_stream = pa_stream_new(m_context, "level meter", &format, nullptr);
    if (!m_stream)
        return;
    pa_stream_set_read_callback(
        m_stream,
        [](pa_stream*, size_t, void* self) {
            static_cast<CCaptureCompanion*>(self)->OnStreamRead();
        },
        this);
    pa_stream_set_state_callback(
        m_stream,
        [](pa_stream* stream, void* self) {
            auto* companion = static_cast<CCaptureCompanion*>(self);
            if (pa_stream_get_state(stream) == PA_STREAM_FAILED) {
                companion->SayOnce(
                    companion->m_saidRecord,
                    "cannot record the default output's monitor: " +
                        std::string(pa_strerror(pa_context_errno(companion->m_context))) +
                        "; trying again every 5 s");
                // The timer's ConnectPulse finds the context alive and the stream failed, and then
                // remakes the stream.
                companion->ScheduleReconnect();
            }
        },
        this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    // A fragment of one hop asks the server to deliver about one analysis step per read callback;
    // the -1 fields leave the rest to the server.
    attributes.fragsize = static_cast<std::uint32_t>(kHop * sizeof(float)); // one step
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
    const std::string source = m_options.source;
    // An empty source passes nullptr, leaving the choice of source to the server.
    if (pa_stream_connect_record(m_stream, source.empty() ? nullptr : source.c_str(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
        SayOnce(m_saidRecord, "cannot record " + source);
        StopStream();
    }
}

void CCaptureCompanion::StopStream() {
    if (!m_stream)
        return;
    // The callbacks are cleared before disconnecting so none reaches the object for a stream that
    // is gone.
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    // Emptying the ring and the count makes a later stream start from silence, not from old
    // samples.
    m_samples.Clear();
    m_newSamples = 0;
}

void CCaptureCompanion::OnStreamRead() {
    // Drains every readable fragment; each successful peek is matched by a drop, including the
    // hole case where data is null but bytes is not zero.
    while (m_stream && pa_stream_readable_size(m_stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            break;
        const std::size_t count = bytes / sizeof(float);
        if (data)
            m_samples.Push(std::span<const float>(static_cast<const float*>(data), count));
        else
            m_samples.PushSilence(count); // a hole in the stream
        m_newSamples += count;
        pa_stream_drop(m_stream);
    }
    // Fewer samples than one hop wait for the next callback.
    if (m_newSamples < static_cast<std::size_t>(kHop))
        return;
    // samples that came late together make one step: the newest window is what counts
    const double seconds = static_cast<double>(m_newSamples) / kSampleRate;
    m_newSamples = 0;
    SendLevels(seconds);
}

void CCaptureCompanion::SendLevels(double seconds) {
    // The scale steps even with no main program connected; only the sending needs one.
    const BandLevels& levels = m_scale.Step(m_analyser.Analyse(m_samples), seconds);
    if (m_clientFd < 0)
        return;
    const LevelBurst& burst = m_encoder.Encode(levels);
    std::array<std::array<std::uint8_t, kTagBytes + sizeof(LevelRecord)>, kRecordsPerStep> records;
    std::array<iovec, kRecordsPerStep> parts{};
    std::array<mmsghdr, kRecordsPerStep> messages{};
    // Each record is the tag followed by one LevelRecord, sent as its own message with one iovec.
    for (std::size_t r = 0; r < kRecordsPerStep; ++r) {
        std::memcpy(records[r].data(), &kTagLevels, kTagBytes);
        std::memcpy(records[r].data() + kTagBytes, burst[r].data(), sizeof(LevelRecord));
        parts[r] = {records[r].data(), records[r].size()};
        messages[r].msg_hdr.msg_iov = &parts[r];
        messages[r].msg_hdr.msg_iovlen = 1;
    }
    // one system call for the step; a busy main program loses records rather than stalling
    // the capture, and the next step starts from the last record it got
    const int sent =
        sendmmsg(m_clientFd, messages.data(), kRecordsPerStep, MSG_DONTWAIT | MSG_NOSIGNAL);
    // sendmmsg returns how many records left; an error counts as none, and m_encoder is told so.
    m_encoder.Unsent(sent < 0 ? 0 : static_cast<std::size_t>(sent));
}

// --- screen colours ---

void CCaptureCompanion::StartScreen() {
    m_screenWanted = true;
    std::string reason;
    // On failure the reason is printed once and no timer is armed.
    if (!m_screen.Open(reason)) {
        SayOnce(m_saidScreen, reason);
        return;
    }
    // The first colours go out at once; the timer below repeats every 100 ms.
    OnScreenTimer();
}

void CCaptureCompanion::StopScreen() {
    m_screenWanted = false;
    // Freeing the timer stops the repeats; m_screenWanted also stops a callback already due from
    // sending or re-arming.
    if (m_screenTimer) {
        m_api->time_free(m_screenTimer);
        m_screenTimer = nullptr;
    }
}

void CCaptureCompanion::OnScreenTimer() {
    if (!m_screenWanted)
        return;
    // A failed read is reported once, but the timer keeps trying every 100 ms.
    if (const auto words = m_screen.Sample(m_screenWeights))
        Send(kTagScreenColors, words->data(), sizeof(*words));
    else
        SayOnce(m_saidScreen, "reading the screen failed; screen colours are not sent");
    ArmTimer(m_screenTimer, 100, [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        static_cast<CCaptureCompanion*>(self)->OnScreenTimer();
    });
}

} // namespace vpc::audiocapture
