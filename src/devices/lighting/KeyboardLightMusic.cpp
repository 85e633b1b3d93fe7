// Music-reactive steps of the keyboard lighting engine (mode 21).
#include "KeyboardLightEngine.h"

#include "LightTables.h"

#include <algorithm>
#include <array>

namespace vpc::lighting {
namespace {

// Height of a band with no sound, the bottom of the 0..600 scale that MusicHeight returns for
// levels 0..2000.
constexpr std::int64_t kSilence = 600;
constexpr std::uint8_t kAfterglowLimit = 10; // keys at 10 or more still show the bar colour

// Integer division rounded toward negative infinity rather than toward zero. For example, -7 / 2
// gives q = -3 with remainder -1, and the signs differ, so the result is -4. The column steps need
// this because uncapped heights go negative for levels above 2000.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Mean capped height of all 25 bands, truncated. Each height is in 0..600, so the mean is too.
std::int64_t MeanHeight(const std::array<std::int32_t, kAudioBands>& bands) {
    std::int64_t sum = 0;
    for (const std::int32_t level : bands) {
        sum += MusicHeight(level, true);
    }
    return sum / kAudioBands;
}

// Band counts summed into each of the six row groups, taken in band order. The groups use 24 of
// the 25 bands here and 21 in the second table.
constexpr std::array<int, 6> kRowGroups = {2, 3, 3, 4, 5, 7};
constexpr std::array<int, 6> kRowGroupsB = {2, 2, 3, 4, 5, 5};

} // namespace

// Worked example: level 1000 scales to 300, giving height 300. Level 2004 scales to 601, which
// gives 500 when capped and -1 when not.
std::int64_t MusicHeight(std::int32_t level, bool capAt500) {
    const std::int64_t scaled = static_cast<std::int64_t>(std::max(level, 0)) * 600 / 2000;
    if (capAt500 && scaled > 600) {
        return 500;
    }
    return kSilence - scaled;
}

// A beat reported by the detector starts a ripple at the layout's beat key, as though that key
// were pressed (action 1).
void KeyboardLightEngine::RunBeatDetector(const Bands& levels) {
    if (beats_.OnLevels(levels, BeatDetector::Clock::now())) {
        StartRipple(layout_.beatRippleKey, 1);
    }
}

void KeyboardLightEngine::StepMusic() {
    // Each step takes the latest levels and clears them: no new levels means silence.
    const Bands bands = audioLevels_;
    audioLevels_.fill(0);
    // Variants 0 and 4 share the column step, 4 being the falling form. Variants 5 and 6 differ
    // only in group sizes. Any other variant paints nothing, although the levels are still
    // cleared.
    switch (audio_.audioMode) {
    case 0:
        StepMusicColumns(bands, false);
        break;
    case 1:
        StepMusicMirrorBars(bands);
        break;
    case 2:
        StepMusicBeatRipple();
        break;
    case 3:
        StepMusicLoudness(bands);
        break;
    case 4:
        StepMusicColumns(bands, true);
        break;
    case 5:
        StepMusicRowGroups(bands, kRowGroups);
        break;
    case 6:
        StepMusicRowGroups(bands, kRowGroupsB);
        break;
    default:
        break;
    }
}

// In seven-colour mode the index picks a colour-wheel entry modulo the wheel size; otherwise every
// bar uses the foreground colour.
Rgb KeyboardLightEngine::MusicBarColor(int wheelIndex) const {
    return audio_.sevenColor ? ColorWheel()[static_cast<std::size_t>(wheelIndex % kWheelSize)]
                             : audio_.foreground;
}

// Keys still at intensity 10 or more show the bar colour, dimmed by their intensity. Fainter keys
// show the background at the full level. Non-light slots are skipped.
void KeyboardLightEngine::PaintMusicKey(std::uint8_t key, const Rgb& barColor) {
    if (!IsLight(key)) {
        return;
    }
    if (intensity_[key] >= kAfterglowLimit) {
        Light(key, barColor, Scale(Level(), intensity_[key]));
    } else {
        Light(key, audio_.background, Level());
    }
}

// Each light fades with fade mode 21 unless the key directly above it (row r - 1) is a light at
// brightLimit or more. A bar therefore loses its top key first while the keys beneath it are held.
void KeyboardLightEngine::DecayUnlessAboveBright(std::uint8_t brightLimit) {
    for (int x = 0; x < kMatrixColumns; ++x) {
        for (int r = 0; r < kMatrixRows; ++r) {
            const std::uint8_t key = layout_.KeyAt(x, r);
            if (!IsLight(key)) {
                continue;
            }
            const std::uint8_t above = layout_.KeyAt(x, r - 1);
            if (IsLight(above) && intensity_[above] >= brightLimit) {
                continue;
            }
            FadeLed(key, 21);
        }
    }
}

// The colour wheel moves one entry per step in the profile's direction. The falling variant reads
// bands 1.. instead of 0.. and holds keys under anything at 5 or more.
void KeyboardLightEngine::StepMusicColumns(const Bands& bands, bool falling) {
    step_ = CyclicStep(settings_.direction != 0, kWheelSize, step_, 1);
    DecayUnlessAboveBright(falling ? 5 : kAfterglowLimit);
    for (int x = 0; x < kMatrixColumns; ++x) {
        const int band = falling ? x + 1 : x;
        const std::int64_t height = MusicHeight(bands[static_cast<std::size_t>(band)], false);
        // The bar covers rows top..last. Height 0 gives top 1, height 300 gives 4, and silence
        // (600) gives 7, which is clamped to kMatrixRows and lights no bar. Only levels above 2000
        // give a negative height and can reach row 0.
        const std::int64_t top =
            std::clamp<std::int64_t>(FloorDiv((height + 100) * 6, 600), 0, kMatrixRows);
        bool lightBar = top < kMatrixRows;
        if (falling) {
            // The lowest key of the column holds the latch until it has faded.
            std::uint8_t bottom = kNoKey;
            for (int r = kMatrixRows - 1; r >= 0 && !IsLight(bottom); --r) {
                bottom = layout_.KeyAt(x, r);
            }
            std::uint8_t& latch = columnLatches_[static_cast<std::size_t>(x)];
            // The latch is released once the column's lowest light has dropped below 10, or when
            // the column has no light. Until then no new bar starts, so each bar must fade out
            // before the next one rises.
            if (latch != 0 && (!IsLight(bottom) || intensity_[bottom] < 10)) {
                latch = 0;
            }
            if (latch != 0) {
                lightBar = false;
            } else if (lightBar) {
                latch = 1;
            }
        }
        if (lightBar) {
            for (auto r = static_cast<int>(top); r < kMatrixRows; ++r) {
                const std::uint8_t key = layout_.KeyAt(x, r);
                if (IsLight(key)) {
                    intensity_[key] = 255;
                }
            }
        }
        const Rgb color = MusicBarColor(step_ + 10 * x);
        for (int r = 0; r < kMatrixRows; ++r) {
            PaintMusicKey(layout_.KeyAt(x, r), color);
        }
    }
}

// Row r shows band 3r as a bar growing from the left edge and band 3r + 1 growing from the right.
// Each bar is at most half the width, rounded up.
void KeyboardLightEngine::StepMusicMirrorBars(const Bands& bands) {
    step_ = CyclicStep(settings_.direction != 0, kWheelSize, step_, 1);
    DecayUnlessAboveBright(kAfterglowLimit);
    const int width = std::max(layout_.columnsUsed, 1);
    const int half = (width + 1) / 2;
    for (int r = 0; r < kMatrixRows; ++r) {
        const int leftBand = (3 * r) % kAudioBands;
        const int rightBand = (3 * r + 1) % kAudioBands;
        auto barLength = [&](int band) {
            const std::int64_t height = MusicHeight(bands[static_cast<std::size_t>(band)], true);
            // For width 23, half is 12. Level 1000 gives height 300 and a 6-column bar; a capped
            // level (height 500) gives 2 columns.
            return static_cast<int>(std::clamp<std::int64_t>((600 - height) * half / 600, 0, half));
        };
        const int left = barLength(leftBand);
        const int right = barLength(rightBand);
        for (int x = 0; x < width; ++x) {
            const bool inBar = x < left || x >= width - right;
            const std::uint8_t key = layout_.KeyAt(x, r);
            if (inBar && IsLight(key)) {
                intensity_[key] = 255;
            }
            const int distance = std::min(x, width - 1 - x);
            // Colour depends on the distance to the nearer edge, so the two halves mirror each
            // other.
            PaintMusicKey(key, MusicBarColor(step_ + 10 * distance));
        }
    }
}

// This variant ignores the band levels; only the beat detector's ripples light keys. Every key's
// own wheel index advances 9 per step before the fronts are stamped and moved on.
void KeyboardLightEngine::StepMusicBeatRipple() {
    DecayUnlessAboveBright(kAfterglowLimit);
    for (const std::uint8_t key : layout_.keys) {
        colorIndexes_[key] = CyclicStep(true, kWheelSize, colorIndexes_[key], 9);
    }
    StampRippleFronts();
    fronts_.Advance();
    for (const std::uint8_t key : layout_.keys) {
        PaintMusicKey(key, audio_.sevenColor ? ColorWheel()[colorIndexes_[key] % kWheelSize]
                                             : audio_.foreground);
    }
}

void KeyboardLightEngine::StepMusicLoudness(const Bands& bands) {
    // k runs from 0 at full volume to 20 at silence. It sets both the wheel speed and how many
    // band rows stay lit. Silence lights none, mean height 300 gives k 10 and lights rows 0..9,
    // and full volume lights rows 0..19 with the wheel standing still.
    const auto k = static_cast<int>(MeanHeight(bands) * 20 / 600);
    step_ = CyclicStep(settings_.direction != 0, kWheelSize, step_, k);
    for (int r = 0; r < kBandRows; ++r) {
        const Rgb color = MusicBarColor(step_ + 9 * (r + 1));
        for (const std::uint8_t entry : layout_.bands[static_cast<std::size_t>(r)]) {
            const std::uint8_t key = layout_.KeyOrderLookup(entry);
            if (!IsLight(key)) {
                continue;
            }
            if (r < 20 - k) {
                intensity_[key] = 255;
            } else {
                FadeLed(key, 0);
            }
            PaintMusicKey(key, color);
        }
    }
}

void KeyboardLightEngine::StepMusicRowGroups(const Bands& bands, std::span<const int> groupSizes) {
    step_ = CyclicStep(settings_.direction != 0, kWheelSize, step_, 1);
    DecayUnlessAboveBright(kAfterglowLimit);
    std::array<std::int64_t, kMatrixRows> groupLevels{};
    std::size_t band = 0;
    for (std::size_t g = 0; g < groupLevels.size() && g < groupSizes.size(); ++g) {
        std::int64_t sum = 0;
        for (int i = 0; i < groupSizes[g] && band < kAudioBands; ++i, ++band) {
            sum += std::max(bands[band], 0);
        }
        // Every group is divided by 3 whatever its size. Row r later takes group 5 - r.
        groupLevels[g] = sum / 3;
    }
    for (int r = 0; r < kMatrixRows; ++r) {
        // Clamped so the cast to int32 cannot overflow.
        const std::int64_t level = std::min<std::int64_t>(groupLevels[5 - r], INT32_MAX);
        const std::int64_t height = MusicHeight(static_cast<std::int32_t>(level), true);
        // The bar grows from column 0: 23 - floor((h * 23 + 2300) / 600) columns long.
        const std::int64_t length = std::clamp<std::int64_t>(
            kMatrixColumns - FloorDiv(height * 23 + 2300, 600), 0, kMatrixColumns);
        // Height 0 gives 20 columns, height 300 gives 8, and heights of 500 or more give none.
        for (int x = 0; x < kMatrixColumns; ++x) {
            const std::uint8_t key = layout_.KeyAt(x, r);
            if (x < length && IsLight(key)) {
                intensity_[key] = 255;
            }
            PaintMusicKey(key, MusicBarColor(step_ + 3 * x));
        }
    }
}

} // namespace vpc::lighting
