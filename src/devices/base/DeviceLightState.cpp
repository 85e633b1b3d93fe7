/*
 * Holds one device's lighting in a single mutex-guarded object: the packed lighting record, a
 * colour list of up to kMaxLeds entries, the effect counters (phase, colour index, flash toggle),
 * and the per-key intensities and 23-entry ring used by ring effects. Each public Step method
 * takes the lock, advances the counters from the record's direction, brightness and speed, and
 * rewrites every live LED entry through Fill. The private helpers Level, SpeedIndex, AdvancePhase,
 * Fill and FlashToggleDue take no lock and rely on the caller already holding it. Ring effects
 * mark ring slots, rotate them, raise the matching intensities to 255 and dim them with FadeLed.
 */
#include "DeviceLightState.h"

#include "lighting/LightTables.h"

#include <algorithm>

namespace vpc::devices {

using lighting::LedColor;

namespace {

// Wheel entries skipped at each colour change in the wheel-based cycles, so the colour jumps 16
// entries at a time rather than one.
constexpr int kWheelStride = 16;

LedColor Colour(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t brightness) {
    return LedColor{r, g, b, brightness};
}

// Amount one FadeLed call subtracts, larger at higher intensities so bright keys dim quickly and
// the tail drops by 1. Mode 0, modes 11 and 21, and every other mode use separate thresholds:
// value 40 drops by 15 in mode 0, by 10 in mode 11 and by 10 in mode 5, while value 16 drops by 1
// in every mode.
int FadeStep(int value, int mode) {
    if (mode == 0) {
        if (value >= 128)
            return 40;
        if (value >= 64)
            return 30;
        if (value >= 32)
            return 15;
        return value >= 17 ? 8 : 1;
    }
    if (mode == 11 || mode == 21) {
        if (value >= 144)
            return 45;
        if (value >= 128)
            return 40;
        if (value >= 112)
            return 35;
        if (value >= 96)
            return 30;
        if (value >= 80)
            return 25;
        if (value >= 64)
            return 20;
        if (value >= 32)
            return 10;
        return value >= 17 ? 5 : 1;
    }
    if (value >= 128)
        return 40;
    if (value >= 64)
        return 30;
    if (value >= 32)
        return 10;
    return value >= 17 ? 8 : 1;
}

} // namespace

// Packs the byte fields little-endian, with the first field in the low byte: mode 2, brightness 3,
// speed 1 and direction 0 give 0x00010302. word0 and word1 pass through unchanged as the third and
// fourth words.
std::array<std::uint32_t, 4> DeviceLightRecord::ToWords() const {
    const auto word = [](std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
        return std::uint32_t{b0} | (std::uint32_t{b1} << 8) | (std::uint32_t{b2} << 16) |
               (std::uint32_t{b3} << 24);
    };
    return {word(mode, brightness, speed, direction), word(multiColor, red, green, blue), word0,
            word1};
}

// Inverse of ToWords: byte n of a word is (word >> 8n) & 0xFF, so FromWords(ToWords()) gives back
// the same record. No field is range-checked here; brightness and speed are only clamped where
// Level and SpeedIndex read them.
DeviceLightRecord DeviceLightRecord::FromWords(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2,
                                               std::uint32_t w3) {
    const auto byte = [](std::uint32_t word, int n) {
        return static_cast<std::uint8_t>((word >> (8 * n)) & 0xFF);
    };
    DeviceLightRecord r;
    r.mode = byte(w0, 0);
    r.brightness = byte(w0, 1);
    r.speed = byte(w0, 2);
    r.direction = byte(w0, 3);
    r.multiColor = byte(w1, 0);
    r.red = byte(w1, 1);
    r.green = byte(w1, 2);
    r.blue = byte(w1, 3);
    r.word0 = w2;
    r.word1 = w3;
    return r;
}

// Capacity is clamped to 0..kMaxLeds, so 300 becomes 170 and -5 becomes 0. All kMaxLeds colours
// are zeroed, not only the live ones, so old colours beyond a shrunk count cannot reappear when
// the count grows again.
void CDeviceLightState::SetLedCapacity(int capacity) {
    std::lock_guard lock(m_mutex);
    m_ledCount = std::clamp(capacity, 0, kMaxLeds);
    m_leds.fill(LedColor{});
}

int CDeviceLightState::LedCapacity() const {
    std::lock_guard lock(m_mutex);
    return m_ledCount;
}

// Indices between the live count and kMaxLeds are ignored just like negative ones.
void CDeviceLightState::SetLedColor(int index, LedColor color) {
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < m_ledCount)
        m_leds[static_cast<std::size_t>(index)] = color;
}

LedColor CDeviceLightState::GetLedColor(int index) const {
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= m_ledCount)
        return {};
    return m_leds[static_cast<std::size_t>(index)];
}

// Copies only the live entries, so the vector's size equals LedCapacity at the time of the call;
// RunPass compares two of these copies to tell whether a pass changed anything.
std::vector<LedColor> CDeviceLightState::Snapshot() const {
    std::lock_guard lock(m_mutex);
    return {m_leds.begin(), m_leds.begin() + m_ledCount};
}

void CDeviceLightState::SetRecord(const DeviceLightRecord& record) {
    std::lock_guard lock(m_mutex);
    m_record = record;
}

DeviceLightRecord CDeviceLightState::Record() const {
    std::lock_guard lock(m_mutex);
    return m_record;
}

// Must be called with the lock held. The record's brightness goes through ClampLevel before it
// indexes LevelValue.
std::uint8_t CDeviceLightState::Level() const {
    return lighting::LevelValue(lighting::ClampLevel(m_record.brightness));
}

int CDeviceLightState::SpeedIndex() const {
    return lighting::ClampLevel(m_record.speed);
}

// Moves m_phase one place around 0..limit-1: up when direction is 1, down for any other value.
// With limit 4, direction 1 wraps 3 to 0 and any other direction wraps 0 to 3. Reducing m_phase
// modulo limit first pulls a phase left by a mode with a larger limit back into range.
void CDeviceLightState::AdvancePhase(int limit) {
    int phase = m_phase % limit;
    if (m_record.direction == 1)
        phase = phase + 1 >= limit ? 0 : phase + 1;
    else
        phase = phase == 0 ? limit - 1 : phase - 1;
    m_phase = static_cast<std::uint8_t>(phase);
}

// Writes only the first m_ledCount entries; the caller holds the lock.
void CDeviceLightState::Fill(LedColor color) {
    std::fill_n(m_leds.begin(), m_ledCount, color);
}

void CDeviceLightState::StepBreathColorCycle() {
    std::lock_guard lock(m_mutex);
    AdvancePhase(lighting::kBreathSize);
    // A new wheel colour is taken each time the phase wraps to 0, which happens once per breath.
    if (m_phase == 0) {
        m_colorIndex = static_cast<std::uint8_t>(m_colorIndex + kWheelStride);
        if (m_colorIndex >= lighting::kWheelSize)
            m_colorIndex = 0;
    }
    // m_colorIndex is shared with the flash and basic-colour effects, so an index left out of
    // range by one of them is reset here before it indexes the wheel.
    if (m_colorIndex >= lighting::kWheelSize)
        m_colorIndex = 0;
    // The curve entry for the current phase, combined with the record's level through Scale, gives
    // every LED's brightness.
    const std::uint8_t brightness = lighting::Scale(lighting::BreathCurve()[m_phase], Level());
    // A non-zero multiColor takes wheel colours; zero keeps the record's own RGB, so only the
    // brightness breathes.
    if (m_record.multiColor != 0) {
        const lighting::Rgb c = lighting::ColorWheel()[m_colorIndex];
        Fill(Colour(c.red, c.green, c.blue, brightness));
    } else {
        Fill(Colour(m_record.red, m_record.green, m_record.blue, brightness));
    }
}

void CDeviceLightState::StepBreathBasicColors() {
    std::lock_guard lock(m_mutex);
    AdvancePhase(lighting::kBreathSize);
    // Cycles through BasicColors entries 0 to 3, one colour per breath; an index above 3 left by a
    // wheel mode is reset to 0 first.
    if (m_phase == 0)
        m_colorIndex = static_cast<std::uint8_t>(m_colorIndex + 1 > 3 ? 0 : m_colorIndex + 1);
    if (m_colorIndex > 3)
        m_colorIndex = 0;
    const std::uint8_t brightness = lighting::Scale(lighting::BreathCurve()[m_phase], Level());
    const lighting::Rgb c = lighting::BasicColors()[m_colorIndex];
    Fill(Colour(c.red, c.green, c.blue, brightness));
}

void CDeviceLightState::StepStaticColor() {
    std::lock_guard lock(m_mutex);
    Fill(Colour(m_record.red, m_record.green, m_record.blue, Level()));
}

// The phase itself is the wheel index, so the whole strip walks one wheel entry per call in the
// record's direction, at a constant level.
void CDeviceLightState::StepSpectrumCycle() {
    std::lock_guard lock(m_mutex);
    AdvancePhase(lighting::kWheelSize);
    const lighting::Rgb c = lighting::ColorWheel()[m_phase];
    Fill(Colour(c.red, c.green, c.blue, Level()));
}

// Called with the lock held. It flips m_flashOn once the period for the clamped speed has passed
// since the last flip, and reports whether it flipped. Flashing is therefore timed by the clock,
// not by how often the step runs.
bool CDeviceLightState::FlashToggleDue(Clock::time_point now) {
    const auto interval = std::chrono::milliseconds(lighting::PeriodMs(SpeedIndex()));
    if (now - m_lastToggle < interval)
        return false;
    m_lastToggle = now;
    m_flashOn = !m_flashOn;
    return true;
}

void CDeviceLightState::StepFlashColorCycle(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    if (FlashToggleDue(now)) {
        // The colour advances on every toggle, to off as well as to on, so two lit phases in a row
        // are two strides apart on the wheel.
        m_colorIndex = static_cast<std::uint8_t>(m_colorIndex + kWheelStride);
        if (m_colorIndex >= lighting::kWheelSize)
            m_colorIndex = 0;
    }
    if (m_colorIndex >= lighting::kWheelSize)
        m_colorIndex = 0;
    // While the flash is off, every LED is written as a zero colour, which zeroes the brightness
    // too.
    if (!m_flashOn) {
        Fill(LedColor{});
        return;
    }
    if (m_record.multiColor != 0) {
        const lighting::Rgb c = lighting::ColorWheel()[m_colorIndex];
        Fill(Colour(c.red, c.green, c.blue, Level()));
    } else {
        Fill(Colour(m_record.red, m_record.green, m_record.blue, Level()));
    }
}

void CDeviceLightState::StepFlashBasicColors(Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    // Moves to the next of the four basic colours on each toggle, wrapping from 3 back to 0.
    if (FlashToggleDue(now))
        m_colorIndex = static_cast<std::uint8_t>(m_colorIndex + 1 > 3 ? 0 : m_colorIndex + 1);
    if (m_colorIndex > 3)
        m_colorIndex = 0;
    if (!m_flashOn) {
        Fill(LedColor{});
        return;
    }
    const lighting::Rgb c = lighting::BasicColors()[m_colorIndex];
    Fill(Colour(c.red, c.green, c.blue, Level()));
}

void CDeviceLightState::StepLightsOff() {
    std::lock_guard lock(m_mutex);
    Fill(LedColor{});
}

// Skips indices outside the intensity table and entries already at 0. Otherwise it subtracts
// FadeStep, so 255 in mode 0 becomes 215; std::max keeps the result from going below 0 before the
// byte cast.
void CDeviceLightState::FadeLed(int index, int mode) {
    std::lock_guard lock(m_mutex);
    if (index < 0 || index >= kIntensityCount)
        return;
    const int value = m_intensity[static_cast<std::size_t>(index)];
    if (value == 0)
        return;
    m_intensity[static_cast<std::size_t>(index)] =
        static_cast<std::uint8_t>(std::max(0, value - FadeStep(value, mode)));
}

// Examines only ring slots 0-8. Each non-zero ring entry sets the intensity at the same index to
// 255, and FadeLed then dims it from there.
void CDeviceLightState::MarkActiveLeds() {
    std::lock_guard lock(m_mutex);
    for (std::size_t i = 0; i < 9; ++i)
        if (m_ring[i] != 0)
            m_intensity[i] = 255;
}

// The whole 23-entry ring turns by one. Forward rotates right through reverse iterators, so
// [a,b,c] becomes [c,a,b]; backward gives [b,c,a].
void CDeviceLightState::RotateLedRing(bool forward) {
    std::lock_guard lock(m_mutex);
    if (forward)
        std::rotate(m_ring.rbegin(), m_ring.rbegin() + 1, m_ring.rend());
    else
        std::rotate(m_ring.begin(), m_ring.begin() + 1, m_ring.end());
}

// Lengths below 2 return early because there is nothing to move. Entries past the length stay in
// place: with length 4, forward turns [a,b,c,d,e] into [d,a,b,c,e].
void CDeviceLightState::RotateRingPart(int length, bool forward) {
    std::lock_guard lock(m_mutex);
    const int n = std::clamp(length, 0, kRingCount);
    if (n < 2)
        return;
    const auto first = m_ring.begin();
    if (forward)
        std::rotate(first, first + (n - 1), first + n);
    else
        std::rotate(first, first + 1, first + n);
}

// count is clamped to 0..23, so 40 scans the whole ring and a negative count marks nothing.
void CDeviceLightState::MarkActiveLedsUpTo(int count) {
    std::lock_guard lock(m_mutex);
    const int n = std::clamp(count, 0, kRingCount);
    for (int i = 0; i < n; ++i)
        if (m_ring[static_cast<std::size_t>(i)] != 0)
            m_intensity[static_cast<std::size_t>(i)] = 255;
}

// Clears only the intensities and the ring; the LED colours, phase, colour index and flash state
// keep their values.
void CDeviceLightState::ClearEffectState() {
    std::lock_guard lock(m_mutex);
    m_intensity.fill(0);
    m_ring.fill(0);
}

std::uint8_t CDeviceLightState::Intensity(int index) const {
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < kIntensityCount ? m_intensity[static_cast<std::size_t>(index)] : 0;
}

void CDeviceLightState::SetIntensity(int index, std::uint8_t value) {
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < kIntensityCount)
        m_intensity[static_cast<std::size_t>(index)] = value;
}

std::uint8_t CDeviceLightState::RingEntry(int index) const {
    std::lock_guard lock(m_mutex);
    return index >= 0 && index < kRingCount ? m_ring[static_cast<std::size_t>(index)] : 0;
}

void CDeviceLightState::SetRingEntry(int index, std::uint8_t value) {
    std::lock_guard lock(m_mutex);
    if (index >= 0 && index < kRingCount)
        m_ring[static_cast<std::size_t>(index)] = value;
}

std::uint8_t CDeviceLightState::Phase() const {
    std::lock_guard lock(m_mutex);
    return m_phase;
}

std::uint8_t CDeviceLightState::ColorIndex() const {
    std::lock_guard lock(m_mutex);
    return m_colorIndex;
}

bool CDeviceLightState::FlashOn() const {
    std::lock_guard lock(m_mutex);
    return m_flashOn;
}

} // namespace vpc::devices
