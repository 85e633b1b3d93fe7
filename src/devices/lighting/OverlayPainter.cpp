/*
 * Paints per-light overlays over a colour buffer and keeps each light's animation state from one
 * pass to the next. SetList copies the records and files the index of every light whose overlay
 * runs into one list per kind value. It also resets each light's state. Apply then walks the kinds
 * in kOrder, and ApplyKind rewrites the colour of each listed light, moving its breathing, cycle
 * or flash state on by one pass. A light sits in at most one kind list, so kOrder only sets the
 * order of painting and of the observer's calls.
 */
#include "OverlayPainter.h"

#include "LightTables.h"

#include <algorithm>

namespace vpc::lighting {
namespace {

// Packs the colour with the brightness as the fourth LED component.
LedColor Lit(const Rgb& color, std::uint8_t brightness) {
    return {color.red, color.green, color.blue, brightness};
}

} // namespace

void OverlayPainter::SetList(std::span<const LightListEntry> list) {
    // Records past kLightCount have no state slot, so they are dropped before anything is indexed
    // by them.
    const std::size_t count = std::min(list.size(), kLightCount);
    list_.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::vector<std::size_t>& lights : lightsOfKind_) {
        lights.clear();
    }
    // The record's kind value indexes lightsOfKind_ directly; Runs has already turned away values
    // at or above kOrder.size().
    for (std::size_t i = 0; i < list_.size(); ++i) {
        if (Runs(list_[i])) {
            lightsOfKind_[list_[i].kind].push_back(i);
        }
    }
    for (std::size_t i = 0; i < kLightCount; ++i) {
        LightState& state = state_[i];
        state = LightState{};
        if (i < list_.size()) {
            // Speed is clamped once here, so the flash period and the cycle limit hold for the
            // whole list; lights without a record keep the zeroed state.
            const std::uint8_t speed = ClampLevel(list_[i].speed);
            state.flashPeriodMs = PeriodMs(speed);
            state.cycleLimit = PeriodOf(speed);
        }
    }
}

bool OverlayPainter::Animates() const {
    for (const OverlayKind kind :
         {OverlayKind::Breathing, OverlayKind::ColorCycle, OverlayKind::Flash})
        if (!lightsOfKind_[static_cast<std::size_t>(kind)].empty())
            return true;
    return false;
}

bool OverlayPainter::Paints() const {
    return std::any_of(lightsOfKind_.begin(), lightsOfKind_.end(),
                       [](const std::vector<std::size_t>& lights) { return !lights.empty(); });
}

void OverlayPainter::Apply(LedColorBuffer& colors, std::uint64_t nowMs) {
    for (const OverlayKind kind : kOrder) {
        ApplyKind(kind, colors, nowMs);
    }
}

bool OverlayPainter::Runs(const LightListEntry& entry) {
    if (entry.kind >= kOrder.size()) {
        return false; // no overlay kind
    }
    // Breathing and colour cycle run only for records the profile holds.
    const auto kind = static_cast<OverlayKind>(entry.kind);
    // Static, flash and off overlays run whether or not the profile holds the record.
    const bool needsPresent = kind == OverlayKind::Breathing || kind == OverlayKind::ColorCycle;
    return entry.present || !needsPresent;
}

void OverlayPainter::ApplyKind(OverlayKind kind, LedColorBuffer& colors, std::uint64_t nowMs) {
    const auto& wheel = ColorWheel();
    const auto& breath = BreathCurve();
    for (const std::size_t i : lightsOfKind_[static_cast<std::size_t>(kind)]) {
        const LightListEntry& entry = list_[i];
        LightState& state = state_[i];
        const std::uint8_t level = LevelValue(entry.brightness);
        switch (kind) {
        case OverlayKind::Breathing: {
            // The uint8 step grows by the clamped speed plus 4 each pass, so a higher speed
            // crosses the breath curve in fewer passes.
            state.breathStep =
                static_cast<std::uint8_t>(state.breathStep + ClampLevel(entry.speed) + 4);
            if (state.breathStep >= kBreathSize) {
                state.breathStep = 0;
                state.breathIndex = static_cast<std::uint8_t>(std::min(state.breathIndex + 1, 191));
            }
            const Rgb& color = entry.multiColor ? wheel[state.breathIndex] : entry.color;
            colors[i] = Lit(color, Scale(breath[state.breathStep], level));
            break;
        }
        case OverlayKind::Static:
            colors[i] = Lit(entry.color, level);
            break;
        case OverlayKind::ColorCycle:
            // The wheel index moves only when the counter reaches cycleLimit: with a limit of 3 it
            // moves on every third pass, wrapping from 191 to 0, and with a limit of 0 it moves on
            // each pass.
            state.cycleCounter = static_cast<std::uint8_t>(state.cycleCounter + 1);
            if (state.cycleCounter >= state.cycleLimit) {
                state.cycleCounter = 0;
                state.cycleIndex = state.cycleIndex >= 191 ? 0 : state.cycleIndex + 1;
            }
            colors[i] = Lit(wheel[state.cycleIndex], level);
            break;
        case OverlayKind::Flash:
            // The subtraction is unsigned, and a clock that went back also toggles and becomes the
            // new reference; with flashLastMs reset to 0, the first pass after SetList toggles as
            // soon as nowMs is at least the period.
            if (nowMs - state.flashLastMs >= state.flashPeriodMs || nowMs < state.flashLastMs) {
                state.flashOn = !state.flashOn;
                state.flashLastMs = nowMs;
                // The wheel index steps by 14 and restarts at 0 once past 191: 168 goes to 182,
                // while 182 would give 196 and becomes 0.
                const int next = state.flashIndex + 14;
                state.flashIndex = static_cast<std::uint8_t>(next > 191 ? 0 : next);
            }
            if (state.flashOn) {
                colors[i] = Lit(entry.multiColor ? wheel[state.flashIndex] : entry.color, level);
            } else {
                // The dark half of a flash blanks the LED completely, brightness included.
                colors[i] = LedColor{};
            }
            break;
        case OverlayKind::Off:
            colors[i] = LedColor{};
            break;
        }
        // The observer is called after the light is painted, once per light per pass.
        if (observer_) {
            observer_(kind, i);
        }
    }
}

} // namespace vpc::lighting
