#include "BeatDetector.h"

#include <algorithm>
#include <cmath>

namespace vpc::lighting {

void BeatDetector::Reset() {
    m_count = 0;
    m_next = 0;
    m_loudestRise = 0;
    m_hadBeat = false;
}

bool BeatDetector::OnLevels(std::span<const std::int32_t> levels, Clock::time_point now) {
    std::int64_t low = 0;
    const std::size_t bands = std::min(levels.size(), kLowBands);
    for (std::size_t e = 0; e < bands; ++e)
        low += std::clamp<std::int64_t>(levels[e], 0, 2000);
    low /= static_cast<std::int64_t>(kLowBands);

    // the lowest point of the last moments, where a rise starts; nothing delivered in them
    // was silence
    std::int64_t lowest = 0;
    bool recent = false;
    for (std::size_t i = 0; i < m_count; ++i) {
        const Sample& sample = m_history[i];
        if (now - sample.time <= kRiseSpan && now >= sample.time) {
            lowest = recent ? std::min(lowest, sample.low) : sample.low;
            recent = true;
        }
    }
    lowest = std::min(lowest, low);
    m_history[m_next] = {now, low};
    m_next = (m_next + 1) % m_history.size();
    m_count = std::min(m_count + 1, m_history.size());
    const auto rise = static_cast<double>(low - lowest);

    // the strongest rise of late sets the bar for a beat, and is forgotten slowly
    const double seconds = std::chrono::duration<double>(now - m_lastRiseUpdate).count();
    m_lastRiseUpdate = now;
    if (seconds > 0)
        m_loudestRise *= std::pow(1.0 - kLoudestFallPerSecond, std::min(seconds, 10.0));
    // a start from silence is a beat but says nothing about the rises of the music
    if (recent)
        m_loudestRise = std::max(m_loudestRise, rise);

    const double bar = std::max(static_cast<double>(kLeastRise), kShareOfLoudest * m_loudestRise);
    if (rise < bar || (m_hadBeat && now - m_lastBeat < kLeastGap))
        return false;
    m_lastBeat = now;
    m_hadBeat = true;
    ++m_beats;
    return true;
}

} // namespace vpc::lighting
