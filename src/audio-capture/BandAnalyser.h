// Measures the newest captured samples in the 25 log-spaced bands the keys show: a long
// Hann-windowed span at an eighth of the rate for the low bands and a short FFT for the rest,
// each band in dBFS.
#pragma once

#include "AudioCaptureProtocol.h"

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace vpc::audiocapture {

using BandDb = std::array<double, kLevelBands>;

// The last samples of the capture, oldest overwritten first; no allocation after construction.
class CSampleRing {
public:
    explicit CSampleRing(std::size_t capacity) : m_samples(capacity, 0.0f) {}
    void Push(std::span<const float> samples);
    void PushSilence(std::size_t count);
    // Copies the newest out.size() samples (at most the capacity), oldest first.
    void CopyNewest(std::span<float> out) const;
    void Clear();
    std::size_t Capacity() const { return m_samples.size(); }

private:
    std::vector<float> m_samples;
    std::size_t m_next = 0; // where the next sample goes
};

class CBandAnalyser {
public:
    // Bands below kSplitHz come from the long window, the rest from the short one.
    static constexpr double kSplitHz = 500.0;
    static constexpr double kSilentDb = -200.0; // a band with no energy at all
    static constexpr int kLongFft = 512;        // the long span, after decimation

    // longSpan: samples the low bands are measured over (up to 8 x kLongFft); shortFft: the
    // samples of the other bands.
    CBandAnalyser(int sampleRate, int longSpan, int shortFft);
    ~CBandAnalyser();
    CBandAnalyser(const CBandAnalyser&) = delete;
    CBandAnalyser& operator=(const CBandAnalyser&) = delete;

    int LongSpan() const;
    // Each band's strongest component in dB relative to a full-scale sine. Reads the newest
    // LongSpan() samples of the ring.
    const BandDb& Analyse(const CSampleRing& ring);

    // The band a frequency falls in (-1 outside kLowestHz..kHighestHz).
    static int BandOfFrequency(double hz);
    static double BandEdgeHz(std::size_t edge);

private:
    class CFftWindow;

    int m_decimation;
    std::unique_ptr<CFftWindow> m_long;
    std::unique_ptr<CFftWindow> m_short;
    std::vector<float> m_newest;    // the long span's samples, reused
    std::vector<float> m_decimated; // the same at the lower rate
    BandDb m_db{};
};

} // namespace vpc::audiocapture
