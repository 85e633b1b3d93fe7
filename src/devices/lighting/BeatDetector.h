// Finds the beats of music in the band levels of the keys: a sharp rise of the lowest bands
// (kick drums) against the rises of the last seconds, at most one beat per short gap.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vpc::lighting {

class BeatDetector {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kLowBands = 5;               // 40-130 Hz
    static constexpr std::chrono::milliseconds kRiseSpan{60}; // a rise counts over this span
    static constexpr std::chrono::milliseconds kLeastGap{250};
    static constexpr std::int64_t kLeastRise = 300; // of the low bands' mean, 0-2000 scale
    static constexpr double kShareOfLoudest = 0.55; // of the strongest rise of late
    static constexpr double kLoudestFallPerSecond = 0.4;

    // Levels as delivered (0-2000 nominal); true when they start a beat.
    bool OnLevels(std::span<const std::int32_t> levels, Clock::time_point now);
    void Reset();
    std::uint64_t Beats() const { return m_beats; }

private:
    struct Sample {
        Clock::time_point time{};
        std::int64_t low = 0;
    };
    std::array<Sample, 32> m_history{}; // the low mean of the last deliveries, a ring
    std::size_t m_next = 0;
    std::size_t m_count = 0;
    double m_loudestRise = 0;
    Clock::time_point m_lastRiseUpdate{};
    Clock::time_point m_lastBeat{};
    bool m_hadBeat = false;
    std::uint64_t m_beats = 0;
};

} // namespace vpc::lighting
