// Turns band loudness (dBFS) into the 0-2000 levels the keys show: a dB scale from a floor
// near the noise up to the loudness of the last seconds, fast attacks and gradual falls.
#pragma once

#include "AudioCaptureProtocol.h"
#include "BandAnalyser.h"

#include <array>
#include <cstdint>

namespace vpc::audiocapture {

using BandLevels = std::array<std::int32_t, kLevelBands>;

class CLevelScale {
public:
    static constexpr double kFloorDb = -75.0;         // quieter bands show nothing
    static constexpr double kRangeDb = 28.0;          // from the reference down to level 0
    static constexpr double kSpreadDb = 12.0;         // a band's reference: at most this below the
                                                      // loudest band's
    static constexpr double kLowestReference = -50.0; // the most gain the scale gives
    static constexpr double kReferenceFall = 6.0;     // dB a second the references forget
    static constexpr double kLevelFall = 5000.0;      // levels a second a bar falls at most
    static constexpr std::int32_t kFullScale = 2000;

    // The next levels, `seconds` after the previous call.
    const BandLevels& Step(const BandDb& db, double seconds);
    // Style weights of the low, middle and high third of the bands, each 0-9 (4 = as
    // measured): each step above or below 4 moves that third by 1 dB.
    void SetStyle(int low, int middle, int high);
    void Reset();

    const BandLevels& Levels() const { return m_levels; }
    double Reference() const { return m_reference; }

private:
    std::array<double, kLevelBands> m_bandReference{};
    std::array<double, 3> m_styleDb{};
    double m_reference = kLowestReference;
    BandLevels m_levels{};
    bool m_started = false;
};

} // namespace vpc::audiocapture
