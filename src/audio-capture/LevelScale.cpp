/*
 * Turns band loudness in dB into 0-2000 bar levels. Step keeps one shared reference: the loudest
 * band, which fades by kReferenceFall dB a second and never goes below -50 dB. Each band's own
 * reference stays within 12 dB of that shared reference. Each band maps linearly over the 28 dB
 * below its reference. Bars jump up at once and fall by at most kLevelFall a second. The first
 * Step calls Reset.
 */
#include "LevelScale.h"

#include <algorithm>
#include <cmath>

namespace vpc::audiocapture {

void CLevelScale::SetStyle(int low, int middle, int high) {
    // Clamps to 0-9 and subtracts 4, so 4 gives 0 dB, 9 gives +5 dB and 0 gives -4 dB.
    const auto offset = [](int v) { return static_cast<double>(std::clamp(v, 0, 9) - 4); };
    m_styleDb = {offset(low), offset(middle), offset(high)};
}

void CLevelScale::Reset() {
    m_bandReference.fill(kLowestReference);
    m_reference = kLowestReference;
    m_levels.fill(0);
    m_started = true;
}

const BandLevels& CLevelScale::Step(const BandDb& db, double seconds) {
    if (!m_started)
        Reset();
    seconds = std::clamp(std::isfinite(seconds) ? seconds : 0.0, 0.0, 1.0);
    // the references hold the loudest of the last seconds and forget slowly
    const double forget = kReferenceFall * seconds;
    double loudest = kLowestReference;
    for (const double value : db)
        loudest = std::max(loudest, value);
    m_reference = std::max({loudest, m_reference - forget, kLowestReference});
    const double fall = kLevelFall * seconds;
    for (std::size_t i = 0; i < kLevelBands; ++i) {
        double& reference = m_bandReference[i];
        reference = std::max({db[i], reference - forget, m_reference - kSpreadDb});
        double level = 0;
        if (db[i] >= kFloorDb) {
            const double weighted = db[i] + m_styleDb[i * 3 / kLevelBands];
            // At its reference the band shows 2000, 14 dB below it 1000, and 28 dB below it 0.
            level = (weighted - (reference - kRangeDb)) / kRangeDb * kFullScale;
        }
        const double target = std::clamp(level, 0.0, static_cast<double>(kFullScale));
        // attacks at once, falls gradually
        const double held = static_cast<double>(m_levels[i]) - fall;
        m_levels[i] = static_cast<std::int32_t>(std::lround(std::max(target, held)));
        m_levels[i] = std::clamp(m_levels[i], 0, kFullScale);
    }
    return m_levels;
}

} // namespace vpc::audiocapture
