// Runs the headset's equaliser on a sink and waits to be killed: the program's part that a
// test ends with kill -9, to see that its filter does not outlive it.
// Usage: equaliser-holder <folder> <sink>
#include "EqualiserFilter.h"
#include "HeadsetAudio.h"

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    using namespace vpc::devices::headset;
    if (argc != 3) {
        std::fprintf(stderr, "usage: equaliser-holder <folder> <sink>\n");
        return 2;
    }
    const CPipeWireGraph graph;
    CPipeWireEqualiser equaliser(argv[1], graph);
    equaliser.SetTarget(argv[2]);
    if (!equaliser.Apply(EqPresetTable()[11])) {
        std::printf("failed: %s\n", equaliser.Problem().c_str());
        return 1;
    }
    std::printf("running %d\n", static_cast<int>(equaliser.RunningProcess()));
    std::fflush(stdout);
    for (;;)
        ::pause();
}
