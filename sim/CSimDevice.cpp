/*
 * Models the firmware side of the 64-byte command protocol. HandleOutputReport checks each output
 * report (plugged link, report id and length, checksum), lets the receiver answer link queries
 * itself, applies the first matching injected fault, then runs the command through Execute against
 * per-region byte memories and sends back an echo, logging both directions. Command 0x01 opens a
 * session and 0x02 closes it; block writes need one, and closing a session that wrote memory calls
 * the memory listener. Host callbacks and the listener run after m_mutex is released, so they can
 * call back into the device without deadlock.
 */
#include "CSimDevice.h"

#include "CommandPacket.h"

#include <algorithm>
#include <cstring>

namespace vpc::sim {

using hid::CommandPacket;

namespace {
// Command byte of the filler reports sent before the echo under the unrelated-report faults; a
// request that itself uses 0x7E gets 0x7F instead, so a filler never carries the request's
// command.
constexpr std::uint8_t kUnrelatedCommand = 0x7E;
} // namespace

CSimDevice::CSimDevice() = default;

// Zero-fills the region, discarding earlier contents. A region never defined is created empty when
// Execute reaches it, so any access with a nonzero length fails the bounds check there.
void CSimDevice::DefineRegion(SimRegion region, std::size_t size) {
    std::lock_guard lock(m_mutex);
    m_regions[region].assign(size, 0);
}

// Read and write commands can share a region: 0x05 reads and 0x06 writes Param, and 0x07 reads and
// 0x09 writes KeyTable; the rest only read or only write.
std::optional<CSimDevice::RegionAccess> CSimDevice::RegionFor(std::uint8_t command) const {
    switch (command) {
    case 0x03:
        return RegionAccess{SimRegion::Info, false};
    case 0x05:
        return RegionAccess{SimRegion::Param, false};
    case 0x06:
        return RegionAccess{SimRegion::Param, true};
    case 0x07:
        return RegionAccess{SimRegion::KeyTable, false};
    case 0x09:
        return RegionAccess{SimRegion::KeyTable, true};
    case 0x0B:
        return RegionAccess{SimRegion::Colours, true};
    case 0x12:
        return RegionAccess{SimRegion::LightFrame, true};
    case 0x15:
        return RegionAccess{SimRegion::Macro, true};
    case 0x17:
        return RegionAccess{SimRegion::Shoot, true};
    case 0x1A:
        return RegionAccess{SimRegion::Status, false};
    case 0x1B:
        return RegionAccess{SimRegion::KeyLightMap, false};
    default:
        return std::nullopt;
    }
}

bool CSimDevice::NeedsSession(std::uint8_t command) const {
    // block writes belong in a configuration exchange; reads and the stand-alone lighting,
    // status and shoot commands do not
    return command == 0x06 || command == 0x09 || command == 0x15;
}

std::shared_ptr<ISimHost> CSimDevice::Host() const {
    std::lock_guard lock(m_mutex);
    return m_host.lock();
}

void CSimDevice::AttachHost(std::weak_ptr<ISimHost> host) {
    std::lock_guard lock(m_mutex);
    m_host = std::move(host);
}

// Runs under m_mutex. Once the log holds kMaxLogRecords the oldest record is dropped, so the log
// stays bounded; the bytes are copied into the record.
void CSimDevice::Log(SimLink link, SimDirection direction, std::span<const std::uint8_t> bytes,
                     std::string note) {
    if (m_log.size() >= kMaxLogRecords)
        m_log.pop_front();
    m_log.push_back(SimPacketRecord{SimClock::now(), link, direction,
                                    std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                    std::move(note)});
}

// Scans queued faults in insertion order; an unset command or link matches any. A matching entry
// first spends its skips, each letting one report pass unfaulted, then hits that many reports and
// is removed after its last hit: with skip 2 and count 1 the third matching report gets the fault.
// An entry still skipping ends the scan, so later entries cannot hit that report.
std::optional<SimFault> CSimDevice::TakeFault(SimLink link, std::uint8_t command) {
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        const SimFault& f = it->fault;
        if (f.kind == SimFaultKind::StallWrites)
            continue;
        if ((f.command && *f.command != command) || (f.link && *f.link != link))
            continue;
        if (it->skipLeft > 0) {
            --it->skipLeft;
            return std::nullopt;
        }
        SimFault hit = f;
        if (--it->hitsLeft <= 0)
            m_faults.erase(it);
        return hit;
    }
    return std::nullopt;
}

std::uint8_t CSimDevice::Execute(SimLink link, const std::uint8_t* request, std::uint8_t* reply) {
    // Request layout: byte 3 is the command, byte 4 the data length, bytes 5 and 6 a little-endian
    // offset; bytes 0x10 and 0x01 give offset 272.
    const std::uint8_t command = request[3];
    const std::size_t length = request[4];
    const std::size_t offset = static_cast<std::size_t>(request[5] | (request[6] << 8));
    switch (command) {
    // 0x01 opens a session and clears the written flag even when one is already open; 0x02 outside
    // a session counts a violation; 0x1C is only counted.
    case 0x01:
        m_session = true;
        m_wroteInSession = false;
        return 0;
    case 0x02:
        if (!m_session) {
            ++m_sessionViolations;
            return CommandPacket::kStatusError;
        }
        m_session = false;
        return 0;
    case 0x1C:
        ++m_lightControlNotices;
        return 0;
    default:
        break;
    }
    const auto access = RegionFor(command);
    if (!access || length > CommandPacket::kDataSize)
        return CommandPacket::kStatusError;
    if (NeedsSession(command) && !m_session) {
        ++m_sessionViolations;
        return CommandPacket::kStatusError;
    }
    std::vector<std::uint8_t>& memory = m_regions[access->region];
    // All or nothing: in a 256-byte region, offset 250 with length 8 ends at 258 and fails,
    // writing no byte.
    if (offset + length > memory.size())
        return CommandPacket::kStatusError;
    if (access->write) {
        std::memcpy(memory.data() + offset, request + CommandPacket::kDataOffset, length);
        // 0x12 frames never mark the session as written, so a session holding only live frames
        // does not trigger the memory listener.
        m_wroteInSession = m_wroteInSession || command != 0x12;
        // Only the packet at offset 0 is counted, so a frame split over several packets counts
        // once.
        if (command == 0x12 && offset == 0)
            ++m_liveFrames;
    } else {
        std::memcpy(reply + CommandPacket::kDataOffset, memory.data() + offset, length);
        // Byte 3 of Status is replaced in the reply only, never in memory, and only when the read
        // covers it: offset 0 length 8 patches reply data index 3, offset 2 length 4 patches index
        // 1.
        if (access->region == SimRegion::Status && offset <= kStatusLinkByte &&
            kStatusLinkByte < offset + length)
            reply[CommandPacket::kDataOffset + kStatusLinkByte - offset] =
                link == SimLink::Receiver ? 1 : 0;
    }
    return 0;
}

SimOutcome CSimDevice::HandleOutputReport(SimLink link, std::span<const std::uint8_t> report) {
    SimOutcome out;
    bool unplug = false;
    std::function<void()> memoryWritten;
    {
        std::lock_guard lock(m_mutex);
        const int l = static_cast<int>(link);
        if (!m_plugged[l]) {
            Log(link, SimDirection::HostToDevice, report, "rejected: link not plugged");
            return out;
        }
        if (report.size() != CommandPacket::kSize || report[0] != kCommandReportId) {
            Log(link, SimDirection::HostToDevice, report, "rejected: report id or length");
            return out;
        }
        if (CommandPacket::ComputeChecksum(report.data()) !=
            static_cast<std::uint16_t>(report[1] | (report[2] << 8))) {
            Log(link, SimDirection::HostToDevice, report, "rejected: checksum");
            return out;
        }
        const std::uint8_t command = report[3];
        CommandPacket reply = CommandPacket::Make(command);
        // Bytes 4 to 6 (length and offset) are copied so the echo carries the request's; a read's
        // data is filled in later by Execute.
        std::copy(report.begin() + 4, report.begin() + 7, reply.bytes.begin() + 4);

        // Answered by the receiver before any fault or memory access: 0xFF when the wireless link
        // is up, 0x00 when it is down.
        if (link == SimLink::Receiver && command == 0xAA) {
            // the receiver itself answers the link query
            reply.Data()[0] = m_wirelessLinked ? 0xFF : 0x00;
            reply.UpdateChecksum();
            Log(link, SimDirection::HostToDevice, report, "");
            Log(link, SimDirection::DeviceToHost, reply.bytes, "");
            out.reports.push_back(
                {std::vector<std::uint8_t>(reply.bytes.begin(), reply.bytes.end()),
                 std::chrono::milliseconds(0)});
            return out;
        }
        // With the wireless link down every other command gets a kReceiverNoDevice reply; its log
        // note does not start with rejected, so AcceptedPackets still lists it.
        if (link == SimLink::Receiver && !m_wirelessLinked) {
            reply.SetCommand(CommandPacket::kReceiverNoDevice);
            reply.UpdateChecksum();
            Log(link, SimDirection::HostToDevice, report, "receiver: wireless device absent");
            Log(link, SimDirection::DeviceToHost, reply.bytes, "");
            out.reports.push_back(
                {std::vector<std::uint8_t>(reply.bytes.begin(), reply.bytes.end()),
                 std::chrono::milliseconds(0)});
            return out;
        }

        const std::optional<SimFault> fault = TakeFault(link, command);
        std::chrono::milliseconds delay{0};
        int unrelated = 0;
        std::string note;
        if (fault) {
            switch (fault->kind) {
            // The request is logged with a fault note, which still counts as accepted in the log,
            // but it is neither executed nor answered.
            case SimFaultKind::NoReply:
                Log(link, SimDirection::HostToDevice, report, "fault: no reply");
                return out;
            // The link is marked unplugged under the lock and nothing is executed or answered; the
            // host hears of it only after the lock is released.
            case SimFaultKind::UnplugBeforeReply:
                Log(link, SimDirection::HostToDevice, report, "fault: unplugged");
                m_plugged[l] = false;
                out.unplugLink = true;
                unplug = true;
                break;
            // Faults that set a note replace the answer: Execute is skipped below, so memory and
            // session state stay as they were.
            case SimFaultKind::StatusError:
            case SimFaultKind::StatusBusy:
                reply.SetStatus(fault->kind == SimFaultKind::StatusError
                                    ? CommandPacket::kStatusError
                                    : CommandPacket::kStatusBusy);
                note = "fault: status";
                break;
            case SimFaultKind::ReceiverNoDevice:
                reply.SetCommand(CommandPacket::kReceiverNoDevice);
                note = "fault: 0xAA";
                break;
            case SimFaultKind::LateReply:
                delay = fault->delay;
                break;
            case SimFaultKind::UnrelatedBeforeEcho:
                unrelated = 1;
                break;
            case SimFaultKind::TwoUnrelated:
                unrelated = 2;
                break;
            case SimFaultKind::StallWrites:
                break;
            }
        }
        if (!unplug) {
            if (note.empty()) {
                // The written flag is read before Execute; the listener is picked only when a 0x02
                // leaves the session closed, and it is called after the lock is released.
                const bool wrote = m_wroteInSession;
                reply.SetStatus(Execute(link, report.data(), reply.bytes.data()));
                if (command == 0x02 && wrote && !m_session)
                    memoryWritten = m_memoryListener;
                if (fault && fault->kind == SimFaultKind::LateReply)
                    note = "fault: late reply";
                else if (unrelated > 0)
                    note = "fault: unrelated report first";
            }
            Log(link, SimDirection::HostToDevice, report, note);
            // Filler reports go ahead of the echo, with data bytes from 8 on set to 0xEE and the
            // same delay as the echo.
            for (int i = 0; i < unrelated; ++i) {
                CommandPacket other = CommandPacket::Make(
                    command == kUnrelatedCommand ? kUnrelatedCommand + 1 : kUnrelatedCommand);
                std::fill(other.bytes.begin() + 8, other.bytes.end(), 0xEE);
                other.UpdateChecksum();
                Log(link, SimDirection::DeviceToHost, other.bytes, "unrelated");
                out.reports.push_back(
                    {std::vector<std::uint8_t>(other.bytes.begin(), other.bytes.end()), delay});
            }
            reply.UpdateChecksum();
            Log(link, SimDirection::DeviceToHost, reply.bytes, "");
            out.reports.push_back(
                {std::vector<std::uint8_t>(reply.bytes.begin(), reply.bytes.end()), delay});
        }
    }
    if (memoryWritten)
        memoryWritten();
    if (unplug)
        if (auto host = Host())
            host->OnLinkChanged(*this, link, false);
    return out;
}

CSimDevice::Memory CSimDevice::KeptMemory() const {
    std::lock_guard lock(m_mutex);
    Memory kept = m_regions;
    kept.erase(SimRegion::LightFrame);
    kept.erase(SimRegion::Status);
    return kept;
}

// LightFrame and Status are never restored; a region not defined on this device, or of another
// size, is skipped rather than created or resized.
void CSimDevice::RestoreMemory(const Memory& memory) {
    std::lock_guard lock(m_mutex);
    for (const auto& [region, bytes] : memory) {
        if (region == SimRegion::LightFrame || region == SimRegion::Status)
            continue;
        const auto it = m_regions.find(region);
        if (it != m_regions.end() && it->second.size() == bytes.size())
            it->second = bytes;
    }
}

void CSimDevice::SetMemoryListener(std::function<void()> listener) {
    std::lock_guard lock(m_mutex);
    m_memoryListener = std::move(listener);
}

// Idempotent: the host is told only when the state changes, and only after the lock is released.
// Slot 0 of m_plugged stands for the cable throughout this file.
void CSimDevice::PlugCable() {
    {
        std::lock_guard lock(m_mutex);
        if (m_plugged[0])
            return;
        m_plugged[0] = true;
    }
    if (auto host = Host())
        host->OnLinkChanged(*this, SimLink::Cable, true);
}

// Pulling the cable also ends any open session; unplugging the receiver does not.
void CSimDevice::UnplugCable() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_plugged[0])
            return;
        m_plugged[0] = false;
        m_session = false;
    }
    if (auto host = Host())
        host->OnLinkChanged(*this, SimLink::Cable, false);
}

void CSimDevice::PlugReceiver() {
    if (!HasReceiver())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_plugged[1])
            return;
        m_plugged[1] = true;
    }
    if (auto host = Host())
        host->OnLinkChanged(*this, SimLink::Receiver, true);
}

void CSimDevice::UnplugReceiver() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_plugged[1])
            return;
        m_plugged[1] = false;
    }
    if (auto host = Host())
        host->OnLinkChanged(*this, SimLink::Receiver, false);
}

void CSimDevice::SetWirelessLink(bool linked) {
    std::lock_guard lock(m_mutex);
    m_wirelessLinked = linked;
}

bool CSimDevice::IsPlugged(SimLink link) const {
    std::lock_guard lock(m_mutex);
    return m_plugged[static_cast<int>(link)];
}

bool CSimDevice::IsWirelessLinked() const {
    std::lock_guard lock(m_mutex);
    return m_wirelessLinked;
}

std::vector<SimLink> CSimDevice::ReachableLinks() const {
    std::vector<SimLink> links;
    if (m_plugged[0])
        links.push_back(SimLink::Cable);
    if (m_plugged[1] && m_wirelessLinked)
        links.push_back(SimLink::Receiver);
    return links;
}

// The report is id 3 followed by the code low byte first, so 0x1003 becomes 3, 0x03, 0x10. Records
// are logged under the lock, then delivered with no delay outside it; without a host they are
// logged but not delivered.
void CSimDevice::SendNotification(std::uint16_t code) {
    const std::vector<std::uint8_t> report = {kNotifyReportId,
                                              static_cast<std::uint8_t>(code & 0xFF),
                                              static_cast<std::uint8_t>(code >> 8)};
    std::vector<SimLink> links;
    {
        std::lock_guard lock(m_mutex);
        links = ReachableLinks();
        for (SimLink link : links)
            Log(link, SimDirection::DeviceToHost, report, "notification");
    }
    if (auto host = Host())
        for (SimLink link : links)
            host->DeliverInput(*this, link, report, std::chrono::milliseconds(0));
}

// Only the low four bits of index enter the code: index 0x12 sets Param byte 0 to 0x12 and sends
// 0x1002.
void CSimDevice::SwitchOnboardProfile(std::uint8_t index) {
    PokeByte(SimRegion::Param, 0, index);
    SendNotification(static_cast<std::uint16_t>(0x1000u | (index & 0x0Fu)));
}

std::vector<std::uint8_t> CSimDevice::Region(SimRegion region) const {
    std::lock_guard lock(m_mutex);
    auto it = m_regions.find(region);
    return it == m_regions.end() ? std::vector<std::uint8_t>{} : it->second;
}

// Writes stop at the region's end: in a 4-byte region, three bytes at offset 3 write only one. An
// undefined region is left alone.
void CSimDevice::PokeRegion(SimRegion region, std::size_t offset,
                            std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    auto it = m_regions.find(region);
    if (it == m_regions.end())
        return;
    for (std::size_t i = 0; i < bytes.size() && offset + i < it->second.size(); ++i)
        it->second[offset + i] = bytes[i];
}

void CSimDevice::PokeByte(SimRegion region, std::size_t offset, std::uint8_t value) {
    PokeRegion(region, offset, std::span<const std::uint8_t>(&value, 1));
}

void CSimDevice::SetBattery(std::uint8_t percent, std::uint8_t chargeState) {
    const std::uint8_t bytes[2] = {percent, chargeState};
    PokeRegion(SimRegion::Status, 0, bytes);
}

int CSimDevice::LiveFramesReceived() const {
    std::lock_guard lock(m_mutex);
    return m_liveFrames;
}

int CSimDevice::LightControlNotices() const {
    std::lock_guard lock(m_mutex);
    return m_lightControlNotices;
}

bool CSimDevice::InSession() const {
    std::lock_guard lock(m_mutex);
    return m_session;
}

int CSimDevice::SessionViolations() const {
    std::lock_guard lock(m_mutex);
    return m_sessionViolations;
}

// StallWrites is never queued: it goes straight to the host, on the cable when no link is set, and
// has no effect without a host. Other faults are queued with skips clamped to at least 0 and hits
// to at least 1, so a count of 0 still hits once.
void CSimDevice::InjectFault(const SimFault& fault) {
    if (fault.kind == SimFaultKind::StallWrites) {
        const SimLink link = fault.link.value_or(SimLink::Cable);
        if (auto host = Host())
            host->StallWrites(*this, link, fault.delay);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_faults.push_back(PendingFault{fault, std::max(0, fault.skip), std::max(1, fault.count)});
}

void CSimDevice::ClearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::size_t CSimDevice::PendingFaults() const {
    std::lock_guard lock(m_mutex);
    return m_faults.size();
}

std::vector<SimPacketRecord> CSimDevice::PacketLog() const {
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

// Keeps host-to-device records longer than 3 bytes whose note does not begin with rejected, so
// fault-noted requests stay in; command filters on byte 3.
std::vector<SimPacketRecord>
CSimDevice::AcceptedPackets(std::optional<std::uint8_t> command) const {
    std::lock_guard lock(m_mutex);
    std::vector<SimPacketRecord> out;
    for (const SimPacketRecord& r : m_log)
        if (r.direction == SimDirection::HostToDevice && r.note.rfind("rejected", 0) != 0 &&
            r.bytes.size() > 3 && (!command || r.bytes[3] == *command))
            out.push_back(r);
    return out;
}

void CSimDevice::ClearPacketLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

} // namespace vpc::sim
