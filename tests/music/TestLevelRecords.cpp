// The capture companion's level records read by the main program's level computation: the
// levels the companion measured are the levels the keyboards and the mouse get, within the
// same analysis step, and stay so after lost records, a flushed queue or a new companion.
#include "LevelEncoder.h"
#include "MusicLevels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace vpc::panels {
namespace {

using audiocapture::BandLevels;
using audiocapture::CLevelEncoder;
using audiocapture::kRecordsPerStep;
using audiocapture::LevelRecord;
using Clock = CMusicLevels::Clock;
using namespace std::chrono_literals;

// The main program's side: every record as it arrives, and the last levels delivered.
class MainSide {
public:
    // Feeds records [first, end) of a burst; true when none was doubtful.
    bool Feed(const audiocapture::LevelBurst& burst, std::size_t first = 0,
              std::size_t end = kRecordsPerStep) {
        bool valid = true;
        for (std::size_t r = first; r < end; ++r) {
            std::vector<std::uint8_t> bytes(sizeof(LevelRecord));
            std::memcpy(bytes.data(), burst[r].data(), bytes.size());
            m_now += 2500us;
            const auto result = m_levels.OnFrame(bytes, m_now);
            valid = valid && result.valid && !result.stopCapture;
            if (result.deliver) {
                m_keyboard = result.keyboard;
                m_mouse = result.mouse;
                ++m_deliveries;
            }
        }
        return valid;
    }
    void Pause(std::chrono::milliseconds span) {
        m_now += span;
        m_levels.OnTimer(m_now);
    }
    // The keyboard levels that arrive next (this burst's or the next burst's first delivery).
    std::optional<BandLevels> Keyboard() const {
        if (!m_keyboard)
            return std::nullopt;
        BandLevels bands{};
        std::copy_n(m_keyboard->begin(), bands.size(), bands.begin());
        return bands;
    }
    const CMusicLevels::LevelBuffer& Mouse() const { return m_mouse; }
    int Deliveries() const { return m_deliveries; }

private:
    CMusicLevels m_levels;
    Clock::time_point m_now = Clock::now();
    std::optional<CMusicLevels::LevelBuffer> m_keyboard;
    CMusicLevels::LevelBuffer m_mouse{};
    int m_deliveries = 0;
};

BandLevels All(std::int32_t level) {
    BandLevels levels{};
    levels.fill(level);
    return levels;
}

BandLevels Ramp(std::int32_t from, std::int32_t step) {
    BandLevels levels{};
    for (std::size_t e = 0; e < levels.size(); ++e)
        levels[e] = std::clamp<std::int32_t>(from + step * static_cast<std::int32_t>(e), 0, 2000);
    return levels;
}

// Levels delivered after each burst, with the burst after it (a delivery falls in one of them).
struct SequenceCase {
    const char* what;
    std::vector<BandLevels> steps;
};

TEST(LevelRecords, TheMainProgramDeliversTheLevelsOfEachStep) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any(0, 2000);
    std::vector<BandLevels> music;
    BandLevels now{};
    for (int s = 0; s < 200; ++s) {
        for (auto& level : now)
            level = std::max(any(random), level - 40); // rise at once, fall 40 a step
        music.push_back(now);
    }
    const std::vector<SequenceCase> cases = {
        {"full scale and back down", {All(2000), All(2000), All(1960), All(1920), All(1880)}},
        {"a ramp over the bands", {Ramp(0, 80), Ramp(40, 78), Ramp(500, 30), Ramp(2000, -70)}},
        {"small levels are not doubted", {All(1), All(0), Ramp(0, 1), All(6), All(1), All(0)}},
        {"silence", {All(0), All(0), All(0)}},
        {"music", music},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLevelEncoder encoder;
        MainSide main;
        main.Feed(encoder.Encode(All(0))); // the queue fills
        for (std::size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE(s);
            ASSERT_TRUE(main.Feed(encoder.Encode(c.steps[s])));
            const int before = main.Deliveries();
            // the step's last record sets the bands; the delivery is in it or in the next
            // step's first records, which hold them
            if (main.Keyboard() != c.steps[s]) {
                const BandLevels same = c.steps[s];
                CLevelEncoder copy = encoder;
                MainSide probe = main;
                probe.Feed(copy.Encode(same), 0, 2);
                ASSERT_GT(probe.Deliveries(), before);
                ASSERT_EQ(probe.Keyboard(), c.steps[s]);
            }
        }
    }
}

TEST(LevelRecords, TheMouseGetsTheSameScale) {
    CLevelEncoder encoder;
    MainSide main;
    const BandLevels levels = Ramp(100, 70);
    for (int s = 0; s < 3; ++s)
        main.Feed(encoder.Encode(levels));
    for (std::size_t e = 1; e < 10; ++e)
        EXPECT_EQ(main.Mouse()[e - 1], levels[e]) << "mouse band " << e;
    for (std::size_t e = 10; e < 25; ++e)
        EXPECT_EQ(main.Mouse()[e - 1], levels[e]) << "keyboard band " << e;
}

TEST(LevelRecords, LostRecordsAQuietGapAndANewCompanionDoNotShiftTheLevels) {
    const BandLevels loud = Ramp(2000, -40);
    const BandLevels soft = Ramp(300, 20);
    {
        SCOPED_TRACE("records the main program did not take");
        CLevelEncoder encoder;
        MainSide main;
        main.Feed(encoder.Encode(loud));
        main.Feed(encoder.Encode(soft), 0, 2);
        encoder.Unsent(2);
        for (int s = 0; s < 2; ++s)
            ASSERT_TRUE(main.Feed(encoder.Encode(loud)));
        EXPECT_EQ(main.Keyboard(), loud);
    }
    {
        SCOPED_TRACE("a gap that empties the main program's queue");
        CLevelEncoder encoder;
        MainSide main;
        for (int s = 0; s < 3; ++s)
            main.Feed(encoder.Encode(loud));
        main.Pause(600ms);
        for (int s = 0; s < 3; ++s)
            ASSERT_TRUE(main.Feed(encoder.Encode(soft)));
        EXPECT_EQ(main.Keyboard(), soft);
    }
    {
        SCOPED_TRACE("a new companion, whose records start from zeros");
        CLevelEncoder first;
        MainSide main;
        for (int s = 0; s < 3; ++s)
            main.Feed(first.Encode(loud));
        CLevelEncoder second;
        for (int s = 0; s < 8; ++s)
            main.Feed(second.Encode(soft));
        EXPECT_EQ(main.Keyboard(), soft);
    }
}

} // namespace
} // namespace vpc::panels
