/*
 * Builds the simulated mode. The constructor wraps hidraw and the simulated bus in one composite
 * backend, creates each named product, optionally restores its memory from a file, plugs it in,
 * and only then installs the composite as the default HID backend. The destructor puts the
 * previous backend back, detaches the products and writes each one's memory a last time.
 * m_memoryFiles runs parallel to m_devices: every branch that creates a device calls KeepMemory
 * once, and KeepMemory pushes exactly one entry, null when there is no folder. Between those
 * points, a device's memory listener rewrites its file whenever the device reports a change.
 */
#include "SimulatedDevices.h"

#include "CSimHeadset.h"
#include "CSimMouse.h"
#include "CSimMousePad.h"

#include "HidrawBackend.h"
#include "SimKeypadMemory.h"

#include <charconv>
#include <optional>

namespace vpc::sim {

namespace {

// Accepts only a complete decimal number from 0 to 255: "4" gives 4, while "", "4x", "300" and
// "-1" give nothing.
std::optional<std::uint8_t> ParseMode(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

} // namespace

// m_previous is taken before the composite is installed, so the destructor can hand the earlier
// backend back.
CSimulatedDevices::CSimulatedDevices(const std::vector<std::string>& kinds,
                                     std::filesystem::path memoryFolder)
    : m_memoryFolder(std::move(memoryFolder)), m_previous(hid::DefaultHidBackend()),
      m_bus(CSimHidBackend::Create()) {
    auto composite = std::make_shared<hid::CCompositeHidBackend>();
    composite->Add(std::make_shared<hid::CHidrawBackend>());
    composite->Add(m_bus);
    for (const std::string& named : kinds) {
        // "keypad:4": the keypad's active onboard record starts in lighting mode 4
        const std::size_t colon = named.find(':');
        const std::string kind = named.substr(0, colon);
        std::optional<std::uint8_t> mode;
        if (colon != std::string::npos) {
            mode = ParseMode(named.substr(colon + 1));
            // A suffix is allowed only on keypad kinds, so "mouse:3" or "keypad:x" is reported
            // whole as unknown and no device is made.
            if (!mode || (kind != "keypad" && kind != "keypad-receiver")) {
                m_unknown.push_back(named);
                continue;
            }
        }
        if (kind == "keypad" || kind == "keypad-receiver") {
            auto keypad = m_bus->AddKeypad();
            // Kept memory is restored before the mode override and before plugging, so an explicit
            // mode wins over what the file held.
            KeepMemory(keypad, "keypad");
            if (mode) {
                SimKeypadMemory memory(*keypad);
                // Changes only the record in the keypad's active slot.
                memory.SetRecordMode(memory.ActiveSlot(), *mode);
            }
            if (kind == "keypad")
                keypad->PlugCable();
            else
                keypad->PlugReceiver();
            m_devices.push_back(keypad);
        } else if (kind == "mouse" || kind == "mouse-receiver") {
            auto mouse = CSimMouse::Create();
            KeepMemory(mouse, "mouse");
            m_bus->Attach(mouse);
            if (kind == "mouse")
                mouse->PlugCable();
            else
                mouse->PlugReceiver();
            m_devices.push_back(mouse);
        } else if (kind == "headset") {
            auto headset = CSimHeadset::Create();
            KeepMemory(headset, "headset");
            m_bus->Attach(headset);
            headset->PlugCable();
            m_devices.push_back(headset);
        } else if (kind == "mousepad") {
            auto pad = CSimMousePad::Create();
            KeepMemory(pad, "mousepad");
            m_bus->Attach(pad);
            pad->PlugCable();
            m_devices.push_back(pad);
        } else {
            m_unknown.push_back(named);
        }
    }
    // Installed last, so discovery through the default backend sees every product already plugged.
    hid::SetDefaultHidBackend(composite);
}

CSimulatedDevices::~CSimulatedDevices() {
    // Falls back to a fresh hidraw backend when there was no earlier default.
    hid::SetDefaultHidBackend(m_previous ? m_previous : std::make_shared<hid::CHidrawBackend>());
    for (const auto& device : m_devices)
        m_bus->Detach(device);
    // Bounded by both sizes, though the two vectors grow together.
    for (std::size_t i = 0; i < m_memoryFiles.size() && i < m_devices.size(); ++i) {
        // Clearing the listener drops its reference to the file, so the write below is the last
        // one made for this device.
        m_devices[i]->SetMemoryListener({});
        if (m_memoryFiles[i])
            m_memoryFiles[i]->Write(m_devices[i]->KeptMemory());
    }
}

// Files are numbered per product name from 1: the second mouse gets mouse-2.mem. Both keypad kinds
// share the "keypad" counter.
void CSimulatedDevices::KeepMemory(const std::shared_ptr<CSimDevice>& device,
                                   const std::string& product) {
    std::shared_ptr<CSimMemoryFile> file;
    // Without a folder, a null entry is still pushed so indexes keep matching m_devices.
    if (!m_memoryFolder.empty()) {
        const int n = ++m_productCounts[product];
        file = std::make_shared<CSimMemoryFile>(m_memoryFolder /
                                                (product + "-" + std::to_string(n) + ".mem"));
        // When Read gives nothing, the device keeps its factory memory.
        if (const auto kept = file->Read())
            device->RestoreMemory(*kept);
        // the device outlives no listener: the listener holds the file, not the device
        std::weak_ptr<CSimDevice> weak = device;
        device->SetMemoryListener([weak, file] {
            // Once the device is gone the lock fails and nothing is written.
            if (const auto d = weak.lock())
                file->Write(d->KeptMemory());
        });
    }
    m_memoryFiles.push_back(file);
}

// Deletes only files ending in ".mem" directly in the folder; a leftover ".mem.new" has the
// extension ".new" and stays. A missing folder or the first error ends the loop quietly.
void CSimulatedDevices::ResetMemory(const std::filesystem::path& memoryFolder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(memoryFolder, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == ".mem")
            std::filesystem::remove(it->path(), ec);
}

} // namespace vpc::sim
