// Puts the headset's equaliser and voice changer into effect on a thread of its own, so the
// window never waits for PipeWire: the newest wish wins, and a headset node that comes or goes
// (PipeWire's node events) or a sound card that comes or goes (/dev/snd) is acted on at once.
#pragma once

#include "CHs6533Profiledata.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vpc::devices::headset {

class IEqualiserFilter;
class CPipeWireVoiceChanger;

// The headset's nodes in PipeWire that the filters attach to.
struct HeadsetNodes {
    std::string sink;
    std::string source;
};
// Finds them; nothing (and `problem` says why) when the headset has none now.
using HeadsetNodeFinder = std::function<std::optional<HeadsetNodes>(std::string& problem)>;

// What the filters should do.
struct AudioPathWish {
    bool equaliserOn = false;
    data::EqValues gains{};
    bool voiceOn = false;
    int voiceSemitones = 0;
    // The microphone's switch and volume (0-1) on its PipeWire node, where no mixer has them.
    std::optional<bool> micMuted;
    std::optional<double> micVolume;
    bool operator==(const AudioPathWish&) const = default;
};

class CAudioPathWorker {
public:
    // `voice` may be null (no pitch plugin). `watchGraph`: follow PipeWire's node events.
    CAudioPathWorker(std::unique_ptr<IEqualiserFilter> equaliser,
                     std::unique_ptr<CPipeWireVoiceChanger> voice, HeadsetNodeFinder finder,
                     bool watchGraph);
    ~CAudioPathWorker();
    CAudioPathWorker(const CAudioPathWorker&) = delete;
    CAudioPathWorker& operator=(const CAudioPathWorker&) = delete;

    // Asks for this state; returns at once.
    void Submit(const AudioPathWish& wish);
    // What stands in the way now (empty when all works).
    std::vector<std::string> Problems() const;
    // Called on the worker's thread after each pass whose problems differ from the last, and
    // when a sound card came or went.
    void SetListener(std::function<void()> problemsChanged, std::function<void()> cardsChanged);
    // Waits until everything submitted so far is in effect (tests, and the end).
    bool WaitIdle(std::chrono::milliseconds timeout) const;
    // Passes made since the start (each puts the newest wish into effect).
    int Passes() const;

private:
    void Run();
    void Pass(const AudioPathWish& wish, std::vector<std::string>& problems);
    void Wake() const;
    void ApplyMicrophone(const AudioPathWish& wish, const std::string& source,
                         std::vector<std::string>& problems);

    std::unique_ptr<IEqualiserFilter> m_equaliser;
    std::unique_ptr<CPipeWireVoiceChanger> m_voice;
    HeadsetNodeFinder m_finder;
    bool m_watchGraph;
    // what the microphone's node was last given, and which node that was
    int m_micNode = -1;
    std::optional<bool> m_micMutedSet;
    std::optional<double> m_micVolumeSet;
    int m_wakeFd = -1;
    int m_stopFd = -1;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_idle;
    AudioPathWish m_wish;
    std::uint64_t m_wished = 0;
    std::uint64_t m_done = 0;
    int m_passes = 0;
    bool m_stop = false;
    std::vector<std::string> m_problems;
    std::function<void()> m_problemsChanged;
    std::function<void()> m_cardsChanged;
    std::thread m_thread;
};

} // namespace vpc::devices::headset
