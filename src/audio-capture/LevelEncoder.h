// Writes band levels as the level records the main program reads: it takes the differences
// of successive records and averages them into its bands, so the records are chosen to make
// those bands equal the levels, at once and whatever state a lost or flushed record left.
#pragma once

#include "AudioCaptureProtocol.h"
#include "LevelScale.h"

#include <array>
#include <cstdint>

namespace vpc::audiocapture {

using LevelRecord = std::array<std::int32_t, kFrameBands>;
using LevelBurst = std::array<LevelRecord, kRecordsPerStep>;

class CLevelEncoder {
public:
    // The records of one analysis step for these levels (each 0-2000). The main program's band
    // e takes the levels after the last record of the burst.
    const LevelBurst& Encode(const BandLevels& levels);
    // Record r of the last burst did not reach the main program: the next burst starts from the
    // record before it (the main program compares with the last one it got).
    void Unsent(std::size_t firstUnsent);
    // The band values the main program holds after the records sent, as far as we know.
    const std::array<std::int64_t, kLevelBands>& Bands() const { return m_bands; }

private:
    // Sets the next record so that its differences to the previous one are `sums`.
    void Write(LevelRecord& record, const std::array<std::int64_t, kLevelBands>& sums);

    LevelRecord m_last{};  // the last record the main program got
    LevelRecord m_start{}; // m_last when the burst began
    std::array<std::int64_t, kLevelBands> m_bands{};
    std::array<std::array<std::int64_t, kLevelBands>, kRecordsPerStep> m_bandsAfter{};
    std::array<std::int64_t, kLevelBands> m_bandsBefore{};
    LevelBurst m_burst{};
};

} // namespace vpc::audiocapture
