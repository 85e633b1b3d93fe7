// What the headset's audio path asks of the user's PipeWire: its nodes (by name, with the
// process that made them), the default output and input, node controls. Through pw-dump,
// pw-metadata and pw-cli, each with a time limit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vpc::devices::headset {

struct PipeWireNode {
    int id = -1;
    std::string name;
    std::string mediaClass;
    int alsaCard = -1;    // "api.alsa.card" of a sound card's node, -1 for others
    pid_t processId = -1; // the process of the client that made it, -1 when not known
    double volume = -1;   // the first channel's linear volume, -1 when not known
    std::optional<bool> mute;
    int channels = 0; // channels of its volume control
};

// The nodes in a pw-dump listing; bad or foreign text gives none.
std::vector<PipeWireNode> ParsePipeWireNodes(const std::string& dumpText);
// The node name in a metadata value such as {"name":"alsa_output.x"}; empty when none.
std::string MetadataNodeName(const std::string& value);
// The value of `key` in pw-metadata's listing (its "update:" lines); empty when not there.
std::string MetadataValue(const std::string& listing, const std::string& key);

class CPipeWireGraph {
public:
    // True when the user's PipeWire socket is there.
    static bool ServerRunning();
    // True when the tools this class runs are installed.
    static bool ToolsInstalled();

    // Every node; nothing when PipeWire does not answer.
    std::optional<std::vector<PipeWireNode>> Nodes() const;
    std::optional<PipeWireNode> FindNode(const std::string& name) const;
    // The node name under "default.audio.sink" (configured: "default.configured.audio.sink")
    // or the source keys; empty when none is set or PipeWire does not answer.
    std::string Default(bool sink, bool configured) const;
    // Sets the user's configured default sink or source; false when it failed.
    bool SetConfiguredDefault(bool sink, const std::string& nodeName) const;
    // Sets named controls of a filter node ("band9:Gain" = 12) in one request.
    bool SetControls(int nodeId, const std::vector<std::pair<std::string, double>>& controls) const;
    // Sets a node's mute and its channels' linear volume (0-1).
    bool SetMute(int nodeId, bool mute) const;
    bool SetVolume(int nodeId, double volume, int channels) const;

    std::chrono::milliseconds timeout{3000};
};

} // namespace vpc::devices::headset
