// The memory of one simulated product kept in a file between runs, as a real product keeps
// its memory while unplugged: read when the product is made, written after each session in
// which the program wrote to it, and when the simulation ends.
#pragma once

#include "CSimDevice.h"

#include <filesystem>
#include <mutex>
#include <optional>

namespace vpc::sim {

class CSimMemoryFile {
public:
    explicit CSimMemoryFile(std::filesystem::path file) : m_file(std::move(file)) {}

    const std::filesystem::path& Path() const { return m_file; }
    // The memory the file holds; nothing for a missing file, and nothing (with a warning) for
    // one that is not such a file, so the product starts from its factory memory.
    std::optional<CSimDevice::Memory> Read() const;
    // Writes beside the file and renames it over the old one; false when that failed.
    bool Write(const CSimDevice::Memory& memory);

private:
    std::filesystem::path m_file;
    std::mutex m_mutex; // one write at a time
};

} // namespace vpc::sim
