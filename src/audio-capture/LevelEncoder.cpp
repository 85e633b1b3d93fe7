#include "LevelEncoder.h"

#include <algorithm>

namespace vpc::audiocapture {

namespace {

// The value after `value` that differs from it by `step`, kept small and not negative.
std::int32_t Move(std::int32_t value, std::int64_t step) {
    const auto s = static_cast<std::int32_t>(step);
    return value >= s ? value - s : value + s;
}

} // namespace

void CLevelEncoder::Write(LevelRecord& record, const std::array<std::int64_t, kLevelBands>& sums) {
    record = m_last;
    std::int64_t activity = 0;
    for (std::size_t e = 0; e < kLevelBands; ++e) {
        // the band's sum is spread over its four values
        const std::int64_t sum = sums[e];
        for (std::size_t k = 0; k < kValuesPerBand; ++k) {
            const std::int64_t part = sum / 4 + (static_cast<std::int64_t>(k) < sum % 4 ? 1 : 0);
            record[kValuesPerGroup * e + k] = Move(record[kValuesPerGroup * e + k], part);
        }
        activity += sum;
    }
    // the main program doubts records whose values moved by 1 to 99 in all: a small change
    // moves the spare value too
    if (activity > 0 && activity < kLeastActivity)
        record[kSpareValue] = Move(record[kSpareValue], kLeastActivity);
    m_last = record;
}

const LevelBurst& CLevelEncoder::Encode(const BandLevels& levels) {
    m_start = m_last;
    m_bandsBefore = m_bands;
    std::array<std::int64_t, kLevelBands> sums{};
    // first record: the band becomes (band + sum) / 4 = the level (or a quarter of the band
    // when it must fall further than that)
    for (std::size_t e = 0; e < kLevelBands; ++e) {
        const std::int64_t target = std::clamp<std::int64_t>(levels[e], 0, 2000);
        sums[e] = std::max<std::int64_t>(0, 4 * target - m_bands[e]);
        m_bands[e] = (m_bands[e] + sums[e]) / 4;
    }
    Write(m_burst[0], sums);
    m_bandsAfter[0] = m_bands;
    // the others hold it: (band + 3 band) / 4 = band
    for (std::size_t r = 1; r < kRecordsPerStep; ++r) {
        for (std::size_t e = 0; e < kLevelBands; ++e)
            sums[e] = 3 * m_bands[e];
        Write(m_burst[r], sums);
        m_bandsAfter[r] = m_bands;
    }
    return m_burst;
}

void CLevelEncoder::Unsent(std::size_t firstUnsent) {
    if (firstUnsent >= kRecordsPerStep)
        return;
    m_last = firstUnsent == 0 ? m_start : m_burst[firstUnsent - 1];
    m_bands = firstUnsent == 0 ? m_bandsBefore : m_bandsAfter[firstUnsent - 1];
}

} // namespace vpc::audiocapture
