// The program's --simulate mode: a simulated bus beside hidraw as the default HID backend,
// with the named simulated products plugged in at start, so discovery finds them through the
// same path as real devices.
#pragma once

#include "SimMemoryFile.h"

#include "CSimHidBackend.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vpc::sim {

class CSimulatedDevices {
public:
    // Kinds: "keypad" (cable), "keypad-receiver" (through its receiver), "mouse",
    // "mouse-receiver", "mousepad", "headset"; a
    // keypad kind may name the lighting mode its active onboard record starts in
    // ("keypad:4"). Unknown kinds are reported in unknownKinds and skipped.
    // With a memory folder, each product keeps its memory there between runs (a file per
    // product: "keypad-1.mem", "mouse-1.mem", ...), as real hardware does.
    explicit CSimulatedDevices(const std::vector<std::string>& kinds,
                               std::filesystem::path memoryFolder = {});
    // Gives the default backend back to hidraw alone.
    ~CSimulatedDevices();
    CSimulatedDevices(const CSimulatedDevices&) = delete;
    CSimulatedDevices& operator=(const CSimulatedDevices&) = delete;

    const std::shared_ptr<CSimHidBackend>& Bus() const { return m_bus; }
    const std::vector<std::shared_ptr<CSimDevice>>& Devices() const { return m_devices; }
    const std::vector<std::string>& UnknownKinds() const { return m_unknown; }

    // Forgets what the products of a memory folder kept: the next run starts from the
    // factory memory.
    static void ResetMemory(const std::filesystem::path& memoryFolder);

private:
    void KeepMemory(const std::shared_ptr<CSimDevice>& device, const std::string& product);

    std::filesystem::path m_memoryFolder;
    std::map<std::string, int> m_productCounts;
    std::vector<std::shared_ptr<CSimMemoryFile>> m_memoryFiles; // beside m_devices
    std::shared_ptr<hid::IHidBackend> m_previous;
    std::shared_ptr<CSimHidBackend> m_bus;
    std::vector<std::shared_ptr<CSimDevice>> m_devices;
    std::vector<std::string> m_unknown;
};

} // namespace vpc::sim
