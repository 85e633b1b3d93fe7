/*
 * Keeps the newest captured samples in a fixed ring and turns them into one dB level per
 * log-spaced band. Analyse copies the newest LongSpan() samples out of the ring and averages them
 * in groups of m_decimation into a kLongFft-sample span for the low bands. It takes the last
 * Size() samples of the same copy for the short window. Each CFftWindow windows its samples,
 * transforms them and reads the strongest bin of a band. The bands below kSplitHz read the long
 * window, the others the short one, and BandEdgeHz gives the same edges to the analysis loop and
 * to BandOfFrequency.
 */
#include "BandAnalyser.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vpc::audiocapture {

void CSampleRing::Push(std::span<const float> samples) {
    const std::size_t size = m_samples.size();
    // Only the newest capacity samples could survive the writing, so a longer batch is cut to its
    // tail first; a capacity of 4096 and a push of 5000 keeps the last 4096.
    if (samples.size() >= size)
        samples = samples.last(size);
    for (const float sample : samples) {
        // NaN or infinity becomes silence, and anything beyond full scale is clipped to ±1, so one
        // bad sample cannot swamp a spectrum.
        m_samples[m_next] = std::isfinite(sample) ? std::clamp(sample, -1.0f, 1.0f) : 0.0f;
        m_next = m_next + 1 == size ? 0 : m_next + 1;
    }
}

void CSampleRing::PushSilence(std::size_t count) {
    const std::size_t size = m_samples.size();
    // More zeros than the capacity would only overwrite each other, so at most one full ring of
    // silence is written.
    for (std::size_t n = 0; n < std::min(count, size); ++n) {
        m_samples[m_next] = 0.0f;
        m_next = m_next + 1 == size ? 0 : m_next + 1;
    }
}

void CSampleRing::CopyNewest(std::span<float> out) const {
    const std::size_t size = m_samples.size();
    const std::size_t count = std::min(out.size(), size);
    // The oldest wanted sample lies count places behind m_next, and adding size before subtracting
    // keeps the unsigned arithmetic from wrapping; with size 8, m_next 3 and count 5, from is 6
    // and the copy reads 6, 7, 0, 1, 2.
    std::size_t from = (m_next + size - count) % size;
    for (std::size_t n = 0; n < count; ++n) {
        out[n] = m_samples[from];
        from = from + 1 == size ? 0 : from + 1;
    }
}

void CSampleRing::Clear() {
    // StopStream calls this so that a later stream's first analyses see silence, not samples of
    // the stream before.
    std::fill(m_samples.begin(), m_samples.end(), 0.0f);
    m_next = 0;
}

// One FFT size with its Hann window and its plan, made once and reused for every frame.
class CBandAnalyser::CFftWindow {
public:
    // The size is raised to at least 64. The bin width is the rate over the size: 6000 Hz over 512
    // gives 11.72 Hz per bin. The real-to-complex output has size / 2 + 1 bins, up to the Nyquist
    // frequency.
    CFftWindow(int size, int sampleRate)
        : m_size(std::max(size, 64)), m_binHz(static_cast<double>(sampleRate) / m_size),
          m_window(static_cast<std::size_t>(m_size)),
          m_input(fftwf_alloc_real(static_cast<std::size_t>(m_size))),
          m_output(fftwf_alloc_complex(static_cast<std::size_t>(m_size / 2 + 1))) {
        // measured once at the start (a few milliseconds), the fastest plan for every frame
        m_plan = fftwf_plan_dft_r2c_1d(m_size, m_input, m_output, FFTW_MEASURE);
        // A symmetric Hann window, 0 at both ends and 1 in the middle, divided by size - 1 for
        // that symmetry.
        for (int n = 0; n < m_size; ++n)
            m_window[static_cast<std::size_t>(n)] =
                static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / (m_size - 1)));
    }
    ~CFftWindow() {
        if (m_plan)
            fftwf_destroy_plan(m_plan);
        fftwf_free(m_output);
        fftwf_free(m_input);
    }
    CFftWindow(const CFftWindow&) = delete;
    CFftWindow& operator=(const CFftWindow&) = delete;

    int Size() const { return m_size; }
    // samples: Size() samples, the last the newest.
    void Transform(std::span<const float> samples) {
        // The caller passes at least Size() samples.
        for (std::size_t n = 0; n < m_window.size(); ++n)
            m_input[n] = samples[n] * m_window[n];
        fftwf_execute(m_plan);
    }
    // The strongest component between two frequencies, 1.0 for a full-scale sine; a band
    // narrower than a bin reads the spectrum at its centre.
    double Peak(double lowHz, double highHz) const {
        const int last = m_size / 2;
        // Bins from ceil(low / binHz) up to but not including ceil(high / binHz), both capped at
        // last + 1 so a band above Nyquist gives an empty range; at 11.72 Hz per bin the band 40
        // to 50.8 Hz gives first 4 and end 5, bin 4 alone.
        const int first = std::min(static_cast<int>(std::ceil(lowHz / m_binHz)), last + 1);
        const int end = std::min(static_cast<int>(std::ceil(highHz / m_binHz)), last + 1);
        if (end > first) {
            double most = 0;
            for (int k = first; k < end; ++k)
                most = std::max(most, Power(k));
            return std::sqrt(most) * Scale();
        }
        // No bin starts inside the band: its geometric centre, in bins, is read by interpolating
        // linearly between the amplitudes of the two bins around it.
        const double centre = std::sqrt(lowHz * highHz) / m_binHz;
        const int below = std::clamp(static_cast<int>(std::floor(centre)), 0, last);
        const int above = std::min(below + 1, last);
        const double t = centre - below;
        return (std::sqrt(Power(below)) * (1.0 - t) + std::sqrt(Power(above)) * t) * Scale();
    }

private:
    double Power(int k) const {
        const double re = m_output[k][0];
        const double im = m_output[k][1];
        return re * re + im * im;
    }
    // a full-scale sine through the Hann window peaks at size / 4
    double Scale() const { return 4.0 / m_size; }

    int m_size;
    double m_binHz;
    std::vector<float> m_window;
    float* m_input;
    fftwf_complex* m_output;
    fftwf_plan m_plan = nullptr;
};

// Edge 0 is kLowestHz and edge 25 kHighestHz, each edge 400^(1/25), about 1.271 times the one
// before, so edge 1 is about 50.8 Hz and edge 10 about 440 Hz.
double CBandAnalyser::BandEdgeHz(std::size_t edge) {
    return kLowestHz * std::pow(kHighestHz / kLowestHz,
                                static_cast<double>(edge) / static_cast<double>(kLevelBands));
}

int CBandAnalyser::BandOfFrequency(double hz) {
    // The negated test also turns a NaN away; the clamp below keeps rounding at the top edge
    // inside the last band.
    if (!(hz >= kLowestHz) || hz >= kHighestHz)
        return -1;
    const double position = std::log(hz / kLowestHz) / std::log(kHighestHz / kLowestHz) *
                            static_cast<double>(kLevelBands);
    return std::clamp(static_cast<int>(position), 0, static_cast<int>(kLevelBands) - 1);
}

// The decimation is min(longSpan, 4096) / 512, at least 1: a longSpan of 4096 gives 8, one of 1000
// gives 1. The long window then runs at sampleRate / m_decimation, and m_newest holds 512 ×
// m_decimation samples.
CBandAnalyser::CBandAnalyser(int sampleRate, int longSpan, int shortFft)
    : m_decimation(std::max(1, std::min(longSpan, kLongFft * 8) / kLongFft)),
      m_long(std::make_unique<CFftWindow>(kLongFft, sampleRate / m_decimation)),
      m_short(std::make_unique<CFftWindow>(std::min(shortFft, longSpan), sampleRate)),
      m_newest(static_cast<std::size_t>(kLongFft * m_decimation), 0.0f),
      m_decimated(static_cast<std::size_t>(kLongFft), 0.0f) {
    m_db.fill(kSilentDb);
}

CBandAnalyser::~CBandAnalyser() = default;

int CBandAnalyser::LongSpan() const {
    return kLongFft * m_decimation;
}

const BandDb& CBandAnalyser::Analyse(const CSampleRing& ring) {
    ring.CopyNewest(m_newest);
    // the low bands from the whole span at an eighth of the rate (each value the mean of eight
    // samples, which keeps what lies below 500 Hz and weakens what would fold onto it)
    const auto factor = static_cast<std::size_t>(m_decimation);
    // Each decimated value is the mean of one group: with a factor of 8, m_decimated[i] averages
    // m_newest[8i] to m_newest[8i + 7].
    for (std::size_t i = 0; i < m_decimated.size(); ++i) {
        float sum = 0;
        for (std::size_t k = 0; k < factor; ++k)
            sum += m_newest[i * factor + k];
        m_decimated[i] = sum / static_cast<float>(factor);
    }
    m_long->Transform(m_decimated);
    m_short->Transform(
        std::span<const float>(m_newest).last(static_cast<std::size_t>(m_short->Size())));
    for (std::size_t i = 0; i < kLevelBands; ++i) {
        const double low = BandEdgeHz(i);
        const double high = BandEdgeHz(i + 1);
        // A band goes to the long window when its upper edge is at most 500 Hz: edge 10 is about
        // 440 Hz and edge 11 about 559 Hz, so bands 0 to 9 come from the long window and 10 to 24
        // from the short one.
        const CFftWindow& window = high <= kSplitHz ? *m_long : *m_short;
        const double peak = window.Peak(low, high);
        // A full-scale sine reads 0 dB and half of it about -6.02 dB; a peak at or below 1e-10,
        // which is -200 dB, is set to kSilentDb.
        m_db[i] = peak > 1e-10 ? 20.0 * std::log10(peak) : kSilentDb;
    }
    return m_db;
}

} // namespace vpc::audiocapture
