// The companion's analysis without a sound server: a sine lands in the band of its frequency,
// the scale gives loud and quiet sound the whole range and silence none, bars rise at once and
// fall gradually, and the style moves the thirds of the bands.
#include "BandAnalyser.h"
#include "LevelScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vpc::audiocapture {
namespace {

constexpr int kRate = 48000;
constexpr int kStep = 480; // 10 ms

std::vector<float> Sine(double hz, double amplitude, int count, int start = 0) {
    std::vector<float> samples(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n)
        samples[static_cast<std::size_t>(n)] = static_cast<float>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * (n + start) / kRate));
    return samples;
}

int Loudest(const BandDb& db) {
    return static_cast<int>(std::max_element(db.begin(), db.end()) - db.begin());
}

// Band i covers 40 Hz * 400^(i/25) up to 40 Hz * 400^((i+1)/25):
// 55 Hz: 25 * ln(1.375) / ln(400) = 1.33; 700 Hz: 11.9; 2500 Hz: 17.3; 9000 Hz: 22.6.
struct ToneCase {
    double hz;
    int band;
};

TEST(BandAnalyser, AToneLandsInTheBandOfItsFrequency) {
    for (const ToneCase c : {ToneCase{55, 1}, {700, 11}, {2500, 17}, {9000, 22}}) {
        SCOPED_TRACE(c.hz);
        EXPECT_EQ(CBandAnalyser::BandOfFrequency(c.hz), c.band);
        CBandAnalyser analyser(kRate, 4096, 512);
        CSampleRing ring(4096);
        ring.Push(Sine(c.hz, 0.5, 4096));
        const BandDb& db = analyser.Analyse(ring);
        EXPECT_EQ(Loudest(db), c.band);
        // -6 dBFS, give or take the window's scalloping
        EXPECT_NEAR(db[static_cast<std::size_t>(c.band)], -6.0, 1.6);
        const std::size_t far = c.band < 12 ? 24 : 0;
        EXPECT_LT(db[far], -50.0) << "far from the tone there is next to nothing";
    }
}

TEST(BandAnalyser, FrequenciesOutsideTheRangeHaveNoBand) {
    EXPECT_EQ(CBandAnalyser::BandOfFrequency(39.9), -1);
    EXPECT_EQ(CBandAnalyser::BandOfFrequency(40.0), 0);
    EXPECT_EQ(CBandAnalyser::BandOfFrequency(15999.0), 24);
    EXPECT_EQ(CBandAnalyser::BandOfFrequency(16000.0), -1);
}

TEST(SampleRing, KeepsTheNewestSamplesInOrder) {
    CSampleRing ring(4);
    const std::vector<float> first{0.1f, 0.2f, 0.3f};
    const std::vector<float> second{0.4f, 0.5f, 0.6f};
    ring.Push(first);
    ring.Push(second);
    std::vector<float> out(4);
    ring.CopyNewest(out);
    EXPECT_EQ(out, (std::vector<float>{0.3f, 0.4f, 0.5f, 0.6f}));
    const std::vector<float> hostile{NAN, 7.0f, -INFINITY};
    ring.Push(hostile);
    ring.CopyNewest(out);
    EXPECT_EQ(out, (std::vector<float>{0.6f, 0, 1, 0})) << "bad samples read as silence or clipped";
}

// A tone played for some seconds through analysis and scale, step by step.
class ScaleRun {
public:
    ScaleRun() : m_analyser(kRate, 4096, 512), m_ring(4096) {}
    const BandLevels& Play(double hz, double amplitude, double seconds) {
        const int steps = static_cast<int>(seconds * 100);
        for (int s = 0; s < steps; ++s) {
            if (amplitude > 0)
                m_ring.Push(Sine(hz, amplitude, kStep, m_position));
            else
                m_ring.PushSilence(kStep);
            m_position += kStep;
            m_scale.Step(m_analyser.Analyse(m_ring), 0.01);
        }
        return m_scale.Levels();
    }
    CLevelScale& Scale() { return m_scale; }

private:
    CBandAnalyser m_analyser;
    CSampleRing m_ring;
    CLevelScale m_scale;
    int m_position = 0;
};

struct LoudnessCase {
    const char* name;
    double amplitude;
};

TEST(LevelScale, LoudAndQuietSoundBothReachTheFullScaleAndSilenceNone) {
    for (const LoudnessCase c : {LoudnessCase{"loud", 0.8}, {"quiet", 0.02}}) {
        SCOPED_TRACE(c.name);
        ScaleRun run;
        const BandLevels& levels = run.Play(700, c.amplitude, 4.0);
        EXPECT_EQ(levels[11], CLevelScale::kFullScale);
        EXPECT_EQ(levels[2], 0) << "a band without sound stays dark";
        EXPECT_EQ(levels[23], 0);
        const BandLevels& after = run.Play(0, 0, 1.0);
        EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](auto v) { return v == 0; }));
    }
}

TEST(LevelScale, BarsRiseAtOnceAndFallGradually) {
    ScaleRun run;
    run.Play(2500, 0.3, 2.0);
    run.Play(0, 0, 1.0);
    // the tone comes back: full within two steps (the short window fills in 10 ms)
    EXPECT_EQ(run.Play(2500, 0.3, 0.02)[17], CLevelScale::kFullScale);
    // and goes: the bar needs 0.3 s or more to fall
    std::vector<int> falling;
    for (int s = 0; s < 50; ++s)
        falling.push_back(run.Play(0, 0, 0.01)[17]);
    EXPECT_GT(falling[30], 0);
    EXPECT_TRUE(std::is_sorted(falling.rbegin(), falling.rend()));
    EXPECT_EQ(falling.back(), 0);
}

TEST(LevelScale, AQuietPassageAfterALoudOneUsesTheRangeAgainWithinSeconds) {
    ScaleRun run;
    run.Play(700, 0.8, 2.0);
    // 34 dB quieter: at first the bar falls ...
    EXPECT_LT(run.Play(700, 0.016, 0.6)[11], 400);
    // ... the gain follows the last seconds
    EXPECT_EQ(run.Play(700, 0.016, 6.0)[11], CLevelScale::kFullScale);
}

TEST(LevelScale, TheStyleMovesTheThirdsOfTheBands) {
    struct StyleCase {
        int middle;
        int expected; // a tone at the reference: full scale, 2000 / 28 levels a dB below
    };
    for (const StyleCase c : {StyleCase{4, 2000}, {0, 2000 - 4 * 2000 / 28}, {9, 2000}}) {
        SCOPED_TRACE(c.middle);
        ScaleRun run;
        run.Scale().SetStyle(9, c.middle, 0);
        EXPECT_NEAR(run.Play(700, 0.3, 2.0)[11], c.expected, 1);
    }
}

} // namespace
} // namespace vpc::audiocapture
