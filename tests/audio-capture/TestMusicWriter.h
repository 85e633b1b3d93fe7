// Test music for the music lighting tests and benchmarks: a kick at 120 beats a minute, a bass
// line, a melody, hi-hat noise and a little noise under it, as mono 48 kHz s16le; and clicks.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace vpc::testing {

inline constexpr int kMusicRate = 48000;
inline constexpr double kBeatSeconds = 0.5; // 120 beats a minute

// Test music: a kick on every beat, a bass line in eighths, a melody in quarters, hi-hat noise
// in eighths and a little noise under it all. Peaks near full scale times `gain`.
inline void WriteMusic(const std::string& path, double seconds, double gain) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const double bass[] = {55.0, 55.0, 82.4, 73.4, 65.4, 65.4, 98.0, 82.4};
    const double melody[] = {440.0, 494.0, 523.3, 587.3, 659.3, 587.3, 523.3, 494.0};
    double kickPhase = 0;
    const int count = static_cast<int>(seconds * kMusicRate);
    for (int n = 0; n < count; ++n) {
        const double t = static_cast<double>(n) / kMusicRate;
        const double inBeat = std::fmod(t, kBeatSeconds);
        const double inEighth = std::fmod(t, kBeatSeconds / 2);
        const int eighth = static_cast<int>(t / (kBeatSeconds / 2));
        const int quarter = static_cast<int>(t / kBeatSeconds);
        // kick: a falling pitch from 150 Hz to 50 Hz, gone after 0.3 s, a click at its start
        const double kickHz = 50.0 + 100.0 * std::exp(-inBeat / 0.03);
        kickPhase += 2.0 * std::numbers::pi * kickHz / kMusicRate;
        double v = 0.55 * std::exp(-inBeat / 0.12) * std::sin(kickPhase);
        v += inBeat < 0.003 ? 0.2 * noise(random) : 0.0;
        // bass: three harmonics, plucked
        const double b = bass[eighth % 8];
        const double bassEnv = std::min(1.0, inEighth / 0.01) * std::exp(-inEighth / 0.2);
        for (int h = 1; h <= 3; ++h)
            v += 0.2 / h * bassEnv * std::sin(2.0 * std::numbers::pi * b * h * t);
        // melody
        const double m = melody[quarter % 8];
        const double melodyEnv = std::min(1.0, inBeat / 0.005) * std::exp(-inBeat / 0.3);
        for (int h = 1; h <= 4; ++h)
            v += 0.1 / h * melodyEnv * std::sin(2.0 * std::numbers::pi * m * h * t);
        // hi-hat on the off-beat eighths, and a little noise
        const bool offBeat = eighth % 2 == 1;
        v += (offBeat ? 0.08 * std::exp(-inEighth / 0.03) : 0.0) * noise(random);
        v += 0.005 * noise(random);
        const auto sample = static_cast<std::int16_t>(std::clamp(v * gain, -1.0, 1.0) * 32767.0);
        out.write(reinterpret_cast<const char*>(&sample), sizeof(sample));
    }
}

// Silence with a 2 ms burst of noise at each of the given times (seconds).
inline void WriteClicks(const std::string& path, double seconds, const std::vector<double>& at) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kMusicRate), 0);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (const double t : at) {
        const auto first = static_cast<std::size_t>(t * kMusicRate);
        for (std::size_t n = first; n < std::min(samples.size(), first + 96); ++n)
            samples[n] = static_cast<std::int16_t>(0.8 * 32767.0 * noise(random));
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
}

} // namespace vpc::testing
