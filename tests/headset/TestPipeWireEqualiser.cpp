// The equaliser's filter against a private PipeWire with WirePlumber: a band change sets the
// running filter's controls, the filter ends with the program even when it is killed, and a
// filter left by an earlier run is replaced, never doubled.
#include "PipeWireFixture.h"

#include "EqualiserFilter.h"
#include "HeadsetAudio.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vpc::devices::headset {
namespace {

using namespace std::chrono_literals;
using test::CPipeWireFixture;
using test::kHeadsetSink;

// True while the process runs (an ended one that nobody reaped yet is a zombie: not running).
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

class PipeWireEqualiserTest : public ::testing::Test {
protected:
    void SetUp() override {
        pipewire = std::make_unique<CPipeWireFixture>();
        if (!pipewire->Error().empty()) {
            if (std::getenv("CI") != nullptr)
                FAIL() << "a private PipeWire cannot run: " << pipewire->Error();
            GTEST_SKIP() << pipewire->Error();
        }
        ASSERT_TRUE(pipewire->PlugHeadset());
        ASSERT_TRUE(pipewire->WaitForDefault(true, kHeadsetSink));
        ASSERT_TRUE(folder.isValid());
    }
    std::string Folder() const { return folder.path().toStdString() + "/equaliser"; }

    std::unique_ptr<CPipeWireFixture> pipewire;
    QTemporaryDir folder;
};

TEST_F(PipeWireEqualiserTest, NewGainsChangeTheRunningFilterAndTheDefaultComesBack) {
    const CPipeWireGraph graph;
    {
        CPipeWireEqualiser equaliser(Folder(), graph);
        equaliser.SetTarget(kHeadsetSink);
        ASSERT_TRUE(equaliser.Apply(EqPresetTable()[0])) << equaliser.Problem();
        const pid_t process = equaliser.RunningProcess();
        EXPECT_TRUE(pipewire->WaitForDefault(true, kEqualiserSinkNode));
        ASSERT_TRUE(equaliser.Apply(EqPresetTable()[2])) << equaliser.Problem();
        EXPECT_EQ(equaliser.RunningProcess(), process) << "no restart for new gains";
        EXPECT_EQ(pipewire->NodesNamed(kEqualiserSinkNode).size(), 1u);
    }
    EXPECT_TRUE(pipewire->WaitForNode(kEqualiserSinkNode, false));
    EXPECT_TRUE(pipewire->WaitForDefault(true, kHeadsetSink)) << "given back at the end";
}

TEST_F(PipeWireEqualiserTest, TheFilterTakesTheHeadsetsDefaultPlaceAndKeepsTheUsersChoice) {
    constexpr const char* kSpeakers = "alsa_output.pci-0000_00_1f.3.analog-stereo";
    ASSERT_TRUE(pipewire->AddSink(kSpeakers));
    struct Case {
        const char* what;
        const char* chosenBefore;  // the user's default before the filter starts
        bool filterIsDefault;      // while it runs
        const char* chosenWhileOn; // the user's pick while it runs (null: none)
        const char* defaultAfter;  // when it has gone
    };
    const Case cases[] = {
        {"the headset is the default", kHeadsetSink, true, nullptr, kHeadsetSink},
        {"the speakers are the default", kSpeakers, false, nullptr, kSpeakers},
        {"the user picks the speakers meanwhile", kHeadsetSink, true, kSpeakers, kSpeakers},
    };
    const CPipeWireGraph graph;
    for (const Case& c : cases) {
        ASSERT_TRUE(graph.SetConfiguredDefault(true, c.chosenBefore));
        ASSERT_TRUE(pipewire->WaitForDefault(true, c.chosenBefore)) << c.what;
        {
            CPipeWireEqualiser equaliser(Folder(), graph);
            equaliser.SetTarget(kHeadsetSink);
            ASSERT_TRUE(equaliser.Apply(EqPresetTable()[0])) << equaliser.Problem();
            EXPECT_EQ(equaliser.IsDefaultOutput(), c.filterIsDefault) << c.what;
            EXPECT_TRUE(pipewire->WaitForDefault(true, c.filterIsDefault ? kEqualiserSinkNode
                                                                         : c.chosenBefore))
                << c.what;
            if (c.chosenWhileOn) {
                ASSERT_TRUE(graph.SetConfiguredDefault(true, c.chosenWhileOn));
                ASSERT_TRUE(pipewire->WaitForDefault(true, c.chosenWhileOn));
            }
        }
        EXPECT_TRUE(pipewire->WaitForNode(kEqualiserSinkNode, false)) << c.what;
        EXPECT_TRUE(pipewire->WaitForDefault(true, c.defaultAfter)) << c.what;
        EXPECT_EQ(graph.Default(true, true), c.defaultAfter) << c.what << ": the user's choice";
    }
}

TEST_F(PipeWireEqualiserTest, AKilledProgramLeavesNoFilterAndAStaleOneIsReplaced) {
    // the program's part killed with SIGKILL: its filter ends with it
    CChildProcess holder;
    ASSERT_TRUE(holder.Start({VPC_EQUALISER_HOLDER, Folder(), kHeadsetSink}, true));
    const auto node = pipewire->WaitForNode(kEqualiserSinkNode);
    ASSERT_TRUE(node);
    const pid_t filter = node->processId;
    ASSERT_GT(filter, 0);
    ASSERT_EQ(::kill(holder.Pid(), SIGKILL), 0);
    holder.Wait(5s);
    EXPECT_TRUE(pipewire->WaitForNode(kEqualiserSinkNode, false)) << "the filter ended";
    EXPECT_FALSE(Alive(filter)) << "its process ended";

    // a filter of an earlier run that did not end (one started by hand, as such a run would)
    CChildProcess stale;
    ASSERT_TRUE(stale.Start({"pipewire", "-c", Folder() + "/headset-equaliser.conf"}));
    ASSERT_TRUE(pipewire->WaitForNode(kEqualiserSinkNode));
    const CPipeWireGraph graph;
    CPipeWireEqualiser equaliser(Folder(), graph);
    equaliser.SetTarget(kHeadsetSink);
    ASSERT_TRUE(equaliser.Apply(EqPresetTable()[3])) << equaliser.Problem();
    EXPECT_TRUE(stale.Wait(5s).has_value()) << "the stale filter was ended";
    const auto nodes = pipewire->NodesNamed(kEqualiserSinkNode);
    ASSERT_EQ(nodes.size(), 1u) << "never two filters";
    EXPECT_EQ(nodes[0].processId, equaliser.RunningProcess());
}

} // namespace
} // namespace vpc::devices::headset
