/*
 * Drives a device's lighting passes on top of a CDeviceLightState. The record, sequence and
 * overlay setters store their input under m_mutex and then notify the input listener. For a step
 * mode, RunPass counts passes up to the speed's interval and then calls the subclass's
 * RunModeStep; for any other mode it plays the light sequence into the LED list. Overlays are
 * painted over the result, and the frame listener is called only when the LED colours differ from
 * those before the pass. Listeners are copied under their own mutex and called with no lock held.
 */
#include "StepLightEngine.h"

#include "lighting/KeyboardLightEngine.h"
#include "lighting/LightTables.h"

#include <algorithm>
#include <array>

namespace vpc::devices {

// A null random source is replaced with a SeededRandom, so m_random is never null after
// construction.
CStepLightEngine::CStepLightEngine(CDeviceLightState& state,
                                   std::unique_ptr<lighting::RandomSource> random)
    : m_state(state),
      m_random(random ? std::move(random) : std::make_unique<lighting::SeededRandom>()) {}

// Speed is clamped to 0-4 before the lookup: speed 2 steps every 18 passes, and speed 9 acts as 4
// and steps every 7.
int CStepLightEngine::StepInterval(int speed) {
    static constexpr std::array<int, 5> kIntervals = {28, 23, 18, 13, 7};
    return kIntervals[static_cast<std::size_t>(std::clamp(speed, 0, 4))];
}

std::uint8_t CStepLightEngine::LevelOf(const DeviceLightRecord& record) {
    return lighting::LevelValue(lighting::ClampLevel(record.brightness));
}

void CStepLightEngine::SetRecord(const DeviceLightRecord& record) {
    {
        const std::lock_guard lock(m_mutex);
        // The mode is compared before m_record is overwritten. Only a changed mode resets the pass
        // count and calls OnModeChanged, and it does so with the lock held.
        const bool modeChanged = record.mode != m_record.mode;
        m_record = record;
        m_state.SetRecord(record);
        if (modeChanged) {
            m_passes = 0;
            OnModeChanged();
        }
    }
    // Called after the lock's scope closes, because NoteInput locks the same non-recursive mutex
    // itself.
    NoteInput();
}

DeviceLightRecord CStepLightEngine::Record() const {
    const std::lock_guard lock(m_mutex);
    return m_record;
}

void CStepLightEngine::SetSequence(std::span<const lighting::EffectFrame> frames) {
    {
        const std::lock_guard lock(m_mutex);
        m_sequence.SetSequence(frames);
    }
    NoteInput();
}

void CStepLightEngine::SetOverlays(std::span<const lighting::LightListEntry> overlays) {
    {
        const std::lock_guard lock(m_mutex);
        m_overlays.SetList(overlays);
    }
    NoteInput();
}

void CStepLightEngine::SetInputListener(std::function<void()> listener) {
    const std::lock_guard lock(m_listenerMutex);
    m_inputListener = std::move(listener);
}

void CStepLightEngine::SetFrameListener(std::function<void()> listener) {
    const std::lock_guard lock(m_listenerMutex);
    m_frameListener = std::move(listener);
}

// Clearing m_paintedSinceInput keeps IsStill false until a pass or RunStep paints again. The
// listener is copied and then called outside m_listenerMutex, so it may set listeners without
// deadlocking.
void CStepLightEngine::NoteInput() {
    {
        const std::lock_guard lock(m_mutex);
        m_paintedSinceInput = false;
    }
    m_inputs.fetch_add(1);
    std::function<void()> listener;
    {
        const std::lock_guard lock(m_listenerMutex);
        listener = m_inputListener;
    }
    if (listener)
        listener();
}

void CStepLightEngine::RunPass(std::uint64_t tick) {
    bool changed = false;
    {
        const std::lock_guard lock(m_mutex);
        const std::vector<lighting::LedColor> before = m_state.Snapshot();
        const std::uint8_t mode = m_record.mode;
        if (HasStep(mode)) {
            // Passes count up to the interval: at speed 4 the step runs on every seventh pass, and
            // m_passes goes back to 0.
            if (++m_passes >= static_cast<std::uint32_t>(StepInterval(m_record.speed))) {
                m_passes = 0;
                RunModeStep(mode, m_record);
                m_paintedSinceInput = true;
            }
        } else {
            m_sequence.Play(m_sequenceColours, m_record.speed, lighting::TickToMs(tick));
            // Only as many sequence colours as there are live LEDs are copied.
            for (int i = 0; i < static_cast<int>(before.size()); ++i)
                m_state.SetLedColor(i, m_sequenceColours[static_cast<std::size_t>(i)]);
            m_paintedSinceInput = true;
        }
        // count is the smaller of the live LED count and the overlay buffer's size, so neither one
        // is indexed past its end.
        if (m_overlays.Paints()) {
            // the overlays paint their lights over whatever the effect left there
            const std::size_t count = std::min(before.size(), m_overlayColours.size());
            for (std::size_t i = 0; i < count; ++i)
                m_overlayColours[i] = m_state.GetLedColor(static_cast<int>(i));
            m_overlays.Apply(m_overlayColours, lighting::TickToMs(tick));
            for (std::size_t i = 0; i < count; ++i)
                m_state.SetLedColor(static_cast<int>(i), m_overlayColours[i]);
            m_paintedSinceInput = true;
        }
        changed = m_state.Snapshot() != before;
    }
    // The frame version and the frame listener advance only when the colours actually changed.
    if (!changed)
        return;
    m_frameVersion.fetch_add(1);
    std::function<void()> listener;
    {
        const std::lock_guard lock(m_listenerMutex);
        listener = m_frameListener;
    }
    if (listener)
        listener();
}

// Still means: painted since the last input, no animating overlay, and either an empty sequence in
// a sequence mode or a step mode the subclass reports as still.
bool CStepLightEngine::IsStill() const {
    const std::lock_guard lock(m_mutex);
    if (!m_paintedSinceInput || m_overlays.Animates())
        return false;
    const std::uint8_t mode = m_record.mode;
    if (!HasStep(mode))
        return m_sequence.Length() == 0;
    return IsStillMode(mode);
}

// Unlike RunPass, this ignores m_passes and leaves it as it is.
void CStepLightEngine::RunStep() {
    const std::lock_guard lock(m_mutex);
    RunModeStep(m_record.mode, m_record);
    m_paintedSinceInput = true;
}

std::uint8_t CStepLightEngine::StepCounter() const {
    const std::lock_guard lock(m_mutex);
    return m_step;
}

} // namespace vpc::devices
