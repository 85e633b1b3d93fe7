/*
 * Reads and changes the user's PipeWire graph by running its command-line tools and parsing their
 * text. Nodes and FindNode run pw-dump, and ParsePipeWireNodes turns that JSON into PipeWireNode
 * records, tying each node to its client's process id. Default reads a pw-metadata listing through
 * MetadataValue and then MetadataNodeName. The setters build pw-cli set-param Props bodies or a
 * pw-metadata JSON value. The class keeps no state besides timeout, which every RunTool call gets,
 * and ServerRunning and ToolsInstalled are static checks that need no object.
 */
#include "PipeWireGraph.h"

#include "ChildProcess.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

#include <sys/stat.h>

namespace vpc::devices::headset {

namespace {

constexpr const char* kMetadataName = "default";

// JSON ints pass as they are; strings count only when wholly decimal and in [0, 1e9), so "42"
// gives 42 while "-3", "12a" or "" give the fallback.
int IntOf(const Json::Value& value, int fallback) {
    if (value.isInt())
        return value.asInt();
    if (value.isString()) {
        char* end = nullptr;
        const long number = std::strtol(value.asCString(), &end, 10);
        // end moving rejects an empty string, *end == '\0' rejects trailing text, and the range
        // keeps the cast to int exact.
        if (end != value.asCString() && *end == '\0' && number >= 0 && number < 1'000'000'000)
            return static_cast<int>(number);
    }
    return fallback;
}

std::string Quote(const std::string& text) {
    // node names come from PipeWire or our own settings: keep them a single JSON string
    Json::StreamWriterBuilder writer;
    // Empty indentation keeps the result on one line, quotes and escapes included, so it can sit
    // inside a pw-cli or pw-metadata argument.
    writer["indentation"] = "";
    return Json::writeString(writer, Json::Value(text));
}

} // namespace

// Two passes over the dump: the first maps each client id to its process id, so a node can find
// its client wherever the client appears in the array; the second builds the nodes.
std::vector<PipeWireNode> ParsePipeWireNodes(const std::string& dumpText) {
    std::vector<PipeWireNode> nodes;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value dump;
    std::string errors;
    if (!reader->parse(dumpText.data(), dumpText.data() + dumpText.size(), &dump, &errors) ||
        !dump.isArray())
        return nodes;
    std::map<int, pid_t> clientProcess;
    for (const Json::Value& object : dump) {
        if (!object.isObject() || object["type"].asString() != "PipeWire:Interface:Client")
            continue;
        const Json::Value& props = object["info"]["props"];
        if (props.isObject())
            clientProcess[IntOf(object["id"], -1)] = IntOf(props["application.process.id"], -1);
    }
    for (const Json::Value& object : dump) {
        if (!object.isObject() || object["type"].asString() != "PipeWire:Interface:Node")
            continue;
        const Json::Value& info = object["info"];
        const Json::Value& props = info["props"];
        if (!props.isObject())
            continue;
        PipeWireNode node;
        node.id = IntOf(object["id"], -1);
        node.name = props["node.name"].isString() ? props["node.name"].asString() : "";
        node.mediaClass = props["media.class"].isString() ? props["media.class"].asString() : "";
        node.alsaCard = IntOf(props["api.alsa.card"], -1);
        const auto client = clientProcess.find(IntOf(props["client.id"], -1));
        // The node's own application.process.id wins; otherwise the client's process id, otherwise
        // -1.
        node.processId = IntOf(props["application.process.id"],
                               client != clientProcess.end() ? client->second : -1);
        // Each Props entry may set mute and volume, and a later entry overwrites an earlier one;
        // only the first channel's volume is kept, and the channel count is capped at 64.
        const Json::Value& params = info["params"]["Props"];
        if (params.isArray())
            for (const Json::Value& p : params) {
                if (p["mute"].isBool())
                    node.mute = p["mute"].asBool();
                const Json::Value& volumes = p["channelVolumes"];
                if (volumes.isArray() && !volumes.empty() && volumes[0].isNumeric()) {
                    node.volume = volumes[0].asDouble();
                    node.channels = static_cast<int>(std::min(volumes.size(), 64u));
                }
            }
        // Nodes without a usable id are dropped, since the setters address nodes by id.
        if (node.id >= 0)
            nodes.push_back(std::move(node));
    }
    return nodes;
}

// Takes the first "key:'K' value:'" and returns the text up to the next "' type:", so
// key:'default.audio.sink' value:'{"name":"x"}' type:'Spa:String:JSON' gives {"name":"x"}.
std::string MetadataValue(const std::string& listing, const std::string& key) {
    const std::string marker = "key:'" + key + "' value:'";
    const std::size_t at = listing.find(marker);
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + marker.size();
    const std::size_t end = listing.find("' type:", start);
    if (end == std::string::npos)
        return {};
    return listing.substr(start, end - start);
}

// Anything that is not a JSON object with a string "name" gives an empty result.
std::string MetadataNodeName(const std::string& value) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(value.data(), value.data() + value.size(), &parsed, &errors) ||
        !parsed.isObject() || !parsed["name"].isString())
        return {};
    return parsed["name"].asString();
}

// An absolute PIPEWIRE_REMOTE is checked as it stands; any other name is looked up under
// XDG_RUNTIME_DIR, with pipewire-0 when unset, and the path must be a socket, not merely exist.
bool CPipeWireGraph::ServerRunning() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    if (remote && *remote == '/') {
        struct stat info {};
        return ::stat(remote, &info) == 0 && S_ISSOCK(info.st_mode);
    }
    if (runtime == nullptr || *runtime == '\0')
        return false;
    const std::string socket =
        std::string(runtime) + "/" + (remote && *remote ? remote : "pipewire-0");
    struct stat info {};
    return ::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

bool CPipeWireGraph::ToolsInstalled() {
    for (const char* tool : {"pipewire", "pw-dump", "pw-cli", "pw-metadata", "pw-mon"})
        if (FindProgram(tool).empty())
            return false;
    return true;
}

// Nothing only when pw-dump fails; text that does not parse gives an empty list instead.
std::optional<std::vector<PipeWireNode>> CPipeWireGraph::Nodes() const {
    const auto text = RunTool({"pw-dump", "--no-colors"}, timeout);
    if (!text)
        return std::nullopt;
    return ParsePipeWireNodes(*text);
}

// Every call runs a full pw-dump and returns the first node with that name.
std::optional<PipeWireNode> CPipeWireGraph::FindNode(const std::string& name) const {
    const auto nodes = Nodes();
    if (!nodes)
        return std::nullopt;
    for (const PipeWireNode& node : *nodes)
        if (node.name == name)
            return node;
    return std::nullopt;
}

// For example, sink and configured give "default.configured.audio.sink", read from object 0 of the
// "default" metadata; a failed run gives an empty name.
std::string CPipeWireGraph::Default(bool sink, bool configured) const {
    const std::string key = std::string(configured ? "default.configured." : "default.") +
                            (sink ? "audio.sink" : "audio.source");
    const auto listing = RunTool({"pw-metadata", "-n", kMetadataName, "0", key}, timeout);
    return listing ? MetadataNodeName(MetadataValue(*listing, key)) : std::string();
}

// The value written is {"name": "<node>"} with the name JSON-quoted, typed Spa:String:JSON;
// success means only that RunTool returned a value.
bool CPipeWireGraph::SetConfiguredDefault(bool sink, const std::string& nodeName) const {
    const std::string key =
        std::string("default.configured.") + (sink ? "audio.sink" : "audio.source");
    return RunTool({"pw-metadata", "-n", kMetadataName, "0", key,
                    "{ \"name\": " + Quote(nodeName) + " }", "Spa:String:JSON"},
                   timeout)
        .has_value();
}

// Builds, for example, { params = [ "band9:Gain" 12.000 ] } in one request; values that are not
// finite are sent as 0, and an empty list sends an empty array.
bool CPipeWireGraph::SetControls(
    int nodeId, const std::vector<std::pair<std::string, double>>& controls) const {
    std::ostringstream params;
    params << "{ params = [";
    for (const auto& [name, value] : controls) {
        char number[32];
        std::snprintf(number, sizeof number, "%.3f", std::isfinite(value) ? value : 0.0);
        params << ' ' << Quote(name) << ' ' << number;
    }
    params << " ] }";
    return RunTool({"pw-cli", "set-param", std::to_string(nodeId), "Props", params.str()}, timeout)
        .has_value();
}

bool CPipeWireGraph::SetMute(int nodeId, bool mute) const {
    return RunTool({"pw-cli", "set-param", std::to_string(nodeId), "Props",
                    std::string("{ mute = ") + (mute ? "true" : "false") + " }"},
                   timeout)
        .has_value();
}

// Volume is clamped to 0-1 and repeated per channel, at least once: 0.5 for 2 channels sends [
// 0.5000, 0.5000 ].
bool CPipeWireGraph::SetVolume(int nodeId, double volume, int channels) const {
    char number[32];
    std::snprintf(number, sizeof number, "%.4f", std::clamp(volume, 0.0, 1.0));
    std::string list;
    for (int c = 0; c < std::max(channels, 1); ++c)
        list += std::string(c ? ", " : "") + number;
    return RunTool({"pw-cli", "set-param", std::to_string(nodeId), "Props",
                    "{ channelVolumes = [ " + list + " ] }"},
                   timeout)
        .has_value();
}

} // namespace vpc::devices::headset
