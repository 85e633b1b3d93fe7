/*
 * Keeps a simulated device's memory as a text file: a fixed header line, then one line per region
 * holding the region's number and its bytes as lowercase hex, two digits per byte. Read accepts a
 * file only when it exists, starts with that header and every later line parses into a known
 * region with well-formed hex. Any other content yields nothing, so the device begins from its
 * factory memory. Write builds the whole text in a sibling ".new" file under the mutex and only
 * then renames it over the target.
 */
#include "SimMemoryFile.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vpc::sim {

namespace {

constexpr char kHeader[] = "vorna-simulated-memory 1";
// Caps a region at 1 << 20 = 1048576 bytes, so a line with more than 2097152 hex digits is
// rejected before anything is allocated.
constexpr std::size_t kLargestRegion = 1u << 20;

char HexDigit(unsigned value) {
    // Only the low four bits pick the digit, so a whole byte can be passed for its low half: 0xA7
    // gives '7'.
    return "0123456789abcdef"[value & 0xF];
}

// Yields nothing for text of odd length, text over the cap, or any pair that is not two hex
// digits; an empty string yields an empty vector.
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& text) {
    if (text.size() % 2 != 0 || text.size() / 2 > kLargestRegion)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned value = 0;
        const char* first = text.data() + 2 * i;
        const auto [end, error] = std::from_chars(first, first + 2, value, 16);
        // Checking end rejects a pair such as "7g", where only one digit parsed.
        if (error != std::errc() || end != first + 2)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(value);
    }
    return bytes;
}

} // namespace

std::optional<CSimDevice::Memory> CSimMemoryFile::Read() const {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(m_file, ec))
        return std::nullopt;
    std::ifstream in(m_file);
    std::string line;
    // A missing or different first line means the file belongs to something else; a file that does
    // not exist returned earlier without a warning.
    if (!std::getline(in, line) || line != kHeader) {
        std::fprintf(stderr, "Simulated device memory %s is not ours: the device starts afresh\n",
                     m_file.c_str());
        return std::nullopt;
    }
    CSimDevice::Memory memory;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        // Starts at -1 so a line with no number at all, such as a blank one, fails the range check
        // below.
        int region = -1;
        std::string hex;
        fields >> region >> hex;
        const auto bytes = FromHex(hex);
        // Valid region numbers run from 0 through the value of SimRegion::Status inclusive.
        if (region < 0 || region > static_cast<int>(SimRegion::Status) || !bytes) {
            std::fprintf(stderr,
                         "Simulated device memory %s is damaged: the device starts afresh\n",
                         m_file.c_str());
            return std::nullopt;
        }
        // When a region number appears twice, the later line wins.
        memory[static_cast<SimRegion>(region)] = *bytes;
    }
    return memory;
}

// Returns false when the temporary file could not be written or the rename failed; a failure to
// create the folder is not reported on its own and shows up as a failed write.
bool CSimMemoryFile::Write(const CSimDevice::Memory& memory) {
    const std::lock_guard lock(m_mutex);
    std::error_code ec;
    std::filesystem::create_directories(m_file.parent_path(), ec);
    // The temporary sits beside the target, e.g. keypad-1.mem.new next to keypad-1.mem, so the
    // rename stays within one folder.
    const std::filesystem::path temporary = m_file.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << kHeader << '\n';
        for (const auto& [region, bytes] : memory) {
            std::string hex(2 * bytes.size(), '0');
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // High half first, so 0x3C becomes "3c", the order FromHex reads back.
                hex[2 * i] = HexDigit(bytes[i] >> 4);
                hex[2 * i + 1] = HexDigit(bytes[i]);
            }
            // The region is written as a decimal number, the form Read parses with >>.
            out << static_cast<int>(region) << ' ' << hex << '\n';
        }
        // Flushing before the check makes buffered write errors show in the stream state; on
        // failure the partial file is removed and the old one is left as it was.
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    // The old file is replaced only once the new content is complete.
    std::filesystem::rename(temporary, m_file, ec);
    return !ec;
}

} // namespace vpc::sim
